/*
 * Holds the rules that need no template. Reason turns a Defect into the clause used in messages,
 * and the walk rules judge live structures for the script binding. CycleWalk reaches each use's
 * edge through EdgeConnection, so one call checks a loop's cycle, its edges and their vertices. It
 * returns the first Finding together with the entity that finding belongs to. RingUsesInCycles and
 * CycleClosedAtHead are narrower checks asked separately.
 */
#include "rules/entity_rules.h"

namespace rules {

const char* Reason(Defect defect) {
  switch (defect) {
    case Defect::kNone: return "no rule is broken";
    case Defect::kDeleted: return "it is deleted";
    case Defect::kSnapshot: return "it is a snapshot, part of no model";
    case Defect::kParentNotEntity: return "its parent is not an entity";
    case Defect::kVertexListed: return "a component lists it";
    case Defect::kVertexPosition: return "its position is not finite";
    case Defect::kVertexEdgeNotEdge: return "its edge list holds something that is not an edge";
    case Defect::kVertexEdgeNotMirrored: return "an edge it lists does not end at it";
    case Defect::kVertexEdgeRepeated: return "it lists an edge twice";
    case Defect::kEdgeLacksVertex: return "it lacks a vertex";
    case Defect::kEdgeEndNotVertex: return "an end of it is not a vertex";
    case Defect::kEdgeDegenerate: return "its ends are one point";
    case Defect::kEdgeNotListedByVertex: return "a vertex of it does not list it";
    case Defect::kEdgeCurveNotCurve: return "its curve is not a curve";
    case Defect::kEdgeRingNotUse: return "its ring holds something that is not an edge use";
    case Defect::kEdgeRingForeignUse: return "its ring holds a use of another edge or a deleted use";
    case Defect::kUseEdge: return "its edge is not an edge";
    case Defect::kUseLoop: return "its loop is not a loop";
    case Defect::kUseCycleLinks: return "a cycle neighbour of it is not an edge use";
    case Defect::kUsePartner: return "its partner is not an edge use";
    case Defect::kLoopFace: return "its face is not a face";
    case Defect::kLoopListed: return "a component lists it";
    case Defect::kLoopHead: return "its head is not an edge use";
    case Defect::kLoopTooShort: return "it has fewer than three uses";
    case Defect::kLoopTooLong: return "its cycle does not come back within the longest loop";
    case Defect::kLoopUseNotUse: return "its cycle holds something that is not an edge use";
    case Defect::kLoopForeignUse: return "a use in its cycle belongs elsewhere";
    case Defect::kLoopDisconnected: return "two uses in a row of it do not join";
    case Defect::kLoopUseEdge: return "a use in its cycle has no edge";
    case Defect::kLoopEdgeParent: return "an edge of it belongs to another component than its face";
    case Defect::kLoopNotClosed: return "its last use does not join its first";
    case Defect::kFaceNoOuterLoop: return "it has no outer loop";
    case Defect::kFaceOuterNotLoop: return "its outer loop is not a loop";
    case Defect::kFaceOuterNotOuter: return "its first loop is not marked outer";
    case Defect::kFaceLoopNotLoop: return "a loop it lists is not a loop";
    case Defect::kFaceLoopNotMirrored: return "a loop it lists names another face";
    case Defect::kCurveEndMissing: return "it lacks an end edge";
    case Defect::kCurveEndNotEdge: return "an end edge of it is not an edge";
    case Defect::kCurveEndNotOnCurve: return "its first edge is on another curve";
    case Defect::kCurveNoParent: return "it has no parent";
    case Defect::kCurveParentDiffers: return "its parent is not its edges' parent";
    case Defect::kCurveEndVertexMissing: return "it lacks an end vertex";
    case Defect::kCurveCountWrong: return "its edge count is not the length of its chain";
    case Defect::kCurveBranches: return "more than two of its edges meet at a vertex";
    case Defect::kCurveNeedsSplit: return "its chain must be split at a vertex";
    case Defect::kRingNotClosed: return "its ring of uses does not close";
    case Defect::kRingUseLooseInCycle: return "a use of it has no loop but is still linked into a cycle";
    case Defect::kRingUseNotInCycle: return "a use of it is missing from its loop's cycle";
    case Defect::kCycleBroken: return "its cycle is broken";
    case Defect::kCycleBrokenAtHead: return "its cycle is broken at its head";
    case Defect::kCycleUseNotInRing: return "a use in its cycle is missing from its edge's ring";
    case Defect::kCycleNotClosed: return "its cycle does not close";
  }
  // This is reached only for a value outside the enumerators, since each enumerator has its own
  // case.
  return "a rule is broken";
}

Finding EdgeConnection(const CEdge* e) {
  // The edge itself is asked first, so a deleted or snapshot edge is reported before its vertices
  // are read.
  if (Finding f = NotLive(e)) return f;
  if (!e->GetStartVertex() || !e->GetEndVertex()) return {Defect::kEdgeLacksVertex, e};
  for (const CVertex* v : {e->GetStartVertex(), e->GetEndVertex()}) {
    // A dead vertex is reported at the vertex, but a vertex whose list lacks the edge is reported
    // at the edge. The start vertex is judged before the end vertex.
    if (Finding f = NotLive(v)) return f;
    if (!v->HasEdge(e)) return {Defect::kEdgeNotListedByVertex, e};
  }
  return {};
}

Finding RingUsesInCycles(const CEdge* e) {
  for (CEdgeUse* u : Ring(e)) {
    const CLoop* loop = u->GetParentLoop();
    // Uses without a loop are passed over here; RingWalk is where a loopless use still linked into
    // a cycle is caught.
    if (loop && !Cycle(loop).contains(u)) return {Defect::kRingUseNotInCycle, e};
  }
  return {};
}

Finding CycleWalk(const CLoop* loop) {
  if (Finding f = NotLive(loop)) return f;
  CEdgeUse* head = loop->GetEdgeUseHead();
  // A loop with no head has an empty cycle and passes.
  if (!head) return {};
  bool closed = false;
  for (CEdgeUse* u : CycleFrom(head)) {
    // An identifier of 0 or below marks a use that is not a model entity, with 0 being a snapshot.
    if (u->GetID() <= 0 || u->GetParentLoop() != loop) return {Defect::kLoopForeignUse, loop};
    // The next-to-prev check catches a one-sided link before the use's edge is read.
    if (!u->Next() || !u->Prev() || u->Next()->Prev() != u) return {Defect::kCycleBroken, loop};
    const CEdge* e = u->GetEdge();
    if (!e) return {Defect::kLoopUseEdge, loop};
    // A finding from EdgeConnection is passed on unchanged, so its entity may be the edge or one
    // of its vertices rather than the loop.
    if (Finding f = EdgeConnection(e)) return f;
    if (!Ring(e).contains(u)) return {Defect::kCycleUseNotInRing, loop};
    // closed records that some use links back to the head. A walk that ends without such a use
    // reports an open cycle.
    if (u->Next() == head) closed = true;
  }
  if (!closed) return {Defect::kCycleNotClosed, loop};
  return {};
}

Finding CycleClosedAtHead(const CLoop* loop) {
  const CEdgeUse* head = loop->GetEdgeUseHead();
  if (!head) return {};
  const CEdgeUse* tail = head->Prev();
  // Only the joint at the head is judged: the head's prev must exist and link back to it. Unlike
  // CycleWalk, this check does not ask whether the loop is live.
  if (!tail || tail->Next() != head) return {Defect::kCycleBrokenAtHead, loop};
  return {};
}

}  // namespace rules
