#pragma once

// Vertex-buffer caches: a component's faces, grouped by material and
// placement, triangulated once and uploaded as one interleaved vertex buffer
// and one index buffer, with one index range per material; its edges as a
// separate line buffer. Drawing is split into four passes: 0 default-material
// faces, 1 opaque materials, 2 edges, 3 transparent materials.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/entity_ref.h"
#include "geometry/matrix.h"
#include "render/base_material.h"
#include "render/pod_buffer.h"

class CEdge;
class CFace;
class TriangleMesh;

// Faces drawn under one placement. The faces are named, not owned: one
// destroyed since adds nothing to a cache.
class CFaceGroup {
 public:
  CFaceGroup(const std::vector<CFace*>& faces, const CMatrix& placement);

  // The placement's rotation part has a negative determinant: triangles are
  // emitted reversed so that they keep facing the same way.
  bool test_matrix_mirror() const { return placement.RotDeterminant() < 0; }
  // The face at i, or null once destroyed.
  CFace* GetFace(size_t i) const;
  size_t GetNumFaces() const { return faces_.size(); }

  CMatrix placement;
  bool is_image = false;

 private:
  std::vector<EntityRef> faces_;
};

// Face groups drawn with one material (none: the default range).
struct CMaterialGroup {
  CMaterialGroup(std::vector<std::shared_ptr<CFaceGroup>> groups, std::shared_ptr<CBaseMaterial> m)
      : face_groups(std::move(groups)), material(std::move(m)) {}
  std::vector<std::shared_ptr<CFaceGroup>> face_groups;
  std::shared_ptr<CBaseMaterial> material;
};

// Edges drawn under one placement, named like the faces of a face group.
class CEdgeGroup {
 public:
  CEdgeGroup(const std::vector<CEdge*>& edges, const CMatrix& placement);
  CEdge* GetEdge(size_t i) const;
  size_t GetNumEdges() const { return edges_.size(); }

  CMatrix placement;

 private:
  std::vector<EntityRef> edges_;
};

using MaterialGroups = std::vector<std::shared_ptr<CMaterialGroup>>;
using EdgeGroups = std::vector<std::shared_ptr<CEdgeGroup>>;

constexpr int kNumPasses = 4;

class CModelCache {
 public:
  virtual ~CModelCache() = default;
  virtual void Clear() = 0;
  virtual void Build(const MaterialGroups& materialGroups, const EdgeGroups& edgeGroups) = 0;
  // The pass's geometry; the caller enables the client arrays (vertex, normal
  // and texture coordinates) it uses.
  virtual void Draw(int pass) = 0;
  virtual bool HasGeomtry(int pass) const = 0;
};

// Floats per face vertex (32 bytes): position, normal, texture coordinates (u, v).
constexpr int kFaceVertexFloats = 8;

class CVBOCache : public CModelCache {
 public:
  // A range of the index buffer drawn with one material (null: the default).
  struct Range {
    std::shared_ptr<CBaseMaterial> material;
    int32_t first = 0;
    int32_t count = 0;
  };

  CVBOCache() = default;
  // Deletes the buffers when a context is current; without one the names
  // cannot be deleted and are dropped.
  ~CVBOCache() override;
  CVBOCache(const CVBOCache&) = delete;
  CVBOCache& operator=(const CVBOCache&) = delete;

  // Deletes the buffers (needs a current context when there are any) and
  // empties everything.
  void Clear() override;
  // Replaces the whole content: triangulates the groups' faces (hidden ones
  // skipped), uploads them once, and the edges (hidden and soft ones skipped).
  void Build(const MaterialGroups& materialGroups, const EdgeGroups& edgeGroups) override;
  void Draw(int pass) override;
  bool HasGeomtry(int pass) const override { return passFlags_[pass] != 0; }

  bool HasBuffers() const { return vertexBuffer_ || indexBuffer_ || edgeBuffer_; }
  int GetEdgeCount() const { return edgeCount_; }
  const Range& GetDefaultRange() const { return defaultRange_; }
  const std::vector<Range>& GetOpaqueRanges() const { return opaqueRanges_; }
  const std::vector<Range>& GetTransparentRanges() const { return transparentRanges_; }
  uint32_t GetVertexBuffer() const { return vertexBuffer_; }
  uint32_t GetIndexBuffer() const { return indexBuffer_; }
  uint32_t GetEdgeBuffer() const { return edgeBuffer_; }

 private:
  void AppendFace(const CFace& face, const CMatrix& placement, bool identity, bool mirror, TriangleMesh& mesh);
  void DrawRange(const Range& range) const;
  void ReleaseBuffers();

  std::array<uint8_t, kNumPasses> passFlags_{};
  int32_t edgeCount_ = 0;
  Range defaultRange_;
  std::vector<Range> opaqueRanges_;
  std::vector<Range> transparentRanges_;
  // CPU copies, filled by Build and freed once uploaded.
  PodBuffer<float> vertexData_;
  PodBuffer<uint32_t> indexData_;
  PodBuffer<float> edgeData_;
  uint32_t vertexBuffer_ = 0, indexBuffer_ = 0, edgeBuffer_ = 0;
};
