#include <pybind11/stl.h>

#include <vector>

#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "geometry/format.h"
#include "geometry/geometry.h"

namespace {

std::vector<double> AsList(std::span<const double> values) { return {values.begin(), values.end()}; }

void RegisterBoundingBox(py::module_& m) {
  py::class_<CBoundingBox> box(m, "CBoundingBox");
  box.def(py::init<>())
      .def_readwrite("min_x", &CBoundingBox::min_x)
      .def_readwrite("max_x", &CBoundingBox::max_x)
      .def_readwrite("min_y", &CBoundingBox::min_y)
      .def_readwrite("max_y", &CBoundingBox::max_y)
      .def_readwrite("min_z", &CBoundingBox::min_z)
      .def_readwrite("max_z", &CBoundingBox::max_z)
      .def("Reset", &CBoundingBox::Reset)
      .def("Extend", &CBoundingBox::Extend)
      .def("ExtendOther", &CBoundingBox::ExtendOther)
      .def("IsPointIn", &CBoundingBox::IsPointIn)
      .def("TestPointEPS", &CBoundingBox::TestPointEPS)
      .def("CompareIntersect", &CBoundingBox::CompareIntersect)
      .def("CompareIntersectWithEPS", &CBoundingBox::CompareIntersectWithEPS)
      .def("GetMins", &CBoundingBox::GetMins)
      .def("GetMaxs", &CBoundingBox::GetMaxs);
  DefRepr(box);
}

void RegisterMatrix33(py::module_& m) {
  constexpr int n = CMatrix33::kSize;
  py::class_<CMatrix33> mat(m, "CMatrix33");
  mat.def(py::init<>())
      .def("get",
           [](const CMatrix33& a, int row, int col) {
             CheckIndex(row, n, "row");
             CheckIndex(col, n, "column");
             return a.get(row, col);
           })
      .def("set",
           [](CMatrix33& a, int row, int col, double v) {
             CheckIndex(row, n, "row");
             CheckIndex(col, n, "column");
             a.set(row, col, v);
           })
      .def("Multiply", &CMatrix33::Multiply)
      .def("Transform", &CMatrix33::Transform)
      .def("Reverse", &CMatrix33::Reverse)
      .def("Reversed", &CMatrix33::Reversed)
      .def("Normalize", &CMatrix33::Normalize)
      .def("GetData", [](const CMatrix33& a) { return AsList(a.m); })
      .def_static("Load", [](const std::vector<double>& data) { return CMatrix33::Load(data); })
      .def_static("NewFromScale", &CMatrix33::NewFromScale)
      .def_static("NewFromRotate", &CMatrix33::NewFromRotate)
      .def_static("NewFromTranslate", &CMatrix33::NewFromTranslate)
      .def_static("NewFromData", [](const std::vector<double>& data) {
        CheckDataLength(data.size(), 9, "CMatrix33.NewFromData");
        return CMatrix33::NewFromData(data);
      });
  DefRepr(mat);
}

void RegisterMatrix(py::module_& m) {
  py::class_<CMatrix> mat(m, "CMatrix");
  mat.def(py::init<>())
      .def_readwrite("scale", &CMatrix::scale)
      .def_readwrite("is_identity", &CMatrix::is_identity)
      .def_readwrite("is_orthogonal", &CMatrix::is_orthogonal)
      .def("SetAxis",
           [](CMatrix& a, int i, const CVector3D& v) {
             CheckIndex(i, 3, "axis");
             a.SetAxis(i, v);
           })
      .def("GetAxis",
           [](const CMatrix& a, int i) {
             CheckIndex(i, 3, "axis");
             return a.GetAxis(i);
           })
      .def("SetRow",
           [](CMatrix& a, int i, const CVector3D& v) {
             CheckIndex(i, CMatrix::kRows, "row");
             a.SetRow(i, v);
           })
      .def("GetRow",
           [](const CMatrix& a, int i) {
             CheckIndex(i, CMatrix::kRows, "row");
             return a.GetRow(i);
           })
      .def("get",
           [](const CMatrix& a, int row, int col) {
             CheckIndex(row, CMatrix::kRows, "row");
             CheckIndex(col, CMatrix::kCols, "column");
             return a.get(row, col);
           })
      .def("set",
           [](CMatrix& a, int row, int col, double v) {
             CheckIndex(row, CMatrix::kRows, "row");
             CheckIndex(col, CMatrix::kCols, "column");
             a.set(row, col, v);
           })
      .def("GetData", [](const CMatrix& a) { return AsList(a.E); })
      .def("TestMatrix", &CMatrix::TestMatrix)
      .def("IsIdentity", &CMatrix::IsIdentity)
      .def("IsOrthogonal", &CMatrix::IsOrthogonal)
      .def("SetIdentity", &CMatrix::SetIdentity)
      .def("Translate", &CMatrix::Translate)
      .def("RotateZ", &CMatrix::RotateZ)
      .def("Scale", &CMatrix::Scale)
      .def("Scale3", &CMatrix::Scale3)
      .def("Inverse", &CMatrix::Inverse)
      .def("InverseRotPart", &CMatrix::InverseRotPart)
      .def("Inverted", &CMatrix::Inverted)
      .def("Multiply", &CMatrix::Multiply)
      .def("Transform", &CMatrix::Transform)
      .def("TransformDir", &CMatrix::TransformDir)
      .def("TransformPlane", &CMatrix::TransformPlane)
      .def("TransformPlaneNormalize", &CMatrix::TransformPlaneNormalize)
      .def("TestMirror", &CMatrix::TestMirror)
      .def_static("Load",
                  [](const std::vector<double>& data, double scale, bool identity, bool orthogonal) {
                    return CMatrix::Load(data, scale, identity, orthogonal);
                  })
      .def_static("NewFromData", [](const std::vector<double>& data) {
        CheckDataLength(data.size(), 12, "CMatrix.NewFromData");
        return CMatrix::NewFromData(data);
      });
  DefRepr(mat);
}

void RegisterStraightLine(py::module_& m) {
  py::class_<CStraightLine> line(m, "CStraightLine");
  line.def(py::init<>())
      .def(py::init<const CVector3D&, const CVector3D&>())
      .def_readwrite("orig", &CStraightLine::orig)
      .def_readwrite("dir", &CStraightLine::dir)
      .def("PointAt", &CStraightLine::PointAt)
      .def_static("FromEdge", &CStraightLine::FromEdge)
      .def_static("ComputeNearestPoint", [](const CStraightLine& a, const CStraightLine& b) {
        const auto r = CStraightLine::ComputeNearestPoint(a, b);
        return py::make_tuple(r.found, r.t1, r.t2);
      });
  DefRepr(line);
}

}  // namespace

void RegisterTransforms(py::module_& m) {
  RegisterBoundingBox(m);
  RegisterMatrix33(m);
  RegisterMatrix(m);
  RegisterStraightLine(m);
}
