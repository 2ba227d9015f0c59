#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "entities/entity.h"
#include "entities/recording.h"
#include "model/component.h"

class CComponent;
class CEntity;
class CModel;

// Observes undo and redo; implemented by the host. The kernel calls only
// ContainerUpdate; the others are for the host's own use.
class IChangeListener {
 public:
  virtual ~IChangeListener() = default;
  virtual void NewEntity(CEntity* e) = 0;
  virtual void DeleteEntity(CEntity* e) = 0;
  virtual void AddEntityToComponent(CEntity* e, CComponent* c) = 0;
  virtual void RemoveEntityFromComponent(CEntity* e, CComponent* c) = 0;
  virtual void EntityChange(CEntity* e) = 0;
  virtual void ContainerUpdate(CComponent* c) = 0;
};

// The state of one entity before its first change in an operation.
struct CUndoRecord {
  int id = 0;
  CEntity* entity = nullptr;
  CEntity* snapshot = nullptr;
};

// One recorded operation. Applying it reverses it and swaps its lists, so the
// same procedure serves undo and redo.
class CUndoOperation {
 public:
  CUndoOperation(std::string name, class CUndoManager* manager);
  ~CUndoOperation();
  CUndoOperation(const CUndoOperation&) = delete;
  CUndoOperation& operator=(const CUndoOperation&) = delete;

  // Gives up the operation's hold on every entity it names (see
  // CEntity::HeldByHistory); done once, before it or its entities go.
  void ReleaseReferences();
  // Moves the entities that only this operation keeps alive (deleted, and
  // made and deleted within it) into doomed; the caller destroys them.
  void TakeDoomed(std::vector<CEntity*>& doomed);
  // Appends the snapshots of this operation's change records.
  void Snapshots(std::vector<const CEntity*>& out) const;
  // Drops the traces of transient entities from the lists and puts the change
  // records in identifier order (once, when the operation closes).
  void Seal();
  // Takes the operation off the process-wide list of open ones.
  void Close();
  // Undoes the membership changes, newest first, and turns the journal
  // round so that the next replay redoes them.
  void ReplayMembership();

 private:
  friend class CUndoManager;
  // One change of a component's membership: an entity added to or removed
  // from its entity list, or a vertex added to or removed from its vertex list.
  // Definitions listed in a model are journalled the same way.
  struct Membership {
    enum Kind { kAddEntity, kRemoveEntity, kAddVertex, kRemoveVertex, kAddDefinition, kRemoveDefinition } kind;
    CComponent* component;
    CEntity* entity;
    CModel* model = nullptr;
  };
  void Journal(const Membership& m) {
    membership_.push_back(m);
    m.entity->HoldHistoryRef();
    if (m.component) m.component->HoldHistoryRef();
  }
  struct Change {
    CUndoRecord record;
    bool dropped = false;  // the entity turned transient
  };
  // What this operation notes about an entity: which of its lists holds it
  // and where its change record is. The note lives in the entity; an entity
  // that another open operation has noted keeps this operation's note in
  // overflow_ instead (only when a script records into two managers at once).
  using Note = CEntity::UndoNote;
  Note Find(const CEntity* e) const;
  void Store(CEntity* e, const Note& note);
  // The list named by kind, and whether the note's slot there holds e (a
  // note surviving from an earlier operation with the same serial does not).
  std::vector<CEntity*>& ListOf(Note::Kind kind);
  bool Holds(const CEntity* e, const Note& note) {
    if (note.kind == Note::kUnlisted) return false;
    const std::vector<CEntity*>& list = ListOf(note.kind);
    return note.listed < list.size() && list[note.listed] == e;
  }
  Change* ChangeOf(const CEntity* e, const Note& note) {
    if (note.changed >= changed_.size()) return nullptr;
    Change& c = changed_[note.changed];
    return c.record.entity == e && !c.dropped ? &c : nullptr;
  }
  // The record for id made by GetChangeEntityRecord, or by a change of an
  // entity that had that identifier; null when there is none.
  Change* ChangeById(int id);
  // Appends a record (identifier, e, snapshot) and returns its slot.
  uint32_t AddChange(int id, CEntity* e, CEntity* snapshot);
  void Touch(CComponent* c) {
    if (c && c != lastTouched_) {
      if (touched_.insert(c).second) c->HoldHistoryRef();
      lastTouched_ = c;
    }
  }

  std::string name_;
  CUndoManager* manager_;
  uint32_t serial_;
  bool open_ = true;
  bool referencesReleased_ = false;
  // Whether the last apply undid the operation (created_ and deleted_ are
  // swapped then).
  bool undone_ = false;
  // Change records in the order they were made while the operation is open
  // (a deque keeps the address of each record), then one array in
  // identifier order (applying walks it in that order).
  std::deque<Change> changed_;
  // Records by identifier, built only once GetChangeEntityRecord asks for one.
  std::unordered_map<int, uint32_t> changedById_;
  bool byIdBuilt_ = false;
  std::vector<CUndoRecord> sealedChanges_;
  std::set<CComponent*> touched_;
  CComponent* lastTouched_ = nullptr;
  std::vector<Membership> membership_;  // chronological
  // Entities that undoing the operation deleted although a component still
  // listed them (added there outside any operation), with that component:
  // the redo, which revives them, lists them again.
  std::vector<std::pair<CComponent*, CEntity*>> evicted_;
  std::vector<CEntity*> created_;  // null where an entity turned transient
  std::vector<CEntity*> deleted_;
  std::vector<CEntity*> transient_;
  std::unordered_map<const CEntity*, Note> overflow_;
};

class CUndoManager : public IUndoManager {
 public:
  explicit CUndoManager(CModel* model);
  ~CUndoManager() override;

  void Release() override;
  bool Records(const CEntity* e) const override;
  // Whether one of this history's operations noted e last.
  bool NotedHere(const CEntity* e) const;
  bool IsEnable() const override { return enabled_; }
  void Enable() override { enabled_ = true; }
  void Disable() override { enabled_ = false; }
  void StartOperation(const std::string& name) override;
  void CommitOperation() override;
  void AbortOperation() override;
  void Undo() override;
  void Redo() override;
  void RecordNewEntity(CEntity* e) override;
  void RecordDeleteEntity(CEntity* e) override;
  void RecordAddEntityToComponent(CEntity* e, CComponent* c) override;
  void RecordRemoveEntityFromComponent(CEntity* e, CComponent* c) override;
  void RecordChangeEntity(CEntity* e) override;
  void AddListener(IChangeListener* listener) override;
  void RecordComponentVertex(CComponent* c, CVertex* v, bool added) override;
  // The model's definition list gained or lost d.
  void RecordDefinition(CModel* model, CComponentDefinition* d, bool added);
  // Whether the open operation made e (and has not deleted it since).
  bool MadeInOpenOperation(const CEntity* e) const;
  bool HasOpenOperation() const { return current_ != nullptr; }
  // The record for id in the open operation (made empty when missing), or null.
  CUndoRecord* GetChangeEntityRecord(int id);

  size_t UndoDepth() const { return undoStack_.size(); }

 private:
  using OperationPtr = std::unique_ptr<CUndoOperation>;
  void Apply(CUndoOperation& op);
  // Destroys what the operations of `stack` alone keep alive; what a
  // snapshot of an operation in `survivors` links to stays (undo restores it).
  static void DiscardHistory(std::deque<OperationPtr>& stack, const std::deque<OperationPtr>* survivors);
  static std::vector<const CEntity*> SurvivingSnapshots(const std::deque<OperationPtr>* survivors);

 public:
  // Whether a snapshot of any live manager's operations (open, undoable or
  // redoable) links to e: undoing or redoing it would link e back in.
  static bool AnySnapshotLinksTo(const CEntity* e);
  // The same question for many entities at once: the entities of `among`
  // that such a snapshot links to.
  static std::unordered_set<const CEntity*> SnapshotsLinkTo(const std::unordered_set<const CEntity*>& among);

 private:
  // Undo and redo act on the history: an operation still open is committed first.
  void CommitOpenOperation();
  // Where component membership changes are journalled: the open operation,
  // or while the check at commit runs, the operation just committed.
  CUndoOperation* MembershipJournal() const { return current_ ? current_.get() : checked_; }

  bool enabled_ = false;
  CModel* model_;
  OperationPtr current_;
  CUndoOperation* checked_ = nullptr;  // the committed operation, during its check
  std::deque<OperationPtr> undoStack_;
  std::deque<OperationPtr> redoStack_;
  std::vector<IChangeListener*> listeners_;
};
