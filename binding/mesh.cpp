// TriangleMesh, UVHelper and CFace.ComputeMesh.
#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "operations/mesh.h"

namespace {

// A getter that raises IndexError unless 0 <= i < count(self).
template <class Result>
auto Checked(Result (TriangleMesh::*get)(int) const, int (TriangleMesh::*count)() const, const char* what) {
  // The index is checked against the count taken at call time, so the getter is never reached out
  // of range: for a mesh of two triangles, index 1 passes, while 2 or -1 raises IndexError.
  return [get, count, what](const TriangleMesh& self, int i) {
    CheckIndex(i, (self.*count)(), what);
    // The lambda's return type is deduced without the reference, so vertex, normal and UV values
    // are copied out of the mesh rather than pointing into it.
    return (self.*get)(i);
  };
}

}  // namespace

// Binds meshes and UV helpers, placing an index check in front of each of the mesh's indexed
// getters.
void RegisterMeshes(py::module_& m) {
  py::class_<TriangleMesh> mesh(m, "TriangleMesh",
                                "Triangles with per-vertex positions, normals and texture coordinates.");
  mesh.def(py::init<>(), "An empty mesh.")
      .def("GetNumTriangles", &TriangleMesh::GetNumTriangles, "The number of triangles.")
      // sTriangle is not a Python class: the call ends in TypeError once the index is checked.
      .def("GetTriangle", Checked(&TriangleMesh::GetTriangle, &TriangleMesh::GetNumTriangles, "triangle"),
           py::arg("index"), "The triangle at index; IndexError when out of range.")
      .def("GetNumVertexIndices", &TriangleMesh::GetNumVertexIndices,
           "The number of vertex indices (three per triangle).")
      .def("GetVertexIndex", Checked(&TriangleMesh::GetVertexIndex, &TriangleMesh::GetNumVertexIndices, "vertex index"),
           py::arg("index"), "The vertex index at index; IndexError when out of range.")
      .def("GetNumVertices", &TriangleMesh::GetNumVertices, "The number of vertices.")
      .def("GetVertex", Checked<const CVector3D&>(&TriangleMesh::GetVertex, &TriangleMesh::GetNumVertices, "vertex"),
           py::return_value_policy::copy,
           py::arg("index"), "The position of vertex index; IndexError when out of range.")
      .def("GetNormal", Checked<const CVector3D&>(&TriangleMesh::GetNormal, &TriangleMesh::GetNumVertices, "vertex"),
           py::return_value_policy::copy,
           py::arg("index"), "The normal at vertex index; IndexError when out of range.")
      .def("GetFrontUV", Checked<const CVector3D&>(&TriangleMesh::GetFrontUV, &TriangleMesh::GetNumVertices, "vertex"),
           py::return_value_policy::copy,
           py::arg("index"), "The front texture coordinates at vertex index; IndexError when out of range.");

  // The static computations are methods of an object from Python, as hosts call them.
  py::class_<UVHelper> uv(m, "UVHelper", "Projects a face's points into face space and texture space.");
  // The factory returns a new helper that the Python object then owns; material may be None.
  uv.def(py::init([](const CFace& face, OrNone<CMaterial> material) { return new UVHelper(face, material); }),
         py::arg("face"), py::arg("material"),
         "A helper set up for face painted with material (None for no texture).")
      .def("Compute", [](UVHelper& self, const CFace& face, OrNone<CMaterial> material, bool /*unused*/,
                         bool /*unused*/) { self.Compute(face, material); },
           py::arg("face"), py::arg("material"), py::arg("unused1"), py::arg("unused2"),
           "Sets the helper up again for face painted with material; the last two arguments are not used.")
      .def("ProjVertex", &UVHelper::ProjVertex, py::arg("point"), "The texture coordinates (u, v, w) of point.")
      .def("ProjToFace", &UVHelper::ProjToFace, py::arg("point"),
           "The coordinates (s, t, w) of point in the face's own space.")
      .def("ComputeProjectionToFaceSpace",
           [](const UVHelper&, const CFace& face) { return UVHelper::ComputeProjectionToFaceSpace(face); },
           py::arg("face"), "The matrix that carries model points into face's 2D space.")
      .def("ComputeProjectionToTextureSpace",
           [](const UVHelper&, const CFace& face, OrNone<CMaterial> material) {
             // The helper object is ignored, because both projections are computed from face and
             // material alone.
             return UVHelper::ComputeProjectionToTextureSpace(face, material);
           },
           py::arg("face"), py::arg("material"),
           "The matrix that carries model points into texture space for face painted with material.")
      // Writes the caller's S and T objects.
      .def("ComputeSTVector", [](const UVHelper&, const CVector3D& normal, CVector3D& s, CVector3D& t) {
        // The lambda returns nothing, so Python gets None and reads the two axes from s and t
        // afterwards.
        UVHelper::ComputeSTVector(normal, s, t);
      },
           py::arg("normal"), py::arg("s"), py::arg("t"),
           "Writes two unit axes of the plane with the given normal into s and t.");

  // Reopens the CFace class registered elsewhere in m (AttributeError if it is not there yet) to
  // add ComputeMesh.
  auto face = EntityClassBinding<CFace, CDrawingElement>(m.attr("CFace"));
  face.def("ComputeMesh", [](const CFace& self, TriangleMesh& mesh) { triangulation::ComputeMesh(self, mesh); },
           py::arg("mesh"), "Triangulates the face into mesh.");
}
