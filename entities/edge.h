#pragma once

#include <memory>

#include "entities/entity.h"
#include "geometry/vector.h"

class CCurve;
class CEdgeUse;
class CFace;
class CLoop;
class CVertex;
class EntityIterator;

// A straight segment between two vertices, the entry point of the ring of its
// edge uses, and optionally a member of a curve.
class CEdge : public CDrawingElement {
 public:
  // Takes the next identifier, records itself as new and connects both vertices.
  CEdge(CVertex* start, CVertex* end, bool splitCurve);
  static CEdge* Load(bool hidden, CVertex* start, CVertex* end, bool soft, bool smooth);

  int Type() const override { return kTypeEdge; }
  const EntityClass* GetClass() const override { return &kEdgeClass; }
  CEntity* MakeCopy() const override;
  void ExchangeData(CEntity* other) override;
  void DeleteByUndoManager() override;
  void FastDelete() override;
  void DropLinksTo(const CEntity* dead) override;
  void VisitLinks(LinkVisitor& visit) const override;
  void ExtendToBoundingBox(CBoundingBox& box) const override;
  CBoundingBox GetBoundingBox() const override;

  CVertex* GetStartVertex() const { return startVertex_; }
  CVertex* GetEndVertex() const { return endVertex_; }
  CEdgeUse* GetEdgeUseHead() const { return edgeUseHead_; }
  CCurve* GetCurve() const { return curve_; }

  void SetSoft(bool on) { SetFlag(kSoft, on); }
  void SetSmooth(bool on) { SetFlag(kSmooth, on); }
  bool IsSoft() const { return HasFlag(kSoft); }
  bool IsSmooth() const { return HasFlag(kSmooth); }

  void DisconnectVertex(CVertex* v);
  // Leaves the end vertex (recorded), also when it is the start vertex too.
  void DisconnectEnd();
  // Leaves both vertices' edge lists without recording and without deleting
  // the vertices (releasing a component frees them after all its edges).
  void DetachFromVertices();
  void ConnectStartToVertex(CVertex* v, bool splitCurve);
  void ConnectEndToVertex(CVertex* v, bool splitCurve);
  void SetEdgeUseHead(CEdgeUse* use);
  // Unrecorded: the head becomes `to` if it is `from`.
  void ReplaceUseHead(const CEdgeUse* from, CEdgeUse* to) {
    if (edgeUseHead_ != from) return;
    NoteChange();
    edgeUseHead_ = to;
  }
  void SetCurve(CCurve* curve);
  // Records, then leaves the curve (the curve's count is not touched).
  void ClearCurve();
  int GetCurveDir();
  // The cached direction without computing it (0 when not yet computed).
  int GetCachedCurveDir() const { return curveDir_; }
  void ClearCurveDir();
  bool IsCurveReversed();

  bool HasVertex(const CVertex* v) const { return v == startVertex_ || v == endVertex_; }
  CVertex* GetSharedVertex(const CEdge* other) const;
  CVertex* GetAnotherVertex(const CVertex* v) const;
  CEdgeUse* FindEdgeUseByFace(const CFace* face) const;
  CEdgeUse* FindEdgeUseByLoop(const CLoop* loop) const;
  CEdgeUse* FindNeibhorFace(const CFace* face) const;
  int GetPartnerCount() const;
  CLoop* FindInnerLoop() const;

  bool IsPointOn(const CVector3D& p) const;
  int TestWithPoint(const CVector3D& p) const;
  double ComputeDistanceToPoint(const CVector3D& p) const;
  CVector3D ComputeNearestToPoint(const CVector3D& p) const;

  std::unique_ptr<EntityIterator> EnumEdgeUse() const;

  static double ProjectPointToEdge(const CVector3D& p, const CVector3D& a, const CVector3D& b);
  static bool IsPointOnEdge(const CVector3D& p, const CVector3D& a, const CVector3D& b);
  static CVector3D Lerp(const CVector3D& a, const CVector3D& b, double t);
  static int ComputeEdgeIntersect(const CVector3D& a1, const CVector3D& a2, const CVector3D& b1,
                                  const CVector3D& b2, CVector3D& out);

 private:
  struct SnapshotCopy {};
  CEdge(SnapshotCopy, const CEdge& from);
  // The construction shared by the public constructor (recorded as new) and Load (not recorded).
  CEdge(CVertex* start, CVertex* end, bool splitCurve, bool recordNew);

  int curveDir_ = 0;  // first: it fills the drawing element's padding
  CVertex* startVertex_ = nullptr;
  CVertex* endVertex_ = nullptr;
  CEdgeUse* edgeUseHead_ = nullptr;
  CCurve* curve_ = nullptr;
};
