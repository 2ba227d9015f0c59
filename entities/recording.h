#pragma once

#include <string>

#include "entities/entity.h"

class CComponent;
class CModel;
class IChangeListener;

// What the kernel needs of an undo manager. Every record operation does
// nothing while no operation is open, and nothing for an entity (or a
// component's list) that the manager does not record (see Records).
class IUndoManager {
 public:
  virtual ~IUndoManager() = default;
  // Whether changes of e go into this manager's history: e belongs to the
  // manager's model or to no model yet.
  virtual bool Records(const CEntity* e) const = 0;
  // Destroys every entity kept for undo, then the manager.
  virtual void Release() = 0;
  virtual bool IsEnable() const = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  virtual void StartOperation(const std::string& name) = 0;
  virtual void CommitOperation() = 0;
  virtual void AbortOperation() = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void RecordNewEntity(CEntity* e) = 0;
  // Takes e over instead of the caller destroying it.
  virtual void RecordDeleteEntity(CEntity* e) = 0;
  virtual void RecordAddEntityToComponent(CEntity* e, CComponent* c) = 0;
  virtual void RecordRemoveEntityFromComponent(CEntity* e, CComponent* c) = 0;
  // e is about to change: the first call per entity and operation takes a snapshot.
  virtual void RecordChangeEntity(CEntity* e) = 0;
  virtual void AddListener(IChangeListener* listener) = 0;
  // A component's vertex list gained (added) or lost v as a side effect of
  // adding or removing an edge; undo replays it with the membership changes.
  virtual void RecordComponentVertex(CComponent* c, class CVertex* v, bool added) = 0;
};

// Process-wide: the active model, its undo manager and whether changes are recorded.
struct ActiveState {
  CModel* activeModel = nullptr;
  IUndoManager* activeUndoManager = nullptr;
  bool recording = false;
};
ActiveState& Active();

// The recording rule. Every mutator of the kernel reports through these.
// While recording is on, the active model's undo manager records the changes
// of its own model's entities and of entities that belong to no model yet.
// An entity of another model (a host with two documents open edits one while
// the other is active) is changed directly, as with recording off: a history
// never holds what another model's release frees. Finding an entity's model
// looks at a few neighbours (ModelOf), so recording stays constant time.
inline bool RecordingOn() { return Active().recording && Active().activeUndoManager; }

// The manager that records changes of e now, or null.
inline IUndoManager* RecorderOf(const CEntity* e) {
  return RecordingOn() && Active().activeUndoManager->Records(e) ? Active().activeUndoManager : nullptr;
}

// Form 1: call before the first field of an existing entity is written.
inline void RecordChange(CEntity* e) {
  e->NoteChange();
  if (RecordingOn()) Active().activeUndoManager->RecordChangeEntity(e);
}

// Form 2: call right after a new entity is constructed.
inline void RecordNew(CEntity* e) {
  if (RecordingOn()) Active().activeUndoManager->RecordNewEntity(e);
}

// Form 3: hand e to the undo manager, or destroy it at once when e's changes are not recorded.
void RecordDeletion(CEntity* e);
