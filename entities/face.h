#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entities/entity.h"
#include "geometry/geometry.h"

class CEdge;
class CLoop;
class CMaterial;
class CVertex;
class EntityIterator;

// The texture projection of a face.
class CFaceTextureCoords : public CEntity {
 public:
  explicit CFaceTextureCoords(const CMatrix33& m) : matrix(m) {}
  static CFaceTextureCoords* Load(const CMatrix33& m) { return new CFaceTextureCoords(m); }
  // A copy with a new identifier.
  CEntity* MakeCopy() const override { return new CFaceTextureCoords(matrix); }

  CMatrix33 matrix;
};

// A planar region: an outer loop (loops[0]) and any number of holes.
class CFace : public CDrawingElement {
 public:
  CFace();  // default plane, no loops, empty box
  ~CFace() override;
  static CFace* Load(bool hidden, const CPlane& plane, const std::vector<CLoop*>& loops, CMaterial* material,
                     CFaceTextureCoords* coords);

  int Type() const override { return kTypeFace; }
  const EntityClass* GetClass() const override { return &kFaceClass; }
  CEntity* MakeCopy() const override;
  void ExchangeData(CEntity* other) override;
  void DeleteByUndoManager() override;
  void FastDelete() override;
  void ExtendToBoundingBox(CBoundingBox& box) const override;
  CBoundingBox GetBoundingBox() const override;

  const CPlane& GetPlane() const { return plane_; }
  CMaterial* GetMaterial() const { return material_; }
  CFaceTextureCoords* GetTextureCoords() const { return textureCoords_; }
  int GetNumLoops() const { return loopCount_; }
  CLoop* GetLoop(int i) const { return loops_[i]; }
  CLoop* GetOuterLoop() const { return loops_[0]; }
  CLoop* GetInnerLoop(int i) const { return loops_[i]; }

  void SetPlane(const CPlane& p);
  void SetMaterial(CMaterial* m);
  void SetTextureCoords(CFaceTextureCoords* t);
  void AddLoop(CLoop* loop);
  void RemoveLoop(CLoop* loop);
  void RemoveLoopNotDelete(CLoop* loop);
  bool UpdatePlane();
  bool UpdatePlane2();
  void Flip();
  void MarkDirty() { boxValid_ = false; }

  bool RayTestPoint(const CStraightLine& ray, CVector3D& hit) const;
  bool RayTest(const CStraightLine& ray) const;
  bool RayTestWithMatrix(const CStraightLine& ray, const CMatrix& m) const;
  bool IsEdgeOnFace(CVertex* start, CEdge* first, CEdge* last, CVertex* end) const;

  std::unique_ptr<EntityIterator> EnumVertices() const;
  std::unique_ptr<EntityIterator> EnumEdgeUse() const;
  std::unique_ptr<EntityIterator> EnumEdges() const;
  std::unique_ptr<EntityIterator> EnumLoops() const;

 private:
  struct SnapshotCopy {};
  CFace(SnapshotCopy, const CFace& from);
  void RefreshBox() const;
  void AppendLoop(CLoop* loop);
  void FreeLoops();

  CPlane plane_;
  CLoop** loops_ = nullptr;
  uint16_t loopCount_ = 0;
  uint16_t loopCapacity_ = 0;
  CMaterial* material_ = nullptr;
  CFaceTextureCoords* textureCoords_ = nullptr;
  CMaterial* secondMaterial_ = nullptr;
  CFaceTextureCoords* secondTextureCoords_ = nullptr;
  mutable CBoundingBox box_;
  mutable bool boxValid_ = false;
};
