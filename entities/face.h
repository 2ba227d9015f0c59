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
  // Swaps everything but identity and parent, and invalidates this face's box.
  void ExchangeData(CEntity* other) override;
  // Deletes the loops (their uses leave their edges' rings) and the texture
  // records with the face. The face is recorded first, so that undoing the
  // deletion brings its loop list back.
  void DeleteByUndoManager() override;
  void FastDelete() override;
  void DropLinksTo(const CEntity* dead) override;
  void VisitLinks(LinkVisitor& visit) const override;
  // The box of the outer loop's vertices, cached until MarkDirty.
  void ExtendToBoundingBox(CBoundingBox& box) const override;
  CBoundingBox GetBoundingBox() const override;

  const CPlane& GetPlane() const { return plane_; }
  CMaterial* GetMaterial() const { return material_; }
  CFaceTextureCoords* GetTextureCoords() const { return textureCoords_; }
  int GetNumLoops() const { return loopCount_; }
  // Unchecked: the index must be below GetNumLoops (0 is the outer loop).
  CLoop* GetLoop(int i) const { return loops_[i]; }
  CLoop* GetOuterLoop() const { return loops_[0]; }
  CLoop* GetInnerLoop(int i) const { return loops_[i]; }

  void SetPlane(const CPlane& p);
  void SetMaterial(CMaterial* m);
  void SetTextureCoords(CFaceTextureCoords* t);
  void AddLoop(CLoop* loop);
  void RemoveLoop(CLoop* loop);
  void RemoveLoopNotDelete(CLoop* loop);
  bool Lists(const CLoop* loop) const;
  // Refit the plane to the outer loop (fan normal / sum of corner turns);
  // true when every outer vertex lies within EPS of the new plane.
  bool UpdatePlane();
  bool UpdatePlane2();
  // Negates the plane and flips every loop.
  void Flip();
  void MarkDirty() { boxValid_ = false; }

  // Hit tests; points on a boundary count as on the face.
  bool RayTestPoint(const CStraightLine& ray, CVector3D& hit) const;
  bool RayTest(const CStraightLine& ray) const;
  bool RayTestWithMatrix(const CStraightLine& ray, const CMatrix& m) const;
  // Whether the chain of edges from start along first runs strictly inside
  // the face until it reaches end; `last` is not used.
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

  // First: the counts fill the drawing element's padding.
  uint16_t loopCount_ = 0;
  uint16_t loopCapacity_ = 0;
  CPlane plane_;
  CLoop** loops_ = nullptr;
  CMaterial* material_ = nullptr;
  CFaceTextureCoords* textureCoords_ = nullptr;
  CMaterial* secondMaterial_ = nullptr;
  CFaceTextureCoords* secondTextureCoords_ = nullptr;
  mutable CBoundingBox box_;
  mutable bool boxValid_ = false;
};
