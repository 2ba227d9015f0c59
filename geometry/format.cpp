/*
 * Turns geometry values into text of the form TypeName(field, field, ...), with numbers in their
 * shortest round-trip form, booleans as True or False and arrays as bracketed lists.
 */
#include "geometry/format.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <span>

namespace {

// The separator goes before a part only once the output is non-empty, so leading empty parts
// vanish: {"", "a", "b"} gives "a, b".
std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

// An empty span gives "[]", and {1, 2.5} gives "[1, 2.5]".
std::string List(std::span<const double> values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += FormatNumber(values[i]);
  }
  return out + "]";
}

std::string Bool(bool b) { return b ? "True" : "False"; }

// Shared by circles and arcs. It prints the plane's normal but not its offset, and it leaves out
// yAxis.
std::string CircleFields(const CCircle3d& c) {
  return Join({"center=" + ToString(c.center), "radiusVector=" + ToString(c.radiusVector),
               "normal=" + ToString(c.plane.GetNormal()), "radius=" + FormatNumber(c.radius)});
}

}  // namespace

std::string FormatNumber(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // A zero prints as 0 whatever its sign: -0 reads like a value below zero.
  if (v == 0) v = 0.0;
  // 32 bytes hold any shortest double form, so the conversion always fits, and res.ptr marks where
  // the text ends.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string ToString(const CVector2D& v) {
  return "CVector2D(" + Join({FormatNumber(v.x), FormatNumber(v.y)}) + ")";
}

std::string ToString(const CVector3D& v) {
  return "CVector3D(" + Join({FormatNumber(v.x), FormatNumber(v.y), FormatNumber(v.z)}) + ")";
}

std::string ToString(const CPlane& p) {
  return "CPlane(" + Join({FormatNumber(p.x), FormatNumber(p.y), FormatNumber(p.z), FormatNumber(p.w)}) + ")";
}

std::string ToString(const CBoundingBox& b) {
  return "CBoundingBox(" +
         Join({"min_x=" + FormatNumber(b.min_x), "max_x=" + FormatNumber(b.max_x),
               "min_y=" + FormatNumber(b.min_y), "max_y=" + FormatNumber(b.max_y),
               "min_z=" + FormatNumber(b.min_z), "max_z=" + FormatNumber(b.max_z)}) +
         ")";
}

std::string ToString(const CMatrix33& m) { return "CMatrix33(" + List(m.m) + ")"; }

// The entries in E come first without a label, followed by the named fields.
std::string ToString(const CMatrix& m) {
  return "CMatrix(" +
         Join({List(m.E), "scale=" + FormatNumber(m.scale), "is_identity=" + Bool(m.is_identity),
               "is_orthogonal=" + Bool(m.is_orthogonal)}) +
         ")";
}

std::string ToString(const CStraightLine& l) {
  return "CStraightLine(" + Join({ToString(l.orig), ToString(l.dir)}) + ")";
}

std::string ToString(const CCircle3d& c) { return "CCircle3d(" + CircleFields(c) + ")"; }

std::string ToString(const CArc3d& a) {
  return "CArc3d(" +
         Join({CircleFields(a), "startAngle=" + FormatNumber(a.startAngle),
               "endAngle=" + FormatNumber(a.endAngle)}) +
         ")";
}
