// The end of phase 7: faces inside other coplanar faces become their holes.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/entity_pool.h"
#include "entities/face.h"
#include "entities/face_projection.h"
#include "entities/loop.h"
#include "entities/recording.h"
#include "entities/vertex.h"
#include "model/component.h"
#include "model/spatial_index.h"
#include "operations/erase.h"
#include "operations/merge_run.h"
#include "operations/surgery.h"
#include "operations/vertex_octree.h"

using namespace merge_detail;

namespace {

// Relations of face b to face a in one plane, as FaceRelation works them out: kBInsideA means
// every classified point of b lies inside a and every point of a lies outside b.
enum class Relation { kDisjoint, kTouching, kCrossing, kBInsideA, kAInsideB };

// Classifies the points of `points` against `against`: 0 none, else the
// common class, or -1 when they differ; touching when any is on a boundary.
int ClassifyAll(const FaceProjection& against, std::span<const CVector2D> points, bool outerOnly, bool& touching) {
  // Stays 0 until the first point is classified, so an empty point set gives 0.
  int common = 0;
  for (const CVector2D& q : points) {
    const int c = against.ClassifyPoint(q, outerOnly);
    // A boundary point ends the scan at once and returns 0, so callers must test `touching` before
    // they read the result.
    if (c == PT_ON_EDGE || c == PT_ON_VERTEX) {
      touching = true;
      return 0;
    }
    if (common == 0)
      common = c;
    else if (common != c)
      return -1;
  }
  return common;
}

std::span<const CVector2D> PointsOf(const FaceProjection& p, bool outerOnly) {
  // With outerOnly, only the outer loop's points (loop 0) are used. A face without loops gives an
  // empty span, which classifies as 0.
  if (!outerOnly) return p.points;
  return p.face->GetNumLoops() > 0 ? p.GetLoopPoints(p.face->GetLoop(0)) : std::span<const CVector2D>();
}

Relation FaceRelation(const FaceProjection& a, const FaceProjection& b, bool outerOnly) {
  // Non-overlapping projected boxes settle it without any point tests. The comparisons are strict,
  // so boxes that only share a side still go on to the point tests.
  if (a.maxU < b.minU || b.maxU < a.minU || a.maxV < b.minV || b.maxV < a.minV) return Relation::kDisjoint;
  bool touching = false;
  const int bInA = ClassifyAll(a, PointsOf(b, outerOnly), outerOnly, touching);
  if (touching) return Relation::kTouching;
  if (bInA == -1) return Relation::kCrossing;
  const int aInB = ClassifyAll(b, PointsOf(a, outerOnly), outerOnly, touching);
  if (touching) return Relation::kTouching;
  // Each face having a point inside the other means their boundaries cross.
  if (aInB == -1 || (aInB == PT_INSIDE && bInA == PT_INSIDE)) return Relation::kCrossing;
  if (bInA == PT_INSIDE && aInB == PT_OUTSIDE) return Relation::kBInsideA;
  if (bInA == PT_OUTSIDE && aInB == PT_INSIDE) return Relation::kAInsideB;
  if (bInA == PT_OUTSIDE && aInB == PT_OUTSIDE) return Relation::kDisjoint;
  // Whatever else is left, such as a 0 from an empty point set, counts as crossing.
  return Relation::kCrossing;
}

enum class LoopPlace { kNone, kInside, kOutside, kMixed };

// Where hole h of q lies against the outer loop of a (both projected alike).
LoopPlace LoopRelation(const FaceProjection& a, const FaceProjection& q, const CLoop* h) {
  const std::span<const CVector2D> outer = a.face->GetNumLoops() > 0 ? a.GetLoopPoints(a.face->GetLoop(0))
                                                                     : std::span<const CVector2D>();
  LoopPlace place = LoopPlace::kNone;
  for (const CVector2D& p : q.GetLoopPoints(h)) {
    LoopPlace here;
    // A point beyond a's box, padded by EPS, is outside without a polygon test.
    if (p.x <= a.minU - EPS || p.x >= a.maxU + EPS || p.y <= a.minV - EPS || p.y >= a.maxV + EPS) {
      here = LoopPlace::kOutside;
    } else {
      const int c = ClassifyPointInPolygon(p, outer.data(), static_cast<int>(outer.size()));
      // Points on a's outer loop say nothing and are skipped. If every point is on it, the result
      // stays kNone.
      if (c == PT_ON_EDGE || c == PT_ON_VERTEX) continue;
      here = c == PT_INSIDE ? LoopPlace::kInside : LoopPlace::kOutside;
    }
    if (place == LoopPlace::kNone)
      place = here;
    else if (place != here)
      return LoopPlace::kMixed;
  }
  return place;
}

std::vector<const CEdge*> EdgesOf(const CLoop* loop) {
  std::vector<const CEdge*> edges;
  for (const CEdgeUse* u : Cycle(loop)) edges.push_back(u->GetEdge());
  // Sorting by address lets two loops compare equal whatever edge they start at and whichever way
  // they run.
  std::sort(edges.begin(), edges.end());
  return edges;
}

// Whether a hole of face runs along exactly the edges of loop.
bool HasHoleAlong(const CFace* face, const CLoop* loop) {
  const std::vector<const CEdge*> edges = EdgesOf(loop);
  for (int i = 1; i < face->GetNumLoops(); ++i)
    if (EdgesOf(face->GetLoop(i)) == edges) return true;
  return false;
}

}  // namespace

int MergeRun::ResolveContainment(CFace* f) {
  if (f->GetNumLoops() == 0) return 0;
  auto projection = std::make_unique<FaceProjection>(f);
  const CBoundingBox box = f->GetBoundingBox();
  std::vector<CFace*> inner, containers;
  // The component's faces and those this merge made and has not added yet.
  std::vector<CFace*> others;
  // Candidates come from the component's spatial index and from faces made in this merge. The
  // Lists check keeps a made face that the component already holds from being taken twice.
  for (CEntity* e : component_->SpatialIndex().Overlapping(box, kTypeFace)) others.push_back(static_cast<CFace*>(e));
  for (CFace* made : made_.near.Near(box))
    if (entity_pool::Live(made) && made->GetID() > 0 && !component_->Lists(made)) others.push_back(made);
  for (CFace* q : others) {
    if (q == f || q->GetID() <= 0 || q->GetNumLoops() == 0) continue;
    if (!q->GetBoundingBox().CompareIntersectWithEPS(box, EPS) || !q->GetPlane().IsSameTo2(f->GetPlane())) continue;
    const FaceProjection qp(q);
    Relation r = FaceRelation(*projection, qp, false);
    // When the whole boundaries touch or cross, the test is repeated with outer loops only. That
    // way a face sitting within f's outer loop still counts, even if it meets one of f's holes.
    if (r == Relation::kTouching || r == Relation::kCrossing) r = FaceRelation(*projection, qp, true);
    if (r == Relation::kBInsideA) {
      // Inner faces are turned to face the same way as f.
      if (q->GetPlane().GetNormal().Dot(f->GetPlane().GetNormal()) < 0) q->Flip();
      inner.push_back(q);
    } else if (r == Relation::kAInsideB) {
      containers.push_back(q);
    }
  }
  int count = 0;
  // f is turned to match only the first container.
  if (!containers.empty() && containers.front()->GetPlane().GetNormal().Dot(f->GetPlane().GetNormal()) < 0) f->Flip();
  for (CFace* q : inner) {
    if (HasHoleAlong(f, q->GetOuterLoop())) continue;  // the hole is there already
    CLoop* hole = surgery::MakeNewHole(f, q->GetOuterLoop());
    // The projection is rebuilt because f's loops have changed and later tests read it.
    projection = std::make_unique<FaceProjection>(f);
    Report(std::make_shared<CMergeEventFaceAddHole>(f, hole));
    ++count;
  }
  // Holes of a container that lie wholly within f's outer loop move into f, or are dropped if a
  // coplanar face fills them. After that, the container gains a hole along f's outer loop.
  for (CFace* q : containers) {
    if (q->GetNumLoops() > 1) {
      auto qp = std::make_unique<FaceProjection>(q);
      std::vector<CLoop*> holes;
      // The holes are copied first, because removing loops shifts the loop indices.
      for (int i = 1; i < q->GetNumLoops(); ++i) holes.push_back(q->GetLoop(i));
      for (CLoop* h : holes) {
        if (LoopRelation(*projection, *qp, h) != LoopPlace::kInside) continue;
        if (h->FindCoplaneFace()) {
          // The event is made while h still belongs to q.
          Report(std::make_shared<CMergeEventFaceRemoveHole>(q, h));
          q->RemoveLoop(h);
          qp = std::make_unique<FaceProjection>(q);
        } else {
          q->RemoveLoopNotDelete(h);
          surgery::AddHole(f, h);
          qp = std::make_unique<FaceProjection>(q);
          projection = std::make_unique<FaceProjection>(f);
          ++count;
          Report(std::make_shared<CMergeEventFaceAddHole>(f, h));
        }
      }
    }
    if (HasHoleAlong(q, f->GetOuterLoop())) continue;  // f fills a hole q has already
    CLoop* hole = surgery::MakeNewHole(q, f->GetOuterLoop());
    Report(std::make_shared<CMergeEventFaceAddHole>(q, hole));
    ++count;
  }
  // Only added holes are counted, not removed ones.
  return count;
}

void MergeRun::NoteMade(CFace* f) {
  made_.faces.push_back(f);
  // The grid lets ResolveContainment find made faces before the component lists them.
  made_.near.Add(f);
}
