#pragma once

#include <span>
#include <vector>

#include "geometry/vector.h"

class CFace;
class CLoop;

// Where a 2D point lies with respect to a polygon or a projected face.
enum PointClass : int {
  PT_INSIDE = 1,
  PT_ON_EDGE = 2,
  PT_ON_VERTEX = 4,
  PT_OUTSIDE = 8,
};

// Classifies q against the closed polygon of n points by counting crossings of
// the horizontal ray to the right of q. A vertex on the ray's line counts as
// lying above it, so each crossing is counted once; points within EPS of a
// vertex or an edge are reported as on it.
int ClassifyPointInPolygon(const CVector2D& q, const CVector2D* polygon, int n);

// A face drawn in 2D: an orthonormal frame in its plane and the projected start
// vertices of every loop, loop after loop in the face's order. The frame depends
// only on the plane up to orientation, so coplanar faces share it.
class FaceProjection {
 public:
  explicit FaceProjection(const CFace* face);

  CVector2D Project(const CVector3D& p) const {
    const CVector3D r = p - origin;
    return {r.Dot(axisU), r.Dot(axisV)};
  }
  // Outside the 2D box of all points by at least EPS.
  bool IsOutsideBox(const CVector2D& q) const {
    return q.x <= minU - EPS || q.x >= maxU + EPS || q.y <= minV - EPS || q.y >= maxV + EPS;
  }
  // q against the outer loop (alone when outerOnly) and the holes: inside the
  // outer loop and outside every hole is PT_INSIDE; a point inside a hole is
  // PT_OUTSIDE; a point on any boundary is reported as on it.
  int ClassifyPoint(const CVector2D& q, bool outerOnly) const;
  // The points of one of the face's loops (empty for a loop of another face).
  std::span<const CVector2D> GetLoopPoints(const CLoop* loop) const;

  const CFace* face;
  std::vector<CVector2D> points;
  double minU = HUGE_COORD, maxU = -HUGE_COORD, minV = HUGE_COORD, maxV = -HUGE_COORD;
  CVector3D origin, axisU, axisV;

 private:
  std::span<const CVector2D> LoopPoints(int index) const;
  // loopStart_[i] is the first point of loop i; one entry more than loops.
  std::vector<int> loopStart_;
};
