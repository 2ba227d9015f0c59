/*
 * Binds four value types used for placement and bounds: CBoundingBox, CMatrix33, CMatrix and
 * CStraightLine. Each has its own helper, and RegisterTransforms calls them in turn. Indexed
 * accessors are wrapped in lambdas that run CheckIndex on every index before the kernel's get,
 * set, axis or row member is reached, so an out-of-range index becomes IndexError. Element data
 * leaves through AsList as a new list. NewFromData first checks the length with CheckDataLength,
 * while Load passes its list on as given.
 */
#include <pybind11/stl.h>

#include <vector>

#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "geometry/format.h"
#include "geometry/geometry.h"

namespace {

// Copies the span into a vector, which pybind11/stl.h turns into a new Python list, so later
// changes to the matrix do not show in a list already returned.
std::vector<double> AsList(std::span<const double> values) { return {values.begin(), values.end()}; }

void RegisterBoundingBox(py::module_& m) {
  py::class_<CBoundingBox> box(m, "CBoundingBox",
                               "An axis-aligned box; an axis whose minimum exceeds its maximum is empty.");
  // The six bounds are plain read-write fields, so setting a minimum above its maximum from Python
  // empties that axis with no check here.
  box.def(py::init<>(), "An empty box.")
      .def_readwrite("min_x", &CBoundingBox::min_x, "The lowest x in the box.")
      .def_readwrite("max_x", &CBoundingBox::max_x, "The highest x in the box.")
      .def_readwrite("min_y", &CBoundingBox::min_y, "The lowest y in the box.")
      .def_readwrite("max_y", &CBoundingBox::max_y, "The highest y in the box.")
      .def_readwrite("min_z", &CBoundingBox::min_z, "The lowest z in the box.")
      .def_readwrite("max_z", &CBoundingBox::max_z, "The highest z in the box.")
      .def("Reset", &CBoundingBox::Reset, "Empties the box.")
      .def("Extend", &CBoundingBox::Extend, py::arg("point"), "Grows the box to contain point.")
      .def("ExtendOther", &CBoundingBox::ExtendOther,
           py::arg("other"), "Grows the box to contain other (its empty axes are ignored).")
      .def("IsPointIn", &CBoundingBox::IsPointIn,
           py::arg("point"), "True when point lies in the box, within the kernel's tolerance.")
      .def("TestPointEPS", &CBoundingBox::TestPointEPS,
           py::arg("point"), "True when point lies in the box, within the kernel's tolerance.")
      .def("CompareIntersect", &CBoundingBox::CompareIntersect,
           py::arg("other"), "True when the two boxes overlap or touch; an empty box meets nothing.")
      .def("CompareIntersectWithEPS", &CBoundingBox::CompareIntersectWithEPS,
           py::arg("other"), py::arg("margin"),
           "True when the two boxes, each grown by margin on every side, overlap or touch.")
      .def("GetMins", &CBoundingBox::GetMins, "The corner with the lowest coordinates.")
      .def("GetMaxs", &CBoundingBox::GetMaxs, "The corner with the highest coordinates.");
  DefRepr(box);
}

void RegisterMatrix33(py::module_& m) {
  // One bound serves rows and columns alike, since the matrix is square.
  constexpr int n = CMatrix33::kSize;
  py::class_<CMatrix33> mat(m, "CMatrix33",
                            "A 3x3 matrix for texture coordinates, applied to row vectors (x, y, 1).");
  mat.def(py::init<>(), "The identity.")
      .def("get",
           [](const CMatrix33& a, int row, int col) {
             // Both indices are checked before the element is read: get(3, 0) raises for the row
             // and get(0, -1) for the column.
             CheckIndex(row, n, "row");
             CheckIndex(col, n, "column");
             return a.get(row, col);
           },
           py::arg("row"), py::arg("column"), "The element at row and column; IndexError outside 0 to 2.")
      .def("set",
           [](CMatrix33& a, int row, int col, double v) {
             // Checked the same way as get, so a bad index never writes anything.
             CheckIndex(row, n, "row");
             CheckIndex(col, n, "column");
             a.set(row, col, v);
           },
           py::arg("row"), py::arg("column"), py::arg("value"),
           "Sets the element at row and column; IndexError outside 0 to 2.")
      .def("Multiply", &CMatrix33::Multiply, py::arg("other"), "The matrix that applies this one first, then other.")
      .def("Transform", &CMatrix33::Transform,
           py::arg("point"), "(x', y', w') for point's x and y with weight 1, not divided by w'.")
      .def("Reverse", &CMatrix33::Reverse, "Inverts the matrix in place.")
      .def("Reversed", &CMatrix33::Reversed, "The inverse (the undivided adjugate for a singular matrix).")
      .def("Normalize", &CMatrix33::Normalize,
           "Scales the matrix so that its last element is 1; False when that element is zero.")
      .def("GetData", [](const CMatrix33& a) { return AsList(a.m); }, "The nine elements, row by row.")
      .def_static("Load", [](const std::vector<double>& data) { return CMatrix33::Load(data); },
                  py::arg("data"), "The matrix from nine values row by row (the identity for any other count).")
      .def_static("NewFromScale", &CMatrix33::NewFromScale, py::arg("sx"), py::arg("sy"), "A scaling by sx and sy.")
      .def_static("NewFromRotate", &CMatrix33::NewFromRotate, py::arg("radians"), "A rotation by radians.")
      .def_static("NewFromTranslate", &CMatrix33::NewFromTranslate,
                  py::arg("tx"), py::arg("ty"), "A translation by (tx, ty).")
      .def_static("NewFromData", [](const std::vector<double>& data) {
        // Only a shortage is refused. Eight values raise ValueError, while ten pass the check and
        // the extra value is left to NewFromData.
        CheckDataLength(data.size(), 9, "CMatrix33.NewFromData");
        return CMatrix33::NewFromData(data);
      },
                  py::arg("data"), "The matrix from the first nine values of data; ValueError for fewer.");
  DefRepr(mat);
}

void RegisterMatrix(py::module_& m) {
  py::class_<CMatrix> mat(m, "CMatrix",
                          "An affine placement p' = scale * (R p + T): a rotation part R, a translation T and a "
                          "scale.");
  // is_identity and is_orthogonal are plain fields. Assigning one from Python changes only the
  // flag, not the elements, and TestMatrix derives both from the elements again.
  mat.def(py::init<>(), "The identity.")
      .def_readwrite("scale", &CMatrix::scale, "The uniform scale applied after rotation and translation.")
      .def_readwrite("is_identity", &CMatrix::is_identity, "Cached: whether the placement is the identity.")
      .def_readwrite("is_orthogonal", &CMatrix::is_orthogonal, "Cached: whether the rotation part is orthonormal.")
      .def("SetAxis",
           [](CMatrix& a, int i, const CVector3D& v) {
             // Bounded by the literal 3 rather than kRows because axes are the rotation part's
             // columns: SetAxis(3, v) raises, while SetRow(3, v) sets the translation.
             CheckIndex(i, 3, "axis");
             a.SetAxis(i, v);
           },
           py::arg("index"), py::arg("axis"),
           "Sets column index (0 to 2) of the rotation part; IndexError otherwise.")
      .def("GetAxis",
           [](const CMatrix& a, int i) {
             CheckIndex(i, 3, "axis");
             return a.GetAxis(i);
           },
           py::arg("index"), "Column index (0 to 2) of the rotation part; IndexError otherwise.")
      .def("SetRow",
           [](CMatrix& a, int i, const CVector3D& v) {
             // Rows are bounded by kRows, which covers the translation row after the three
             // rotation rows.
             CheckIndex(i, CMatrix::kRows, "row");
             a.SetRow(i, v);
           },
           py::arg("index"), py::arg("row"),
           "Sets row index: 0 to 2 for the rotation part, 3 for the translation; IndexError otherwise.")
      .def("GetRow",
           [](const CMatrix& a, int i) {
             CheckIndex(i, CMatrix::kRows, "row");
             return a.GetRow(i);
           },
           py::arg("index"), "Row index: 0 to 2 for the rotation part, 3 for the translation; IndexError otherwise.")
      .def("get",
           [](const CMatrix& a, int row, int col) {
             // Rows and columns have separate bounds, kRows and kCols, because the element grid is
             // not square: get(3, 2) reads the translation's z, while get(2, 3) raises.
             CheckIndex(row, CMatrix::kRows, "row");
             CheckIndex(col, CMatrix::kCols, "column");
             return a.get(row, col);
           },
           py::arg("row"), py::arg("column"),
           "The element at row (0 to 3) and column (0 to 2); IndexError otherwise.")
      .def("set",
           [](CMatrix& a, int row, int col, double v) {
             // The same checks as get, made before anything is written.
             CheckIndex(row, CMatrix::kRows, "row");
             CheckIndex(col, CMatrix::kCols, "column");
             a.set(row, col, v);
           },
           py::arg("row"), py::arg("column"), py::arg("value"),
           "Sets the element at row (0 to 3) and column (0 to 2); IndexError otherwise.")
      .def("GetData", [](const CMatrix& a) { return AsList(a.E); },
           "The twelve elements: the rotation part row by row, then the translation.")
      .def("TestMatrix", &CMatrix::TestMatrix,
           "Recomputes the cached is_identity and is_orthogonal flags from the elements.")
      .def("IsIdentity", &CMatrix::IsIdentity, "True when the elements make the identity.")
      .def("IsOrthogonal", &CMatrix::IsOrthogonal, "True when the rotation part is orthonormal.")
      .def("SetIdentity", &CMatrix::SetIdentity, "Makes this the identity.")
      .def("Translate", &CMatrix::Translate,
           py::arg("x"), py::arg("y"), py::arg("z"), "Makes this a translation by (x, y, z).")
      .def("RotateZ", &CMatrix::RotateZ, py::arg("degrees"), "Makes this a rotation about the z axis by degrees.")
      .def("Scale", &CMatrix::Scale, py::arg("factor"), "Makes this a uniform scaling by factor.")
      .def("Scale3", &CMatrix::Scale3,
           py::arg("sx"), py::arg("sy"), py::arg("sz"), "Makes this a scaling by sx, sy and sz along the axes.")
      .def("Inverse", &CMatrix::Inverse,
           "Inverts the placement in place (a singular or zero-scale one is left as it is).")
      .def("InverseRotPart", &CMatrix::InverseRotPart,
           "Inverts the rotation part in place; False and unchanged when it is singular.")
      .def("Inverted", &CMatrix::Inverted, "The inverse placement.")
      .def("Multiply", &CMatrix::Multiply, py::arg("other"), "The placement that applies other first, then this one.")
      .def("Transform", &CMatrix::Transform, py::arg("point"), "Point carried by the placement.")
      .def("TransformDir", &CMatrix::TransformDir,
           py::arg("direction"), "Direction carried by the rotation part only.")
      .def("TransformPlane", &CMatrix::TransformPlane,
           py::arg("plane"), "The image of plane under the placement (normal not normalised).")
      .def("TransformPlaneNormalize", &CMatrix::TransformPlaneNormalize,
           py::arg("plane"), "The image of plane under the placement, with a unit normal.")
      .def("TestMirror", &CMatrix::TestMirror,
           "True when the placement mirrors (its rotation part has a negative determinant).")
      .def_static("Load",
                  [](const std::vector<double>& data, double scale, bool identity, bool orthogonal) {
                    // The flags are taken as given rather than derived from data; TestMatrix
                    // recomputes them from the elements.
                    return CMatrix::Load(data, scale, identity, orthogonal);
                  },
                  py::arg("data"), py::arg("scale"), py::arg("identity"), py::arg("orthogonal"),
                  "The placement from twelve values and its cached flags (the identity for any other count).")
      .def_static("NewFromData", [](const std::vector<double>& data) {
        // As for CMatrix33, only fewer than twelve values are refused.
        CheckDataLength(data.size(), 12, "CMatrix.NewFromData");
        return CMatrix::NewFromData(data);
      },
                  py::arg("data"), "The placement from the first twelve values of data; ValueError for fewer.");
  DefRepr(mat);
}

void RegisterStraightLine(py::module_& m) {
  py::class_<CStraightLine> line(m, "CStraightLine", "A line through a point along a direction.");
  // The default line has a zero direction, so PointAt gives the origin for every t until dir is
  // set.
  line.def(py::init<>(), "The line through the origin with a zero direction.")
      .def(py::init<const CVector3D&, const CVector3D&>(),
           py::arg("origin"), py::arg("direction"), "The line through origin along direction.")
      .def_readwrite("orig", &CStraightLine::orig, "A point on the line.")
      .def_readwrite("dir", &CStraightLine::dir, "The line's direction.")
      .def("PointAt", &CStraightLine::PointAt, py::arg("t"), "The point origin + t * direction.")
      .def_static("FromEdge", &CStraightLine::FromEdge,
                  py::arg("start"), py::arg("end"),
                  "The line through start towards end, with a unit direction (zero for coinciding points).")
      .def_static("ComputeNearestPoint", [](const CStraightLine& a, const CStraightLine& b) {
        // The kernel's result is unpacked into a plain tuple in the order found, t1, t2, so Python
        // gets the parameter on a and the parameter on b, ready for PointAt on each line.
        const auto r = CStraightLine::ComputeNearestPoint(a, b);
        return py::make_tuple(r.found, r.t1, r.t2);
      },
                  py::arg("a"), py::arg("b"),
                  "(found, t1, t2): the parameters of the closest points of lines a and b; found is False for "
                  "parallel lines.");
  DefRepr(line);
}

}  // namespace

// The only entry point the anonymous namespace leaves visible; each helper adds its own class to
// m.
void RegisterTransforms(py::module_& m) {
  RegisterBoundingBox(m);
  RegisterMatrix33(m);
  RegisterMatrix(m);
  RegisterStraightLine(m);
}
