#pragma once

#include <cmath>

#include "geometry/bounding_box.h"
#include "geometry/straight_line.h"
#include "geometry/vector.h"

// The plane x·X + y·Y + z·Z + w = 0. The normal (x, y, z) is stored as given;
// most operations read n·p + w as a signed distance and so expect it unit length.
struct CPlane {
  double x = 0, y = 0, z = 1, w = 0;

  constexpr CPlane() = default;
  constexpr CPlane(double a, double b, double c, double d) : x(a), y(b), z(c), w(d) {}
  constexpr CPlane(const CVector3D& n, double d) : x(n.x), y(n.y), z(n.z), w(d) {}
  CPlane(const CVector3D& n, const CVector3D& p) : x(n.x), y(n.y), z(n.z), w(-n.Dot(p)) {}
  static CPlane Load(double a, double b, double c, double d) { return {a, b, c, d}; }

  CVector3D GetNormal() const { return {x, y, z}; }
  void Flip() { x = -x; y = -y; z = -z; w = -w; }
  CPlane Flipped() const { return {-x, -y, -z, -w}; }

  double Dot(const CVector3D& p) const { return x * p.x + y * p.y + z * p.z; }
  double ProjPoint(const CVector3D& p) const { return Dot(p) + w; }
  bool IsPointOnPlane(const CVector3D& p) const { return std::fabs(ProjPoint(p)) < EPS; }
  // Points within EPS of the plane are not behind it.
  bool IsPointBehindPlane(const CVector3D& p) const { return ProjPoint(p) < -EPS; }
  // Projection onto the parallel plane through the origin (the offset is not used).
  CVector3D PutPointOnPlane(const CVector3D& p) const { return p - GetNormal() * Dot(p); }

  // Every coefficient within EPS, a difference of exactly EPS included.
  bool IsSameTo(const CPlane& q) const {
    return std::fabs(x - q.x) <= EPS && std::fabs(y - q.y) <= EPS && std::fabs(z - q.z) <= EPS &&
           std::fabs(w - q.w) <= EPS;
  }
  // IsSameTo, or the same plane with the opposite orientation. The offset (or,
  // near the origin, the normals' angle) decides which one comparison is made.
  bool IsSameTo2(const CPlane& q) const {
    const bool sameOrientation =
        std::fabs(w) >= EPS ? (w >= 0) == (q.w >= 0) : GetNormal().Dot(q.GetNormal()) >= 0;
    if (sameOrientation) return IsSameTo(q);
    return NearEps(-x, q.x) && NearEps(-y, q.y) && NearEps(-z, q.z) && NearEps(-w, q.w);
  }
  bool IsOpposite(const CPlane& q) const { return GetNormal().Dot(q.GetNormal()) < 0; }

  // 1: box wholly on the positive side; 2: wholly on the negative side;
  // 3: touching or crossing. No tolerance.
  int TestBoundingBox(const CBoundingBox& b) const {
    const CVector3D nearCorner(x >= 0 ? b.min_x : b.max_x, y >= 0 ? b.min_y : b.max_y,
                               z >= 0 ? b.min_z : b.max_z);
    const CVector3D farCorner(x >= 0 ? b.max_x : b.min_x, y >= 0 ? b.max_y : b.min_y,
                              z >= 0 ? b.max_z : b.min_z);
    if (ProjPoint(nearCorner) > 0) return 1;
    return ProjPoint(farCorner) >= 0 ? 3 : 2;
  }

  // Keeps the part of p0–p1 on the positive side, moving one end onto the
  // plane when the segment crosses it: 1 both in front, -1 both behind, 0 clipped.
  // A point on the plane counts as behind.
  int ClipEdge(CVector3D& p0, CVector3D& p1) const {
    const double g = ProjPoint(p0), h = ProjPoint(p1);
    const double s = std::fabs(g) + std::fabs(h);
    if (g > 0) {
      if (h > 0) return 1;
      if (s > EPS) p1 = CrossingPoint(p0, p1, std::fabs(g) / s);
      return 0;
    }
    if (h <= 0) return -1;
    if (s > EPS) p0 = CrossingPoint(p0, p1, std::fabs(g) / s);
    return 0;
  }

  // Ray parameter of the crossing; unguarded (parallel rays give inf or NaN).
  double IntersectWithRay(const CVector3D& orig, const CVector3D& dir) const {
    return -ProjPoint(orig) / Dot(dir);
  }
  double IntersectWithLine(const CStraightLine& line) const { return IntersectWithRay(line.orig, line.dir); }
  bool IntersectWithLineEPS(const CStraightLine& line, double& t) const {
    const double denom = Dot(line.dir);
    if (std::fabs(denom) < EPS2) return false;
    t = -ProjPoint(line.orig) / denom;
    return true;
  }

  // Canonicalises the orientation (the first significant coefficient of w, z,
  // y, x made positive), then fills s and t with right-handed unit axes in the plane.
  bool ComputeST(CVector3D& s, CVector3D& t) {
    for (double c : {w, z, y, x}) {
      if (c >= EPS) break;
      if (c <= -EPS) {
        Flip();
        break;
      }
    }
    const CVector3D n = GetNormal();
    const bool nearZAxis = CVector3D(0, 0, 1).InParallelWith(n);
    const CVector3D r = nearZAxis ? CVector3D(0, 1, 0) : CVector3D(0, 0, 1);
    s = r.Cross(n);
    s.Normalize();
    t = n.Cross(s);
    return t.Normalize();
  }

 private:
  static CVector3D CrossingPoint(const CVector3D& p0, const CVector3D& p1, double t) {
    return p0 * (1 - t) + p1 * t;
  }
};
