#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "entities/recording.h"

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
  CUndoOperation(std::string name, class CUndoManager* manager) : name_(std::move(name)), manager_(manager) {}
  ~CUndoOperation();
  CUndoOperation(const CUndoOperation&) = delete;
  CUndoOperation& operator=(const CUndoOperation&) = delete;

  // Destroys the entities only this operation keeps alive (its deleted list).
  void DestroyDeleted();
  // Drops the traces of transient entities from the lists (once, when the
  // operation closes), so that recording stays linear in its size.
  void Seal();
  // Undoes the membership changes, newest first, and turns the journal
  // round so that the next replay redoes them.
  void ReplayMembership();

 private:
  friend class CUndoManager;
  // One change of a component's membership: an entity added to or removed
  // from its entity list, or a vertex added to or removed from its vertex list.
  struct Membership {
    enum Kind { kAddEntity, kRemoveEntity, kAddVertex, kRemoveVertex } kind;
    CComponent* component;
    CEntity* entity;
  };

  std::string name_;
  CUndoManager* manager_;
  // Records by identifier: a hash map while the operation is open, then one
  // array in identifier order (applying walks it in that order).
  std::unordered_map<int, CUndoRecord> changed_;
  std::vector<CUndoRecord> sealedChanges_;
  std::set<CComponent*> touched_;
  std::vector<Membership> membership_;  // chronological
  std::vector<CEntity*> created_;  // null where an entity turned transient
  std::vector<CEntity*> deleted_;
  std::vector<CEntity*> transient_;
  std::unordered_map<CEntity*, size_t> createdIndex_;
  std::unordered_set<CEntity*> transientSet_;
};

class CUndoManager : public IUndoManager {
 public:
  explicit CUndoManager(CModel* model) : model_(model) {}
  ~CUndoManager() override;

  void Release() override;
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
  // The record for id in the open operation (made empty when missing), or null.
  CUndoRecord* GetChangeEntityRecord(int id);

  size_t UndoDepth() const { return undoStack_.size(); }

 private:
  using OperationPtr = std::unique_ptr<CUndoOperation>;
  void Apply(CUndoOperation& op);
  static void DiscardHistory(std::deque<OperationPtr>& stack);

  bool enabled_ = false;
  CModel* model_;
  OperationPtr current_;
  std::deque<OperationPtr> undoStack_;
  std::deque<OperationPtr> redoStack_;
  std::vector<IChangeListener*> listeners_;
};
