#pragma once

// Triangle meshes of faces, with normals and texture coordinates.
//
// A face's mesh lists one vertex per loop vertex (outer loop first, then the
// holes, each in cycle order) with the face normal and the vertex's texture
// projection, and three vertex indices per triangle. A convex outline without
// holes is fanned from its first vertex; anything else goes through the
// tessellator, which may add vertices where contours cross (appended after
// the loop vertices, with the same normal and their own projection).

#include <vector>

#include "geometry/geometry.h"

class CFace;
class CMaterial;

// The three vertex indices of one triangle.
struct sTriangle {
  int v[3];
};

// Positions, front texture coordinates (u, v, w) and normals, one each per
// vertex, and a list of vertex indices, three per triangle. The getters are
// unchecked: indices must be in range.
class TriangleMesh {
 public:
  int GetNumTriangles() const { return static_cast<int>(indices_.size() / 3); }
  sTriangle GetTriangle(int i) const { return {{indices_[3 * i], indices_[3 * i + 1], indices_[3 * i + 2]}}; }
  int GetNumVertexIndices() const { return static_cast<int>(indices_.size()); }
  int GetVertexIndex(int i) const { return indices_[i]; }
  int GetNumVertices() const { return static_cast<int>(vertices_.size()); }
  const CVector3D& GetVertex(int i) const { return vertices_[i]; }
  const CVector3D& GetNormal(int i) const { return normals_[i]; }
  const CVector3D& GetFrontUV(int i) const { return frontUVs_[i]; }

  // The whole lists, for callers that copy them in bulk.
  const std::vector<CVector3D>& Vertices() const { return vertices_; }
  const std::vector<CVector3D>& Normals() const { return normals_; }
  const std::vector<CVector3D>& FrontUVs() const { return frontUVs_; }
  const std::vector<int>& Indices() const { return indices_; }

  // Room for that many more vertices and indices. Capacity grows at least
  // geometrically, so filling one mesh from many faces stays linear.
  void ReserveMore(size_t vertices, size_t indices);
  // Appends a vertex and returns its index.
  int AddVertex(const CVector3D& position, const CVector3D& normal, const CVector3D& frontUV) {
    vertices_.push_back(position);
    normals_.push_back(normal);
    frontUVs_.push_back(frontUV);
    return static_cast<int>(vertices_.size()) - 1;
  }
  void AddTriangle(int a, int b, int c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
  }
  void AddIndex(int i) { indices_.push_back(i); }
  // Empties the mesh, keeping its storage for the next one.
  void Clear() {
    vertices_.clear();
    frontUVs_.clear();
    normals_.clear();
    indices_.clear();
  }

 private:
  std::vector<CVector3D> vertices_;
  std::vector<CVector3D> frontUVs_;
  std::vector<CVector3D> normals_;
  std::vector<int> indices_;
};

// The projections of a face's points into face space (s, t along the face,
// w off it) and texture space (u, v, w homogeneous).
//
// Face frame of a face with normal n: S = normalise(h × n), T = normalise(n ×
// S), with h = +z, or +y when n is within 0.001 of ±z; the origin is the
// point of the plane nearest the model origin. The texture matrix A maps
// (s, t, 1) as a row vector: it is the inverse of the face's texture
// coordinate record (identity without one), and for a material with a
// texture its columns 0 and 1 are divided by the texture's size_u and size_v.
class UVHelper {
 public:
  UVHelper() = default;  // identity matrices
  UVHelper(const CFace& face, const CMaterial* material) { Compute(face, material); }

  // Stores both matrices of the face and material (a material may be null).
  void Compute(const CFace& face, const CMaterial* material);

  static CMatrix ComputeProjectionToFaceSpace(const CFace& face);
  static CMatrix33 ComputeProjectionToTextureSpace(const CFace& face, const CMaterial* material);
  // Writes the face frame's S and T for a normal (which may be s or t itself).
  static void ComputeSTVector(CVector3D normal, CVector3D& s, CVector3D& t);

  // (s, t, w) of a point.
  CVector3D ProjToFace(const CVector3D& p) const { return faceSpace_.Transform(p); }
  // (u, v, w) of a point.
  CVector3D ProjVertex(const CVector3D& p) const { return textureSpace_.Transform(ProjToFace(p)); }

 private:
  CMatrix faceSpace_;
  CMatrix33 textureSpace_;
};

namespace triangulation {

// Appends the face's triangulation to the mesh; its indices count from the
// first vertex this call appends. A face without loops adds nothing; uses
// that have lost their edge add no vertex. The texture projection is that of
// the face's texture coordinate record alone (no texture size).
void ComputeMesh(const CFace& face, TriangleMesh& mesh);

}  // namespace triangulation
