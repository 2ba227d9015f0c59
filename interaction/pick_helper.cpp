/*
 * Finds entities under a screen point or inside a screen rectangle by testing them against a pick
 * volume of five planes built from camera rays. The walk covers the active component and, through
 * composed placement matrices, the instances nested in it down to kMaxNesting levels. SinglePick
 * takes the ray and the volume, collects edge, face and guide-line hits with a depth along the
 * pick ray, turns the nearest face's plane toward the camera, then filters and sorts the hits.
 * MultiSelect decides each entity by window or crossing rules, using definition bounding boxes
 * before descending. ComputePickVolume, SinglePick and MultiSelect hold a CallGuard and abandon
 * their state before rethrowing any exception.
 */
#include "interaction/pick_helper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/vertex.h"
#include "interaction/pick_index.h"
#include "model/component.h"

namespace {

// Instances nested deeper than this are not entered (a component cannot
// contain itself, so only a damaged model gets there).
constexpr int kMaxNesting = 64;
// Plane values above this count as in front of the nearest face.
constexpr double kBehindFace = -0.001;
// Guide lines are picked along this much of their length each way.
constexpr double kGuideReach = 2000;

// An inverted range on any axis marks a box with nothing in it.
bool IsEmpty(const CBoundingBox& b) { return b.min_x > b.max_x || b.min_y > b.max_y || b.min_z > b.max_z; }

// Depths order hits; a depth that is not a number (a degenerate view) goes last.
double DepthKey(double d) { return std::isnan(d) ? std::numeric_limits<double>::infinity() : d; }

// A corner of a pick rectangle as a pixel the view can be asked about.
int Pixel(int64_t v) {
  // The corner arrives in 64 bits, so x plus half the width cannot overflow before this check;
  // e.g. x = INT_MAX - 5 with w = 20 gives a corner 5 past the limit and throws.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw std::invalid_argument("pick rectangle reaches outside the pixel range");
  return static_cast<int>(v);
}

// 0: the definition's box is wholly outside a plane (an empty box counts as
// outside: there is nothing to select), 1: wholly inside all five, 2: neither.
int BoxVerdict(const CGeomFilterVolume& volume, const CComponentDefinition* definition) {
  const CBoundingBox box = definition->GetBoundingBox();
  // An empty box gets its verdict here, before the volume is asked about it.
  return IsEmpty(box) ? 0 : volume.TestBoundingBox_2(box);
}

// Calls visit(use) for the uses of every loop of a face until it returns true.
template <class Visit>
bool AnyUseOf(const CFace* face, Visit visit) {
  // Null loops are skipped; the walk stops at the first use for which visit returns true.
  for (const CLoop* loop : LoopsOf(face))
    if (loop)
      for (CEdgeUse* u : Cycle(loop))
        if (visit(u)) return true;
  return false;
}

}  // namespace

CallGuard::CallGuard(bool& busy) : busy_(busy) {
  // The flag is checked before it is set, so a nested call throws without touching it, and only
  // the outer guard's destructor clears it.
  if (busy) throw std::runtime_error("called again from the host's code while one of its calls is under way");
  busy = true;
}

CPickHelper::CPickHelper(IView* view) : view_(view) {}
CPickHelper::~CPickHelper() = default;

void CPickHelper::Reset() {
  CallGuard guard(busy_);
  ResetState();
}

// Results are cleared but volume_, pickRay_ and hasVolume_ stay, so tests against the last volume
// still work after Reset; only Abandon forgets the volume.
void CPickHelper::ResetState() {
  collected_.clear();
  hits_.clear();
  picked_.clear();
  selected_.clear();
  bestPick_.reset();
  pickedFace_.reset();
  // A far sentinel: the first face hit at any smaller depth becomes the nearest face.
  nearestFaceDepth_ = 1e10;
  facePlaneValid_ = false;
  mode_ = 1;
}

void CPickHelper::Abandon() {
  ResetState();
  hasVolume_ = false;
}

void CPickHelper::ComputePickVolume(int x, int y, int w, int h) {
  CallGuard guard(busy_);
  try {
    BuildVolume(x, y, w, h);
  } catch (...) {
    // The view may have thrown partway through, so the volume is marked absent rather than left
    // half built.
    Abandon();
    throw;
  }
}

void CPickHelper::BuildVolume(int x, int y, int w, int h) {
  const CVector3D f = view_->GetCameraForward();
  const CVector3D u = view_->GetCameraUp();
  // The cross-product order of each plane's normal sets which side counts as inside; swapping the
  // operands would flip it.
  const CVector3D side = f.Cross(u).Normalized();
  // Integer halves: an odd width of 5 reaches 2 pixels each way.
  const int64_t hw = w / 2, hh = h / 2;
  // A plane with normal n and offset -n·orig passes through the ray's origin.
  auto through = [](const CStraightLine& ray, const CVector3D& n) { return CPlane(n, -n.Dot(ray.orig)); };
  const CStraightLine left = view_->ComputeCameraRay(Pixel(int64_t{x} - hw), y);
  const CStraightLine right = view_->ComputeCameraRay(Pixel(int64_t{x} + hw), y);
  const CStraightLine low = view_->ComputeCameraRay(x, Pixel(int64_t{y} - hh));
  const CStraightLine high = view_->ComputeCameraRay(x, Pixel(int64_t{y} + hh));
  const CStraightLine centre = view_->ComputeCameraRay(x, y);
  volume_ = CGeomFilterVolume(through(left, left.dir.Cross(u)), through(right, u.Cross(right.dir)),
                              through(low, low.dir.Cross(side)), through(high, side.Cross(high.dir)),
                              through(centre, centre.dir));
  hasVolume_ = true;
}

CPickHelper::Space CPickHelper::SpaceOf(const CMatrix& toActive) const {
  // The identity shortcut skips inverting; otherwise the volume and ray are taken into the
  // component's own coordinates, while toActive is kept for taking results back.
  if (toActive.is_identity) return {toActive, volume_, pickRay_};
  const CMatrix toLocal = toActive.Inverted();
  Space space{toActive, volume_, toLocal.TransformLine(pickRay_)};
  space.volume.Transform(toLocal);
  return space;
}

template <class Visit>
void CPickHelper::ForEachEntity(CComponent* component, const Space& space, bool faceRay, Visit visit) {
  // Without the index every entity is visited in list order; the local ray is handed to the index
  // only when faceRay is set.
  if (!useIndex_) {
    component->Entities().for_each(visit);
    return;
  }
  // The index set is created on the first indexed walk and kept across picks.
  if (!index_) index_ = std::make_unique<PickIndexSet>();
  for (CEntity* e : index_->Entities(component, space.volume, faceRay ? &space.ray : nullptr)) visit(e);
}

template <class Visit>
void CPickHelper::ForEachChild(CComponent* component, const Space& space, Visit visit) {
  if (!useIndex_) {
    for (int i = 0; i < component->getNumChildren(); ++i) visit(component->getChild(i));
    return;
  }
  if (!index_) index_ = std::make_unique<PickIndexSet>();
  for (CComponentInstance* inst : index_->Children(component, space.volume)) visit(inst);
}

// ---------------------------------------------------------------------------
// Collecting hits

void CPickHelper::AddHit(CEntity* e, const Space& space, const std::vector<CEntity*>& path, double depth,
                         const CVector3D& nearest) {
  // Items are shared, so hits_, collected_ and later picked_ name the same object.
  auto item = std::make_shared<PickedItem>();
  item->inst_path.reserve(path.size() + 1);
  for (CEntity* inst : path) item->inst_path.emplace_back(inst);
  // The path ends with the entity itself, after the instances leading to it.
  item->inst_path.emplace_back(e);
  item->e = EntityRef(e);
  item->znear = item->zfar = depth;
  // Anything reached through an instance counts as an instance hit, which OrderHits uses to prefer
  // faces of the active component.
  item->is_inst = !path.empty() || e->Type() == kTypeInstance;
  item->transform = space.toActive;
  hits_.push_back(item);
  collected_.push_back({std::move(item), nearest});
}

void CPickHelper::CollectEntity(CEntity* e, const Space& space, std::vector<CEntity*>& path) {
  if (!e->IsDrawingElement() || static_cast<CDrawingElement*>(e)->IsHide()) return;
  const CMatrix& m = space.toActive;
  switch (e->Type()) {
    case kTypeEdge: {
      const auto* edge = static_cast<CEdge*>(e);
      const CVertex* a = edge->GetStartVertex();
      const CVertex* b = edge->GetEndVertex();
      // The volume test runs in the component's own coordinates; the line is then built in the
      // active component's, where pickRay_ lives.
      if (!a || !b || !space.volume.TestEdge(a->Pos(), b->Pos())) return;
      const CStraightLine line = CStraightLine::FromEdge(m.Transform(a->Pos()), m.Transform(b->Pos()));
      if (line.dir.Length2() == 0) {
        // An edge shorter than the tolerance is a point: its depth is the
        // ray parameter of its projection onto the ray.
        const double dd = pickRay_.dir.Length2();
        if (dd == 0) return;
        // E.g. ray origin (0,0,0), direction (0,0,2) and point (1,0,4): dot 8 over dd 4 gives
        // depth 2, the ray's point (0,0,4).
        AddHit(e, space, path, (line.orig - pickRay_.orig).Dot(pickRay_.dir) / dd, line.orig);
        return;
      }
      const auto nearest = CStraightLine::ComputeNearestPoint(line, pickRay_);
      // t1 is the parameter on the edge line, t2 on the pick ray; without a nearest pair there is
      // no hit.
      if (nearest.found) AddHit(e, space, path, nearest.t2, line.PointAt(nearest.t1));
      return;
    }
    case kTypeFace: {
      const auto* face = static_cast<CFace*>(e);
      CVector3D hit;
      // The face is tested against its local ray, but the depth is recomputed on the placed plane
      // so all depths share the pick ray's parameter.
      if (!face->RayTestPoint(space.ray, hit)) return;
      const CPlane placed = m.TransformPlane(face->GetPlane());
      const double along = placed.Dot(pickRay_.dir);
      // Written as a negated >= so a NaN product also drops the face; a ray this close to parallel
      // has no usable depth.
      if (!(std::fabs(along) >= EPS2)) return;
      // E.g. a plane whose value at the ray origin is -5 and whose normal meets the direction with
      // 1 gives depth 5.
      const double depth = -placed.ProjPoint(pickRay_.orig) / along;
      AddHit(e, space, path, depth, pickRay_.PointAt(depth));
      if (depth < nearestFaceDepth_) {
        nearestFaceDepth_ = depth;
        // The normalized plane makes ProjPoint a distance, comparable with kBehindFace.
        facePlane_ = m.TransformPlaneNormalize(face->GetPlane());
        facePlaneValid_ = true;
      }
      return;
    }
    case kTypeGuideLine: {
      const auto* guide = static_cast<CGuideLine*>(e);
      // Only kGuideReach each way of the guide line's origin is tested against the volume.
      if (!space.volume.TestEdge(guide->orig - guide->dir * kGuideReach, guide->orig + guide->dir * kGuideReach))
        return;
      // Found in the active component's coordinates, so that the depth is a
      // parameter of the pick ray under any placement.
      const CStraightLine line(m.Transform(guide->orig), m.TransformDir(guide->dir).Normalized());
      if (line.dir.Length2() == 0) return;
      const auto nearest = CStraightLine::ComputeNearestPoint(line, pickRay_);
      if (nearest.found) AddHit(e, space, path, nearest.t2, line.PointAt(nearest.t1));
      return;
    }
    default: return;
  }
}

void CPickHelper::Collect(CComponent* component, const Space& space, std::vector<CEntity*>& path, int depth) {
  ForEachEntity(component, space, true, [&](CEntity* e) { CollectEntity(e, space, path); });
  // The limit stops only the descent: entities at the limit are still collected.
  if (depth >= kMaxNesting) return;
  ForEachChild(component, space, [&](CComponentInstance* inst) {
    CComponentDefinition* definition = inst->GetDefinition();
    if (inst->IsHide() || !definition) return;
    // The parent's placement times the instance transform takes the child's coordinates into the
    // active component's.
    const Space inner = SpaceOf(space.toActive.Multiply(inst->GetTransform()));
    if (!inner.volume.TestBoundingBox(definition->GetBoundingBox())) return;
    // path is a stack of instances, pushed and popped around the descent so each hit records its
    // chain.
    path.push_back(inst);
    Collect(definition, inner, path, depth + 1);
    path.pop_back();
  });
}

// ---------------------------------------------------------------------------
// Single pick

void CPickHelper::OrderHits(IEntityFilter* filter) {
  // The filter is the host's code: should it destroy entities, the hits
  // still to be offered to it could name freed memory.
  const uint64_t destroyed = EntitiesDestroyed();
  // Edges and guide lines with their sort keys; faces are kept aside because at most one is
  // picked.
  std::vector<std::pair<double, std::shared_ptr<PickedItem>>> lines;
  for (const Hit& hit : collected_) {
    CEntity* e = hit.item->e.get();
    // An entity destroyed since collection reads null and is skipped.
    if (!e) continue;
    if (filter) {
      const bool accepted = filter->Test(e);
      if (EntitiesDestroyed() != destroyed) throw std::runtime_error("the entity filter destroyed entities during a pick");
      if (!accepted) continue;
    }
    switch (e->Type()) {
      case kTypeFace: {
        // A face counts when there is no face plane or its hit lies no more than 0.001 behind it;
        // the nearest face itself sits at 0 and passes.
        const bool inFront = !facePlaneValid_ || facePlane_.ProjPoint(pickRay_.PointAt(hit.item->znear)) >= kBehindFace;
        if (!inFront) break;
        // The first face in front is kept, unless a later one belongs to the active component
        // while the kept one came through an instance.
        if (!pickedFace_ || (pickedFace_->is_inst && !hit.item->is_inst)) pickedFace_ = hit.item;
        break;
      }
      case kTypeEdge:
      case kTypeGuideLine:
        // Lines need a strict > where faces take >=, so a line exactly at kBehindFace is hidden.
        if (!facePlaneValid_ || facePlane_.ProjPoint(hit.nearest) > kBehindFace)
          lines.emplace_back(DepthKey(hit.item->znear), hit.item);
        break;
      default: break;
    }
  }
  // Stable sort keeps collection order among equal depths; NaN was mapped to infinity so the
  // comparison stays a strict order.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [depth, item] : lines) picked_.push_back(std::move(item));
  // The face goes after every line, so any visible edge or guide line becomes the best pick.
  if (pickedFace_) picked_.push_back(pickedFace_);
  if (!picked_.empty()) bestPick_ = picked_.front();
}

bool CPickHelper::SinglePick(int x, int y, int size, IEntityFilter* filter) {
  CallGuard guard(busy_);
  // Reset before the try, so a throwing call leaves no stale results either.
  ResetState();
  try {
    mode_ = 1;
    pickSize_ = size;
    pickRay_ = view_->ComputeCameraRay(x, y);
    // A size × size square; e.g. size 12 reaches 6 pixels each way.
    BuildVolume(x, y, size, size);
    if (CComponent* active = view_->GetActivateComponent()) {
      std::vector<CEntity*> path;
      // The walk starts at the identity placement: the view's rays are in the active component's
      // coordinates.
      Collect(active, SpaceOf(CMatrix()), path, 0);
    }
    // The plane's positive side faces the camera.
    if (facePlaneValid_ && facePlane_.Dot(pickRay_.dir) > 0) facePlane_.Flip();
    // OrderHits's kBehindFace tests rely on the flip above: positive values lie on the camera's
    // side.
    OrderHits(filter);
  } catch (...) {
    Abandon();
    throw;
  }
  return bestPick_ != nullptr;
}

// ---------------------------------------------------------------------------
// Rectangle selection

bool CPickHelper::Selects(CEntity* e, const Space& space, bool window, int depth) {
  const CGeomFilterVolume& volume = space.volume;
  switch (e->Type()) {
    case kTypeEdge: {
      const auto* edge = static_cast<CEdge*>(e);
      const CVertex* a = edge->GetStartVertex();
      const CVertex* b = edge->GetEndVertex();
      if (!a || !b) return false;
      // Window mode needs both ends inside; crossing needs the segment to meet the volume.
      return window ? volume.TestPoint(a->Pos()) && volume.TestPoint(b->Pos()) : volume.TestEdge(a->Pos(), b->Pos());
    }
    case kTypeFace: {
      const auto* face = static_cast<CFace*>(e);
      if (window) {
        // Every vertex inside; a face without any vertex shows nowhere and is not selected.
        bool any = false;
        const bool outside = AnyUseOf(face, [&](CEdgeUse* u) {
          const CVertex* v = u->GetStartVertex();
          if (!v) return false;
          any = true;
          return !volume.TestPoint(v->Pos());
        });
        return any && !outside;
      }
      CVector3D hit;
      // In crossing mode a face counts when the local ray hits it or any edge of its loops meets
      // the volume.
      if (face->RayTestPoint(space.ray, hit)) return true;
      return AnyUseOf(face, [&](CEdgeUse* u) {
        const CEdge* edge = u->GetEdge();
        const CVertex* a = edge ? edge->GetStartVertex() : nullptr;
        const CVertex* b = edge ? edge->GetEndVertex() : nullptr;
        return a && b && volume.TestEdge(a->Pos(), b->Pos());
      });
    }
    case kTypeInstance: return InstanceSelected(static_cast<CComponentInstance*>(e), space.toActive, window, depth);
    default: return false;
  }
}

bool CPickHelper::InstanceSelected(CComponentInstance* inst, const CMatrix& toActive, bool window, int depth) {
  CComponentDefinition* definition = inst->GetDefinition();
  if (!definition) return false;
  const Space inner = SpaceOf(toActive.Multiply(inst->GetTransform()));
  switch (BoxVerdict(inner.volume, definition)) {
    case 0: return false;
    case 1: return true;
    // Beyond kMaxNesting a straddling instance is not selected.
    default: return depth < kMaxNesting && StraddlingSelected(definition, inner, window, depth + 1);
  }
}

// A definition whose box crosses the volume: in window mode, selected when
// everything in it is inside; in crossing mode, when anything touches.
bool CPickHelper::StraddlingSelected(CComponent* definition, const Space& space, bool window, int depth) {
  // Once decided is set, every loop stops at the child or entity that settled the answer.
  bool decided = false, verdict = false;
  auto decide = [&](bool v) {
    decided = true;
    verdict = v;
  };
  for (int i = 0; i < definition->getNumChildren() && !decided; ++i) {
    CComponentInstance* child = definition->getChild(i);
    CComponentDefinition* inner = child->GetDefinition();
    if (!inner) continue;
    const Space childSpace = SpaceOf(space.toActive.Multiply(child->GetTransform()));
    switch (BoxVerdict(childSpace.volume, inner)) {
      case 0:
        // One child wholly outside rejects the whole definition in window mode.
        if (window) decide(false);
        break;
      case 1:
        // One child wholly inside is enough in crossing mode.
        if (!window) decide(true);
        break;
      default: {
        const bool selected = depth < kMaxNesting && StraddlingSelected(inner, childSpace, window, depth + 1);
        // A straddling child settles the answer only when its result differs from the mode's
        // default (true in window mode, false in crossing).
        if (selected != window) decide(selected);
      }
    }
  }
  if (decided) return verdict;
  auto test = [&](CEntity* e) {
    if (decided || (e->Type() != kTypeEdge && e->Type() != kTypeFace)) return;
    // E.g. in window mode a face with a vertex outside returns false, differing from window, and
    // decides false.
    if (Selects(e, space, window, depth) != window) decide(!window);
  };
  // Window mode must see every entity; crossing mode only those that may touch.
  if (window)
    definition->Entities().for_each(test);
  else
    ForEachEntity(definition, space, true, test);
  // With nothing settled, window mode selects, since nothing was outside; crossing mode does not.
  return decided ? verdict : window;
}

int CPickHelper::MultiSelect(int x, int y, int w, int h, int mode) {
  CallGuard guard(busy_);
  ResetState();
  try {
    mode_ = mode;
    // The size is fixed at 12 for later TestLine calls.
    pickSize_ = 12;
    pickRay_ = view_->ComputeCameraRay(x, y);
    BuildVolume(x, y, w, h);
    if (CComponent* active = view_->GetActivateComponent()) {
      const Space space = SpaceOf(CMatrix());
      const bool window = mode == 2;
      // An instance met here is decided through Selects and InstanceSelected.
      ForEachEntity(active, space, true, [&](CEntity* e) {
        if (Selects(e, space, window, 0)) selected_.emplace_back(e);
      });
    }
  } catch (...) {
    Abandon();
    throw;
  }
  return static_cast<int>(selected_.size());
}

// ---------------------------------------------------------------------------
// Tests against the last pick

bool CPickHelper::TestPoint(const CVector3D& p) const { return hasVolume_ && volume_.TestPoint(p); }

bool CPickHelper::TestPointByClipPlane(const CVector3D& p) const {
  // Without a face plane nothing is occluded; otherwise points more than 0.001 behind the nearest
  // face fail.
  return !facePlaneValid_ || facePlane_.ProjPoint(p) > kBehindFace;
}

std::pair<bool, double> CPickHelper::TestLine(const CStraightLine& line) {
  // Before any pick, or after a failed one, no line is near.
  if (!hasVolume_) return {false, 0.0};
  const auto nearest = CStraightLine::ComputeNearestPoint(line, pickRay_);
  if (!nearest.found) return {false, 0.0};
  const CVector3D onLine = line.PointAt(nearest.t1);
  const double gap2 = (onLine - pickRay_.PointAt(nearest.t2)).Length2();
  // A squared gap under EPS2 counts as touching.
  const double dist = gap2 < EPS2 ? 0.0 : std::sqrt(gap2);
  const double depth = (onLine - pickRay_.orig).Dot(pickRay_.dir);
  // One pixel's size at that depth times pickSize_; e.g. a height of 10 units over 1000 pixels
  // with size 12 allows 0.12.
  const double allowed = view_->ComputeHightAtRayDepth(depth) / view_->GetViewHeight() * pickSize_;
  return {dist <= allowed, dist};
}
