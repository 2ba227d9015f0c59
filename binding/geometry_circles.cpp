#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "geometry/format.h"
#include "geometry/geometry.h"

void RegisterCircles(py::module_& m) {
  py::class_<CCircle3d> circle(m, "CCircle3d");
  circle.def(py::init<>())
      .def(py::init<const CVector3D&, const CVector3D&, const CVector3D&>())
      .def("Update", &CCircle3d::Update);
  DefRepr(circle);

  py::class_<CArc3d, CCircle3d> arc(m, "CArc3d");
  arc.def(py::init<>())
      .def(py::init<const CVector3D&, const CVector3D&, const CVector3D&, double, double>())
      .def("ComputePointAngle", &CArc3d::ComputePointAngle);
  DefRepr(arc);
}
