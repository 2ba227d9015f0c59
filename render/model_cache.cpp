/*
 * Turns material groups and edge groups into GL buffer objects and draws them pass by pass. Build
 * empties the cache, then triangulates each visible face through AppendFace into CPU arrays:
 * vertices are interleaved as position, normal and uv, and indices are shifted by the vertices
 * already written. It records one index range per material group, and Upload then copies the
 * arrays into buffer objects before the CPU copies are freed. Draw binds those buffers for the
 * pass asked, using DrawRange for face ranges. Build and Clear create or delete GL objects, so
 * they expect a current context.
 */
#include "render/model_cache.h"

#include <epoxy/gl.h>

#include "entities/edge.h"
#include "entities/face.h"
#include "entities/vertex.h"
#include "model/material.h"
#include "operations/mesh.h"
#include "render/gl_startup.h"

// -- groups ------------------------------------------------------------------

CFaceGroup::CFaceGroup(const std::vector<CFace*>& faces, const CMatrix& m) : placement(m) {
  faces_.reserve(faces.size());
  for (CFace* f : faces) faces_.emplace_back(f);
}

CFace* CFaceGroup::GetFace(size_t i) const { return static_cast<CFace*>(faces_[i].get()); }

CEdgeGroup::CEdgeGroup(const std::vector<CEdge*>& edges, const CMatrix& m) : placement(m) {
  edges_.reserve(edges.size());
  for (CEdge* e : edges) edges_.emplace_back(e);
}

CEdge* CEdgeGroup::GetEdge(size_t i) const { return static_cast<CEdge*>(edges_[i].get()); }

// -- cache -------------------------------------------------------------------

namespace {

// Exactly the identity placement: points and normals go through unchanged.
bool IsIdentity(const CMatrix& m) {
  static const CMatrix identity;
  // Both the scale and E must match, so a placement that only scales uniformly is not treated as
  // identity.
  return m.scale == 1 && m.E == identity.E;
}

float* Put(float* out, const CVector3D& v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
  return out + 3;
}

// A new buffer of that kind holding the data, uploaded once for drawing.
template <class T>
GLuint Upload(GLenum target, const PodBuffer<T>& data) {
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(target, name);
  // GL_STATIC_DRAW suits data that is filled once here and drawn many times. Unbinding afterwards
  // leaves no buffer bound on that target for later client-array or immediate-mode calls.
  glBufferData(target, static_cast<GLsizeiptr>(data.size() * sizeof(T)), data.data(), GL_STATIC_DRAW);
  glBindBuffer(target, 0);
  return name;
}

}  // namespace

CVBOCache::~CVBOCache() {
  if (HasBuffers() && BufferContextCurrent()) ReleaseBuffers();
}

void CVBOCache::ReleaseBuffers() {
  for (uint32_t* name : {&vertexBuffer_, &indexBuffer_, &edgeBuffer_}) {
    // Each name is zeroed whether or not it was set, so a second call deletes nothing and
    // HasBuffers then reports false.
    if (*name) glDeleteBuffers(1, name);
    *name = 0;
  }
}

void CVBOCache::Clear() {
  ReleaseBuffers();
  // With the flags zeroed, HasGeomtry answers false for every pass until the next Build.
  passFlags_ = {};
  edgeCount_ = 0;
  defaultRange_ = {};
  opaqueRanges_.clear();
  transparentRanges_.clear();
  vertexData_.Release();
  indexData_.Release();
  edgeData_.Release();
}

void CVBOCache::AppendFace(const CFace& face, const CMatrix& placement, bool identity, bool mirror,
                           TriangleMesh& mesh) {
  if (face.IsHide()) return;
  mesh.Clear();
  triangulation::ComputeMesh(face, mesh);
  // base is the number of vertices already stored (floats divided by 8), and this face's local
  // mesh indices are shifted by it: with 40 vertices stored, local index 2 becomes 42.
  const uint32_t base = static_cast<uint32_t>(vertexData_.size() / kFaceVertexFloats);
  const int n = mesh.GetNumVertices();
  float* out = vertexData_.Extend(static_cast<size_t>(n) * kFaceVertexFloats);
  for (int i = 0; i < n; ++i) {
    CVector3D p = mesh.GetVertex(i), normal = mesh.GetNormal(i);
    if (!identity) {
      p = placement.Transform(p);
      normal = placement.TransformDir(normal);
    }
    // The normal is normalised in both cases, because a scaled placement changes the length of a
    // transformed normal.
    normal.Normalize();
    out = Put(out, p);
    out = Put(out, normal);
    const CVector3D& uv = mesh.GetFrontUV(i);
    *out++ = static_cast<float>(uv.x);
    *out++ = static_cast<float>(uv.y);
  }
  const std::vector<int>& indices = mesh.Indices();
  // A trailing partial triangle is dropped: 7 indices give 6, which is two triangles.
  const size_t whole = indices.size() - indices.size() % 3;
  uint32_t* at = indexData_.Extend(whole);
  for (size_t t = 0; t < whole; t += 3) {
    const uint32_t i0 = base + indices[t], i1 = base + indices[t + 1], i2 = base + indices[t + 2];
    // A mirrored placement swaps the first and third index, so (a, b, c) becomes (c, b, a) and the
    // winding is reversed back.
    at[t] = mirror ? i2 : i0;
    at[t + 1] = i1;
    at[t + 2] = mirror ? i0 : i2;
  }
}

void CVBOCache::Build(const MaterialGroups& materialGroups, const EdgeGroups& edgeGroups) {
  Clear();
  // One mesh for every face in turn: it keeps its storage from face to face.
  TriangleMesh mesh;
  bool anyRange = false;
  for (const auto& group : materialGroups) {
    if (!group) continue;
    // start and count are measured in indices, not triangles or bytes. A group that adds no
    // triangles gets no range and sets no pass flag.
    const auto start = static_cast<int32_t>(indexData_.size());
    for (const auto& faces : group->face_groups) {
      if (!faces) continue;
      const bool mirror = faces->test_matrix_mirror();
      const bool identity = IsIdentity(faces->placement);
      for (size_t i = 0; i < faces->GetNumFaces(); ++i)
        if (const CFace* face = faces->GetFace(i)) AppendFace(*face, faces->placement, identity, mirror, mesh);
    }
    const auto count = static_cast<int32_t>(indexData_.size()) - start;
    if (count == 0) continue;
    anyRange = true;
    const std::shared_ptr<CBaseMaterial>& material = group->material;
    if (!material) {
      // A later group without material replaces an earlier one's range.
      defaultRange_ = {nullptr, start, count};
      passFlags_[0] = 1;
    } else if (material->IsOpacity()) {
      transparentRanges_.push_back({material, start, count});
      passFlags_[3] = 1;
    } else {
      opaqueRanges_.push_back({material, start, count});
      passFlags_[1] = 1;
    }
  }
  // The face buffers are created only when some group produced triangles; otherwise their names
  // stay 0.
  if (anyRange) {
    vertexBuffer_ = Upload(GL_ARRAY_BUFFER, vertexData_);
    indexBuffer_ = Upload(GL_ELEMENT_ARRAY_BUFFER, indexData_);
  }

  if (!edgeGroups.empty()) {
    edgeCount_ = 0;
    for (const auto& group : edgeGroups) {
      if (!group) continue;
      const bool identity = IsIdentity(group->placement);
      for (size_t i = 0; i < group->GetNumEdges(); ++i) {
        const CEdge* edge = group->GetEdge(i);
        if (!edge || edge->IsHide() || edge->IsSoft()) continue;
        const CVertex* a = edge->GetStartVertex();
        const CVertex* b = edge->GetEndVertex();
        if (!a || !b) continue;  // an edge that has lost a vertex has no segment
        // Each edge takes six floats, its two end points, placed like the group's faces.
        float* out = Put(edgeData_.Extend(6), identity ? a->Pos() : group->placement.Transform(a->Pos()));
        Put(out, identity ? b->Pos() : group->placement.Transform(b->Pos()));
        ++edgeCount_;
      }
    }
    if (edgeCount_ >= 1) {
      passFlags_[2] = 1;
      edgeBuffer_ = Upload(GL_ARRAY_BUFFER, edgeData_);
    }
  }
  // The CPU arrays are freed whether or not anything was uploaded, so the GL buffers now hold the
  // only copy.
  vertexData_.Release();
  indexData_.Release();
  edgeData_.Release();
}

void CVBOCache::DrawRange(const Range& range) const {
  if (range.material) range.material->Bind();
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  // The stride is 32 bytes, with the normal at byte 12 and the texture coordinates at byte 24,
  // matching AppendFace's order of position, normal, u, v.
  constexpr GLsizei stride = kFaceVertexFloats * sizeof(float);
  glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(0));
  glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(12));
  glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(24));
  // range.first counts 32-bit indices, so the byte offset into the index buffer is 4·first: a
  // range starting at index 300 begins at byte 1200.
  glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(4) * static_cast<uint32_t>(range.first)));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void CVBOCache::Draw(int pass) {
  switch (pass) {
    case 0:
      if (defaultRange_.count > 0) DrawRange(defaultRange_);
      return;
    case 1:
      for (const Range& r : opaqueRanges_) DrawRange(r);
      return;
    case 2:
      // Edge vertices are packed without normals or texture coordinates, so the stride is 0. Each
      // edge gives two vertices, so 5 edges draw 10.
      if (edgeCount_ > 0) {
        glBindBuffer(GL_ARRAY_BUFFER, edgeBuffer_);
        glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(0));
        glDrawArrays(GL_LINES, 0, 2 * edgeCount_);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
      }
      return;
    case 3:
      for (const Range& r : transparentRanges_) DrawRange(r);
      return;
    // Any pass outside 0 to 3 draws nothing.
    default:
      return;
  }
}
