#include "entities/curve.h"

#include <cstdio>
#include <unordered_set>
#include <utility>

#include "base/kernel_output.h"
#include "entities/edge.h"
#include "entities/recording.h"
#include "entities/vertex.h"

namespace {

// The first edge listed at v, other than e, that belongs to curve. Compares the
// curve by address only, so a walk may go on after the curve was deleted.
CEdge* NextCurveEdge(const CCurve* curve, const CEdge* e, const CVertex* v) {
  if (!v) return nullptr;
  for (int i = 0; i < v->GetEdgeCount(); ++i) {
    CEdge* candidate = v->GetEdgeByIndex(i);
    if (candidate != e && candidate->GetCurve() == curve) return candidate;
  }
  return nullptr;
}

// Stops chain walks on a chain that branches back into itself (a defect the
// validity check reports), which would otherwise never end.
class VisitedEdges {
 public:
  explicit VisitedEdges(const CEdge* start) { seen_.insert(start); }
  bool Repeats(const CEdge* e) { return !seen_.insert(e).second; }

 private:
  std::unordered_set<const CEdge*> seen_;
};

// The edge's direction along its curve, from the edge's cache when it holds
// one. Reading a curve (its ends, its chain) leaves its edges as they are:
// the validity check reads curves, and a check must not write the model.
int DirectionOf(const CEdge* e) {
  const int cached = e->GetCachedCurveDir();
  if (cached != 0 || !e->GetCurve()) return cached;
  return e->GetCurve()->GetEdgeDir(e);
}

// The vertex at which e ends when followed in its curve's direction.
CVertex* FarVertex(const CEdge* e) { return DirectionOf(e) == 2 ? e->GetStartVertex() : e->GetEndVertex(); }
CVertex* NearVertex(const CEdge* e) { return DirectionOf(e) == 2 ? e->GetEndVertex() : e->GetStartVertex(); }

}  // namespace

CCurve::CCurve(SnapshotCopy, const CCurve& from)
    : CEntity(SnapshotTag{}, from), firstEdge_(from.firstEdge_), lastEdge_(from.lastEdge_),
      curveEdgeCount_(from.curveEdgeCount_), flag_(from.flag_) {}

CEntity* CCurve::MakeCopy() const { return new CCurve(SnapshotCopy{}, *this); }

void CCurve::DropLinksTo(const CEntity* dead) {
  CEntity::DropLinksTo(dead);
  if (Names(firstEdge_, dead)) firstEdge_ = nullptr;
  if (Names(lastEdge_, dead)) lastEdge_ = nullptr;
}

void CCurve::VisitLinks(LinkVisitor& visit) const {
  CEntity::VisitLinks(visit);
  visit(Link::kCurveEndEdge, firstEdge_);
  visit(Link::kCurveEndEdge, lastEdge_);
}

void CCurve::ExchangeData(CEntity* other) {
  CEntity::ExchangeData(other);
  auto* o = static_cast<CCurve*>(other);
  std::swap(firstEdge_, o->firstEdge_);
  std::swap(lastEdge_, o->lastEdge_);
  std::swap(curveEdgeCount_, o->curveEdgeCount_);
  std::swap(flag_, o->flag_);
}

void CCurve::AddEdgeNumber() {
  RecordChange(this);
  ++curveEdgeCount_;
}

void CCurve::SetFirstEdge(CEdge* e) {
  RecordChange(this);
  firstEdge_ = e;
}

void CCurve::SetLastEdge(CEdge* e) {
  RecordChange(this);
  lastEdge_ = e;
}

CVertex* CCurve::GetFirstVertex() const { return firstEdge_ ? NearVertex(firstEdge_) : nullptr; }

CVertex* CCurve::GetLastVertex() const { return lastEdge_ ? FarVertex(lastEdge_) : nullptr; }

CEdge* CCurve::GetNextEdge(const CEdge* e, const CVertex* v) const { return NextCurveEdge(this, e, v); }

int CCurve::GetEdgeDir(const CEdge* edge) const {
  if (!firstEdge_ || !lastEdge_) return 0;
  // Walk back from the edge's own start: it reaches the beginning of the curve
  // exactly when the edge runs with the curve.
  const CEdge* e = edge;
  CVertex* v = edge->GetStartVertex();
  int steps = 0;
  while (CEdge* n = GetNextEdge(e, v)) {
    if (n == lastEdge_) {
      if (curveEdgeCount_ == 2) return 2;
      break;
    }
    v = n->GetAnotherVertex(v);
    if (++steps >= curveEdgeCount_) return 0;  // the chain does not end within the count
    e = n;
  }
  return e == firstEdge_ ? 1 : 2;
}

std::vector<CEdge*> CCurve::GetEdges() const {
  std::vector<CEdge*> chain;
  if (!firstEdge_) return chain;
  chain.push_back(firstEdge_);
  VisitedEdges visited(firstEdge_);
  CVertex* v = FarVertex(firstEdge_);
  while (chain.back() != lastEdge_) {
    CEdge* e = GetNextEdge(chain.back(), v);
    if (!e || visited.Repeats(e)) break;
    chain.push_back(e);
    v = e->GetAnotherVertex(v);
  }
  return chain;
}

int CCurve::GetVertices(std::vector<CVertex*>& out) const {
  if (!firstEdge_) return static_cast<int>(out.size());
  CVertex* v = GetFirstVertex();
  out.push_back(v);
  // The far vertex of the last edge is left out: a closed curve yields each vertex once.
  VisitedEdges visited(firstEdge_);
  for (CEdge* e = firstEdge_; e != lastEdge_;) {
    v = e->GetAnotherVertex(v);
    if (!v) break;
    out.push_back(v);
    e = GetNextEdge(e, v);
    if (!e || visited.Repeats(e)) break;
  }
  return static_cast<int>(out.size());
}

bool CCurve::IsLoopCircle() const {
  CVertex* first = GetFirstVertex();
  return first && first == GetLastVertex() && first->GetEdgeCount() == 2;
}

void CCurve::Split(CVertex* vertex, CEdge* e1, CEdge* e2) {
  RecordChange(this);
  if (IsLoopCircle()) {
    if (CanSpin()) {
      // Re-root the closed curve at vertex instead of cutting it.
      firstEdge_->ClearCurveDir();
      lastEdge_->ClearCurveDir();
      const int dir = e1->GetCurveDir();
      const bool e1Leaves =
          (vertex == e1->GetStartVertex() && dir != 2) || (vertex == e1->GetEndVertex() && dir == 2);
      firstEdge_ = e1Leaves ? e1 : e2;
      lastEdge_ = e1Leaves ? e2 : e1;
      e1->ClearCurveDir();
      e2->ClearCurveDir();
      UpdateArc();
      return;
    }
    if (firstEdge_->GetSharedVertex(lastEdge_) == vertex) return;  // not cut at its own start
  }

  CCurve* c2 = NewCurve();

  // Move e1's side of the chain to c2. This curve may be deleted on the way
  // when its count runs out, so what the rest needs of it is kept here.
  CEdge* const first = firstEdge_;
  CEdge* const last = lastEdge_;
  CComponent* const parent = GetParentComponent();
  bool deleted = false;
  CEdge* e = e1;
  CVertex* v = e1->GetAnotherVertex(vertex);
  while (e) {
    if (!deleted && --curveEdgeCount_ == 0) {
      DeleteByUndoManager();
      deleted = true;
    }
    e->SetCurve(c2);
    if (e == first || e == last) break;
    e = NextCurveEdge(this, e, v);
    if (e) v = e->GetAnotherVertex(v);
  }

  if (!deleted && curveEdgeCount_ > 0) {
    e2->ClearCurveDir();
    UpdateEdgeLink(e2);
    UpdateArc();
  }
  if (c2->GetCurveEdgeCount() > 0) {
    e1->ClearCurveDir();
    c2->UpdateEdgeLink(e1);
    c2->UpdateArc();
  }
  KernelPrintf("Split: new curve %d is created\n", c2->GetID());
  c2->SetParentComponent(parent);
  if (parent) NoteLooseLink(c2);
}

void CCurve::UpdateEdgeLink(CEdge* edge) {
  RecordChange(this);
  firstEdge_ = nullptr;
  lastEdge_ = nullptr;

  CVertex* back = edge->GetStartVertex();
  CVertex* front = edge->GetEndVertex();
  if (edge->GetCurveDir() == 2) std::swap(back, front);

  // Walks from edge through vertex `from` to the end of the chain; returns the
  // last edge reached, or null when the walk comes round to `stopAt`.
  auto walk = [this, edge](CVertex* from, const CVertex* stopAt) -> CEdge* {
    VisitedEdges visited(edge);
    CEdge* reached = edge;
    for (CVertex* v = from;;) {
      CEdge* n = GetNextEdge(reached, v);
      if (!n || visited.Repeats(n)) return reached;
      v = n->GetAnotherVertex(v);
      reached = n;
      if (stopAt && v == stopAt) return nullptr;
    }
  };

  if (CEdge* start = walk(back, front)) {
    firstEdge_ = start;
    lastEdge_ = walk(front, nullptr);
  } else {
    // Closed chain: it starts at the edge, and the edge before it closes it.
    firstEdge_ = edge;
    lastEdge_ = GetNextEdge(edge, back);
  }
  firstEdge_->ClearCurveDir();
}

bool CCurve::NeedsSplitAt(const CVertex* v) const {
  if (v->GetEdgeCount() <= 2) return false;
  std::vector<CEdge*> others;
  int mine = 0;
  for (int i = 0; i < v->GetEdgeCount(); ++i) {
    CEdge* e = v->GetEdgeByIndex(i);
    if (e->GetCurve() == this)
      ++mine;
    else
      others.push_back(e);
  }
  if (mine < 2) return false;
  for (CEdge* e : others) {
    if (e->IsSoft()) continue;
    if (!e->GetCurve()) {
      // A plain edge counts only where the vertex is confirmed as an inner vertex of this curve.
      const RBoolEntity2 at = v->GetCurvePoint();
      if (!at.found || at.edgeA->GetCurve() != this) continue;
    }
    return true;
  }
  return false;
}
