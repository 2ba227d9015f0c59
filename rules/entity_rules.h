#pragma once

// The rules a sound boundary representation keeps: one predicate per rule,
// and for each kind of entity the rules of its own in the order the validity
// check reports them. Three judges share them:
//
// - the validity check (model/validity.cpp) asks each rule at its place
//   among the checks of the entity's neighbours, reports a broken rule in its
//   own words and repairs what it can;
// - the check at commit (model/check_tracker.cpp) asks whether all of an
//   entity's own rules hold (VertexDefect ... CurveDefect return the first
//   that does not);
// - the script binding (binding/guards.cpp) asks whether an operator can walk
//   what it is given (EdgeConnection, RingWalk, CycleWalk, FaceLoops) and
//   raises the reason of the first broken rule.
//
// A rule reads an entity and the entities its links name, never more. Whether
// a named entity is still allocated is the judge's question: the validity
// check trusts its links (Trusted), the check at commit may meet links to
// freed entities and asks the entity pool. So each rule that follows a link
// takes `alive`, a callable bool(const CEntity*) asked before a linked entity
// is read; it is never given null.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/vertex.h"

namespace rules {

enum class Defect : uint8_t {
  kNone,
  // Every entity.
  kDeleted,
  kSnapshot,
  kParentNotEntity,
  // A vertex.
  kVertexListed,
  kVertexPosition,
  kVertexEdgeNotEdge,
  kVertexEdgeNotMirrored,
  kVertexEdgeRepeated,
  // An edge.
  kEdgeLacksVertex,
  kEdgeEndNotVertex,
  kEdgeDegenerate,
  kEdgeNotListedByVertex,
  kEdgeCurveNotCurve,
  kEdgeRingNotUse,
  kEdgeRingForeignUse,
  // An edge use.
  kUseEdge,
  kUseLoop,
  kUseCycleLinks,
  kUsePartner,
  // A loop.
  kLoopFace,
  kLoopListed,
  kLoopHead,
  kLoopTooShort,
  kLoopTooLong,
  kLoopUseNotUse,
  kLoopForeignUse,
  kLoopDisconnected,
  kLoopUseEdge,
  kLoopEdgeParent,
  kLoopNotClosed,
  // A face.
  kFaceNoOuterLoop,
  kFaceOuterNotLoop,
  kFaceOuterNotOuter,
  kFaceLoopNotLoop,
  kFaceLoopNotMirrored,
  // A curve.
  kCurveEndMissing,
  kCurveEndNotEdge,
  kCurveEndNotOnCurve,
  kCurveNoParent,
  kCurveParentDiffers,
  kCurveEndVertexMissing,
  kCurveCountWrong,
  kCurveBranches,
  kCurveNeedsSplit,
  // What the operators need to walk a ring or a cycle.
  kRingNotClosed,
  kRingUseLooseInCycle,
  kRingUseNotInCycle,
  kCycleBroken,
  kCycleBrokenAtHead,
  kCycleUseNotInRing,
  kCycleNotClosed,
};

// The broken rule in words, as a clause about the entity ("its cycle is
// broken"); the binding's errors read "<entity> is damaged: <reason>".
const char* Reason(Defect defect);

// A broken rule and the entity it belongs to (which may be a neighbour of
// the entity asked about).
struct Finding {
  Defect defect = Defect::kNone;
  const CEntity* at = nullptr;
  explicit operator bool() const { return defect != Defect::kNone; }
};

// Links taken as they are: for the validity check, which walks a model whose
// links name allocated entities.
struct Trusted {
  bool operator()(const CEntity*) const { return true; }
};

// -- single rules --------------------------------------------------------------

template <class Alive>
bool OfClass(const CEntity* e, const EntityClass& cls, Alive alive) {
  return e && alive(e) && e->GetClass() == &cls;
}
inline bool Deleted(const CEntity* e) { return e->HasDeleted(); }
// A copy of an entity's data (identifier 0), part of no model.
inline bool Snapshot(const CEntity* e) { return e->GetID() == 0; }
// The parent of a drawing element, given as an entity (null when it has
// none), is an entity.
template <class Alive>
bool ParentIsEntity(const CEntity* parent, Alive alive) {
  return !parent || (alive(parent) && parent->IsDerived(kTypeEntity));
}

inline bool HasBothEnds(const CEdge* e) { return e->GetStartVertex() && e->GetEndVertex(); }
inline bool RunsAlong(const CEdgeUse* use, const CEdge* e) { return use->GetEdge() == e; }
inline bool PositionFinite(const CVertex* v) {
  const CVector3D& p = v->position;
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
// An entry of a vertex's edge list is an edge.
template <class Alive>
bool IsEdgeEntry(const CEdge* e, Alive alive) {
  return e && alive(e) && e->Type() == kTypeEdge;
}
// An end of an edge (not null) is a vertex.
template <class Alive>
bool IsVertexEnd(const CVertex* v, Alive alive) {
  return alive(v) && v->Type() == kTypeVertex;
}
inline bool Degenerate(const CVertex* start, const CVertex* end) {
  return start == end || start->position.IsEqul(end->position);
}
template <class Alive>
bool CurveOfClass(const CCurve* curve, Alive alive) {
  return alive(curve) && curve->TestDerivedClass(&kCurveClass);
}
// Two uses in a row of a loop join end to start.
inline bool Joined(const CEdgeUse* previous, const CEdgeUse* use) {
  return use->GetStartVertex() == previous->GetEndVertex();
}
// A loop's edges belong to its face's component, when the face has one.
inline bool ParentsAgree(const CFace* face, const CEdge* edge) {
  return !face->GetParentComponent() || edge->GetParentComponent() == face->GetParentComponent();
}
// The uses of a curve's edges at v: at most two.
inline int CurveEdgesAt(const CCurve* curve, const CVertex* v) {
  int mine = 0;
  for (const CEdge* at : EdgesAt(v))
    if (at && at->GetCurve() == curve) ++mine;
  return mine;
}
// A loop's use count as CLoop::GetEdgeCountSafe gives it (capped at
// MAX_CLOOP_EDGES), or -1 when the cycle reaches an entity not alive.
template <class Alive>
int CycleLength(const CLoop* loop, Alive alive) {
  const CEdgeUse* head = loop->GetEdgeUseHead();
  if (!head) return 0;
  int count = 0;
  const CEdgeUse* u = head;
  do {
    if (!alive(u)) return -1;
    if (++count >= CLoop::MAX_CLOOP_EDGES) return CLoop::MAX_CLOOP_EDGES;
    u = u->Next();
  } while (u && u != head);
  return count;
}

// -- the rules of each kind, in the validity check's order ----------------------
// Each returns the first of the kind's own rules that does not hold (the
// entity's class, its deleted mark and its parent are asked by the caller),
// reading only entities that `alive` accepts.

// Calls visit(defect, entry) for each broken rule of a vertex's own, in the
// order the check reports them, until visit returns true. An entry that is
// not an edge ends the walk after its visit.
template <class Alive, class Visit>
void ForEachVertexDefect(const CVertex* v, Alive alive, Visit visit) {
  if (v->GetParentComponent() && visit(Defect::kVertexListed, nullptr)) return;
  if (!PositionFinite(v) && visit(Defect::kVertexPosition, nullptr)) return;
  const int count = v->GetEdgeCount();
  for (int i = 0; i < count; ++i) {
    CEdge* e = v->GetEdgeByIndex(i);
    if (!IsEdgeEntry(e, alive)) {
      visit(Defect::kVertexEdgeNotEdge, e);
      return;
    }
    if (!e->HasVertex(v) && visit(Defect::kVertexEdgeNotMirrored, e)) return;
  }
  // One visit per repeated entry. A long list is first asked whether it has
  // a repeat at all.
  if (count > 16) {
    std::vector<const CEdge*> sorted;
    sorted.reserve(count);
    for (const CEdge* e : EdgesAt(v)) sorted.push_back(e);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return;
  }
  for (int j = 1; j < count; ++j) {
    CEdge* later = v->GetEdgeByIndex(j);
    for (int i = 0; i < j; ++i) {
      if (v->GetEdgeByIndex(i) != later) continue;
      if (visit(Defect::kVertexEdgeRepeated, later)) return;
      break;
    }
  }
}

template <class Alive>
Defect VertexDefect(const CVertex* v, Alive alive) {
  Defect first = Defect::kNone;
  ForEachVertexDefect(v, alive, [&first](Defect d, const CEdge*) {
    first = d;
    return true;
  });
  return first;
}

// The ring's uses, bounded like the check bounds them (MAX_CLOOP_EDGES steps).
template <class Alive>
Defect EdgeRingDefect(const CEdge* edge, Alive alive) {
  const CEdgeUse* head = edge->GetEdgeUseHead();
  if (!head) return Defect::kNone;
  const CEdgeUse* use = head;
  int steps = 0;
  do {
    if (!OfClass(use, kEdgeUseClass, alive)) return Defect::kEdgeRingNotUse;
    if (!RunsAlong(use, edge)) return Defect::kEdgeRingForeignUse;
    use = use->Partner();
  } while (use != head && ++steps < CLoop::MAX_CLOOP_EDGES);
  return Defect::kNone;
}

template <class Alive>
Defect EdgeDefect(const CEdge* edge, Alive alive) {
  if (!HasBothEnds(edge)) return Defect::kEdgeLacksVertex;
  const CVertex* start = edge->GetStartVertex();
  const CVertex* end = edge->GetEndVertex();
  if (!IsVertexEnd(start, alive) || !IsVertexEnd(end, alive)) return Defect::kEdgeEndNotVertex;
  if (Degenerate(start, end)) return Defect::kEdgeDegenerate;
  if (!start->HasEdge(edge) || !end->HasEdge(edge)) return Defect::kEdgeNotListedByVertex;
  if (const CCurve* curve = edge->GetCurve(); curve && !CurveOfClass(curve, alive)) return Defect::kEdgeCurveNotCurve;
  return EdgeRingDefect(edge, alive);
}

template <class Alive>
Defect UseDefect(const CEdgeUse* use, Alive alive) {
  if (!OfClass(use->GetEdge(), kEdgeClass, alive)) return Defect::kUseEdge;
  if (!OfClass(use->GetParentLoop(), kLoopClass, alive)) return Defect::kUseLoop;
  if (!OfClass(use->Prev(), kEdgeUseClass, alive) || !OfClass(use->Next(), kEdgeUseClass, alive))
    return Defect::kUseCycleLinks;
  if (!OfClass(use->Partner(), kEdgeUseClass, alive)) return Defect::kUsePartner;
  return Defect::kNone;
}

// Each use's edge is asked before anything is read through it (the check
// asks the joint first, through an edge it trusts).
template <class Alive>
Defect LoopDefect(const CLoop* loop, Alive alive) {
  const CFace* face = loop->GetParentFace();
  if (!OfClass(face, kFaceClass, alive)) return Defect::kLoopFace;
  if (loop->GetParentComponent()) return Defect::kLoopListed;
  CEdgeUse* head = loop->GetEdgeUseHead();
  if (!OfClass(head, kEdgeUseClass, alive)) return Defect::kLoopHead;
  const int count = CycleLength(loop, alive);
  if (count < 0) return Defect::kLoopUseNotUse;
  if (count < 3) return Defect::kLoopTooShort;
  if (count >= CLoop::MAX_CLOOP_EDGES) return Defect::kLoopTooLong;
  const CEdgeUse* previous = nullptr;
  CEdgeUse* use = head;
  for (int i = 0; i < count; ++i, previous = use, use = use->Next()) {
    if (!OfClass(use, kEdgeUseClass, alive)) return Defect::kLoopUseNotUse;
    if (use->GetParentLoop() != loop) return Defect::kLoopForeignUse;
    const CEdge* edge = use->GetEdge();
    if (!OfClass(edge, kEdgeClass, alive)) return Defect::kLoopUseEdge;
    if (!ParentsAgree(face, edge)) return Defect::kLoopEdgeParent;
    if (previous && !Joined(previous, use)) return Defect::kLoopDisconnected;
  }
  return Joined(previous, head) ? Defect::kNone : Defect::kLoopNotClosed;
}

template <class Alive>
Defect FaceDefect(const CFace* face, Alive alive) {
  if (face->GetNumLoops() == 0 || !face->GetLoop(0)) return Defect::kFaceNoOuterLoop;
  if (!OfClass(face->GetLoop(0), kLoopClass, alive)) return Defect::kFaceOuterNotLoop;
  if (!face->GetLoop(0)->IsOuterLoop()) return Defect::kFaceOuterNotOuter;
  for (const CLoop* loop : LoopsOf(face)) {
    if (!OfClass(loop, kLoopClass, alive)) return Defect::kFaceLoopNotLoop;
    if (loop->GetParentFace() != face) return Defect::kFaceLoopNotMirrored;
  }
  return Defect::kNone;
}

// The rules of a curve up to its chain, then (when chainWalkable() says the
// chain can be walked) the rules along it.
template <class Alive, class Walkable>
Defect CurveDefect(const CCurve* curve, Alive alive, Walkable chainWalkable) {
  const CEdge* first = curve->GetFirstEdge();
  const CEdge* last = curve->GetLastEdge();
  if (!first || !last) return Defect::kCurveEndMissing;
  if (!alive(first) || !alive(last) || first->Type() != kTypeEdge || last->Type() != kTypeEdge)
    return Defect::kCurveEndNotEdge;
  if (first->GetCurve() != curve) return Defect::kCurveEndNotOnCurve;
  if (!curve->GetParentComponent()) return Defect::kCurveNoParent;
  if (curve->GetParentComponent() != first->GetParentComponent()) return Defect::kCurveParentDiffers;
  if (!chainWalkable()) return Defect::kCurveEndNotEdge;
  if (!curve->GetFirstVertex() || !curve->GetLastVertex()) return Defect::kCurveEndVertexMissing;
  const std::vector<CEdge*> chain = curve->GetEdges();
  if (static_cast<int>(chain.size()) != curve->GetCurveEdgeCount()) return Defect::kCurveCountWrong;
  std::vector<const CVertex*> seen;
  for (const CEdge* e : chain) {
    for (const CVertex* v : {e->GetStartVertex(), e->GetEndVertex()}) {
      if (!v || std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
      seen.push_back(v);
      if (CurveEdgesAt(curve, v) > 2) return Defect::kCurveBranches;
      if (curve->NeedsSplitAt(v)) return Defect::kCurveNeedsSplit;
    }
  }
  return Defect::kNone;
}

// -- what an operator needs to walk ------------------------------------------
// These judge live structures a script may have damaged with the raw setters:
// every entity they read is asked for first (deleted or a snapshot), and
// they return the first broken rule with the entity it belongs to.

// Deleted or a snapshot: not to be walked as part of a model.
inline Finding NotLive(const CEntity* e) {
  if (Snapshot(e)) return {Defect::kSnapshot, e};
  if (Deleted(e)) return {Defect::kDeleted, e};
  return {};
}
// The edge is live, has both vertices, each live and listing it.
Finding EdgeConnection(const CEdge* e);
// The edge's ring closes, every use in it is live, runs along the edge and
// either has a loop or sits in no cycle. loopOf(loop) is called for each
// use's loop, in ring order.
template <class LoopOf>
Finding RingWalk(const CEdge* e, LoopOf loopOf) {
  bool closed = false;
  CEdgeUse* head = e->GetEdgeUseHead();
  for (CEdgeUse* u : RingFrom(head)) {
    if (!RunsAlong(u, e) || u->GetID() <= 0) return {Defect::kEdgeRingForeignUse, e};
    if (u->GetParentLoop())
      loopOf(u->GetParentLoop());
    else if ((u->Prev() && u->Prev() != u) || (u->Next() && u->Next() != u))
      // Its loop was taken away but it still sits in a cycle: the loop (and
      // its face) cannot be found from the edge.
      return {Defect::kRingUseLooseInCycle, e};
    if (u->Partner() == head) closed = true;
  }
  if (head && !closed) return {Defect::kRingNotClosed, e};
  return {};
}
// Each use of the edge's ring that names a loop is in that loop's cycle.
Finding RingUsesInCycles(const CEdge* e);
// The loop is live, and its cycle closes through consistent prev and next
// links; every use in it is live, belongs to the loop, runs along a
// connected edge (EdgeConnection) and is in that edge's ring.
Finding CycleWalk(const CLoop* loop);
// The cycle's tail links back to its head.
Finding CycleClosedAtHead(const CLoop* loop);
// The face is live and every loop it lists names it; walk(loop) judges each
// loop in turn (its cycle), before the next loop is asked.
template <class LoopWalk>
Finding FaceLoops(const CFace* face, LoopWalk walk) {
  if (Finding f = NotLive(face)) return f;
  for (const CLoop* loop : LoopsOf(face)) {
    if (loop->GetParentFace() != face) return {Defect::kFaceLoopNotMirrored, face};
    if (Finding f = walk(loop)) return f;
  }
  return {};
}

}  // namespace rules
