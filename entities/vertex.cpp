/*
 * Keeps a vertex's position and an owned, growable array of pointers to the edges that end at it;
 * the edges themselves are only referenced. SetPosition, AddEdge and RemoveEdge call RecordChange
 * before changing anything, while AppendEdge and EraseEdge only call NoteChange. MakeCopy
 * duplicates the array for a snapshot, and ExchangeData swaps every field with another vertex.
 * AddEdge can first split a curve that passes through the vertex, as GetCurvePoint finds it.
 */
#include "entities/vertex.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/recording.h"

namespace {

// Spare slots added each time the array fills, so capacity runs 0, 4, 8, 12 and so on.
constexpr int kEdgeGrowth = 4;
constexpr int kMaxEdges = std::numeric_limits<uint16_t>::max();

}  // namespace

CVertex::CVertex(const CVector3D& p) : position(p) {}

CVertex::CVertex(SnapshotCopy, const CVertex& from)
    : CEntity(SnapshotTag{}, from), position(from.position), edgeCount_(from.edgeCount_),
      edgeCapacity_(from.edgeCapacity_) {
  if (edgeCapacity_ > 0) {
    // The snapshot gets its own array of the same capacity holding the same edge pointers, so the
    // two vertices share edges but not the array.
    edges_ = new CEdge*[edgeCapacity_];
    std::copy(from.edges_, from.edges_ + edgeCount_, edges_);
  }
}

CVertex::~CVertex() { delete[] edges_; }

CVertex* CVertex::Load(const CVector3D& p) { return new CVertex(p); }

CEntity* CVertex::MakeCopy() const { return new CVertex(SnapshotCopy{}, *this); }

void CVertex::ExchangeData(CEntity* other) {
  CEntity::ExchangeData(other);
  // other must be a CVertex. Swapping the array pointer moves ownership with it, so each
  // destructor still frees exactly one array.
  auto* o = static_cast<CVertex*>(other);
  std::swap(position, o->position);
  std::swap(edges_, o->edges_);
  std::swap(edgeCount_, o->edgeCount_);
  std::swap(edgeCapacity_, o->edgeCapacity_);
}

void CVertex::DeleteByUndoManager() {
  // Each disconnection removes the edge's first entry, which is entry 0. An
  // edge that starts and ends here is disconnected at both ends.
  while (edgeCount_ > 0) {
    CEdge* edge = edges_[0];
    edge->DisconnectVertex(this);
    if (edge->HasVertex(this)) edge->DisconnectVertex(this);
  }
  RecordDeletion(this);
}

void CVertex::FastDelete() { DeleteThis(); }

void CVertex::SetPosition(const CVector3D& p) {
  RecordChange(this);
  position = p;
}

void CVertex::AppendEdge(CEdge* edge) {
  NoteChange();
  if (edgeCount_ == edgeCapacity_) {
    if (edgeCapacity_ == kMaxEdges) throw std::length_error("CVertex cannot list more than 65535 edges");
    // Count and capacity are uint16_t. Example: at 65532 slots the next growth asks for 65536 and
    // is capped at 65535, and a later append at 65535 throws.
    const int capacity = std::min(edgeCapacity_ + kEdgeGrowth, kMaxEdges);
    auto* grown = new CEdge*[capacity];
    std::copy(edges_, edges_ + edgeCount_, grown);
    delete[] edges_;
    edges_ = grown;
    edgeCapacity_ = static_cast<uint16_t>(capacity);
  }
  edges_[edgeCount_++] = edge;
}

void CVertex::EraseEdge(const CEdge* edge) {
  NoteChange();
  CEdge** end = edges_ + edgeCount_;
  CEdge** it = std::find(edges_, end, edge);
  if (it == end) return;
  // Shifts the tail left by one slot. An edge that is not listed changes nothing, and the capacity
  // never shrinks.
  std::copy(it + 1, end, it);
  --edgeCount_;
}

void CVertex::DropLinksTo(const CEntity* dead) {
  CEntity::DropLinksTo(dead);
  // Removes every entry that Names matches, not only the first, keeps the rest in order and
  // records nothing.
  CEdge** end = std::remove_if(edges_, edges_ + edgeCount_, [dead](const CEdge* e) { return Names(e, dead); });
  edgeCount_ = static_cast<uint16_t>(end - edges_);
}

void CVertex::VisitLinks(LinkVisitor& visit) const {
  CEntity::VisitLinks(visit);
  if (visit.Wants(Link::kVertexEdge))
    for (int i = 0; i < edgeCount_; ++i) visit(Link::kVertexEdge, edges_[i]);
}

void CVertex::AddEdge(CEdge* edge, bool splitCurve) {
  RecordChange(this);
  // The curve is split before the new edge is appended, so GetCurvePoint judges only the edges
  // already here.
  if (splitCurve) SplitCurveHere();
  AppendEdge(edge);
}

void CVertex::RemoveEdge(CEdge* edge) {
  RecordChange(this);
  EraseEdge(edge);
}

CEdge* CVertex::GetEdgeByIndex(int i) const { return i >= 0 && i < edgeCount_ ? edges_[i] : nullptr; }

bool CVertex::HasEdge(const CEdge* edge) const { return std::find(edges_, edges_ + edgeCount_, edge) != edges_ + edgeCount_; }

CEdge* CVertex::GetAnotherEdge(const CEdge* edge) const {
  for (int i = 0; i < edgeCount_; ++i)
    if (edges_[i] != edge) return edges_[i];
  return nullptr;
}

CEdge* CVertex::FindEdgeByOtherVertex(const CVertex* v) const {
  for (int i = 0; i < edgeCount_; ++i)
    if (edges_[i]->HasVertex(v)) return edges_[i];
  return nullptr;
}

CEdgeUse* CVertex::FindEuByFace(const CFace* face) const {
  for (int i = 0; i < edgeCount_; ++i)
    if (CEdgeUse* use = edges_[i]->FindEdgeUseByFace(face)) return use;
  return nullptr;
}

RBoolEntity2 CVertex::GetCurvePoint() const {
  RBoolEntity2 result;
  // Example: edges A and C on curve k, with a curveless B between them, give {true, A, C}; A on k
  // followed by C on another curve gives nothing, even if a later edge is on k.
  if (edgeCount_ < 2) return result;
  CEdge* first = nullptr;
  for (int i = 0; i < edgeCount_; ++i) {
    CEdge* e = edges_[i];
    if (!e->GetCurve()) continue;
    if (!first) {
      first = e;
      continue;
    }
    // The second curve edge decides: the same curve pairs up, another ends the scan.
    if (e->GetCurve() == first->GetCurve()) result = {true, first, e};
    return result;
  }
  return result;
}

void CVertex::SplitCurveHere() {
  const RBoolEntity2 at = GetCurvePoint();
  if (!at.found) return;
  CCurve* curve = at.edgeA->GetCurve();
  // A closed curve starts and ends at its first vertex: it is not cut there.
  if (curve->GetFirstVertex() != this) curve->Split(this, at.edgeA, at.edgeB);
}

void CVertex::TestCurveSplit() { SplitCurveHere(); }
