/*
 * Exposes the kernel's plane vectors, model-space vectors and planes to Python as CVector2D,
 * CVector3D and CPlane. Each class is built on a py::class_ object kept in a local variable. Its
 * constructors, fields, operators and methods are chained onto that object, and the shared DefRepr
 * helper is then applied to the finished class. Arithmetic operators come from
 * pybind11/operators.h. Most methods forward straight to the kernel member of the same name; the
 * few lambdas turn a result into a tuple or pass an argument in a form the kernel call can take.
 */
#include <pybind11/operators.h>

#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "geometry/format.h"
#include "geometry/geometry.h"

// Registers classes into m and keeps no state of its own. CVector3D is registered before CPlane so
// that CPlane's generated signatures, built as each def runs, can name it; argument conversion
// itself is looked up again at every call.
void RegisterVectors(py::module_& m) {
  // The class object is named rather than chained directly, so DefRepr can be applied to it once
  // every member is defined.
  py::class_<CVector2D> v2(m, "CVector2D", "A point or direction in the plane.");
  // Only vector * number is bound, with no reflected form, so v * 2.0 works while 2.0 * v raises
  // TypeError from Python; unlike CVector3D, this class binds no unary minus.
  v2.def(py::init<>(), "The origin.")
      .def(py::init<double, double>(), py::arg("x"), py::arg("y"), "The vector (x, y).")
      .def_readwrite("x", &CVector2D::x, "The x coordinate.")
      .def_readwrite("y", &CVector2D::y, "The y coordinate.")
      .def(py::self + py::self, py::arg("other"), "The sum of the two vectors.")
      .def(py::self - py::self, py::arg("other"), "The difference of the two vectors.")
      .def(py::self * double(), py::arg("factor"), "The vector scaled by factor.")
      .def("Dot", &CVector2D::Dot, py::arg("other"), "The dot product with other.")
      .def("IsEqul", &CVector2D::IsEqul,
           py::arg("other"), "True when the two points coincide within the kernel's tolerance.");
  // Runs after the chain so that it acts on the complete CVector2D class.
  DefRepr(v2);

  // The fields are read-write, so assigning v.x from Python changes the C++ object in place;
  // Normalize and NormalizeLength also change self, while Normalized leaves self alone and returns
  // a copy.
  py::class_<CVector3D> v3(m, "CVector3D", "A point or a direction in model space.");
  // ToTuple is a lambda because the kernel type has no such member. Load, Zero and Distence use
  // def_static, so they are called on the class, as in CVector3D.Distence(a, b), and take no self.
  v3.def(py::init<>(), "The origin.")
      .def(py::init<double, double, double>(), py::arg("x"), py::arg("y"), py::arg("z"), "The vector (x, y, z).")
      .def_readwrite("x", &CVector3D::x, "The x coordinate.")
      .def_readwrite("y", &CVector3D::y, "The y coordinate.")
      .def_readwrite("z", &CVector3D::z, "The z coordinate.")
      .def(py::self + py::self, py::arg("other"), "The sum of the two vectors.")
      .def(py::self - py::self, py::arg("other"), "The difference of the two vectors.")
      .def(py::self * double(), py::arg("factor"), "The vector scaled by factor.")
      .def(-py::self, "The opposite vector.")
      .def("IsEqul", &CVector3D::IsEqul,
           py::arg("other"), "True when the two points coincide within the kernel's tolerance.")
      .def("Normalize", &CVector3D::Normalize,
           "Scales the vector to unit length in place; False (and the zero vector) when it is too short to have a "
           "direction.")
      .def("NormalizeLength", &CVector3D::NormalizeLength,
           "Scales the vector to unit length in place and returns its old length; a vector too short becomes zero.")
      .def("Normalized", &CVector3D::Normalized, "A unit-length copy of the vector (zero when it is too short).")
      .def("Length", &CVector3D::Length, "The vector's length (0 below the kernel's tolerance).")
      .def("Length2", &CVector3D::Length2, "The squared length.")
      .def("Dot", &CVector3D::Dot, py::arg("other"), "The dot product with other.")
      .def("Cross", &CVector3D::Cross, py::arg("other"), "The cross product with other.")
      .def("InParallelWith", &CVector3D::InParallelWith,
           py::arg("other"), "True when the two unit vectors are equal or opposite within the kernel's tolerance.")
      .def("IsPerpendicular", &CVector3D::IsPerpendicular,
           py::arg("other"), "True when the dot product with other is within the kernel's tolerance of zero.")
      .def("MoveForward", &CVector3D::MoveForward,
           py::arg("direction"), py::arg("distance"), "This point moved distance along direction.")
      .def("ToTuple", [](const CVector3D& v) { return py::make_tuple(v.x, v.y, v.z); },
           "The coordinates as a tuple (x, y, z).")
      .def_static("Load", &CVector3D::Load, py::arg("x"), py::arg("y"), py::arg("z"), "The vector (x, y, z).")
      .def_static("Zero", &CVector3D::Zero, "The zero vector.")
      .def_static("Distence", &CVector3D::Distence, py::arg("a"), py::arg("b"), "The distance between points a and b.");
  // Same helper as for CVector2D, applied to the finished three-dimensional class.
  DefRepr(v3);

  // Worked case of the coefficient form: normal (0, 0, 1) with w = -5 is the plane z = 5, and the
  // point (0, 0, 7) gives 0 + 0 + 7 - 5 = 2.
  py::class_<CPlane> plane(m, "CPlane", "The plane x*X + y*Y + z*Z + w = 0, with (x, y, z) its normal.");
  // pybind11 tries the overloaded constructors in registration order, so CPlane(n, 3.0) takes the
  // normal-and-offset form and CPlane(n, p) the normal-through-point form. In ComputeST, s and t
  // are bound as references, so the kernel writes into the very objects the caller passed. The
  // plane is taken non-const because it is reoriented first.
  plane.def(py::init<>(), "The plane with all four coefficients zero.")
      .def(py::init<double, double, double, double>(),
           py::arg("x"), py::arg("y"), py::arg("z"), py::arg("w"), "The plane from its four coefficients.")
      .def(py::init<const CVector3D&, double>(),
           py::arg("normal"), py::arg("w"), "The plane with the given normal and offset.")
      .def(py::init<const CVector3D&, const CVector3D&>(),
           py::arg("normal"), py::arg("point"), "The plane with the given normal through point.")
      .def_readwrite("x", &CPlane::x, "The normal's x component.")
      .def_readwrite("y", &CPlane::y, "The normal's y component.")
      .def_readwrite("z", &CPlane::z, "The normal's z component.")
      .def_readwrite("w", &CPlane::w,
                     "The offset: minus the distance of the plane from the origin along a unit normal.")
      .def("GetNormal", &CPlane::GetNormal, "The plane's normal (x, y, z).")
      .def("Flip", &CPlane::Flip, "Turns the plane to face the other way, in place.")
      .def("IsSameTo", &CPlane::IsSameTo,
           py::arg("other"), "True when all four coefficients match other's within the kernel's tolerance.")
      .def("IsSameTo2", &CPlane::IsSameTo2, py::arg("other"), "True when other is the same plane, facing either way.")
      .def("IsOpposite", &CPlane::IsOpposite,
           py::arg("other"), "True when the two normals point away from each other.")
      .def("ProjPoint", &CPlane::ProjPoint,
           py::arg("point"), "The signed distance of point from the plane (for a unit normal).")
      .def("Dot", &CPlane::Dot, py::arg("point"), "The dot product of the normal with point.")
      .def("IsPointOnPlane", &CPlane::IsPointOnPlane,
           py::arg("point"), "True when point lies within the kernel's tolerance of the plane.")
      .def("PutPointOnPlane", &CPlane::PutPointOnPlane,
           py::arg("point"), "Point projected along the normal onto the parallel plane through the origin.")
      .def("TestBoundingBox", &CPlane::TestBoundingBox,
           py::arg("box"),
           "1 when box lies wholly in front of the plane, 2 when wholly behind, 3 when it touches or crosses it.")
      .def("IsPointBehindPlane", &CPlane::IsPointBehindPlane,
           py::arg("point"), "True when point lies behind the plane by more than the kernel's tolerance.")
      .def("ClipEdge", &CPlane::ClipEdge,
           py::arg("start"), py::arg("end"),
           "Keeps the part of the segment in front of the plane: 1 both ends in front, -1 both behind, 0 one end "
           "moved onto it.")
      .def("IntersectWithRay", &CPlane::IntersectWithRay,
           py::arg("origin"), py::arg("direction"),
           "The ray parameter where the ray from origin along direction meets the plane (unguarded for parallel "
           "rays).")
      .def("IntersectWithLine", &CPlane::IntersectWithLine,
           py::arg("line"), "The line parameter where line meets the plane (unguarded for parallel lines).")
      // The number argument is taken by value: only the result is visible.
      .def("IntersectWithLineEPS",
           [](const CPlane& p, const CStraightLine& line, double t) { return p.IntersectWithLineEPS(line, t); },
           py::arg("line"), py::arg("t"), "True when line crosses the plane; the parameter found is not handed back.")
      .def("ComputeST", [](CPlane& p, CVector3D& s, CVector3D& t) { p.ComputeST(s, t); },
           py::arg("s"), py::arg("t"),
           "Orients the plane canonically, then writes two unit axes lying in it into s and t.")
      .def_static("Load", &CPlane::Load,
                  py::arg("x"), py::arg("y"), py::arg("z"), py::arg("w"), "The plane from its four coefficients.");
  // Completes CPlane the same way as the two vector classes.
  DefRepr(plane);
}
