#pragma once

// Checks that stand between a script and kernel calls that would otherwise
// leave the model pointing at freed memory, own one entity twice or link a
// structure into a cycle the kernel cannot walk. Each raises the Python
// exception that answers the mistake and leaves the model unchanged.

#include <unordered_set>

#include "binding/casters.h"
#include "model/references.h"

// Destroys a snapshot that a script made (MakeCopy) and answers true;
// RuntimeError for one that the undo history owns; false for any other entity.
bool DestroyedAsSnapshot(CEntity& e);

// RuntimeError when destroying e this way would free what the model still
// refers to (DeleteByUndoManager is checked only when it destroys at once).
void RefuseRawDestruction(const CEntity& e, RawDestruction how);

// ValueError for an undo snapshot (identifier 0): it is no part of any model.
void RequireNoSnapshot(const CEntity* e);

// ValueError when the loop already belongs to a face.
void RequireLoopFree(const CLoop* loop);
// ValueError when the use already belongs to a loop's cycle.
void RequireUseFree(const CEdgeUse* use);
// ValueError when e cannot join c (null: a component being made): listed
// by another component, or a component or instance that would contain c.
void RequireAddable(const CComponent* c, const CEntity* e);
void RequireAllAddable(const CComponent* c, const CEntityList& entities);
// ValueError when a model other than `model` (null: any) lists e already.
void RequireUnowned(const CEntity* e, const CModel* model);
// ValueError when placing definition d through inst would make a component contain itself.
void RequireNoCycle(const CComponentInstance& inst, const CComponentDefinition* d);

// Model data takes a definition over from a wrapper that owns it (the one
// returned by LoadDataAsComponent), so the wrapper cannot free it under the
// data. (Models and components need not: see EntityDeleter.)
void AdoptIfOwned(py::handle entity);

// After a raw setter: the links of each entity given (nulls skipped), which
// the setter may have left without their mirror, are dropped rather than
// left dangling when their target is destroyed.
void NoteLoose(std::initializer_list<CEntity*> holders);
// NoteLoose for every use of the chain from `first` (an edge's ring when
// `ring`, else a loop's cycle): after a raw head change they may no longer be
// found from the edge or loop they name, and drop that link when it goes.
void NoteLooseUses(CEdgeUse* first, bool ring);

// ValueError when the use still runs in an edge's ring of uses: linking it to
// another edge would leave the first ring pointing at it.
void RequireOutOfRing(const CEdgeUse& use);

// ValueError when e is deleted (held by the undo history): nothing new may
// link to it, since undo and redo restore its own links without the new one.
void RequireLive(const CEntity* e);

// ValueError, and nothing changed, when a structure that the topology
// operators walk was damaged by the raw setters: a loop whose cycle does not
// close through consistent links or holds a use of another loop, a deleted
// use, a use without an edge or missing from its edge's ring; an edge
// without both vertices, not listed by them, or whose ring does not close or
// holds a use of another edge (the loops of its ring are checked too); a face
// listing a loop that names another face. Loops in `checked` are taken as
// sound; those checked here join it.
void RequireSoundLoop(const CLoop* loop);
// The same ValueError when the loop's cycle is open at its head (no previous
// use, or one that does not lead back to the head): appending at the tail
// follows those two links. A constant-time check, for calls that may run
// once per use of a growing loop.
void RequireClosedAtHead(const CLoop* loop);
void RequireSoundEdge(const CEdge* e, std::unordered_set<const CLoop*>* checked = nullptr);
void RequireSoundFace(const CFace* face, std::unordered_set<const CLoop*>* checked = nullptr);

// Runs a kernel operation that a script started. While changes are recorded
// but no undo operation is open, the undo manager would keep none of them,
// and a later undo would replay its history over a model it no longer
// matches: the call is refused (RuntimeError) and nothing changes.
template <class F>
auto Recorded(F&& f) -> decltype(f()) {
  auto* manager = RecordingOn() ? dynamic_cast<CUndoManager*>(Active().activeUndoManager) : nullptr;
  if (manager && !manager->HasOpenOperation())
    throw std::runtime_error("changes are being recorded but no undo operation is open: StartOperation first");
  return f();
}
