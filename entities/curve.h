#pragma once

#include <cstdint>
#include <vector>

#include "entities/entity.h"

class CEdge;
class CVertex;

// A chain of edges drawn as one polyline or arc. The curve keeps only the two
// end edges and a count; each edge points to its curve.
class CCurve : public CEntity {
 public:
  CCurve() = default;

  int Type() const override { return kTypeCurve; }
  const EntityClass* GetClass() const override { return &kCurveClass; }
  CEntity* MakeCopy() const override;
  void DropLinksTo(const CEntity* dead) override;
  void VisitLinks(LinkVisitor& visit) const override;
  void ExchangeData(CEntity* other) override;
  // Virtual operations appended by curves.
  virtual bool IsLoopCircle() const;
  virtual bool CanSpin() const { return false; }
  virtual void UpdateArc() {}
  virtual CCurve* NewCurve() const { return new CCurve(); }

  CEdge* GetFirstEdge() const { return firstEdge_; }
  CEdge* GetLastEdge() const { return lastEdge_; }
  int GetCurveEdgeCount() const { return curveEdgeCount_; }

  void AddEdgeNumber();
  void SetFirstEdge(CEdge* e);
  void SetLastEdge(CEdge* e);
  CVertex* GetFirstVertex() const;
  CVertex* GetLastVertex() const;
  CEdge* GetNextEdge(const CEdge* e, const CVertex* v) const;
  int GetEdgeDir(const CEdge* e) const;
  std::vector<CEdge*> GetEdges() const;
  int GetVertices(std::vector<CVertex*>& out) const;
  void Split(CVertex* v, CEdge* a, CEdge* b);
  void UpdateEdgeLink(CEdge* e);
  // Whether a third, hard edge meets the curve at v, one of its inner vertices.
  bool NeedsSplitAt(const CVertex* v) const;

 protected:
  struct SnapshotCopy {};
  CCurve(SnapshotCopy, const CCurve& from);

 private:
  CEdge* firstEdge_ = nullptr;
  CEdge* lastEdge_ = nullptr;
  int32_t curveEdgeCount_ = 0;
  uint8_t flag_ = 0;
};

// Known to the binding; the kernel makes none.
class CArcCurve : public CCurve {};
