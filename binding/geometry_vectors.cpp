#include <pybind11/operators.h>

#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "geometry/format.h"
#include "geometry/geometry.h"

void RegisterVectors(py::module_& m) {
  py::class_<CVector2D> v2(m, "CVector2D");
  v2.def(py::init<>())
      .def(py::init<double, double>())
      .def_readwrite("x", &CVector2D::x)
      .def_readwrite("y", &CVector2D::y)
      .def(py::self + py::self)
      .def(py::self - py::self)
      .def(py::self * double())
      .def("Dot", &CVector2D::Dot)
      .def("IsEqul", &CVector2D::IsEqul);
  DefRepr(v2);

  py::class_<CVector3D> v3(m, "CVector3D");
  v3.def(py::init<>())
      .def(py::init<double, double, double>())
      .def_readwrite("x", &CVector3D::x)
      .def_readwrite("y", &CVector3D::y)
      .def_readwrite("z", &CVector3D::z)
      .def(py::self + py::self)
      .def(py::self - py::self)
      .def(py::self * double())
      .def(-py::self)
      .def("IsEqul", &CVector3D::IsEqul)
      .def("Normalize", &CVector3D::Normalize)
      .def("NormalizeLength", &CVector3D::NormalizeLength)
      .def("Normalized", &CVector3D::Normalized)
      .def("Length", &CVector3D::Length)
      .def("Length2", &CVector3D::Length2)
      .def("Dot", &CVector3D::Dot)
      .def("Cross", &CVector3D::Cross)
      .def("InParallelWith", &CVector3D::InParallelWith)
      .def("IsPerpendicular", &CVector3D::IsPerpendicular)
      .def("MoveForward", &CVector3D::MoveForward)
      .def("ToTuple", [](const CVector3D& v) { return py::make_tuple(v.x, v.y, v.z); })
      .def_static("Load", &CVector3D::Load)
      .def_static("Zero", &CVector3D::Zero)
      .def_static("Distence", &CVector3D::Distence);
  DefRepr(v3);

  py::class_<CPlane> plane(m, "CPlane");
  plane.def(py::init<>())
      .def(py::init<double, double, double, double>())
      .def(py::init<const CVector3D&, double>())
      .def(py::init<const CVector3D&, const CVector3D&>())
      .def_readwrite("x", &CPlane::x)
      .def_readwrite("y", &CPlane::y)
      .def_readwrite("z", &CPlane::z)
      .def_readwrite("w", &CPlane::w)
      .def("GetNormal", &CPlane::GetNormal)
      .def("Flip", &CPlane::Flip)
      .def("IsSameTo", &CPlane::IsSameTo)
      .def("IsSameTo2", &CPlane::IsSameTo2)
      .def("IsOpposite", &CPlane::IsOpposite)
      .def("ProjPoint", &CPlane::ProjPoint)
      .def("Dot", &CPlane::Dot)
      .def("IsPointOnPlane", &CPlane::IsPointOnPlane)
      .def("PutPointOnPlane", &CPlane::PutPointOnPlane)
      .def("TestBoundingBox", &CPlane::TestBoundingBox)
      .def("IsPointBehindPlane", &CPlane::IsPointBehindPlane)
      .def("ClipEdge", &CPlane::ClipEdge)
      .def("IntersectWithRay", &CPlane::IntersectWithRay)
      .def("IntersectWithLine", &CPlane::IntersectWithLine)
      // The number argument is taken by value: only the result is visible.
      .def("IntersectWithLineEPS",
           [](const CPlane& p, const CStraightLine& line, double t) { return p.IntersectWithLineEPS(line, t); })
      .def("ComputeST", [](CPlane& p, CVector3D& s, CVector3D& t) { p.ComputeST(s, t); })
      .def_static("Load", &CPlane::Load);
  DefRepr(plane);
}
