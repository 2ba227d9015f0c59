#pragma once

#include <functional>
#include <span>
#include <vector>

class CEntity;
class CModel;

// What can refer to an entity, so that the kernel knows whether destroying it
// would leave freed memory reachable.
enum class LinkKind : unsigned {
  kHistory = 1u << 0,        // an open, undoable or redoable operation
  kModel = 1u << 1,          // a model's top component, definition or material list
  kComponentList = 1u << 2,  // a component's entity, child or vertex list
  kVertexEdge = 1u << 3,     // an edge that ends at the vertex
  kEdgeVertex = 1u << 4,     // a vertex whose edge list names the edge
  kEdgeUse = 1u << 5,        // a use that runs along the edge
  kRing = 1u << 6,           // the edge (its head) or the ring predecessor of a use
  kLoopCycle = 1u << 7,      // the loop (its head) or a cycle neighbour of a use
  kFaceLoop = 1u << 8,       // the face whose loop list names the loop
  kUseLoop = 1u << 9,        // a use that belongs to the loop
  kLoopFace = 1u << 10,      // a loop that belongs to the face
  kCurveEdge = 1u << 11,     // the curve whose edge list names the edge
  kListedChild = 1u << 12,   // an entity the component lists that names it as parent
};

struct Referrer {
  const CEntity* holder;  // null for the history and models
  LinkKind kind;
};

// Calls visit for every reference to e that the kernel can see, until visit
// returns true (then returns true).
bool ForEachReferrer(const CEntity* e, const std::function<bool(const Referrer&)>& visit);

// How a script asks for an entity to be destroyed at once.
enum class RawDestruction { kDeleteThis, kFastDelete, kDeleteByUndoManager };

// Why destroying e this way would leave something referring to freed memory
// once the call has unlinked what it unlinks itself; null when it is safe.
// kDeleteByUndoManager is asked only when nothing is being recorded.
const char* RawDestructionRefusal(const CEntity* e, RawDestruction how);

// Of the entities in doomed (sorted by address), those that something outside
// the set still refers to, directly or through another such entity, and
// everything such an entity points at. The
// undo history keeps these alive instead of destroying them.
// Snapshots of undo records that stay count as referrers through their links.
std::vector<CEntity*> StillReferenced(std::span<CEntity* const> doomed,
                                      std::span<const CEntity* const> snapshots = {});

// Links that the kernel cannot find from their target: those a script wrote
// with a raw setter without their mirror, and those of a script's snapshot
// (MakeCopy). NoteLooseLinks remembers every current link of holder; when a
// target is destroyed while the holder still points at it, the holder drops
// that link (DropLinksTo) instead of keeping a pointer to freed memory.
// ForgetLooseLinks is called for every entity being destroyed.
void NoteLooseLinks(CEntity* holder);
// A snapshot a script made (and owns) rather than one an undo record holds,
// and the entity it was made from (null once that entity is destroyed).
void NoteScriptSnapshot(CEntity* snapshot, const CEntity* original);
bool IsScriptSnapshot(const CEntity* e);
const CEntity* ScriptSnapshotOriginal(const CEntity* snapshot);
void ForgetLooseLinks(CEntity* dying);
// Calls visit for every entity noted as holding a loose link to target (some
// may no longer point at it).
void ForEachLooseHolder(const CEntity* target, const std::function<void(CEntity*)>& visit);

// Notes e's links as loose when any of them is not mirrored by its target
// (undo restoring links that a change outside any operation took apart).
void NoteLooseIfUnmirrored(CEntity* e);

// The model that e belongs to: the model of the component that lists it (up
// the chain of parent components), or for a part of the topology the model
// of a listed edge or face it hangs off (an edge through its vertices' edges,
// a use through its edge or its loop's face, a loop through its face or its
// head use's edge, a face through its loops). Null for an entity of no model
// yet, such as one a factory just made. Looks at a few neighbours only, never
// at a whole component.
CModel* ModelOf(const CEntity* e);
