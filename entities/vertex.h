#pragma once

#include <cstdint>
#include <memory>

#include "entities/entity.h"
#include "geometry/vector.h"

class CEdge;
class CEdgeUse;
class CFace;
class CLoop;
class EntityIterator;

// Result of CVertex::GetCurvePoint.
struct RBoolEntity2 {
  bool found = false;
  CEdge* edgeA = nullptr;
  CEdge* edgeB = nullptr;
};

// A point of the model with the ordered list of edges that end at it.
class CVertex : public CEntity {
 public:
  explicit CVertex(const CVector3D& p);
  ~CVertex() override;

  static CVertex* Load(const CVector3D& p);

  int Type() const override { return kTypeVertex; }
  const EntityClass* GetClass() const override { return &kVertexClass; }
  CEntity* MakeCopy() const override;
  void ExchangeData(CEntity* other) override;
  void DeleteByUndoManager() override;
  void FastDelete() override;
  void DropLinksTo(const CEntity* dead) override;
  void VisitLinks(LinkVisitor& visit) const override;

  CVector3D position;  // read and written without recording through `p`

  void SetPosition(const CVector3D& p);
  const CVector3D& Pos() const { return position; }

  void AddEdge(CEdge* edge, bool splitCurve);
  void RemoveEdge(CEdge* edge);
  // Appends without recording: undo gives back an edge that was connected
  // here outside any operation, so that the vertex lists every edge that
  // ends at it.
  void KeepEdge(CEdge* edge) { AppendEdge(edge); }

  int GetEdgeCount() const { return edgeCount_; }
  int GetEdgeCapacity() const { return edgeCapacity_; }
  CEdge* GetEdgeByIndex(int i) const;
  bool HasEdge(const CEdge* edge) const;
  CEdge* GetAnotherEdge(const CEdge* edge) const;
  CEdge* FindEdgeByOtherVertex(const CVertex* v) const;
  CEdgeUse* FindEuByFace(const CFace* face) const;

  RBoolEntity2 GetCurvePoint() const;
  bool IsCurveVertex() const { return GetCurvePoint().found; }
  void TestCurveSplit();

  std::unique_ptr<EntityIterator> EnumEdges() const;
  std::unique_ptr<EntityIterator> EnumLoops() const;

 private:
  friend class CEdge;  // CEdge::FastDelete unlinks itself without recording

  struct SnapshotCopy {};
  CVertex(SnapshotCopy, const CVertex& from);
  // Appends, growing the array by exactly 4 entries when it is full.
  void AppendEdge(CEdge* edge);
  // Removes the first occurrence of edge, keeping the order of the rest.
  void EraseEdge(const CEdge* edge);
  // Splits the curve this vertex is an inner vertex of, unless it is the curve's start.
  void SplitCurveHere();

  CEdge** edges_ = nullptr;
  uint16_t edgeCount_ = 0;
  uint16_t edgeCapacity_ = 0;
};
