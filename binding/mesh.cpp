// TriangleMesh, UVHelper and CFace.ComputeMesh.
#include "binding/registration.h"
#include "binding/value_helpers.h"
#include "operations/mesh.h"

namespace {

// A getter that raises IndexError unless 0 <= i < count(self).
template <class Result>
auto Checked(Result (TriangleMesh::*get)(int) const, int (TriangleMesh::*count)() const, const char* what) {
  return [get, count, what](const TriangleMesh& self, int i) {
    CheckIndex(i, (self.*count)(), what);
    return (self.*get)(i);
  };
}

}  // namespace

void RegisterMeshes(py::module_& m) {
  py::class_<TriangleMesh> mesh(m, "TriangleMesh");
  mesh.def(py::init<>())
      .def("GetNumTriangles", &TriangleMesh::GetNumTriangles)
      // sTriangle is not a Python class: the call ends in TypeError once the index is checked.
      .def("GetTriangle", Checked(&TriangleMesh::GetTriangle, &TriangleMesh::GetNumTriangles, "triangle"))
      .def("GetNumVertexIndices", &TriangleMesh::GetNumVertexIndices)
      .def("GetVertexIndex", Checked(&TriangleMesh::GetVertexIndex, &TriangleMesh::GetNumVertexIndices, "vertex index"))
      .def("GetNumVertices", &TriangleMesh::GetNumVertices)
      .def("GetVertex", Checked<const CVector3D&>(&TriangleMesh::GetVertex, &TriangleMesh::GetNumVertices, "vertex"),
           py::return_value_policy::copy)
      .def("GetNormal", Checked<const CVector3D&>(&TriangleMesh::GetNormal, &TriangleMesh::GetNumVertices, "vertex"),
           py::return_value_policy::copy)
      .def("GetFrontUV", Checked<const CVector3D&>(&TriangleMesh::GetFrontUV, &TriangleMesh::GetNumVertices, "vertex"),
           py::return_value_policy::copy);

  // The static computations are methods of an object from Python, as hosts call them.
  py::class_<UVHelper> uv(m, "UVHelper");
  uv.def(py::init([](const CFace& face, OrNone<CMaterial> material) { return new UVHelper(face, material); }))
      .def("Compute", [](UVHelper& self, const CFace& face, OrNone<CMaterial> material, bool /*unused*/,
                         bool /*unused*/) { self.Compute(face, material); })
      .def("ProjVertex", &UVHelper::ProjVertex)
      .def("ProjToFace", &UVHelper::ProjToFace)
      .def("ComputeProjectionToFaceSpace",
           [](const UVHelper&, const CFace& face) { return UVHelper::ComputeProjectionToFaceSpace(face); })
      .def("ComputeProjectionToTextureSpace",
           [](const UVHelper&, const CFace& face, OrNone<CMaterial> material) {
             return UVHelper::ComputeProjectionToTextureSpace(face, material);
           })
      // Writes the caller's S and T objects.
      .def("ComputeSTVector", [](const UVHelper&, const CVector3D& normal, CVector3D& s, CVector3D& t) {
        UVHelper::ComputeSTVector(normal, s, t);
      });

  auto face = EntityClassBinding<CFace, CDrawingElement>(m.attr("CFace"));
  face.def("ComputeMesh", [](const CFace& self, TriangleMesh& mesh) { triangulation::ComputeMesh(self, mesh); });
}
