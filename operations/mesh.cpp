#include "operations/mesh.h"

#include <algorithm>
#include <cmath>

#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/traversal.h"
#include "entities/vertex.h"
#include "model/material.h"
#include "operations/tessellator.h"

namespace {

template <class T>
void GrowFor(std::vector<T>& list, size_t more) {
  const size_t need = list.size() + more;
  if (need > list.capacity()) list.reserve(std::max(need, 2 * list.capacity()));
}

// Calls visit(vertex) for the start vertex of each use of the loop in cycle
// order; uses without an edge have none and are passed over.
template <class Visit>
void ForEachLoopVertex(const CLoop* loop, Visit visit) {
  if (!loop) return;
  for (const CEdgeUse* u : Cycle(loop))
    if (const CVertex* v = u->GetStartVertex()) visit(*v);
}

int CountLoopVertices(const CLoop* loop) {
  int n = 0;
  ForEachLoopVertex(loop, [&n](const CVertex&) { ++n; });
  return n;
}

}  // namespace

void TriangleMesh::ReserveMore(size_t vertices, size_t indices) {
  GrowFor(vertices_, vertices);
  GrowFor(normals_, vertices);
  GrowFor(frontUVs_, vertices);
  GrowFor(indices_, indices);
}

void UVHelper::ComputeSTVector(CVector3D normal, CVector3D& s, CVector3D& t) {
  const CVector3D h = 1 - std::fabs(normal.z) < 0.001 ? CVector3D(0, 1, 0) : CVector3D(0, 0, 1);
  s = h.Cross(normal).Normalized();
  t = normal.Cross(s).Normalized();
}

// The inverse of the frame that places face coordinates (s, t, w) in the
// model: rotation columns S, T, n, translation the plane's point nearest the
// origin.
CMatrix UVHelper::ComputeProjectionToFaceSpace(const CFace& face) {
  const CPlane& plane = face.GetPlane();
  const CVector3D n = plane.GetNormal();
  CVector3D s, t;
  ComputeSTVector(n, s, t);
  CMatrix frame;
  frame.SetAxis(0, s);
  frame.SetAxis(1, t);
  frame.SetAxis(2, n);
  frame.SetRow(3, n * -plane.w);
  frame.TestMatrix();
  frame.Inverse();
  return frame;
}

CMatrix33 UVHelper::ComputeProjectionToTextureSpace(const CFace& face, const CMaterial* material) {
  CMatrix33 a;
  if (const CFaceTextureCoords* coords = face.GetTextureCoords()) a = coords->matrix.Reversed();
  if (const CTexture* texture = material ? material->GetTexture() : nullptr) {
    const double ku = 1 / texture->size_u, kv = 1 / texture->size_v;
    for (int row = 0; row < 3; ++row) {
      a.set(row, 0, a.get(row, 0) * ku);
      a.set(row, 1, a.get(row, 1) * kv);
    }
  }
  return a;
}

void UVHelper::Compute(const CFace& face, const CMaterial* material) {
  faceSpace_ = ComputeProjectionToFaceSpace(face);
  textureSpace_ = ComputeProjectionToTextureSpace(face, material);
}

namespace triangulation {

void ComputeMesh(const CFace& face, TriangleMesh& mesh) {
  if (face.GetNumLoops() < 1) return;
  const UVHelper projection(face, nullptr);
  const CVector3D normal = face.GetPlane().GetNormal();
  const int base = mesh.GetNumVertices();
  auto append = [&](const CVector3D& p) { mesh.AddVertex(p, normal, projection.ProjVertex(p)); };

  const CLoop* outer = face.GetOuterLoop();
  if (face.GetNumLoops() < 2 && outer && outer->IsConvex()) {
    // Fan from the first vertex: nothing is allocated beyond the mesh's lists.
    const int n = CountLoopVertices(outer);
    mesh.ReserveMore(n, 3 * static_cast<size_t>(std::max(n - 2, 0)));
    ForEachLoopVertex(outer, [&append](const CVertex& v) { append(v.Pos()); });
    for (int i = 2; i < n; ++i) mesh.AddTriangle(base, base + i - 1, base + i);
    return;
  }

  // One contour per loop, outer loop first; a vertex's number for the
  // tessellator is its place in the mesh after `base`.
  std::vector<int> contourSizes;
  contourSizes.reserve(face.GetNumLoops());
  for (int k = 0; k < face.GetNumLoops(); ++k) {
    const int before = mesh.GetNumVertices();
    ForEachLoopVertex(face.GetLoop(k), [&append](const CVertex& v) { append(v.Pos()); });
    contourSizes.push_back(mesh.GetNumVertices() - before);
  }
  const std::span<const CVector3D> points(mesh.Vertices().data() + base, mesh.Vertices().size() - base);
  std::vector<int> triangles;
  std::vector<CVector3D> added;
  if (!TessellateOddWinding(points, contourSizes, triangles, added)) return;
  // Points made where contours cross join the mesh after the loop vertices,
  // numbered as the tessellator numbered them.
  for (const CVector3D& p : added) append(p);
  mesh.ReserveMore(0, triangles.size());
  for (int i : triangles) mesh.AddIndex(base + i);
}

}  // namespace triangulation
