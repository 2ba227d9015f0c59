#pragma once

// The enumerators behind the Enum... methods. Each walks the live structure
// (changing the topology while enumerating changes what is yielded) and comes
// from its class's pool.

#include <cstddef>

#include "entities/enumerator.h"
#include "entities/traversal.h"

// The vertex's edge list by index.
class CEnumEdgeVertex : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumEdgeVertex)
 public:
  explicit CEnumEdgeVertex(const CVertex* v) : vertex_(v) {}
  bool Next(CEntity*& e) override;

 private:
  const CVertex* vertex_;
  int index_ = 0;
};

// The distinct parent loops of the uses of the vertex's edges, first seen
// first; the list is built when the enumerator is made.
class CEnumLoopVertex : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumLoopVertex)
 public:
  explicit CEnumLoopVertex(const CVertex* v);
  ~CEnumLoopVertex() override;
  bool Next(CEntity*& e) override;

 private:
  static constexpr size_t kInline = 8;
  void Append(CLoop* loop);
  CLoop* inline_[kInline];
  CLoop** loops_ = inline_;  // inline_ until it overflows
  size_t count_ = 0;
  size_t capacity_ = kInline;
  size_t index_ = 0;
};

// The ring and cycle enumerators step their range's iterator past an element
// before yielding it, so changing the element just yielded does not change
// where the enumeration goes next. A chain damaged by the raw setters ends
// where its range ends (at the repeat).

// The edge's partner ring from its head.
class CEnumEdgeUseEdge : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumEdgeUseEdge)
 public:
  explicit CEnumEdgeUseEdge(const CEdge* edge) : at_(Ring(edge).begin()) {}
  bool Next(CEntity*& e) override;

 private:
  ChainRange<CEdgeUse, PartnerStep>::iterator at_;
};

// The other uses of a use's ring, from its partner round to just before itself.
class CEnumPartnersEdgeUse : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumPartnersEdgeUse)
 public:
  explicit CEnumPartnersEdgeUse(const CEdgeUse* use);
  bool Next(CEntity*& e) override;

 private:
  ChainRange<CEdgeUse, PartnerStep>::iterator at_;
};

// The loop's cycle from its head.
class CEnumEdgeUseLoop : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumEdgeUseLoop)
 public:
  explicit CEnumEdgeUseLoop(const CLoop* loop) : at_(Cycle(loop).begin()) {}
  bool Next(CEntity*& e) override;
  CEdgeUse* NextUse();

 private:
  ChainRange<CEdgeUse, NextStep>::iterator at_;
};

// The start vertex of each use of the loop's cycle.
class CEnumVertexLoop : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumVertexLoop)
 public:
  explicit CEnumVertexLoop(const CLoop* loop) : uses_(loop) {}
  bool Next(CEntity*& e) override;

 private:
  CEnumEdgeUseLoop uses_;
};

// The face's loops by index, the outer loop first.
class CEnumLoopFace : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumLoopFace)
 public:
  explicit CEnumLoopFace(const CFace* face) : face_(face) {}
  bool Next(CEntity*& e) override;
  CLoop* NextLoop();

 private:
  const CFace* face_;
  int index_ = 0;
};

// Every use of every loop of the face, loops in list order.
class CEnumEdgeUseFace : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumEdgeUseFace)
 public:
  explicit CEnumEdgeUseFace(const CFace* face) : loops_(face) {}
  ~CEnumEdgeUseFace() override;
  bool Next(CEntity*& e) override;
  CEdgeUse* NextUse();

 private:
  CEnumLoopFace loops_;
  CEnumEdgeUseLoop* uses_ = nullptr;  // the current loop's walk, from its pool
  bool done_ = false;
};

// The start vertex of each use of CEnumEdgeUseFace.
class CEnumVertexFace : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumVertexFace)
 public:
  explicit CEnumVertexFace(const CFace* face) : uses_(face) {}
  bool Next(CEntity*& e) override;

 private:
  CEnumEdgeUseFace uses_;
};

// The edge of each use of CEnumEdgeUseFace (an edge used twice comes twice).
class CEnumEdgeFace : public EntityIterator {
  BREP_POOLED_ENUMERATOR(CEnumEdgeFace)
 public:
  explicit CEnumEdgeFace(const CFace* face) : uses_(face) {}
  bool Next(CEntity*& e) override;

 private:
  CEnumEdgeUseFace uses_;
};
