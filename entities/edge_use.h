#pragma once

#include <memory>

#include "entities/entity.h"

class CEdge;
class CFace;
class CLoop;
class CVertex;
class EntityIterator;

// One oriented passage of a loop along an edge: linked prev/next in its loop's
// cycle and partner around its edge's ring.
class CEdgeUse : public CEntity {
 public:
  // Takes the next identifier and enters the edge's partner ring.
  CEdgeUse(CEdge* edge, bool reversed);
  static CEdgeUse* Load(CEdge* edge, bool reversed);

  int Type() const override { return kTypeEdgeUse; }
  const EntityClass* GetClass() const override { return &kEdgeUseClass; }
  CEntity* MakeCopy() const override;
  void ExchangeData(CEntity* other) override;
  void DeleteByUndoManager() override;
  void FastDelete() override;
  void DropLinksTo(const CEntity* dead) override;
  void VisitLinks(LinkVisitor& visit) const override;

  CEdge* GetEdge() const { return edge_; }
  bool IsEdgeReversed() const { return reversed_; }
  CLoop* GetParentLoop() const { return parentLoop_; }
  CEdgeUse* Prev() const { return prev_; }
  CEdgeUse* Next() const { return next_; }
  CEdgeUse* Partner() const { return partner_; }

  // Each records the use and sets one link; nothing else is adjusted.
  void SetNext(CEdgeUse* u);
  void SetPrev(CEdgeUse* u);
  void SetParentLoop(CLoop* loop);
  void SetPartners(CEdgeUse* u);
  // Sets the edge and enters its ring; the use must be alone (out of any ring).
  void LinkEdge(CEdge* edge);
  // Leaves the edge's ring. A use that leaves a ring of several keeps its
  // edge; the last one clears the edge's head and forgets the edge.
  void DelinkEdge();
  void Reverse();

  // Null once the use has no edge.
  CVertex* GetStartVertex() const;
  CVertex* GetEndVertex() const;
  // Null when the use (or the partner) has no loop.
  CFace* GetParentFace() const;
  CFace* GetPartnerFace() const;
  int PartnersCount() const;

  std::unique_ptr<EntityIterator> EnumPartners() const;

 private:
  struct SnapshotCopy {};
  CEdgeUse(SnapshotCopy, const CEdgeUse& from);
  void EnterRing();

  CEdge* edge_ = nullptr;
  bool reversed_ = false;
  CLoop* parentLoop_ = nullptr;
  CEdgeUse* prev_ = nullptr;
  CEdgeUse* next_ = nullptr;
  CEdgeUse* partner_ = nullptr;
};
