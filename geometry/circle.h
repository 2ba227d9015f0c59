#pragma once

#include <cmath>
#include <numbers>

#include "geometry/plane.h"
#include "geometry/vector.h"

// A circle in space: angle 0 lies along radiusVector, π/2 along yAxis.
struct CCircle3d {
  CVector3D center;
  CVector3D radiusVector;
  CPlane plane;
  double radius = 0;
  CVector3D yAxis;

  CCircle3d() = default;
  CCircle3d(const CVector3D& c, const CVector3D& rv, const CVector3D& normal)
      : center(c), radiusVector(rv), plane(normal, c) {
    Update(true);
  }

  // Derives radius and plane offset (and optionally yAxis) from the vectors.
  void Update(bool recomputeYAxis) {
    radius = radiusVector.Length();
    plane.w = -plane.GetNormal().Dot(center);
    if (recomputeYAxis) yAxis = plane.GetNormal().Cross(radiusVector);
  }
};

struct CArc3d : CCircle3d {
  double startAngle = 0;
  double endAngle = 2 * std::numbers::pi;

  CArc3d() = default;
  CArc3d(const CVector3D& c, const CVector3D& rv, const CVector3D& normal, double start, double end)
      : CCircle3d(c, rv, normal), startAngle(start), endAngle(end) {}

  // Angle of p about the centre in [0, 2π], from radiusVector towards yAxis.
  double ComputePointAngle(const CVector3D& p) const {
    const CVector3D n = plane.GetNormal();
    const CVector3D w = (p - n * n.Dot(p) - center).Normalized();
    double a = std::atan2(w.Dot(yAxis), w.Dot(radiusVector));
    if (a < 0) a += 2 * std::numbers::pi;
    if (a > 2 * std::numbers::pi) a -= 2 * std::numbers::pi;
    return std::isfinite(a) ? a : 0.0;
  }
};
