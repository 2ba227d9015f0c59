#include "entities/face.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity_pool.h"
#include "entities/face_projection.h"
#include "entities/loop.h"
#include "entities/recording.h"
#include "entities/traversal.h"
#include "entities/vertex.h"

namespace {

// Whether every point lies within EPS of the plane.
bool AllOnPlane(const std::vector<CVector3D>& points, const CPlane& plane) {
  return std::all_of(points.begin(), points.end(), [&](const CVector3D& p) { return plane.IsPointOnPlane(p); });
}

CVector3D Centroid(const std::vector<CVector3D>& points) {
  CVector3D sum;
  for (const CVector3D& p : points) sum += p;
  return sum * (1.0 / points.size());
}

// 2D coordinates of a point on a plane with normal n: the axis along which n is
// largest is dropped (ties fall to the later axis).
class AxisDrop {
 public:
  explicit AxisDrop(const CVector3D& n) {
    const double a = std::fabs(n.x), b = std::fabs(n.y), c = std::fabs(n.z);
    dropped_ = (a > b && a > c) ? 0 : (b > c) ? 1 : 2;
  }
  CVector2D operator()(const CVector3D& p) const {
    switch (dropped_) {
      case 0: return {p.y, p.z};
      case 1: return {p.x, p.z};
      default: return {p.x, p.y};
    }
  }

 private:
  int dropped_;
};

// Whether the 2D image q of a point in the face's plane lies on the face:
// not outside the outer loop and not strictly inside any hole. `place` maps a
// loop vertex to the space of q; one point buffer serves every loop.
template <class Place>
bool OnFace(const CFace& face, const CVector2D& q, const AxisDrop& drop, Place place) {
  std::vector<CVector2D> polygon;
  polygon.reserve(4);
  for (int i = 0; i < face.GetNumLoops(); ++i) {
    polygon.clear();
    for (const CEdgeUse* u : Cycle(face.GetLoop(i)))
      if (const CVertex* v = u->GetStartVertex()) polygon.push_back(drop(place(v->Pos())));
    const int result = ClassifyPointInPolygon(q, polygon.data(), static_cast<int>(polygon.size()));
    if (i == 0 ? result == PT_OUTSIDE : result == PT_INSIDE) return false;
  }
  return true;
}

}  // namespace

CFace::CFace() = default;

CFace::CFace(SnapshotCopy, const CFace& from)
    : CDrawingElement(SnapshotTag{}, from),
      loopCount_(from.loopCount_),
      loopCapacity_(from.loopCapacity_),
      plane_(from.plane_),
      loops_(from.loopCapacity_ ? new CLoop*[from.loopCapacity_] : nullptr),
      material_(from.material_),
      textureCoords_(from.textureCoords_),
      secondMaterial_(from.secondMaterial_),
      secondTextureCoords_(from.secondTextureCoords_) {
  std::copy(from.loops_, from.loops_ + from.loopCount_, loops_);
}

CFace::~CFace() { FreeLoops(); }

CFace* CFace::Load(bool hidden, const CPlane& plane, const std::vector<CLoop*>& loops, CMaterial* material,
                   CFaceTextureCoords* coords) {
  auto* face = new CFace();
  RecordChange(face);
  face->SetHide(hidden);
  face->SetPlane(plane);
  for (CLoop* loop : loops) face->AddLoop(loop);
  face->textureCoords_ = coords;
  face->material_ = material;
  return face;
}

CEntity* CFace::MakeCopy() const { return new CFace(SnapshotCopy{}, *this); }

void CFace::ExchangeData(CEntity* other) {
  CDrawingElement::ExchangeData(other);
  auto* o = static_cast<CFace*>(other);
  std::swap(plane_, o->plane_);
  std::swap(loops_, o->loops_);
  std::swap(loopCount_, o->loopCount_);
  std::swap(loopCapacity_, o->loopCapacity_);
  std::swap(material_, o->material_);
  std::swap(textureCoords_, o->textureCoords_);
  std::swap(secondMaterial_, o->secondMaterial_);
  std::swap(secondTextureCoords_, o->secondTextureCoords_);
  boxValid_ = false;
}

void CFace::FreeLoops() {
  delete[] loops_;
  loops_ = nullptr;
  loopCount_ = 0;
  loopCapacity_ = 0;
}

// Grows a full list by exactly four slots.
void CFace::AppendLoop(CLoop* loop) {
  NoteChange();
  if (loopCount_ == loopCapacity_) {
    auto* grown = new CLoop*[loopCapacity_ + 4];
    std::copy(loops_, loops_ + loopCount_, grown);
    delete[] loops_;
    loops_ = grown;
    loopCapacity_ += 4;
  }
  loops_[loopCount_++] = loop;
}

void CFace::SetPlane(const CPlane& p) {
  RecordChange(this);
  plane_ = p;
}

void CFace::SetMaterial(CMaterial* m) {
  RecordChange(this);
  material_ = m;
}

void CFace::SetTextureCoords(CFaceTextureCoords* t) {
  RecordChange(this);
  textureCoords_ = t;
}

void CFace::AddLoop(CLoop* loop) {
  RecordChange(this);
  loop->SetParentFace(this);
  AppendLoop(loop);
}

void CFace::DropLinksTo(const CEntity* dead) {
  CDrawingElement::DropLinksTo(dead);
  CLoop** end = std::remove_if(loops_, loops_ + loopCount_, [dead](const CLoop* l) { return Names(l, dead); });
  loopCount_ = static_cast<uint16_t>(end - loops_);
  if (Names(textureCoords_, dead)) textureCoords_ = nullptr;
  if (Names(secondTextureCoords_, dead)) secondTextureCoords_ = nullptr;
  if (Names(material_, dead)) material_ = nullptr;
  if (Names(secondMaterial_, dead)) secondMaterial_ = nullptr;
  boxValid_ = false;
}

void CFace::VisitLinks(LinkVisitor& visit) const {
  CDrawingElement::VisitLinks(visit);
  if (visit.Wants(Link::kFaceLoop))
    for (int i = 0; i < loopCount_; ++i) visit(Link::kFaceLoop, loops_[i]);
  visit(Link::kFaceTextureCoords, textureCoords_);
  if (material_ && visit.Wants(Link::kFaceMaterial)) visit(Link::kFaceMaterial, AsEntity(material_));
}

bool CFace::Lists(const CLoop* loop) const { return std::find(loops_, loops_ + loopCount_, loop) != loops_ + loopCount_; }

// A loop that another face lists is that face's business: it is left alone.
static bool HeldByOtherFace(const CFace* face, const CLoop* loop) {
  const CFace* other = loop->GetParentFace();
  return other && other != face && other->Lists(loop) && !face->Lists(loop);
}

void CFace::RemoveLoopNotDelete(CLoop* loop) {
  if (HeldByOtherFace(this, loop)) return;
  RecordChange(this);
  loop->SetParentFace(nullptr);
  CLoop** end = loops_ + loopCount_;
  CLoop** found = std::find(loops_, end, loop);
  if (found == end) return;
  std::copy(found + 1, end, found);
  --loopCount_;
}

// The loop is deleted even when it was not in the list, unless another face
// holds it.
void CFace::RemoveLoop(CLoop* loop) {
  if (HeldByOtherFace(this, loop)) return;
  RemoveLoopNotDelete(loop);
  loop->DeleteByUndoManager();
}

// Fan normal from the first vertex: twice the loop's area vector, so a planar
// outer loop runs counter-clockwise about the result.
bool CFace::UpdatePlane() {
  RecordChange(this);
  if (loopCount_ == 0) return false;
  const std::vector<CVector3D> p = loops_[0]->Polygon();
  if (p.size() < 3) return false;
  const CVector3D center = Centroid(p);
  CVector3D normal;
  for (size_t k = 1; k + 1 < p.size(); ++k) normal += (p[k] - p[0]).Cross(p[k + 1] - p[0]);
  normal.Normalize();
  plane_ = CPlane(normal, -normal.Dot(center));
  return AllOnPlane(p, plane_);
}

// Sum of the turns at every corner (p1 … p(n-1), then p0); equals the fan
// normal's direction for a convex loop.
bool CFace::UpdatePlane2() {
  RecordChange(this);
  if (loopCount_ == 0) return false;
  const std::vector<CVector3D> p = loops_[0]->Polygon();
  const size_t n = p.size();
  if (n == 0) return false;
  const CVector3D center = Centroid(p);
  CVector3D normal;
  for (size_t i = 1; i <= n; ++i) {
    const size_t k = i % n;
    const CVector3D incoming = p[k] - p[(k + n - 1) % n];
    const CVector3D outgoing = p[(k + 1) % n] - p[k];
    normal += incoming.Cross(outgoing);
  }
  normal.Normalize();
  plane_ = CPlane(normal, -normal.Dot(center));
  return AllOnPlane(p, plane_);
}

void CFace::Flip() {
  RecordChange(this);
  plane_.Flip();
  for (int i = 0; i < loopCount_; ++i) loops_[i]->Flip();
}

// Only the outer loop spans the face; holes lie inside it.
void CFace::RefreshBox() const {
  if (boxValid_) return;
  box_.Reset();
  if (loopCount_ > 0)
    for (const CVector3D& p : loops_[0]->Polygon()) box_.Extend(p);
  boxValid_ = true;
}

CBoundingBox CFace::GetBoundingBox() const {
  RefreshBox();
  return box_;
}

void CFace::ExtendToBoundingBox(CBoundingBox& box) const {
  RefreshBox();
  box.ExtendOther(box_);
}

bool CFace::RayTestPoint(const CStraightLine& ray, CVector3D& hit) const {
  const CVector3D n = plane_.GetNormal();
  const double f = ray.dir.Dot(n);
  if (std::fabs(f) < EPS2) return false;
  const double t = (ray.orig.Dot(n) + plane_.w) / -f;
  if (t < 0) return false;
  const CVector3D p = ray.PointAt(t);
  if (!GetBoundingBox().IsPointIn(p)) return false;
  const AxisDrop drop(n);
  if (!OnFace(*this, drop(p), drop, [](const CVector3D& v) { return v; })) return false;
  hit = p;
  return true;
}

bool CFace::RayTest(const CStraightLine& ray) const {
  CVector3D hit;
  return RayTestPoint(ray, hit);
}

// The face as placed by m, against a ray in the outer space. The line is
// tested both ways (no sign test of t) and no hit point is reported. The axis
// to drop comes from the stored, untransformed normal.
bool CFace::RayTestWithMatrix(const CStraightLine& ray, const CMatrix& m) const {
  const CPlane placed = m.TransformPlane(plane_);
  const CVector3D n = placed.GetNormal();
  const double f = ray.dir.Dot(n);
  if (std::fabs(f) < EPS2) return false;
  const double t = (ray.orig.Dot(n) + placed.w) / -f;
  const CVector3D p = ray.PointAt(t);
  if (!m.TransformBoundingBox(GetBoundingBox()).IsPointIn(p)) return false;
  const AxisDrop drop(plane_.GetNormal());
  return OnFace(*this, drop(p), drop, [&m](const CVector3D& v) { return m.Transform(v); });
}

// Follows the chain from `start` along `first`, taking at each inner vertex
// its first other edge, until it reaches `end`; every edge's midpoint must lie
// strictly inside the face. A chain that stops short or runs round in a
// circle is not on the face.
bool CFace::IsEdgeOnFace(CVertex* start, CEdge* first, CEdge* /*last*/, CVertex* end) const {
  if (start == end) return true;
  const FaceProjection projection(this);
  std::unordered_set<const CEdge*> visited;
  const CEdge* e = first;
  const CVertex* v = start;
  while (e && visited.insert(e).second) {
    if (!e->GetStartVertex() || !e->GetEndVertex()) return false;  // an edge that lost a vertex
    const CVector3D mid = (e->GetStartVertex()->Pos() + e->GetEndVertex()->Pos()) * 0.5;
    if (projection.ClassifyPoint(projection.Project(mid), false) != PT_INSIDE) return false;
    v = e->GetAnotherVertex(v);
    if (!v) return false;
    if (v == end) return true;
    e = v->GetAnotherEdge(e);
  }
  return false;
}

// Undoing the deletion must bring the face back with its loops, so the face is
// recorded before its loop list is emptied. The loops keep naming the face.
void CFace::DeleteByUndoManager() {
  RecordChange(this);
  // A copy, as in FastDelete: a destroyed loop may leave the list.
  const std::vector<CLoop*> loops(loops_, loops_ + loopCount_);
  for (CLoop* loop : loops) loop->DeleteByUndoManager();
  FreeLoops();
  if (textureCoords_) textureCoords_->DeleteByUndoManager();
  if (secondTextureCoords_) secondTextureCoords_->DeleteByUndoManager();
  RecordDeletion(this);
}

void CFace::FastDelete() {
  // A copy: a loop's destruction can make this face drop it from its list
  // (a loose link), which would shift the entries still to be visited.
  const std::vector<CLoop*> loops(loops_, loops_ + loopCount_);
  for (CLoop* loop : loops) {
    // A loop that names another face is that face's to free: after an undo
    // restores a face that a split had taken a loop from, the split-off face
    // kept in the history still lists it, and the face restored may already
    // have freed it.
    if (!entity_pool::Live(loop) || loop->GetParentFace() != this) continue;
    if (!KeptForHistory(loop)) loop->FastDelete();
  }
  FreeLoops();
  if (textureCoords_) textureCoords_->FastDelete();
  if (secondTextureCoords_) secondTextureCoords_->FastDelete();
  DeleteThis();
}
