#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "geometry/vector.h"

// 2D homogeneous matrix for texture coordinates, applied to row vectors
// (x, y, 1)·M; m is stored row by row.
struct CMatrix33 {
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

  static constexpr int kSize = 3;

  double get(int row, int col) const { return m[3 * row + col]; }
  void set(int row, int col, double v) { m[3 * row + col] = v; }
  const std::array<double, 9>& GetData() const { return m; }

  // (x', y', w') of p.x, p.y with weight 1, not divided by w'.
  CVector3D Transform(const CVector3D& p) const {
    return {m[0] * p.x + m[3] * p.y + m[6], m[1] * p.x + m[4] * p.y + m[7],
            m[2] * p.x + m[5] * p.y + m[8]};
  }

  // this·b: applies this first, then b.
  CMatrix33 Multiply(const CMatrix33& b) const {
    CMatrix33 c;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        c.m[3 * i + j] = m[3 * i] * b.m[j] + m[3 * i + 1] * b.m[3 + j] + m[3 * i + 2] * b.m[6 + j];
    return c;
  }

  // Scales so that m[8] is 1; false when m[8] is zero.
  bool Normalize() {
    const double w = m[8];
    if (std::fabs(w) < EPS_DET) return false;
    if (std::fabs(w - 1) <= EPS_DET) return true;
    const double k = 1.0 / w;
    for (double& v : m) v *= k;
    return true;
  }

  // Inverse via the adjugate; a singular matrix yields the undivided adjugate.
  CMatrix33 Reversed() const {
    CMatrix33 r;
    r.m = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
           m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
           m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    const double det = m[0] * r.m[0] + m[1] * r.m[3] + m[2] * r.m[6];
    if (std::fabs(det) >= EPS_DET)
      for (double& v : r.m) v /= det;
    r.Normalize();
    return r;
  }
  void Reverse() { *this = Reversed(); }

  // Elements are taken only when data holds exactly nine values.
  static CMatrix33 Load(std::span<const double> data) {
    CMatrix33 r;
    if (data.size() == r.m.size()) std::copy(data.begin(), data.end(), r.m.begin());
    return r;
  }
  static CMatrix33 NewFromData(std::span<const double> data) {
    CMatrix33 r;
    std::copy_n(data.begin(), std::min(data.size(), r.m.size()), r.m.begin());
    return r;
  }
  static CMatrix33 NewFromScale(double sx, double sy) {
    CMatrix33 r;
    r.m = {sx, 0, 0, 0, sy, 0, 0, 0, 1};
    return r;
  }
  static CMatrix33 NewFromTranslate(double tx, double ty) {
    CMatrix33 r;
    r.m[6] = tx;
    r.m[7] = ty;
    return r;
  }
  static CMatrix33 NewFromRotate(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    CMatrix33 r;
    r.m = {c, -s, 0, s, c, 0, 0, 0, 1};
    return r;
  }
};
