#pragma once

#include <array>

#include "geometry/geometry.h"

// A convex view volume: five bounding planes whose positive sides face
// inwards (a point is inside a plane when n·p + d >= 0), and a far plane that
// is stored but consulted by no test. Plain math, so that picking and the
// render caches can share it.
class CGeomFilterVolume {
 public:
  // All six planes (0, 0, 1, 0), no far plane.
  CGeomFilterVolume() = default;
  CGeomFilterVolume(const CPlane& p0, const CPlane& p1, const CPlane& p2, const CPlane& p3, const CPlane& p4)
      : planes_{p0, p1, p2, p3, p4} {}

  void SetFarClip(const CPlane& plane) {
    farPlane_ = plane;
    hasFar_ = true;
  }
  const CPlane& GetPlane(int i) const { return planes_[i]; }
  const CPlane& GetFarPlane() const { return farPlane_; }
  bool HasFarClip() const { return hasFar_; }

  // Inside all five planes.
  bool TestPoint(const CVector3D& p) const;
  // The segment keeps a part after clipping by each of the five planes in
  // turn (the caller's points are not changed).
  bool TestEdge(const CVector3D& p0, const CVector3D& p1) const;
  // False when one plane has the box wholly behind it.
  bool TestBoundingBox(const CBoundingBox& box) const;
  // 0: wholly behind some plane; 1: wholly in front of all five; 2: crossing.
  int TestBoundingBox_2(const CBoundingBox& box) const;
  // The five planes (far plane and flag not copied).
  CGeomFilterVolume MakeCopy() const { return {planes_[0], planes_[1], planes_[2], planes_[3], planes_[4]}; }
  // Each of the five planes mapped by m and normalised; the far plane stays.
  void Transform(const CMatrix& m);

 private:
  std::array<CPlane, 5> planes_{};
  CPlane farPlane_{};
  bool hasFar_ = false;
};
