#include "entities/loop.h"

#include <algorithm>
#include <unordered_set>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/recording.h"
#include "entities/traversal.h"
#include "entities/vertex.h"

CLoop::CLoop() = default;

CLoop::CLoop(SnapshotCopy, const CLoop& from)
    : CEntity(SnapshotTag{}, from),
      parentFace_(from.parentFace_),
      edgeUseHead_(from.edgeUseHead_),
      isOuter_(from.isOuter_),
      isConvex_(from.isConvex_) {}

CLoop* CLoop::Load(bool isOuter, bool isConvex, const std::vector<CEdgeUse*>& uses) {
  auto* loop = new CLoop();
  loop->isOuter_ = isOuter;
  loop->isConvex_ = isConvex;
  for (CEdgeUse* use : uses) loop->AddEdgeUseToTail(use);
  return loop;
}

CEntity* CLoop::MakeCopy() const { return new CLoop(SnapshotCopy{}, *this); }

void CLoop::ExchangeData(CEntity* other) {
  CEntity::ExchangeData(other);
  auto* o = static_cast<CLoop*>(other);
  std::swap(parentFace_, o->parentFace_);
  std::swap(edgeUseHead_, o->edgeUseHead_);
  std::swap(isOuter_, o->isOuter_);
  std::swap(isConvex_, o->isConvex_);
}

void CLoop::SetEdgeUseHead(CEdgeUse* use) {
  RecordChange(this);
  edgeUseHead_ = use;
}

void CLoop::SetParentFace(CFace* face) {
  RecordChange(this);
  parentFace_ = face;
}

void CLoop::SetIsOuterLoop(bool on) {
  RecordChange(this);
  isOuter_ = on;
}

void CLoop::SetIsConvex(bool on) {
  RecordChange(this);
  isConvex_ = on;
}

std::vector<CEdgeUse*> CLoop::Uses() const {
  std::vector<CEdgeUse*> uses;
  for (CEdgeUse* u : Cycle(this)) uses.push_back(u);
  // A damaged cycle (one that does not return to its head) may have been
  // walked through some uses twice: each is listed once, so that deleting
  // the listed uses frees none twice.
  if (!uses.empty() && uses.back()->Next() != edgeUseHead_) {
    std::unordered_set<CEdgeUse*> seen;
    std::erase_if(uses, [&seen](CEdgeUse* u) { return !seen.insert(u).second; });
  }
  return uses;
}

// Uses that have lost their edge contribute no point.
std::vector<CVector3D> CLoop::Polygon() const {
  std::vector<CVector3D> points;
  for (CEdgeUse* u : Uses())
    if (const CVertex* v = u->GetStartVertex()) points.push_back(v->Pos());
  return points;
}

// The use becomes the last in loop order; the head stays.
void CLoop::AddEdgeUseToTail(CEdgeUse* use) {
  use->SetParentLoop(this);
  if (CEdgeUse* head = edgeUseHead_) {
    CEdgeUse* tail = head->Prev();
    tail->SetNext(use);
    head->SetPrev(use);
    use->SetPrev(tail);
    use->SetNext(head);
  } else {
    SetEdgeUseHead(use);
    use->SetNext(use);
    use->SetPrev(use);
  }
}

// The removed use keeps its prev/next; removing the only use leaves it
// untouched and empties the loop.
void CLoop::RemoveEdgeUse(CEdgeUse* use) {
  if (!use->Next() || !use->Prev()) return;  // in no cycle
  if (use->Next() == use) {
    NoteChange();
    edgeUseHead_ = nullptr;
    return;
  }
  if (use == edgeUseHead_) SetEdgeUseHead(use->Next());
  use->Prev()->SetNext(use->Next());
  use->Next()->SetPrev(use->Prev());
  use->SetParentLoop(nullptr);
}

// Reverses every use in place. Each visited use's next already points
// backwards, so the walk goes head, old last, ... and meets every use once.
void CLoop::Flip() {
  RecordChange(this);
  if (!edgeUseHead_) return;
  // Each use once, even in a cycle damaged by the raw setters.
  std::vector<CEdgeUse*> seen;
  CEdgeUse* u = edgeUseHead_;
  do {
    if (std::find(seen.begin(), seen.end(), u) != seen.end()) break;
    seen.push_back(u);
    CEdgeUse* oldNext = u->Next();
    CEdgeUse* oldPrev = u->Prev();
    u->SetPrev(oldNext);
    u->SetNext(oldPrev);
    u->Reverse();
    u = u->Next();
  } while (u && u != edgeUseHead_);
}

void CLoop::UpdateEdgeUseParent() {
  for (CEdgeUse* u : Uses()) u->SetParentLoop(this);
}

int CLoop::GetEdgeCount() const {
  return static_cast<int>(Cycle(this).size());
}

// A next chain that never returns to the head (a damaged loop) is cut off at
// MAX_CLOOP_EDGES.
int CLoop::GetEdgeCountSafe() const {
  if (!edgeUseHead_) return 0;
  int count = 0;
  const CEdgeUse* u = edgeUseHead_;
  do {
    if (++count >= MAX_CLOOP_EDGES) return MAX_CLOOP_EDGES;
    u = u->Next();
  } while (u && u != edgeUseHead_);
  return count;
}

// Signed area of the fan from p0, projected on the normal (times its length).
double CLoop::ComputeDirection(const CVector3D& normal) const {
  const std::vector<CVector3D> p = Polygon();
  if (p.size() < 3) return 0;
  double area = 0;
  for (size_t k = 1; k + 1 < p.size(); ++k) area += 0.5 * (p[k] - p[0]).Cross(p[k + 1] - p[0]).Dot(normal);
  return area;
}

// The first corner that turns by at least EPS fixes the sense; any later
// corner turning the other way (a turn of 0 counts as positive) makes the loop
// non-convex.
void CLoop::ComputeIsConvex(const CVector3D& normal) {
  RecordChange(this);
  isConvex_ = true;
  const std::vector<CVector3D> p = Polygon();
  const size_t n = p.size();
  if (n < 2) return;
  double ref = 0;
  for (size_t i = 1; i <= n && isConvex_; ++i) {
    const size_t k = i % n;
    const CVector3D incoming = p[k] - p[(k + n - 1) % n];
    const CVector3D outgoing = p[(k + 1) % n] - p[k];
    const double w = incoming.Cross(outgoing).Dot(normal);
    if (std::fabs(ref) >= EPS) {
      if ((w < 0) != (ref < 0)) isConvex_ = false;
    } else {
      ref = w;
    }
  }
}

CEdgeUse* CLoop::FindEdgeUseBeforVertex(const CVertex* v) const {
  for (CEdgeUse* u : Uses())
    if (u->GetEndVertex() == v) return u;
  return nullptr;
}

// Faces in the plane of this loop's face whose outer loops run along every
// edge of this loop that has such a coplanar partner; the head's partners
// propose the candidates, later uses weed out faces that do not use their edge.
CFace* CLoop::FindCoplaneFace() const {
  if (!parentFace_) return nullptr;
  const CPlane plane = parentFace_->GetPlane();
  std::vector<CFace*> candidates;
  for (CEdgeUse* u : Uses()) {
    CEdge* e = u->GetEdge();
    bool anyQualifies = false;
    for (CEdgeUse* partner : RingFrom(u)) {
      if (partner == u) continue;
      const CLoop* loop = partner->GetParentLoop();
      if (!loop || !loop->IsOuterLoop() || !loop->GetParentFace()) continue;
      CFace* face = loop->GetParentFace();
      if (!face->GetPlane().IsSameTo2(plane)) continue;
      if (u == edgeUseHead_)
        candidates.push_back(face);
      else
        anyQualifies = true;
    }
    if (anyQualifies && e)
      std::erase_if(candidates, [e](const CFace* f) { return e->FindEdgeUseByFace(f) == nullptr; });
    if (candidates.empty()) return nullptr;
  }
  return candidates.empty() ? nullptr : candidates.front();
}

void CLoop::DeleteByUndoManager() {
  // Undoing the deletion must give the loop its head back.
  RecordChange(this);
  for (CEdgeUse* u : Uses()) u->DeleteByUndoManager();
  edgeUseHead_ = nullptr;
  RecordDeletion(this);
}

void CLoop::FastDelete() {
  for (CEdgeUse* u : Uses())
    if (!KeptForHistory(u)) u->FastDelete();
  edgeUseHead_ = nullptr;
  DeleteThis();
}

std::vector<CEdgeUse*> CLoop::TakeOwnUses() {
  std::vector<CEdgeUse*> uses = Uses();
  std::erase_if(uses, [this](CEdgeUse* u) { return u->GetParentLoop() != this; });
  edgeUseHead_ = nullptr;
  return uses;
}

void CLoop::DropLinksTo(const CEntity* dead) {
  CEntity::DropLinksTo(dead);
  if (Names(parentFace_, dead)) parentFace_ = nullptr;
  if (Names(edgeUseHead_, dead)) edgeUseHead_ = nullptr;
}

void CLoop::VisitLinks(LinkVisitor& visit) const {
  CEntity::VisitLinks(visit);
  visit(Link::kLoopFace, parentFace_);
  visit(Link::kLoopHead, edgeUseHead_);
}
