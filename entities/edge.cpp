/*
 * Implements a straight edge between two vertices. Construction adds the edge to each vertex's
 * edge list, and each recorded setter reports the change to the undo recording before it writes.
 * Deletion either goes through the undo manager, or frees the edge together with any vertex it
 * leaves without edges. The ring of edge uses is reached only through the head pointer and walked
 * with RingFrom, which the face, loop and count searches share. Curve membership caches its
 * direction lazily in curveDir_. The point and segment tests use the EPS tolerance, with a
 * parameter t of 0 at the start vertex and 1 at the end.
 */
#include "entities/edge.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/kernel_output.h"
#include "entities/curve.h"
#include "entities/edge_use.h"
#include "entities/loop.h"
#include "entities/recording.h"
#include "entities/traversal.h"
#include "entities/vertex.h"

namespace {

// The first use of the ring starting at head, in ring order, for which match holds.
template <class Match>
CEdgeUse* FindInRing(CEdgeUse* head, Match match) {
  for (CEdgeUse* u : RingFrom(head))
    if (match(u)) return u;
  // Reached when no use matches, and also after a full walk when GetPartnerCount passes a
  // predicate that never matches.
  return nullptr;
}

// Uses not yet placed in a loop have no face; the searches skip them.
CFace* FaceOf(const CEdgeUse* u) { return u->GetParentLoop() ? u->GetParentLoop()->GetParentFace() : nullptr; }

}  // namespace

CEdge::CEdge(CVertex* start, CVertex* end, bool splitCurve) : CEdge(start, end, splitCurve, true) {}

// The edge is recorded as new before any field is written, so the vertex links set next belong to
// a new entity rather than counting as changes. Load passes false, so loading records nothing.
CEdge::CEdge(CVertex* start, CVertex* end, bool splitCurve, bool recordNew) {
  if (recordNew) RecordNew(this);
  startVertex_ = start;
  start->AddEdge(this, splitCurve);
  endVertex_ = end;
  end->AddEdge(this, splitCurve);
}

// Copies every link by pointer for an undo snapshot. The snapshot shares the vertices, ring head
// and curve with the live edge, and no vertex lists it.
CEdge::CEdge(SnapshotCopy, const CEdge& from)
    : CDrawingElement(SnapshotTag{}, from), curveDir_(from.curveDir_), startVertex_(from.startVertex_),
      endVertex_(from.endVertex_), edgeUseHead_(from.edgeUseHead_), curve_(from.curve_) {}

// Builds an edge from stored data without recording it as new. The three flag setters still go
// through SetFlag, which reports each change to the recording.
CEdge* CEdge::Load(bool hidden, CVertex* start, CVertex* end, bool soft, bool smooth) {
  auto* edge = new CEdge(start, end, false, false);
  edge->SetHide(hidden);
  edge->SetSoft(soft);
  edge->SetSmooth(smooth);
  return edge;
}

CEntity* CEdge::MakeCopy() const { return new CEdge(SnapshotCopy{}, *this); }

// Swaps every field the snapshot constructor copies, so exchanging with a snapshot restores the
// edge's links. The vertices' own edge lists are not touched here.
void CEdge::ExchangeData(CEntity* other) {
  CDrawingElement::ExchangeData(other);
  auto* o = static_cast<CEdge*>(other);
  std::swap(startVertex_, o->startVertex_);
  std::swap(endVertex_, o->endVertex_);
  std::swap(edgeUseHead_, o->edgeUseHead_);
  std::swap(curve_, o->curve_);
  std::swap(curveDir_, o->curveDir_);
}

void CEdge::DeleteByUndoManager() {
  bool wasConnected = false;
  // Each connected end is recorded before it is cleared and then removed from its vertex. For an
  // edge whose two ends are the same vertex, RemoveEdge runs twice on it.
  for (CVertex** slot : {&startVertex_, &endVertex_}) {
    if (!*slot) continue;
    wasConnected = true;
    RecordChange(this);
    CVertex* v = std::exchange(*slot, nullptr);
    v->RemoveEdge(this);
  }
  const bool hadUse = edgeUseHead_ != nullptr;
  if (hadUse) edgeUseHead_->DeleteByUndoManager();  // only the head; the rest of the ring stays
  // The diagnostic is printed whenever the edge still held a vertex or a use at this point.
  if (hadUse || wasConnected) KernelPrint("CEdge is not fully Erase\n");
  // RecordDeletion then records the edge, frees it, or keeps it marked deleted while a history
  // still names it.
  RecordDeletion(this);
}

// Unrecorded deletion that also frees an end vertex left with no edges, unless an undo history
// still holds that vertex.
void CEdge::FastDelete() {
  CVertex* start = startVertex_;
  CVertex* end = endVertex_;
  bool startGone = false;
  if (start) {
    start->EraseEdge(this);
    if (start->GetEdgeCount() == 0 && !KeptForHistory(start)) {
      start->FastDelete();
      startGone = true;
    }
  }
  // A degenerate edge listed once at its only vertex must not reach the destroyed vertex again.
  if (end && !(end == start && startGone)) {
    end->EraseEdge(this);
    if (end->GetEdgeCount() == 0 && !KeptForHistory(end)) end->FastDelete();
  }
  DeleteThis();
}

void CEdge::DetachFromVertices() {
  // A degenerate edge is listed twice at its one vertex and leaves it twice.
  if (startVertex_) startVertex_->EraseEdge(this);
  if (endVertex_) endVertex_->EraseEdge(this);
}

// A missing end adds nothing, so an edge with no vertices leaves the box as it was.
void CEdge::ExtendToBoundingBox(CBoundingBox& box) const {
  if (startVertex_) box.Extend(startVertex_->position);
  if (endVertex_) box.Extend(endVertex_->position);
}

CBoundingBox CEdge::GetBoundingBox() const {
  CBoundingBox box;
  ExtendToBoundingBox(box);
  return box;
}

// Clears only this edge's own fields that point at dead; the back links of vertices and uses are
// not touched, and, like the base call, nothing is recorded.
void CEdge::DropLinksTo(const CEntity* dead) {
  CDrawingElement::DropLinksTo(dead);
  if (Names(startVertex_, dead)) startVertex_ = nullptr;
  if (Names(endVertex_, dead)) endVertex_ = nullptr;
  if (Names(edgeUseHead_, dead)) edgeUseHead_ = nullptr;
  if (Names(curve_, dead)) curve_ = nullptr;
}

// Both vertex links are reported under the same kind, start first, and null links are passed to
// the visitor too.
void CEdge::VisitLinks(LinkVisitor& visit) const {
  CDrawingElement::VisitLinks(visit);
  visit(Link::kEdgeVertex, startVertex_);
  visit(Link::kEdgeVertex, endVertex_);
  visit(Link::kEdgeRingHead, edgeUseHead_);
  visit(Link::kEdgeCurve, curve_);
}

// Only the first matching end is cleared, so for a degenerate edge the end link stays. RemoveEdge
// is called on v even when v matched neither end.
void CEdge::DisconnectVertex(CVertex* v) {
  RecordChange(this);
  if (startVertex_ == v)
    startVertex_ = nullptr;
  else if (endVertex_ == v)
    endVertex_ = nullptr;
  v->RemoveEdge(this);
}

// Returns without recording when the end is already empty.
void CEdge::DisconnectEnd() {
  CVertex* end = endVertex_;
  if (!end) return;
  RecordChange(this);
  endVertex_ = nullptr;
  end->RemoveEdge(this);
}

// The previous start vertex is not told and keeps listing this edge unless it was disconnected
// first.
void CEdge::ConnectStartToVertex(CVertex* v, bool splitCurve) {
  RecordChange(this);
  startVertex_ = v;
  v->AddEdge(this, splitCurve);
}

void CEdge::ConnectEndToVertex(CVertex* v, bool splitCurve) {
  RecordChange(this);
  endVertex_ = v;
  v->AddEdge(this, splitCurve);
}

void CEdge::SetEdgeUseHead(CEdgeUse* use) {
  RecordChange(this);
  edgeUseHead_ = use;
}

// Resets the cached direction to 0 so the next GetCurveDir asks the new curve, and raises the
// curve's edge count. The curve is dereferenced, so it must not be null.
void CEdge::SetCurve(CCurve* curve) {
  RecordChange(this);
  curve_ = curve;
  curveDir_ = 0;
  curve->AddEdgeNumber();
  if (GetParentComponent()) {
    // The component does not list the curve: the curve must not outlive it.
    curve->SetParentComponent(GetParentComponent());
    NoteLooseLink(curve);
  }
}

void CEdge::ClearCurve() {
  RecordChange(this);
  curve_ = nullptr;
  curveDir_ = 0;
}

// Computed lazily, with 0 meaning not yet known. The first call after SetCurve or ClearCurveDir
// records the edge, asks the curve and caches the answer. An edge without a curve always yields 0.
int CEdge::GetCurveDir() {
  if (!curve_) return 0;
  if (curveDir_ == 0) {
    RecordChange(this);
    curveDir_ = curve_->GetEdgeDir(this);
  }
  return curveDir_;
}

void CEdge::ClearCurveDir() {
  RecordChange(this);
  curveDir_ = 0;
}

// May compute and record the direction, like GetCurveDir; true only for a direction of 2.
bool CEdge::IsCurveReversed() { return curve_ && GetCurveDir() == 2; }

// Checks the start first, so for two edges sharing both ends the result is this edge's start.
CVertex* CEdge::GetSharedVertex(const CEdge* other) const {
  if (other->HasVertex(startVertex_)) return startVertex_;
  if (other->HasVertex(endVertex_)) return endVertex_;
  return nullptr;
}

// For a degenerate edge both tests name the same vertex, and the start branch returns it. A v on
// neither end gives null.
CVertex* CEdge::GetAnotherVertex(const CVertex* v) const {
  if (v == startVertex_) return endVertex_;
  if (v == endVertex_) return startVertex_;
  return nullptr;
}

// Uses outside a loop are excluded explicitly, so a null face never matches them.
CEdgeUse* CEdge::FindEdgeUseByFace(const CFace* face) const {
  return FindInRing(edgeUseHead_, [face](const CEdgeUse* u) { return u->GetParentLoop() && FaceOf(u) == face; });
}

CEdgeUse* CEdge::FindEdgeUseByLoop(const CLoop* loop) const {
  return FindInRing(edgeUseHead_, [loop](const CEdgeUse* u) { return u->GetParentLoop() == loop; });
}

// With uses h on face F1 and r on F2, face F1 gives r, and every other face, F2 included, gives h.
CEdgeUse* CEdge::FindNeibhorFace(const CFace* face) const {
  CEdgeUse* h = edgeUseHead_;
  if (!h) return nullptr;
  CEdgeUse* r = h->Partner();
  if (!r || r == h || r->Partner() != h) return nullptr;  // one use, or more than two
  return FaceOf(h) == face ? r : h;
}

// Counts every use by running a predicate that never matches, then leaves out the use itself. A
// ring of three gives 2, and an empty ring gives 0.
int CEdge::GetPartnerCount() const {
  int uses = 0;
  FindInRing(edgeUseHead_, [&uses](const CEdgeUse*) {
    ++uses;
    return false;
  });
  return uses > 0 ? uses - 1 : 0;
}

CLoop* CEdge::FindInnerLoop() const {
  CEdgeUse* u = FindInRing(edgeUseHead_, [](const CEdgeUse* use) {
    return use->GetParentLoop() && !use->GetParentLoop()->IsOuterLoop();
  });
  return u ? u->GetParentLoop() : nullptr;
}

// An edge that has lost a vertex (disconnected and not yet erased) has no
// segment: no point lies on it and its nearest point is its remaining end.
bool CEdge::IsPointOn(const CVector3D& p) const {
  return startVertex_ && endVertex_ && IsPointOnEdge(p, startVertex_->position, endVertex_->position);
}

// The ends take precedence over the interior, so a degenerate edge reports 1 for its single point.
int CEdge::TestWithPoint(const CVector3D& p) const {
  if (startVertex_ && p.IsEqul(startVertex_->position)) return 1;
  if (endVertex_ && p.IsEqul(endVertex_->position)) return 2;
  if (IsPointOn(p)) return 3;
  return 0;
}

// With a=(0,0,0), b=(2,0,0) and p=(1,5,0), t is 0.5 and the result is (1,0,0). With p=(3,1,0), t
// is 1.5, past 1+EPS, so b is returned.
CVector3D CEdge::ComputeNearestToPoint(const CVector3D& p) const {
  // With one end missing, that remaining end is the answer; with both missing, p itself is
  // returned, which gives a distance of 0.
  if (!startVertex_ || !endVertex_) return startVertex_ ? startVertex_->position : endVertex_ ? endVertex_->position : p;
  const CVector3D& a = startVertex_->position;
  const CVector3D& b = endVertex_->position;
  const double t = ProjectPointToEdge(p, a, b);
  if (t < -EPS) return a;
  if (t > 1 + EPS) return b;
  return Lerp(a, b, t);  // unclamped: within EPS past an end the point lies just outside
}

// Squared distances below EPS2 snap to exactly 0, so points within tolerance of the edge report no
// distance.
double CEdge::ComputeDistanceToPoint(const CVector3D& p) const {
  const double d2 = (p - ComputeNearestToPoint(p)).Length2();
  return d2 < EPS2 ? 0.0 : std::sqrt(d2);
}

// Returns the parameter of p's projection on line ab. A segment shorter than EPS gives 0, so p is
// then compared with a.
double CEdge::ProjectPointToEdge(const CVector3D& p, const CVector3D& a, const CVector3D& b) {
  const CVector3D d = b - a;
  const double len2 = d.Length2();
  return len2 < EPS2 ? 0.0 : (p - a).Dot(d) / len2;
}

// A point that projects inside the range but lies off the line fails the final IsEqul comparison.
bool CEdge::IsPointOnEdge(const CVector3D& p, const CVector3D& a, const CVector3D& b) {
  const double t = ProjectPointToEdge(p, a, b);
  if (t < -EPS || t > 1 + EPS) return false;
  return p.IsEqul(Lerp(a, b, t));
}

CVector3D CEdge::Lerp(const CVector3D& a, const CVector3D& b, double t) {
  return {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t, a.z * (1 - t) + b.z * t};
}

// Returns 2 for any shared endpoint, 0 for parallel, degenerate, out-of-range or skew segments, 3
// for a crossing at an end of either segment, and 1 for a proper crossing. out is written only in
// the last case.
int CEdge::ComputeEdgeIntersect(const CVector3D& a1, const CVector3D& a2, const CVector3D& b1, const CVector3D& b2,
                                CVector3D& out) {
  if (a1.IsEqul(b1) || a1.IsEqul(b2) || a2.IsEqul(b1) || a2.IsEqul(b2)) return 2;

  // Unit directions and lengths; a degenerate segment has direction 0 and length 0.
  auto direction = [](const CVector3D& from, const CVector3D& to, double& len) {
    CVector3D d = to - from;
    const double len2 = d.Length2();
    if (len2 < EPS2) {
      len = 0;
      return CVector3D();
    }
    len = std::sqrt(len2);
    d.Normalize();
    return d;
  };
  double lenA, lenB;
  const CVector3D dA = direction(a1, a2, lenA);
  const CVector3D dB = direction(b1, b2, lenB);

  const CVector3D n = dA.Cross(dB);
  // A degenerate segment has a zero direction, so its cross product vanishes and it is rejected
  // here with parallel ones.
  if (n.Length2() < EPS2) return 0;  // parallel or degenerate
  CVector3D nA = dA.Cross(n);
  CVector3D nB = dB.Cross(n);
  nA.Normalize();
  nB.Normalize();

  // Distances along each segment to the points of closest approach of the two lines.
  const double sA = nB.Dot(b1 - a1) / nB.Dot(dA);
  const double sB = nA.Dot(a1 - b1) / nA.Dot(dB);
  auto atEnd = [](double s, double len) { return std::fabs(s) < EPS || std::fabs(s - len) < EPS; };
  // The end test runs before the range and distance tests, so an end within EPS returns 3 even if
  // the lines pass apart.
  if (atEnd(sA, lenA) || atEnd(sB, lenB)) return 3;

  auto within = [](double s, double len) { return -EPS < s && s < len + EPS; };
  if (!within(sA, lenA) || !within(sB, lenB)) return 0;
  const CVector3D pA = a1 + dA * sA;
  const CVector3D pB = b1 + dB * sB;
  // Skew lines have their closest points apart, so they fail here.
  if ((pA - pB).Length2() >= EPS2) return 0;
  out = (pA + pB) * 0.5;
  return 1;
}
