/*
 * Applies, composes and inverts an affine placement with a separate uniform scale, and carries
 * points, directions, planes, boxes and lines through it. Translate, RotateZ, Scale and Scale3
 * start from the identity, so they replace the matrix, while Multiply composes two of them. The
 * two flags steer shortcuts in Multiply, IsOrthogonal and the inverses, so elements written
 * directly need TestMatrix before those are used.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "geometry/bounding_box.h"
#include "geometry/plane.h"
#include "geometry/straight_line.h"
#include "geometry/vector.h"

// Affine placement p' = scale·(R·p + T). E holds R row by row, then T.
// is_identity and is_orthogonal are caches kept by the setters below; the
// element writers (set, SetAxis, SetRow) leave them alone and TestMatrix
// recomputes them.
struct CMatrix {
  // Applied after the translation, so T is scaled too; Multiply and Inverse carry it apart from R.
  double scale = 1;
  // Trusted, not checked: when set, Multiply returns the other operand and Inverse does nothing.
  bool is_identity = true;
  bool is_orthogonal = true;
  std::array<double, 12> E{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

  static constexpr int kRows = 4;  // three rows of R, then T
  static constexpr int kCols = 3;

  double get(int row, int col) const { return E[3 * row + col]; }
  void set(int row, int col, double v) { E[3 * row + col] = v; }
  CVector3D GetRow(int i) const { return {E[3 * i], E[3 * i + 1], E[3 * i + 2]}; }
  void SetRow(int i, const CVector3D& v) { E[3 * i] = v.x; E[3 * i + 1] = v.y; E[3 * i + 2] = v.z; }
  CVector3D GetAxis(int i) const { return {E[i], E[3 + i], E[6 + i]}; }
  void SetAxis(int i, const CVector3D& v) { E[i] = v.x; E[3 + i] = v.y; E[6 + i] = v.z; }
  CVector3D Translation() const { return GetRow(3); }

  // Elements are taken only when data holds exactly twelve values.
  static CMatrix Load(std::span<const double> data, double scale, bool identity, bool orthogonal) {
    CMatrix m;
    // Any other length keeps the identity elements, yet the flags are still taken from the
    // arguments.
    if (data.size() == m.E.size()) std::copy(data.begin(), data.end(), m.E.begin());
    m.scale = scale;
    m.is_identity = identity;
    m.is_orthogonal = orthogonal;
    return m;
  }
  // Takes the first twelve values with both flags set; callers with general
  // data run TestMatrix afterwards.
  static CMatrix NewFromData(std::span<const double> data) {
    CMatrix m;
    // Short data fills only the leading elements; for example nine values set R and leave T zero.
    std::copy_n(data.begin(), std::min(data.size(), m.E.size()), m.E.begin());
    return m;
  }

  void SetIdentity() { *this = CMatrix(); }
  void Translate(double x, double y, double z) {
    SetIdentity();
    SetRow(3, {x, y, z});
    is_identity = false;
  }
  void RotateZ(double degrees) {
    // Maps (1, 0, 0) to (cos a, sin a, 0), so 90 degrees gives (0, 1, 0) up to rounding.
    const double a = degrees / 180.0 * std::numbers::pi;
    SetIdentity();
    E[0] = std::cos(a);
    E[3] = std::sin(a);
    E[1] = std::cos(a + std::numbers::pi / 2);
    E[4] = std::sin(a + std::numbers::pi / 2);
    is_identity = false;
  }
  void Scale(double s) {
    SetIdentity();
    // Uniform scale lives in the scale field, so R stays identity and is_orthogonal stays true.
    scale = s;
    is_identity = false;
  }
  void Scale3(double sx, double sy, double sz) {
    SetIdentity();
    E[0] = sx;
    E[4] = sy;
    E[8] = sz;
    is_identity = false;
    is_orthogonal = false;
  }

  bool IsIdentity() const {
    static constexpr CMatrix kIdentity{};
    for (size_t i = 0; i < E.size(); ++i)
      if (!NearEps(E[i], kIdentity.E[i])) return false;
    return NearEps(scale, 1.0);
  }
  bool IsOrthogonal() const {
    // Shortcut on the flag; otherwise rows must be unit and mutually perpendicular within EPS, so
    // a mirror also passes.
    if (is_identity) return true;
    const CVector3D r0 = GetRow(0), r1 = GetRow(1), r2 = GetRow(2);
    return NearEps(r0.Length2(), 1) && NearEps(r1.Length2(), 1) && NearEps(r2.Length2(), 1) &&
           std::fabs(r0.Dot(r1)) < EPS && std::fabs(r0.Dot(r2)) < EPS && std::fabs(r1.Dot(r2)) < EPS;
  }
  void TestMatrix() {
    if (IsIdentity()) {
      // Residuals within EPS are dropped: the elements become exact and both flags are set.
      SetIdentity();
      return;
    }
    is_identity = false;
    is_orthogonal = IsOrthogonal();
  }

  CVector3D TransformDir(const CVector3D& v) const {
    return CVector3D(GetRow(0).Dot(v), GetRow(1).Dot(v), GetRow(2).Dot(v)) * scale;
  }
  CVector3D Transform(const CVector3D& p) const {
    return (CVector3D(GetRow(0).Dot(p), GetRow(1).Dot(p), GetRow(2).Dot(p)) + Translation()) * scale;
  }

  // The placement that applies b first, then this.
  CMatrix Multiply(const CMatrix& b) const {
    if (is_identity) return b;
    CMatrix c;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        c.E[3 * i + j] = E[3 * i] * b.E[j] + E[3 * i + 1] * b.E[3 + j] + E[3 * i + 2] * b.E[6 + j];
    // From s·(R·(s_b·(R_b·p + T_b)) + T) = s·s_b·(R·R_b·p + R·T_b + T/s_b), the translation is
    // R·T_b plus T divided by b's scale.
    const CVector3D rt(GetRow(0).Dot(b.Translation()), GetRow(1).Dot(b.Translation()),
                       GetRow(2).Dot(b.Translation()));
    c.SetRow(3, rt + Translation() * (1.0 / b.scale));
    c.scale = scale * b.scale;
    c.is_identity = false;
    // Two orthogonal rotations give an orthogonal product; otherwise the flag is cleared without
    // testing.
    c.is_orthogonal = is_orthogonal && b.is_orthogonal;
    return c;
  }

  double RotDeterminant() const {
    return E[0] * (E[4] * E[8] - E[5] * E[7]) - E[1] * (E[3] * E[8] - E[5] * E[6]) +
           E[2] * (E[3] * E[7] - E[4] * E[6]);
  }
  bool TestMirror() const { return RotDeterminant() < 0; }

  // Inverts R in place (transposing an orthogonal one); false and unchanged when singular.
  bool InverseRotPart() {
    if (is_orthogonal) {
      std::swap(E[1], E[3]);
      std::swap(E[2], E[6]);
      std::swap(E[5], E[7]);
      return true;
    }
    const double det = RotDeterminant();
    // Below EPS_DET the adjugate would be divided by almost zero, so R is left untouched.
    if (std::fabs(det) < EPS_DET) return false;
    const double k = 1.0 / det;
    const std::array<double, 9> r{E[0], E[1], E[2], E[3], E[4], E[5], E[6], E[7], E[8]};
    // Adjugate divided by the determinant, read from the saved copy r because E is being
    // overwritten.
    E[0] = (r[4] * r[8] - r[5] * r[7]) * k;
    E[1] = (r[2] * r[7] - r[1] * r[8]) * k;
    E[2] = (r[1] * r[5] - r[2] * r[4]) * k;
    E[3] = (r[5] * r[6] - r[3] * r[8]) * k;
    E[4] = (r[0] * r[8] - r[2] * r[6]) * k;
    E[5] = (r[2] * r[3] - r[0] * r[5]) * k;
    E[6] = (r[3] * r[7] - r[4] * r[6]) * k;
    E[7] = (r[1] * r[6] - r[0] * r[7]) * k;
    E[8] = (r[0] * r[4] - r[1] * r[3]) * k;
    return true;
  }
  // In place; an identity-flagged, zero-scale or singular matrix is left as it is.
  void Inverse() {
    if (is_identity || std::fabs(scale) < EPS_DET) return;
    if (!InverseRotPart()) return;
    const CVector3D t = Translation();
    // Solving p' = s·(R·p + T) gives p = (1/s)·(R⁻¹·p' − s·R⁻¹·T), hence this translation and the
    // reciprocal scale.
    SetRow(3, CVector3D(GetRow(0).Dot(t), GetRow(1).Dot(t), GetRow(2).Dot(t)) * -scale);
    scale = 1.0 / scale;
  }
  CMatrix Inverted() const {
    CMatrix m = *this;
    m.Inverse();
    return m;
  }

  // Image of plane p under this placement (not normalised).
  CPlane TransformPlane(const CPlane& p) const {
    // A point q lies on the image when its preimage s'·(R'·q + T') satisfies p, giving normal
    // R'ᵀ·n and offset n·T' + w/s'.
    const CMatrix inv = Inverted();
    const CVector3D n = p.GetNormal();
    // Rᵀ·n of the inverse's rotation part.
    const CVector3D normal = inv.GetRow(0) * n.x + inv.GetRow(1) * n.y + inv.GetRow(2) * n.z;
    return {normal, inv.Translation().Dot(n) + p.w / inv.scale};
  }
  CPlane TransformPlaneNormalize(const CPlane& p) const {
    CPlane r = TransformPlane(p);
    const double len2 = r.GetNormal().Length2();
    // All four coefficients are divided, e.g. normal (0, 0, 2) with w 4 becomes (0, 0, 1) with 2;
    // at or below EPS2 the plane is returned as computed.
    if (len2 > EPS2) {
      const double k = 1.0 / std::sqrt(len2);
      r = {r.x * k, r.y * k, r.z * k, r.w * k};
    }
    return r;
  }

  // Tightest box of the transformed corners, per axis without forming them.
  CBoundingBox TransformBoundingBox(const CBoundingBox& box) const {
    // A box whose min_x exceeds max_x is taken as empty and gives a default box.
    if (box.min_x > box.max_x) return {};
    const double lo[3] = {box.min_x, box.min_y, box.min_z};
    const double hi[3] = {box.max_x, box.max_y, box.max_z};
    double outLo[3], outHi[3];
    for (int i = 0; i < 3; ++i) {
      // Interval arithmetic per output axis: T_i plus the smaller or larger of R_ij·lo and
      // R_ij·hi; with R an exact 90° turn about z, x in [0, 2] and y in [0, 1] give x' in [−1, 0].
      outLo[i] = outHi[i] = E[9 + i];
      for (int j = 0; j < 3; ++j) {
        const double a = E[3 * i + j] * lo[j], b = E[3 * i + j] * hi[j];
        outLo[i] += std::min(a, b);
        outHi[i] += std::max(a, b);
      }
    }
    CBoundingBox r;
    // Extending by both corners orders them again when scale is negative.
    r.Extend(CVector3D(outLo[0], outLo[1], outLo[2]) * scale);
    r.Extend(CVector3D(outHi[0], outHi[1], outHi[2]) * scale);
    return r;
  }

  CStraightLine TransformLine(const CStraightLine& line) const {
    const CVector3D o = Transform(line.orig);
    // Mapping a second point carries scale and any unequal factors in R; Normalized then restores
    // unit length, or zero when the direction collapses.
    return {o, (Transform(line.orig + line.dir) - o).Normalized()};
  }
};
