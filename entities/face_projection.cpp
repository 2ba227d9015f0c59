/*
 * Flattens a face into 2D and classifies points against it. The constructor builds an in-plane
 * frame from the face's plane. It projects each loop's polygon into one shared point list, records
 * where each loop starts in that list, and keeps the 2D box of all points. ClassifyPoint first
 * rejects points by that box, then tests the outer loop and each hole with the crossing count of
 * ClassifyPointInPolygon.
 */
#include "entities/face_projection.h"

#include <algorithm>
#include <cmath>

#include "entities/face.h"
#include "entities/loop.h"

int ClassifyPointInPolygon(const CVector2D& q, const CVector2D* polygon, int n) {
  if (n <= 0) return PT_OUTSIDE;
  // +1 above the horizontal line through q, -1 below, 0 on it.
  auto side = [&q](const CVector2D& p) {
    const double dy = p.y - q.y;
    return dy >= EPS ? 1 : dy <= -EPS ? -1 : 0;
  };
  CVector2D prev = polygon[n - 1];
  if (q.IsEqul(prev)) return PT_ON_VERTEX;
  int sPrev = side(prev);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const CVector2D& cur = polygon[i];
    if (q.IsEqul(cur)) return PT_ON_VERTEX;
    const int sCur = side(cur);
    if (sCur == sPrev) {
      // Both ends lie on q's line, so q lies on this segment when it falls strictly between their
      // x values.
      if (sCur == 0 && (q.x - prev.x) * (q.x - cur.x) < 0) return PT_ON_EDGE;
    } else {
      const CVector2D d = cur - prev;
      const double len2 = d.Dot(d);
      if (len2 > EPS2) {
        const double t = (q - prev).Dot(d) / len2;
        // q is on the edge when its foot on the segment falls strictly inside it and lies within
        // EPS of q.
        if (0 < t && t < 1 && q.IsEqul(prev + d * t)) return PT_ON_EDGE;
      }
      if (sPrev == -sCur) {
        // The ends' sides differ by 2, so |d.y| is at least 2·EPS and the division is defined; x
        // is the crossing's offset from q along the ray.
        const double x = (q.y - prev.y) * d.x / d.y + prev.x - q.x;
        if (std::fabs(x) < EPS) return PT_ON_EDGE;
        if (x > 0) ++count;
      } else if (sPrev + sCur == -1) {
        // One end on the line, the other below: count it when the end on the
        // line lies to the right of q.
        if ((sPrev == 0 && prev.x > q.x) || (sCur == 0 && cur.x > q.x)) ++count;
      }
    }
    prev = cur;
    sPrev = sCur;
  }
  return count % 2 == 1 ? PT_INSIDE : PT_OUTSIDE;
}

FaceProjection::FaceProjection(const CFace* f) : face(f) {
  // Orient the plane by its first significant coefficient of d, c, b, a and
  // take the right-handed axes in it.
  CPlane plane = f->GetPlane();
  plane.ComputeST(axisU, axisV);
  const CVector3D n = plane.GetNormal();
  if (std::fabs(plane.w) >= EPS) origin = n * -plane.w;

  // The offsets bracket each loop: loops of 4 and 3 points give {0, 4, 7}.
  loopStart_.push_back(0);
  for (int i = 0; i < f->GetNumLoops(); ++i) {
    for (const CVector3D& p : f->GetLoop(i)->Polygon()) {
      const CVector2D q = Project(p);
      points.push_back(q);
      minU = std::min(minU, q.x);
      maxU = std::max(maxU, q.x);
      minV = std::min(minV, q.y);
      maxV = std::max(maxV, q.y);
    }
    loopStart_.push_back(static_cast<int>(points.size()));
  }
}

std::span<const CVector2D> FaceProjection::LoopPoints(int index) const {
  return std::span<const CVector2D>(points).subspan(loopStart_[index], loopStart_[index + 1] - loopStart_[index]);
}

std::span<const CVector2D> FaceProjection::GetLoopPoints(const CLoop* loop) const {
  for (int i = 0; i < face->GetNumLoops(); ++i)
    if (face->GetLoop(i) == loop) return LoopPoints(i);
  return {};
}

int FaceProjection::ClassifyPoint(const CVector2D& q, bool outerOnly) const {
  if (IsOutsideBox(q)) return PT_OUTSIDE;
  for (int i = 0; i < face->GetNumLoops(); ++i) {
    const std::span<const CVector2D> loop = LoopPoints(i);
    const int result = ClassifyPointInPolygon(q, loop.data(), static_cast<int>(loop.size()));
    if (i == 0) {
      // A point outside the outer loop or on its boundary gets that result at once.
      if (result != PT_INSIDE) return result;
      if (outerOnly) break;
    } else {
      // A point inside a hole is outside the face; a point on a hole's boundary is reported as on
      // it.
      if (result == PT_INSIDE) return PT_OUTSIDE;
      if (result != PT_OUTSIDE) return result;
    }
  }
  return PT_INSIDE;
}
