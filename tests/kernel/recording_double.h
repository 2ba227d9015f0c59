#pragma once

// A recording stand-in for the undo manager, for checking that mutators
// follow the recording rule: every existing entity they write is reported
// before its first write, new entities are reported, deletions are handed over.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entities/entity.h"
#include "entities/recording.h"

// Canonical text of an entity's own fields and links (see entity_dump.h).
std::string Dump(const CEntity* e);

class RecordingUndoManager : public IUndoManager {
 public:
  enum class Kind { kChange, kNew, kDelete, kAddToComponent, kRemoveFromComponent };
  struct Event {
    Kind kind;
    CEntity* entity;
  };

  // Destroys the entities handed over by RecordDeleteEntity.
  ~RecordingUndoManager() override;

  void Release() override {}
  // The double stands for the recording model's manager: everything is its own.
  bool Records(const CEntity*) const override { return true; }
  bool IsEnable() const override { return enabled_; }
  void Enable() override { enabled_ = true; }
  void Disable() override { enabled_ = false; }
  void StartOperation(const std::string&) override {}
  void CommitOperation() override {}
  void AbortOperation() override {}
  void Undo() override {}
  void Redo() override {}
  void RecordNewEntity(CEntity* e) override { events.push_back({Kind::kNew, e}); }
  // Takes the entity over as an open operation would: negated id, kept allocated.
  void RecordDeleteEntity(CEntity* e) override;
  void RecordAddEntityToComponent(CEntity* e, CComponent*) override {
    events.push_back({Kind::kAddToComponent, e});
  }
  void RecordRemoveEntityFromComponent(CEntity* e, CComponent*) override {
    events.push_back({Kind::kRemoveFromComponent, e});
  }
  // Keeps the entity's dump at its first report: the state before any write.
  void RecordChangeEntity(CEntity* e) override;
  void AddListener(IChangeListener*) override {}
  void RecordComponentVertex(CComponent*, CVertex*, bool) override {}

  bool Changed(const CEntity* e) const { return firstDump.count(e) != 0; }
  bool Reported(Kind kind, const CEntity* e) const;
  int Count(Kind kind) const;

  std::vector<Event> events;
  std::map<const CEntity*, std::string> firstDump;
  std::vector<CEntity*> handedOver;

 private:
  bool enabled_ = true;
};

// Makes a recording double the active, recording undo manager for a scope,
// restoring the previous state afterwards.
class ScopedRecording {
 public:
  ScopedRecording() : ScopedRecording(own_) {}
  explicit ScopedRecording(RecordingUndoManager& manager);
  ~ScopedRecording();
  RecordingUndoManager& manager;

 private:
  RecordingUndoManager own_;
  ActiveState saved_;
};

// Runs `mutate` with recording on and checks the rule for every watched
// entity: each one whose dump changed was reported before its first write
// (its dump at the report equals the dump before). Returns the manager's
// manager, no longer active, for further checks (new entities, deletions);
// it destroys the entities handed to it when it goes.
std::unique_ptr<RecordingUndoManager> ExpectRecordedBeforeWrite(const std::vector<CEntity*>& watched,
                                                                const std::function<void()>& mutate);
