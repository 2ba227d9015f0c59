#pragma once

#include <memory>
#include <vector>

#include "entities/entity.h"
#include "geometry/vector.h"

class CEdgeUse;
class CFace;
class CVertex;
class EntityIterator;

// A closed cycle of edge uses bounding a face: its outer boundary or a hole.
class CLoop : public CEntity {
 public:
  static constexpr int MAX_CLOOP_EDGES = 10000;

  CLoop();  // empty, outer and convex
  static CLoop* Load(bool isOuter, bool isConvex, const std::vector<CEdgeUse*>& uses);

  int Type() const override { return kTypeLoop; }
  const EntityClass* GetClass() const override { return &kLoopClass; }
  CEntity* MakeCopy() const override;
  void ExchangeData(CEntity* other) override;
  void DeleteByUndoManager() override;
  void FastDelete() override;
  // For a release that frees many loops at once: the uses of the cycle that
  // name this loop, each once; the loop then holds no cycle (nothing
  // recorded). Every loop's uses are taken before any is freed, so that a
  // cycle running through another loop's uses never reads freed memory.
  std::vector<CEdgeUse*> TakeOwnUses();
  void DropLinksTo(const CEntity* dead) override;
  void VisitLinks(LinkVisitor& visit) const override;

  CFace* GetParentFace() const { return parentFace_; }
  CEdgeUse* GetEdgeUseHead() const { return edgeUseHead_; }
  bool IsOuterLoop() const { return isOuter_; }
  bool IsConvex() const { return isConvex_; }

  void SetEdgeUseHead(CEdgeUse* use);
  void SetParentFace(CFace* face);
  void SetIsOuterLoop(bool on);
  void SetIsConvex(bool on);
  void AddEdgeUseToTail(CEdgeUse* use);
  // A use that is in no cycle (no prev or next) is left alone.
  void RemoveEdgeUse(CEdgeUse* use);
  void ComputeIsConvex(const CVector3D& normal);
  void Flip();
  void UpdateEdgeUseParent();
  // Null also when the loop has no face.
  CFace* FindCoplaneFace() const;
  CEdgeUse* FindEdgeUseBeforVertex(const CVertex* v) const;
  int GetEdgeCount() const;
  int GetEdgeCountSafe() const;
  double ComputeDirection(const CVector3D& normal) const;
  bool TestOrientation(const CVector3D& normal) const { return ComputeDirection(normal) > 0; }

  // The start vertices' positions in loop order: the loop's polygon.
  std::vector<CVector3D> Polygon() const;

  std::unique_ptr<EntityIterator> EnumEdgeUse() const;
  std::unique_ptr<EntityIterator> EnumVertices() const;

 private:
  struct SnapshotCopy {};
  CLoop(SnapshotCopy, const CLoop& from);
  // The uses in loop order from the head. Walks along next stop at a missing
  // link, so a loop left open by the low-level setters is read, not followed
  // into null.
  std::vector<CEdgeUse*> Uses() const;

  CFace* parentFace_ = nullptr;
  CEdgeUse* edgeUseHead_ = nullptr;
  bool isOuter_ = true;
  bool isConvex_ = true;
};
