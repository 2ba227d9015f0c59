/*
 * Tests the pooled entity iterators: the pool's free list and how it grows by blocks, and the
 * order in which faces, loops, edge rings and vertices are walked. Drain pulls an iterator to its
 * end and checks that it stays exhausted. Polygon and HoledFace build a square face with a
 * triangular hole from raw Load calls, and HoledFace frees the face before its edges.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/enumerators.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"

namespace {

// Takes the iterator by value, so the iterator is destroyed when Drain returns, giving its pool
// slot back.
std::vector<CEntity*> Drain(std::unique_ptr<EntityIterator> it) {
  std::vector<CEntity*> out;
  CEntity* e = nullptr;
  while (it->Next(e)) out.push_back(e);
  EXPECT_FALSE(it->Next(e));  // stays exhausted
  return out;
}

// A closed loop through the given points, every edge used forwards.
CLoop* Polygon(const std::vector<CVector3D>& points, std::vector<CEdge*>& edges) {
  std::vector<CVertex*> vertices;
  for (const CVector3D& p : points) vertices.push_back(CVertex::Load(p));
  std::vector<CEdgeUse*> uses;
  for (size_t i = 0; i < vertices.size(); ++i) {
    // Vertex i is joined to vertex i + 1, and the modulo closes the loop: with four points the
    // last edge runs from vertex 3 back to vertex 0.
    edges.push_back(CEdge::Load(false, vertices[i], vertices[(i + 1) % vertices.size()], false, false));
    uses.push_back(CEdgeUse::Load(edges.back(), false));
  }
  return CLoop::Load(true, true, uses);
}

// A square face with a triangular hole.
struct HoledFace {
  std::vector<CEdge*> outerEdges, holeEdges;
  CFace* face;
  HoledFace() {
    CLoop* outer = Polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, outerEdges);
    CLoop* hole = Polygon({{2, 2, 0}, {3, 4, 0}, {4, 2, 0}}, holeEdges);
    face = CFace::Load(false, CPlane(), {outer, hole}, nullptr, nullptr);
  }
  // The face is deleted first, while the edges it uses still exist; the edges follow.
  ~HoledFace() {
    face->FastDelete();
    for (CEdge* e : outerEdges) e->FastDelete();
    for (CEdge* e : holeEdges) e->FastDelete();
  }
};

}  // namespace

// Freed slots are handed out again last-in first-out, so b returns before a. The pool starts with
// kBlock free slots; after a and b are taken again, kBlock - 2 remain. Taking kBlock more uses
// those up and needs 2 slots from a new block, which leaves kBlock - 2 free.
TEST(EnumeratorPool, HandsOutTheMostRecentlyFreedFirstAndGrowsByBlocks) {
  EnumeratorPool pool(32);
  EXPECT_EQ(pool.FreeCount(), EnumeratorPool::kBlock);
  void* a = pool.Allocate();
  void* b = pool.Allocate();
  pool.Free(a);
  pool.Free(b);
  EXPECT_EQ(pool.Allocate(), b);
  EXPECT_EQ(pool.Allocate(), a);
  std::vector<void*> taken;
  for (size_t i = 0; i < EnumeratorPool::kBlock; ++i) taken.push_back(pool.Allocate());
  EXPECT_EQ(pool.FreeCount(), EnumeratorPool::kBlock - 2);  // a second block was added
}

// The first iterator is a temporary, destroyed at the end of its statement, so its slot is back in
// the pool when the second EnumEdgeUse asks for one.
TEST(EnumeratorPool, EnumeratorsReuseTheirPoolSlots) {
  HoledFace f;
  const EntityIterator* first = f.face->EnumEdgeUse().get();
  std::unique_ptr<EntityIterator> again = f.face->EnumEdgeUse();
  EXPECT_EQ(again.get(), first);
}

// The outer loop's four uses come first, in loop order, then the hole's three. Edges follow the
// same order. Vertices give one per use, the start of its edge, so there are seven, since the two
// polygons share no corner.
TEST(Enumerators, FaceWalksVisitOuterLoopFirst) {
  HoledFace f;
  const std::vector<CEntity*> uses = Drain(f.face->EnumEdgeUse());
  ASSERT_EQ(uses.size(), 7u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<CEdgeUse*>(uses[i])->GetEdge(), f.outerEdges[i]);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<CEdgeUse*>(uses[4 + i])->GetEdge(), f.holeEdges[i]);

  const std::vector<CEntity*> edges = Drain(f.face->EnumEdges());
  ASSERT_EQ(edges.size(), 7u);
  EXPECT_EQ(edges[4], f.holeEdges[0]);
  const std::vector<CEntity*> vertices = Drain(f.face->EnumVertices());
  ASSERT_EQ(vertices.size(), 7u);
  EXPECT_EQ(vertices[1], f.outerEdges[1]->GetStartVertex());
  const std::vector<CEntity*> loops = Drain(f.face->EnumLoops());
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0], f.face->GetOuterLoop());

  CLoop* outer = f.face->GetOuterLoop();
  EXPECT_EQ(Drain(outer->EnumEdgeUse()).size(), 4u);
  const std::vector<CEntity*> loopVertices = Drain(outer->EnumVertices());
  ASSERT_EQ(loopVertices.size(), 4u);
  EXPECT_EQ(loopVertices[0], f.outerEdges[0]->GetStartVertex());
}

// The ring lists uses in the order they were loaded, so the new b and c follow the loop's use a.
// EnumPartners from b gives every other ring member, starting after b and wrapping round to a.
TEST(Enumerators, RingsAndVertexWalks) {
  HoledFace f;
  CEdge* edge = f.outerEdges[0];
  CEdgeUse* a = edge->GetEdgeUseHead();
  CEdgeUse* b = CEdgeUse::Load(edge, true);
  CEdgeUse* c = CEdgeUse::Load(edge, false);
  EXPECT_EQ(Drain(edge->EnumEdgeUse()), (std::vector<CEntity*>{a, b, c}));
  EXPECT_EQ(Drain(b->EnumPartners()), (std::vector<CEntity*>{c, a}));

  // Loops around a vertex: each loop once, in first-seen order; a use without a loop adds one null.
  CVertex* corner = edge->GetStartVertex();
  const std::vector<CEntity*> loops = Drain(corner->EnumLoops());
  EXPECT_EQ(loops, (std::vector<CEntity*>{f.face->GetOuterLoop(), nullptr}));
  // The corner is vertex 0. The first edge starts there and the closing edge ends there.
  EXPECT_EQ(Drain(corner->EnumEdges()), (std::vector<CEntity*>{edge, f.outerEdges[3]}));
  // b and c are taken out of the edge's ring before they are deleted, so the ring no longer points
  // at them when HoledFace frees the edge.
  b->DelinkEdge();
  c->DelinkEdge();
  b->FastDelete();
  c->FastDelete();
}
