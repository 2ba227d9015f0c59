#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

// Registration of each group of classes, one translation unit each.
void RegisterVectors(py::module_& m);     // CVector2D, CVector3D, CPlane
void RegisterTransforms(py::module_& m);  // CBoundingBox, CMatrix33, CMatrix, CStraightLine
void RegisterCircles(py::module_& m);     // CCircle3d, CArc3d
