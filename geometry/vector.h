#pragma once

#include <cmath>

#include "geometry/tolerances.h"

struct CVector2D {
  double x = 0, y = 0;

  constexpr CVector2D() = default;
  constexpr CVector2D(double x_, double y_) : x(x_), y(y_) {}

  CVector2D operator+(const CVector2D& v) const { return {x + v.x, y + v.y}; }
  CVector2D operator-(const CVector2D& v) const { return {x - v.x, y - v.y}; }
  CVector2D operator*(double s) const { return {s * x, s * y}; }
  double Dot(const CVector2D& v) const { return x * v.x + y * v.y; }

  bool IsEqul(const CVector2D& v) const {
    const double dx = x - v.x, dy = y - v.y;
    return std::fabs(dx) < EPS && std::fabs(dy) < EPS && dx * dx + dy * dy < EPS2;
  }
};

// A point or a direction in model space.
struct CVector3D {
  double x = 0, y = 0, z = 0;

  constexpr CVector3D() = default;
  constexpr CVector3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  static CVector3D Load(double x, double y, double z) { return {x, y, z}; }
  static CVector3D Zero() { return {}; }

  CVector3D operator+(const CVector3D& v) const { return {x + v.x, y + v.y, z + v.z}; }
  CVector3D operator-(const CVector3D& v) const { return {x - v.x, y - v.y, z - v.z}; }
  CVector3D operator*(double s) const { return {x * s, y * s, z * s}; }
  CVector3D operator-() const { return {-x, -y, -z}; }
  CVector3D& operator+=(const CVector3D& v) { x += v.x; y += v.y; z += v.z; return *this; }
  CVector3D& operator-=(const CVector3D& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  CVector3D& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }

  double Dot(const CVector3D& v) const { return x * v.x + y * v.y + z * v.z; }
  CVector3D Cross(const CVector3D& v) const {
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
  }
  double Length2() const { return x * x + y * y + z * z; }
  // Vectors shorter than EPS have length 0.
  double Length() const {
    const double s = Length2();
    return s < EPS2 ? 0.0 : std::sqrt(s);
  }
  static double Distence(const CVector3D& v, const CVector3D& w) { return std::sqrt((v - w).Length2()); }

  // The kernel's definition of two points being the same.
  bool IsEqul(const CVector3D& v) const {
    return NearEps(x, v.x) && NearEps(y, v.y) && NearEps(z, v.z) && (*this - v).Length2() < EPS2;
  }
  // Compares the vectors themselves (callers pass unit vectors): equal or opposite within EPS.
  bool InParallelWith(const CVector3D& v) const {
    return (NearEps(x, v.x) && NearEps(y, v.y) && NearEps(z, v.z)) ||
           (NearEps(x, -v.x) && NearEps(y, -v.y) && NearEps(z, -v.z));
  }
  bool IsPerpendicular(const CVector3D& v) const { return std::fabs(Dot(v)) < EPS; }

  // Unit length in place; false (and the zero vector) below length EPS2.
  bool Normalize() {
    const double len = std::sqrt(Length2());
    if (len < EPS2) {
      *this = {};
      return false;
    }
    if (std::fabs(1.0 - len) < EPS2) return true;
    *this *= 1.0 / len;
    return true;
  }
  // Unit length in place, returning the old length; zeroes vectors shorter than EPS.
  double NormalizeLength() {
    const double s = Length2();
    if (s < EPS2) {
      *this = {};
      return 0.0;
    }
    const double len = std::sqrt(s);
    *this *= 1.0 / len;
    return len;
  }
  CVector3D Normalized() const {
    CVector3D v = *this;
    v.Normalize();
    return v;
  }
  CVector3D MoveForward(const CVector3D& dir, double s) const { return *this + dir * s; }
};
