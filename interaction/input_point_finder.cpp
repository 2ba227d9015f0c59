/*
 * Turns a cursor position into one snapped 3D point. Inference picks under the cursor, then tries
 * in a fixed order end points, midpoints and the origin, crossings of inference lines, axis lines,
 * edges and guide lines, the picked face and finally a fallback plane; the first that succeeds
 * records its result through Snap. SnapToPicked runs first because it fills inferenceLines_ and
 * the face that later steps read. GetMarker turns the stored result into a colour and an optional
 * dashed line.
 */
#include "interaction/input_point_finder.h"

#include <cmath>

#include "entities/edge.h"
#include "entities/face.h"
#include "entities/guide_line.h"
#include "entities/vertex.h"

namespace {

// Points within this of a plane's back count as on the plane.
constexpr double kBehindFace = -0.001;
// A guide line this close to parallel with the face misses it.
constexpr double kParallelToFace = 0.001;
// cos 10°: a camera looking this closely along x or y puts the fallback plane across that axis.
constexpr double kAlongAxis = 0.9848;
// Axis lines farther than this from the pick ray are never the nearest.
constexpr double kFarAxis = 1e8;

const CVector3D kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

bool Finite(const CVector3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The parameter at which a line meets a plane, when it does at a finite point.
std::optional<CVector3D> Meet(const CPlane& plane, const CStraightLine& line) {
  const double along = plane.Dot(line.dir);
  // Negated so a NaN product also fails; the parameter itself does not depend on the normal's
  // length, only this threshold does.
  if (!(std::fabs(along) >= EPS2)) return std::nullopt;
  const CVector3D p = line.PointAt(-plane.ProjPoint(line.orig) / along);
  if (!Finite(p)) return std::nullopt;
  return p;
}

}  // namespace

void CInputPointFinder::Snap(int type, const CVector3D& p, CEntity* to) {
  snapType_ = type;
  snapPoint_ = p;
  snapTo_ = EntityRef(to);
  hasSnapTo_ = to != nullptr;
}

void CInputPointFinder::Reset() {
  CallGuard guard(busy_);
  // Reset wraps ResetState in a CallGuard on busy_; the catch in Inference calls ResetState
  // directly, inside its own guard.
  ResetState();
}

void CInputPointFinder::ResetState() {
  pick_.Reset();
  inferenceLines_.clear();
  refPoints_.clear();
  // snapPoint_ and refLinePoint_ keep their old values; with kReset GetMarker returns no marker
  // for them.
  snapType_ = kReset;
  snapTo_ = {};
  hasSnapTo_ = false;
  snapToId_ = 0;
  hasSnapFace_ = false;
  snapFace_ = {};
}

std::optional<CVector3D> CInputPointFinder::NearestToRay(const CStraightLine& line) const {
  // Degenerate edges are stored with a zero direction and are rejected here before
  // ComputeNearestPoint.
  if (line.dir.Length2() == 0) return std::nullopt;
  const auto nearest = CStraightLine::ComputeNearestPoint(line, pick_.GetPickRay());
  if (!nearest.found) return std::nullopt;
  const CVector3D p = line.PointAt(nearest.t1);
  if (!Finite(p)) return std::nullopt;
  return p;
}

std::optional<CVector3D> CInputPointFinder::CrossingInVolume(const CStraightLine& a, const CStraightLine& b) const {
  if (a.dir.Length2() == 0 || b.dir.Length2() == 0) return std::nullopt;
  const auto nearest = CStraightLine::ComputeNearestPoint(a, b);
  if (!nearest.found) return std::nullopt;
  const CVector3D pa = a.PointAt(nearest.t1), pb = b.PointAt(nearest.t2);
  // Lines count as crossing only when their closest points are under 0.001 apart: (0, 0, 0) and
  // (0, 0, 0.0005) give squared distance 2.5e-7, below 1e-6, and the crossing (0, 0, 0.00025).
  if (!((pa - pb).Length2() < EPS2)) return std::nullopt;
  const CVector3D mid = (pa + pb) * 0.5;
  if (!Finite(mid) || !pick_.TestPoint(mid)) return std::nullopt;
  return mid;
}

// End points, midpoints and the origin under the cursor; the other picked
// edges and guide lines become inference lines, the picked face the face to
// fall back on.
bool CInputPointFinder::SnapToPicked() {
  // Cleared first so a face from an earlier call is not used when this one returns early or picks
  // no face.
  hasSnapFace_ = false;
  snapFace_ = {};
  for (const auto& item : pick_.GetPicked()) {
    CEntity* e = item->e.get();
    if (!e) continue;
    const CMatrix& m = item->matrix();
    if (e->Type() == kTypeEdge) {
      auto* edge = static_cast<CEdge*>(e);
      CVertex* a = edge->GetStartVertex();
      CVertex* b = edge->GetEndVertex();
      if (!a || !b) continue;
      const CVector3D p0 = m.Transform(a->Pos()), p1 = m.Transform(b->Pos());
      // Start vertex, then end vertex, then midpoint, item by item: the first inside the pick
      // volume returns and later items are not read.
      if (pick_.TestPoint(p0)) {
        Snap(kEndPoint, p0, a);
        return true;
      }
      if (pick_.TestPoint(p1)) {
        Snap(kEndPoint, p1, b);
        return true;
      }
      const CVector3D mid = (p0 + p1) * 0.5;
      if (pick_.TestPoint(mid)) {
        Snap(kMidPoint, mid, edge);
        return true;
      }
      CVector3D dir = p1 - p0;
      // Edges shorter than 0.001 get the zero direction; Normalize alone would zero only those
      // below 1e-6.
      if (dir.Length2() < EPS2) dir = {};
      dir.Normalize();
      inferenceLines_.push_back({CStraightLine(p0, dir), (p1 - p0).Length(), kEdgeLine, 0, EntityRef(edge)});
    } else if (e->Type() == kTypeGuideLine) {
      // In the active component's coordinates, like the edges.
      const auto* guide = static_cast<CGuideLine*>(e);
      const CStraightLine line(m.Transform(guide->orig), m.TransformDir(guide->dir).Normalized());
      inferenceLines_.push_back({line, 0.0, kGuideLine, 0, EntityRef(e)});
    }
  }
  // The origin is tested only after every picked edge has missed.
  if (pick_.TestPoint(CVector3D())) {
    Snap(kIntersection, CVector3D());
    return true;
  }
  const auto& face = pick_.PickedFace();
  if (face && face->e.get()) {
    auto* f = static_cast<CFace*>(face->e.get());
    hasSnapFace_ = true;
    snapFace_ = face->e;
    snapFacePlane_ = pick_.GetFacePlane();
    // Two planes are kept: the pick's plane for the face step in Inference, and the face's own
    // plane, mapped by its item's placement, for guide-line crossings.
    snapFaceOwnPlane_ = face->matrix().TransformPlaneNormalize(f->GetPlane());
  }
  return false;
}

bool CInputPointFinder::SnapToCrossings() {
  // Pairs in list order; the first pair meeting inside the pick volume wins.
  for (size_t i = 0; i < inferenceLines_.size(); ++i)
    for (size_t j = i + 1; j < inferenceLines_.size(); ++j)
      if (auto p = CrossingInVolume(inferenceLines_[i].line, inferenceLines_[j].line)) {
        Snap(kIntersection, *p);
        return true;
      }
  return false;
}

bool CInputPointFinder::SnapToLine(const InferenceLine& line) {
  const auto p = NearestToRay(line.line);
  if (!p) return false;
  // Points 0.001 or more behind the picked face plane are rejected.
  if (pick_.HasFacePlane() && pick_.GetFacePlane().ProjPoint(*p) <= kBehindFace) return false;
  switch (line.kind) {
    case kOriginAxis:
      Snap(kOnAxis, *p);
      snapToId_ = line.index;
      return true;
    case kRefAxis: Snap(kOnRefAxis, *p); return true;
    // From SnapToAxes the remaining kind is kRefPointAxis, whose origin becomes the dashed line's
    // start.
    default:
      Snap(kOnRefPointAxis, *p);
      refLinePoint_ = line.line.orig;
      return true;
  }
}

bool CInputPointFinder::SnapToAxes(const std::optional<CVector3D>& ref) {
  // At most one axis per point: the one nearest to the pick ray.
  std::vector<InferenceLine> axes;
  auto consider = [&](const CVector3D& p, int kind) {
    // An axis counts only when TestLine hits and its distance is below kFarAxis.
    double best = kFarAxis;
    std::optional<InferenceLine> nearest;
    for (int axis = 0; axis < 3; ++axis) {
      const CStraightLine line(p, kAxes[axis]);
      const auto [hit, dist] = pick_.TestLine(line);
      if (hit && dist < best) {
        best = dist;
        nearest = InferenceLine{line, dist, kind, axis, {}};
      }
    }
    if (nearest) axes.push_back(*nearest);
  };
  consider(CVector3D(), kOriginAxis);
  if (ref) consider(*ref, kRefAxis);
  for (size_t i = 0; i < refPoints_.size(); ++i) consider(CVector3D(refPoints_[i]), kRefPointAxis);

  // One candidate snaps along it; two try their crossing, then the first line, then the second;
  // none or three or more give no axis snap.
  if (axes.size() == 1) return SnapToLine(axes[0]);
  if (axes.size() != 2) return false;
  if (auto p = CrossingInVolume(axes[0].line, axes[1].line)) {
    // The dashed line runs from the reference point whose axis it is (the
    // first line's origin when neither or both are added reference points).
    refLinePoint_ = axes[1].kind == kRefPointAxis && axes[0].kind != kRefPointAxis ? axes[1].line.orig
                                                                                    : axes[0].line.orig;
    Snap(kAxisCrossing, *p);
    return true;
  }
  return SnapToLine(axes[0]) || SnapToLine(axes[1]);
}

bool CInputPointFinder::SnapToGuideLine(const InferenceLine& line) {
  // Both directions are normalised, so this compares the sine of their angle with 0.001; meeting
  // the face inside the pick volume outranks the nearest point.
  if (hasSnapFace_ && std::fabs(snapFaceOwnPlane_.GetNormal().Dot(line.line.dir)) >= kParallelToFace)
    if (auto p = Meet(snapFaceOwnPlane_, line.line); p && pick_.TestPoint(*p)) {
      Snap(kIntersection, *p, line.entity.get());
      return true;
    }
  const auto p = NearestToRay(line.line);
  if (!p) return false;
  Snap(kOnGuideLine, *p, line.entity.get());
  return true;
}

bool CInputPointFinder::SnapToLines() {
  for (size_t i = 0; i < inferenceLines_.size(); ++i) {
    const InferenceLine line = inferenceLines_[i];
    // Edge lines skip the face-plane check of SnapToLine; kRefArgAxis lines match neither branch
    // and serve only SnapToCrossings.
    if (line.kind == kEdgeLine) {
      if (auto p = NearestToRay(line.line)) {
        Snap(kOnEdge, *p, line.entity.get());
        return true;
      }
    } else if (line.kind == kGuideLine && SnapToGuideLine(line)) {
      return true;
    }
  }
  return false;
}

void CInputPointFinder::SnapToFallbackPlane(const std::optional<CVector3D>& ref) {
  // A missing or non-finite ref falls back to the origin.
  const CVector3D p = ref && Finite(*ref) ? *ref : CVector3D();
  const CVector3D f = pick_.GetView()->GetCameraForward();
  const double ax = std::fabs(f.x), ay = std::fabs(f.y), az = std::fabs(f.z);
  CVector3D normal(0, 0, 1);
  // Ties between x and y go to x, since the y branch needs ay strictly greater; forward (0.99,
  // 0.1, 0.1) gives the plane x = p.x, while an oblique view keeps z.
  if (ax >= ay && ax >= az && ax >= kAlongAxis)
    normal = {1, 0, 0};
  else if (ay > ax && ay >= az && ay >= kAlongAxis)
    normal = {0, 1, 0};
  // A ray along the plane meets it nowhere: the point itself.
  Snap(kOnFallbackPlane, Meet(CPlane(normal, p), pick_.GetPickRay()).value_or(p));
}

bool CInputPointFinder::Inference(int x, int y, IEntityFilter* filter, const std::optional<CVector3D>& ref) {
  CallGuard guard(busy_);
  try {
    snapTo_ = {};
    hasSnapTo_ = false;
    snapToId_ = 0;
    pick_.SinglePick(x, y, 9, filter);
    if (SnapToPicked()) return true;
    // Axes through ref that the pick hits join the shared list as kRefArgAxis.
    if (ref)
      for (int axis = 0; axis < 3; ++axis) {
        const CStraightLine line(*ref, kAxes[axis]);
        const auto [hit, dist] = pick_.TestLine(line);
        if (hit) inferenceLines_.push_back({line, dist, kRefArgAxis, axis, {}});
      }
    // Short-circuit order is the precedence: crossings, then axes, then edges and guide lines.
    if (SnapToCrossings() || SnapToAxes(ref) || SnapToLines()) return true;
    // The face under the cursor, unless the ray runs along its plane.
    if (hasSnapFace_)
      if (auto p = Meet(snapFacePlane_, pick_.GetPickRay())) {
        Snap(kOnFace, *p, snapFace_.get());
        return true;
      }
    SnapToFallbackPlane(ref);
  } catch (...) {
    ResetState();
    throw;
  }
  // Every path that does not throw reports a snap.
  return true;
}

std::optional<CInputPointFinder::Marker> CInputPointFinder::GetMarker() const {
  Marker marker{snapPoint_, {0, 0, 0}, false, refLinePoint_, {0, 0, 0}};
  auto color = [&marker](float r, float g, float b) {
    marker.color[0] = r;
    marker.color[1] = g;
    marker.color[2] = b;
  };
  switch (snapType_) {
    case kOnAxis: color(0, 1, 0); break;
    case kEndPoint:
    case kOnGuideLine:
    case kOnEdge: color(0, 0, 0); break;
    case kIntersection: color(1, 0.5f, 0); break;
    case kMidPoint: color(0.03f, 0.73f, 0.81f); break;
    case kOnFace: color(0, 0, 1); break;
    case kOnRefPointAxis: color(0, 1, 0); break;
    case kAxisCrossing: color(1, 0, 1); break;
    // kOnRefAxis, kOnFallbackPlane, kReset and any other type give no marker.
    default: return std::nullopt;
  }
  if (snapType_ == kOnRefPointAxis || snapType_ == kAxisCrossing) {
    // Coloured by the one axis along which the point lies from the reference point.
    marker.dashedLine = true;
    // Only a point offset from the reference point along exactly one axis gets a coloured line:
    // ref (0, 0, 0) and snap (5, 0, 0) give red; snap (5, 5, 0) gives black.
    const bool dx = !NearEps(snapPoint_.x, refLinePoint_.x), dy = !NearEps(snapPoint_.y, refLinePoint_.y),
               dz = !NearEps(snapPoint_.z, refLinePoint_.z);
    marker.lineColor[0] = dx && !dy && !dz ? 1.0f : 0.0f;
    marker.lineColor[1] = dy && !dx && !dz ? 1.0f : 0.0f;
    marker.lineColor[2] = dz && !dx && !dy ? 1.0f : 0.0f;
  }
  return marker;
}
