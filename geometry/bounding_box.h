#pragma once

#include <algorithm>

#include "geometry/vector.h"

// Axis-aligned box; an axis is empty when its minimum exceeds its maximum.
struct CBoundingBox {
  double min_x = HUGE_COORD, max_x = -HUGE_COORD;
  double min_y = HUGE_COORD, max_y = -HUGE_COORD;
  double min_z = HUGE_COORD, max_z = -HUGE_COORD;

  void Reset() { *this = CBoundingBox(); }

  void Extend(const CVector3D& p) {
    min_x = std::min(min_x, p.x); max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y); max_y = std::max(max_y, p.y);
    min_z = std::min(min_z, p.z); max_z = std::max(max_z, p.z);
  }

  // Empty axes of b are ignored.
  void ExtendOther(const CBoundingBox& b) {
    ExtendAxis(min_x, max_x, b.min_x, b.max_x);
    ExtendAxis(min_y, max_y, b.min_y, b.max_y);
    ExtendAxis(min_z, max_z, b.min_z, b.max_z);
  }

  bool IsPointIn(const CVector3D& p) const {
    return InOpen(p.x, min_x, max_x) && InOpen(p.y, min_y, max_y) && InOpen(p.z, min_z, max_z);
  }
  bool TestPointEPS(const CVector3D& p) const { return IsPointIn(p); }

  // Touching boxes intersect; an empty box intersects nothing.
  bool CompareIntersect(const CBoundingBox& b) const { return CompareIntersectWithEPS(b, 0.0); }

  // As CompareIntersect with both boxes grown by e on every side.
  bool CompareIntersectWithEPS(const CBoundingBox& b, double e) const {
    return AxesOverlap(min_x, max_x, b.min_x, b.max_x, e) &&
           AxesOverlap(min_y, max_y, b.min_y, b.max_y, e) &&
           AxesOverlap(min_z, max_z, b.min_z, b.max_z, e);
  }

  // Whether any axis is empty.
  bool IsEmpty() const { return min_x > max_x || min_y > max_y || min_z > max_z; }
  // Whether p lies in the box, its boundary included (no tolerance).
  bool Contains(const CVector3D& p) const {
    return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y && p.z >= min_z && p.z <= max_z;
  }
  // Grows every axis that is not empty by w on both sides.
  void Grow(double w) {
    if (min_x <= max_x) min_x -= w, max_x += w;
    if (min_y <= max_y) min_y -= w, max_y += w;
    if (min_z <= max_z) min_z -= w, max_z += w;
  }

  CVector3D GetMins() const { return {min_x, min_y, min_z}; }
  CVector3D GetMaxs() const { return {max_x, max_y, max_z}; }

 private:
  static void ExtendAxis(double& lo, double& hi, double blo, double bhi) {
    if (blo > bhi) return;
    lo = std::min(lo, blo);
    hi = std::max(hi, bhi);
  }
  static bool InOpen(double v, double lo, double hi) { return lo - EPS < v && v < hi + EPS; }
  static bool AxesOverlap(double lo, double hi, double blo, double bhi, double e) {
    const double a0 = lo - e, a1 = hi + e, b0 = blo - e, b1 = bhi + e;
    return a0 <= a1 && b0 <= b1 && a1 >= b0 && b1 >= a0;
  }
};
