/*
 * Tests edge uses and the loops that chain them. Each use sits in two circular lists: the ring of
 * uses sharing one edge, linked through Partner, and the cycle of one loop, linked through Next
 * and Prev. Ring and Cycle walk these lists but stop after 17 entries, so a broken link fails a
 * comparison instead of hanging. Cycle also checks each use's back link and parent loop on the
 * way. The tests cover insertion into and removal from both lists, flipping, orientation and
 * convexity, the bounded edge count, finding a coplanar face across shared edges, snapshots,
 * deletion, and that each mutator records undo data before writing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "geometry/format.h"
#include "recording_double.h"
#include "topology_builder.h"

namespace {

using Kind = RecordingUndoManager::Kind;

// The ring of a use's edge in ring order, starting at the edge's head.
std::vector<CEdgeUse*> Ring(const CEdge* e) {
  std::vector<CEdgeUse*> ring;
  CEdgeUse* head = e->GetEdgeUseHead();
  // A use with no partner ends the walk, and returning to the head ends it normally.
  for (CEdgeUse* u = head; u;) {
    ring.push_back(u);
    u = u->Partner();
    // The size cap keeps a ring that never returns to its head from looping forever.
    if (u == head || ring.size() > 16) break;
  }
  return ring;
}

// The cycle of a loop in next order, checking each prev link on the way.
std::vector<CEdgeUse*> Cycle(const CLoop* loop) {
  std::vector<CEdgeUse*> cycle;
  CEdgeUse* head = loop->GetEdgeUseHead();
  for (CEdgeUse* u = head; u;) {
    cycle.push_back(u);
    // Every use's next must point back to it, and every use must name this loop as its parent.
    EXPECT_EQ(u->Next()->Prev(), u);
    EXPECT_EQ(u->GetParentLoop(), loop);
    u = u->Next();
    if (u == head || cycle.size() > 16) break;
  }
  return cycle;
}

// The loop's polygon as text, for readable comparisons.
std::string StartPoints(const CLoop* loop) {
  std::string points;
  // Each use contributes its start vertex, so a loop's text reads as its polygon in cycle order.
  for (CEdgeUse* u : Cycle(loop)) points += ToString(u->GetStartVertex()->Pos()) + " ";
  return points;
}

class EdgeUseLoopTest : public ::testing::Test {
 protected:
  TopologyBuilder build;
  CVertex* v0 = build.Vertex({0, 0, 0});
  CVertex* v1 = build.Vertex({1, 0, 0});
  // One unit edge along x, shared by the uses the single-edge tests make.
  CEdge* edge = build.Edge(v0, v1);
};

TEST_F(EdgeUseLoopTest, NewUsesJoinTheRingBehindTheHead) {
  CEdgeUse* a = build.Use(edge, false);
  CEdgeUse* b = build.Use(edge, true);
  CEdgeUse* c = build.Use(edge, false);
  // Each new use goes in behind the head, so ring order is creation order. PartnersCount gives the
  // whole ring size, 3, from any member.
  EXPECT_EQ(Ring(edge), (std::vector<CEdgeUse*>{a, b, c}));
  for (CEdgeUse* u : {a, b, c}) EXPECT_EQ(u->PartnersCount(), 3);
  EXPECT_EQ(a->GetStartVertex(), v0);
  // A reversed use starts at the edge's end vertex and ends at its start vertex.
  EXPECT_EQ(b->GetStartVertex(), v1);
  EXPECT_EQ(b->GetEndVertex(), v0);
}

TEST_F(EdgeUseLoopTest, DelinkEdge) {
  CEdgeUse* a = build.Use(edge, false);
  CEdgeUse* b = build.Use(edge, false);
  CEdgeUse* c = build.Use(edge, false);

  a->DelinkEdge();  // the head leaves: its partner takes over
  EXPECT_EQ(Ring(edge), (std::vector<CEdgeUse*>{b, c}));
  // The delinked use partners only itself but still names its edge until a second DelinkEdge
  // clears it.
  EXPECT_EQ(a->Partner(), a);
  EXPECT_EQ(a->GetEdge(), edge);

  a->DelinkEdge();  // already out of the ring: the edge keeps its other uses
  EXPECT_EQ(edge->GetEdgeUseHead(), b);
  EXPECT_EQ(a->GetEdge(), nullptr);

  c->DelinkEdge();
  b->DelinkEdge();  // the last one empties the ring
  EXPECT_EQ(edge->GetEdgeUseHead(), nullptr);
  EXPECT_EQ(b->GetEdge(), nullptr);

  // Linking into an empty ring makes a one-use ring, and a later link goes in behind it.
  a->LinkEdge(edge);
  EXPECT_EQ(Ring(edge), (std::vector<CEdgeUse*>{a}));
  c->LinkEdge(edge);
  EXPECT_EQ(Ring(edge), (std::vector<CEdgeUse*>{a, c}));
}

TEST_F(EdgeUseLoopTest, AddAndRemoveInTheCycle) {
  CLoop* loop = build.Own(new CLoop());
  CEdgeUse* a = build.Use(edge, false);
  CEdgeUse* b = build.Use(edge, true);
  CEdgeUse* c = build.Use(edge, false);

  loop->AddEdgeUseToTail(a);
  // A lone use in a loop is its own next and its own previous.
  EXPECT_EQ(a->Next(), a);
  EXPECT_EQ(a->Prev(), a);
  loop->AddEdgeUseToTail(b);
  loop->AddEdgeUseToTail(c);
  EXPECT_EQ(Cycle(loop), (std::vector<CEdgeUse*>{a, b, c}));
  EXPECT_EQ(loop->GetEdgeCount(), 3);

  loop->RemoveEdgeUse(a);  // the head: its next takes over
  EXPECT_EQ(Cycle(loop), (std::vector<CEdgeUse*>{b, c}));
  EXPECT_EQ(a->GetParentLoop(), nullptr);
  EXPECT_EQ(a->Prev(), c);  // the removed use still names its old neighbours
  EXPECT_EQ(a->Next(), b);

  loop->RemoveEdgeUse(c);
  loop->RemoveEdgeUse(b);  // the only use: the loop is empty, the use untouched
  EXPECT_EQ(loop->GetEdgeUseHead(), nullptr);
  EXPECT_EQ(loop->GetEdgeCount(), 0);
  // The last use removed keeps its parent loop and self links. Only the loop is cleared.
  EXPECT_EQ(b->GetParentLoop(), loop);
  EXPECT_EQ(b->Next(), b);

  // Load builds the cycle in the given order and takes both flags as passed.
  CLoop* loaded = build.Own(CLoop::Load(false, false, {c, a}));
  EXPECT_EQ(Cycle(loaded), (std::vector<CEdgeUse*>{c, a}));
  EXPECT_FALSE(loaded->IsOuterLoop());
  EXPECT_FALSE(loaded->IsConvex());
}

TEST_F(EdgeUseLoopTest, FlipReversesTheLoopAndTwiceRestoresIt) {
  CLoop* loop = build.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const std::vector<CEdgeUse*> uses = Cycle(loop);
  std::vector<std::string> before;
  for (CEdgeUse* u : uses) before.push_back(Dump(u));
  const CVector3D up(0, 0, 1);
  // For the triangle (0,0), (1,0), (1,1), counter-clockwise about +z, the result is its signed
  // area 1·1/2 = 0.5.
  EXPECT_DOUBLE_EQ(loop->ComputeDirection(up), 0.5);
  EXPECT_TRUE(loop->TestOrientation(up));

  // Flip keeps the head but reverses the order to u0, u2, u1. Each use now starts at its old end,
  // so u0 starts at (1,0,0). The sign of the area flips to -0.5.
  loop->Flip();
  EXPECT_DOUBLE_EQ(loop->ComputeDirection(up), -0.5);
  EXPECT_EQ(loop->GetEdgeUseHead(), uses[0]);
  EXPECT_EQ(Cycle(loop), (std::vector<CEdgeUse*>{uses[0], uses[2], uses[1]}));
  EXPECT_EQ(StartPoints(loop), ToString(CVector3D(1, 0, 0)) + " " + ToString(CVector3D(0, 0, 0)) + " " +
                                   ToString(CVector3D(1, 1, 0)) + " ");
  // Every use's dump changes, and a second Flip brings each back exactly.
  for (size_t i = 0; i < uses.size(); ++i) EXPECT_NE(Dump(uses[i]), before[i]);

  loop->Flip();
  for (size_t i = 0; i < uses.size(); ++i) EXPECT_EQ(Dump(uses[i]), before[i]);
}

TEST_F(EdgeUseLoopTest, DirectionNeedsThreeVertices) {
  CLoop* loop = build.Own(new CLoop());
  loop->AddEdgeUseToTail(build.Use(edge, false));
  loop->AddEdgeUseToTail(build.Use(edge, true));
  // Two uses of one edge touch only two vertices, so there is no area and no valid orientation.
  EXPECT_EQ(loop->ComputeDirection({0, 0, 1}), 0);
  EXPECT_FALSE(loop->TestOrientation({0, 0, 1}));
}

TEST_F(EdgeUseLoopTest, Convexity) {
  struct Case {
    const char* name;
    std::vector<CVector3D> points;  // counter-clockwise about +z
    bool convexUp, convexDown;
  } cases[] = {
      {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, true},
      {"L hexagon", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, false, false},
      // A straight corner after the sense is fixed turns by 0, which counts as
      // a positive turn.
      {"square with a side midpoint", {{0, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {1, 1, 0}, {0, 1, 0}}, true, false},
      // The first corner turns the wrong way by less than EPS: it neither fixes
      // the sense nor counts against the sense fixed later.
      {"slight dent at the first corner", {{0, 0, 0}, {0.5, 0.0001, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLoop* loop = build.Loop(c.points);
    // ComputeIsConvex stores its result for IsConvex to read. Testing both normals shows which
    // cases depend on the sense.
    loop->ComputeIsConvex({0, 0, 1});
    EXPECT_EQ(loop->IsConvex(), c.convexUp);
    loop->ComputeIsConvex({0, 0, -1});
    EXPECT_EQ(loop->IsConvex(), c.convexDown);
  }
}

TEST_F(EdgeUseLoopTest, EdgeCountSafeStopsAtTheBound) {
  std::vector<CEdge*> edges;
  for (int i = 0; i < 120; ++i) edges.push_back(build.Edge(build.Vertex({0, 0, 0}), build.Vertex({1, 0, 0})));
  CLoop* loop = build.Own(new CLoop());
  // Each of the 120 edges gets 100 uses, giving 12000 uses in one cycle. The plain count reaches
  // them all, while the safe count stops at its bound.
  for (int i = 0; i < 12000; ++i) loop->AddEdgeUseToTail(build.Use(edges[i % edges.size()], false));
  EXPECT_EQ(loop->GetEdgeCount(), 12000);
  EXPECT_EQ(loop->GetEdgeCountSafe(), CLoop::MAX_CLOOP_EDGES);

  // A next chain that runs in a circle without coming back to the head.
  CLoop* damaged = build.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  CEdgeUse* second = damaged->GetEdgeUseHead()->Next();
  // The third use's next points back to the second. The walk then circles second, third, second
  // and never reaches the head, and the bound still ends it.
  second->Next()->SetNext(second);
  EXPECT_EQ(damaged->GetEdgeCountSafe(), CLoop::MAX_CLOOP_EDGES);
}

TEST_F(EdgeUseLoopTest, FindEdgeUseBeforVertex) {
  const std::vector<CVertex*> v = build.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  CLoop* loop = build.Loop(v);
  const std::vector<CEdgeUse*> uses = Cycle(loop);
  // The use before a vertex is the one ending there: v[0] is reached by the closing use v[2]→v[0].
  // A vertex outside the loop gives nullptr.
  EXPECT_EQ(loop->FindEdgeUseBeforVertex(v[0]), uses[2]);
  EXPECT_EQ(loop->FindEdgeUseBeforVertex(v[2]), uses[1]);
  EXPECT_EQ(loop->FindEdgeUseBeforVertex(v0), nullptr);
}

// Two unit squares side by side in z = 0, sharing the edge x = 1, and faces
// over them built from the same vertices.
class CoplaneFaceTest : public EdgeUseLoopTest {
 protected:
  // Indices 0 to 3 form the left square, and 1, 4, 5, 2 form the right square, which shares the
  // side 1–2.
  std::vector<CVertex*> v = build.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}});
  CFace* FaceOn(std::vector<int> corners) {
    std::vector<CVertex*> polygon;
    for (int i : corners) polygon.push_back(v[i]);
    return build.Face({build.Loop(polygon)});
  }
};

TEST_F(CoplaneFaceTest, FindsAFaceOverTheSameLoop) {
  CFace* face = FaceOn({0, 1, 2, 3});
  // A face with no other face on its edges has no coplanar partner.
  EXPECT_EQ(face->GetOuterLoop()->FindCoplaneFace(), nullptr);
  CFace* twin = FaceOn({3, 2, 1, 0});  // the same square seen from below
  // The reverse winding is found from either face.
  EXPECT_EQ(face->GetOuterLoop()->FindCoplaneFace(), twin);
  EXPECT_EQ(twin->GetOuterLoop()->FindCoplaneFace(), face);
}

TEST_F(CoplaneFaceTest, CandidatesComeFromTheHeadAndMustUseLaterEdges) {
  // The head use of {1, 2, 3, 0} runs along the shared edge 1-2.
  CFace* face = FaceOn({1, 2, 3, 0});
  CFace* right = FaceOn({1, 4, 5, 2});
  // The right square shares the head's edge and lies in the same plane.
  EXPECT_EQ(face->GetOuterLoop()->FindCoplaneFace(), right);

  // A coplanar square on the left, along the later edge 3-0, removes the
  // right square (which does not use that edge) from the candidates.
  CVertex* left0 = build.Vertex({-1, 0, 0});
  CVertex* left1 = build.Vertex({-1, 1, 0});
  build.Face({build.Loop({left0, v[0], v[3], left1})});
  EXPECT_EQ(face->GetOuterLoop()->FindCoplaneFace(), nullptr);
}

TEST_F(CoplaneFaceTest, IgnoresTiltedNeighbours) {
  // This face's head edge 1–2 is shared with a face standing in the plane x = 1, which does not
  // count as coplanar.
  CFace* face = FaceOn({1, 2, 3, 0});
  CVertex* up0 = build.Vertex({1, 0, 1});
  CVertex* up1 = build.Vertex({1, 1, 1});
  build.Face({build.Loop({v[2], v[1], up0, up1})});
  EXPECT_EQ(face->GetOuterLoop()->FindCoplaneFace(), nullptr);
}

TEST_F(EdgeUseLoopTest, SnapshotsCopyAndExchangeEveryField) {
  CLoop* loop = build.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  CEdgeUse* use = loop->GetEdgeUseHead();
  for (CEntity* e : std::vector<CEntity*>{use, loop}) {
    SCOPED_TRACE(e->GetClassName());
    CEntity* copy = build.Own(e->MakeCopy());
    // A copy has ID 0 but otherwise dumps the same for both a use and a loop.
    EXPECT_EQ(copy->GetID(), 0);
    EXPECT_EQ(Dump(copy), Dump(e));
  }
  CEdgeUse* other = build.Use(edge, true);
  const std::string useBefore = Dump(use), otherBefore = Dump(other);
  // ExchangeData swaps every dumped field in both directions. Swapping with an empty loop is
  // checked the same way below.
  use->ExchangeData(other);
  EXPECT_EQ(Dump(use), otherBefore);
  EXPECT_EQ(Dump(other), useBefore);

  CLoop* empty = build.Own(new CLoop());
  const std::string loopBefore = Dump(loop), emptyBefore = Dump(empty);
  loop->ExchangeData(empty);
  EXPECT_EQ(Dump(loop), emptyBefore);
  EXPECT_EQ(Dump(empty), loopBefore);
}

TEST_F(EdgeUseLoopTest, DeletingUsesAndLoopsUnlinksThem) {
  CLoop* loop = build.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const std::vector<CEdgeUse*> uses = Cycle(loop);
  CEdge* firstEdge = uses[0]->GetEdge();
  CEdgeUse* partner = build.Use(firstEdge, true);

  uses[0]->DeleteByUndoManager();  // no recording: destroyed at once
  EXPECT_FALSE(build.Alive(uses[0]));
  EXPECT_EQ(Ring(firstEdge), (std::vector<CEdgeUse*>{partner}));
  // The deleted use has left both its edge's ring and the loop's cycle.
  EXPECT_EQ(Cycle(loop), (std::vector<CEdgeUse*>{uses[1], uses[2]}));

  CEdge* secondEdge = uses[1]->GetEdge();
  // Deleting a loop also destroys its remaining uses and empties their edges' rings.
  loop->DeleteByUndoManager();
  EXPECT_FALSE(build.Alive(loop));
  EXPECT_FALSE(build.Alive(uses[1]));
  EXPECT_FALSE(build.Alive(uses[2]));
  EXPECT_EQ(secondEdge->GetEdgeUseHead(), nullptr);

  CLoop* fast = build.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const std::vector<CEdgeUse*> fastUses = Cycle(fast);
  // FastDelete destroys the loop and every use of it as well.
  fast->FastDelete();
  EXPECT_FALSE(build.Alive(fast));
  for (CEdgeUse* u : fastUses) EXPECT_FALSE(build.Alive(u));
}

// Every mutator reports each entity it writes before writing it.
TEST_F(EdgeUseLoopTest, MutatorsRecordBeforeWriting) {
  struct Case {
    const char* name;
    std::function<void(TopologyBuilder&, CLoop*, std::vector<CEdgeUse*>&)> mutate;
  } cases[] = {
      {"new use in a ring of two", [](auto& b, CLoop*, auto& u) { b.Use(u[0]->GetEdge(), true); }},
      {"new use beside a lone use", [](auto& b, CLoop*, auto& u) { b.Use(u[1]->GetEdge(), true); }},
      {"DelinkEdge of a ring head", [](auto&, CLoop*, auto& u) { u[0]->DelinkEdge(); }},
      {"DelinkEdge of a lone use", [](auto&, CLoop*, auto& u) { u[1]->DelinkEdge(); }},
      {"LinkEdge", [](auto&, CLoop*, auto& u) {
         u[2]->DelinkEdge();
         u[2]->LinkEdge(u[0]->GetEdge());
       }},
      {"Reverse", [](auto&, CLoop*, auto& u) { u[1]->Reverse(); }},
      {"setters", [](auto&, CLoop* l, auto& u) {
         u[0]->SetNext(u[0]);
         u[0]->SetPrev(nullptr);
         u[1]->SetParentLoop(nullptr);
         u[1]->SetPartners(u[2]);
         l->SetEdgeUseHead(u[2]);
         l->SetParentFace(nullptr);
         l->SetIsOuterLoop(false);
         l->SetIsConvex(false);
       }},
      {"AddEdgeUseToTail", [](auto& b, CLoop* l, auto& u) { l->AddEdgeUseToTail(b.Use(u[0]->GetEdge(), false)); }},
      {"AddEdgeUseToTail on an empty loop",
       [](auto& b, CLoop*, auto& u) { b.Own(new CLoop())->AddEdgeUseToTail(b.Use(u[0]->GetEdge(), false)); }},
      {"RemoveEdgeUse of the head", [](auto&, CLoop* l, auto& u) { l->RemoveEdgeUse(u[0]); }},
      {"Flip", [](auto&, CLoop* l, auto&) { l->Flip(); }},
      {"ComputeIsConvex", [](auto&, CLoop* l, auto&) { l->ComputeIsConvex({0, 0, -1}); }},
      {"UpdateEdgeUseParent", [](auto&, CLoop* l, auto& u) {
         u[1]->SetParentLoop(nullptr);
         l->UpdateEdgeUseParent();
       }},
      {"DeleteByUndoManager of a use", [](auto&, CLoop*, auto& u) { u[0]->DeleteByUndoManager(); }},
      {"DeleteByUndoManager of a loop", [](auto&, CLoop* l, auto&) { l->DeleteByUndoManager(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own builder, so an earlier case's changes cannot leak into the next.
    TopologyBuilder local;
    // A triangle whose first edge has a second use from another loop.
    CLoop* loop = local.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    std::vector<CEdgeUse*> uses = Cycle(loop);
    // The first edge's ring holds two uses, so the ring cases cover both a head with a partner and
    // a lone use.
    CEdgeUse* other = local.Use(uses[0]->GetEdge(), true);
    std::vector<CEntity*> watched = {loop, other};
    for (CEdgeUse* u : uses) {
      watched.push_back(u);
      watched.push_back(u->GetEdge());
    }
    auto manager = ExpectRecordedBeforeWrite(watched, [&] { c.mutate(local, loop, uses); });
    // No case reports a new entity, including the cases that build a new use or loop through the
    // builder.
    EXPECT_EQ(manager->Count(Kind::kNew), 0);
  }
}

TEST_F(EdgeUseLoopTest, DeletionsAreHandedToTheUndoManager) {
  CLoop* loop = build.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const std::vector<CEdgeUse*> uses = Cycle(loop);
  std::vector<CEdge*> edges;
  for (CEdgeUse* u : uses) edges.push_back(u->GetEdge());
  // While recording, the loop is not destroyed: it and its uses are handed over as deletions, the
  // edges' rings are emptied, and the loop stays alive, marked deleted with no head.
  auto manager = ExpectRecordedBeforeWrite({loop}, [&] { loop->DeleteByUndoManager(); });
  EXPECT_TRUE(manager->Reported(Kind::kDelete, loop));
  for (CEdgeUse* u : uses) EXPECT_TRUE(manager->Reported(Kind::kDelete, u));
  for (CEdge* e : edges) EXPECT_EQ(e->GetEdgeUseHead(), nullptr);
  EXPECT_TRUE(loop->HasDeleted());
  EXPECT_EQ(loop->GetEdgeUseHead(), nullptr);
}

}  // namespace
