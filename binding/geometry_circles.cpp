/*
 * Binds the circle and arc value types with their constructors and text form. CArc3d is bound with
 * CCircle3d as its Python base, so Update can be called on arcs too, while ComputePointAngle
 * belongs to the arc alone. DefRepr is applied to each class after its methods are defined.
 */
#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "geometry/format.h"
#include "geometry/geometry.h"

void RegisterCircles(py::module_& m) {
  py::class_<CCircle3d> circle(m, "CCircle3d",
                               "A circle in space: angle 0 lies along its radius vector, a quarter turn along its y "
                               "axis.");
  circle.def(py::init<>(), "A degenerate circle at the origin.")
      .def(py::init<const CVector3D&, const CVector3D&, const CVector3D&>(),
           py::arg("center"), py::arg("radius_vector"), py::arg("normal"),
           "The circle around center through the tip of radius_vector, in the plane with the given normal.")
      .def("Update", &CCircle3d::Update,
           py::arg("recompute_y_axis"),
           "Derives the radius and the plane's offset from the vectors (and the y axis too when recompute_y_axis).");
  DefRepr(circle);

  // The second template argument makes isinstance(arc, CCircle3d) true in Python and lets an arc
  // be passed wherever a circle is expected.
  py::class_<CArc3d, CCircle3d> arc(m, "CArc3d", "An arc of a circle between two angles.");
  arc.def(py::init<>(), "A degenerate arc at the origin.")
      .def(py::init<const CVector3D&, const CVector3D&, const CVector3D&, double, double>(),
           py::arg("center"), py::arg("radius_vector"), py::arg("normal"), py::arg("start_angle"),
           py::arg("end_angle"), "The arc of the circle around center from start_angle to end_angle (radians).")
      .def("ComputePointAngle", &CArc3d::ComputePointAngle,
           py::arg("point"),
           "The angle of point about the centre, from 0 to 2 pi, measured from the radius vector towards the y axis.");
  DefRepr(arc);
}
