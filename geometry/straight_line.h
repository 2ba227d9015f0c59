#pragma once

#include <tuple>

#include "geometry/vector.h"

// The infinite line orig + t·dir.
struct CStraightLine {
  CVector3D orig;
  CVector3D dir;

  constexpr CStraightLine() = default;
  constexpr CStraightLine(const CVector3D& o, const CVector3D& d) : orig(o), dir(d) {}

  CVector3D PointAt(double t) const { return orig + dir * t; }

  // Line through p0 towards p1; a degenerate edge gets the zero direction.
  static CStraightLine FromEdge(const CVector3D& p0, const CVector3D& p1) {
    CVector3D d = p1 - p0;
    if (d.Length2() < EPS2) return {p0, {}};
    d.Normalize();
    return {p0, d};
  }

  // Parameters (t1, t2) of the closest points of two lines; found is false for
  // parallel directions.
  struct NearestPoints {
    bool found;
    double t1, t2;
  };
  static NearestPoints ComputeNearestPoint(const CStraightLine& l1, const CStraightLine& l2) {
    if (l1.dir.InParallelWith(l2.dir)) return {false, 0.0, 0.0};
    const CVector3D n = l1.dir.Cross(l2.dir);
    CVector3D a1 = l1.dir.Cross(n);
    CVector3D a2 = l2.dir.Cross(n);
    a1.Normalize();
    a2.Normalize();
    const double t1 = -((l1.orig - l2.orig).Dot(a2)) / l1.dir.Dot(a2);
    const double t2 = -((l2.orig - l1.orig).Dot(a1)) / l2.dir.Dot(a1);
    return {true, t1, t2};
  }
};
