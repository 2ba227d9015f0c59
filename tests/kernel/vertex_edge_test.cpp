/*
 * Exercises the kernel's vertex and edge entities: each vertex's growable edge list, neighbour and
 * shared-vertex lookups, the ring of edge uses, point-to-edge geometry with its 0.001 tolerance,
 * bounding boxes, copying and data exchange, deletion and the curve link. Scenes come from
 * TopologyBuilder, which owns the entities and reports whether they are still alive.
 * ExpectRecordedBeforeWrite runs a mutation under a recording undo manager and returns that
 * manager, so tests can inspect its reported events. The final table repeats this for every
 * mutator, each on a fresh scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/loop.h"
#include "entities/vertex.h"
#include "recording_double.h"
#include "topology_builder.h"

namespace {

using Kind = RecordingUndoManager::Kind;

// Copies the edge list in index order, so EXPECT_EQ on two results also checks order and duplicate
// entries.
std::vector<CEdge*> EdgesOf(const CVertex* v) {
  std::vector<CEdge*> out;
  for (int i = 0; i < v->GetEdgeCount(); ++i) out.push_back(v->GetEdgeByIndex(i));
  return out;
}

// Uses a 1e-9 tolerance, far below the 0.001 kernel tolerance that the geometry tests probe, so
// near-misses at that scale still fail.
void ExpectPoint(const CVector3D& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

// Runs f with the kernel's diagnostics swallowed.
template <class F>
void Quietly(F f) {
  testing::internal::CaptureStdout();
  f();
  // The captured text is thrown away; ending the capture here lets later tests start their own.
  testing::internal::GetCapturedStdout();
}

// An edge from (0,0,0) to (1,0,0) for the point queries.
struct UnitEdge {
  TopologyBuilder b;
  // b is declared before e, so it is constructed first and the default initializer can use it.
  CEdge* e = b.Edge(b.Vertex({0, 0, 0}), b.Vertex({1, 0, 0}));
};

}  // namespace

TEST(VertexEdgeList, GrowsByFourAndKeepsOrderOnRemoval) {
  TopologyBuilder b;
  CVertex* hub = b.Vertex({0, 0, 0});
  std::vector<CEdge*> edges;
  std::vector<int> capacities;
  for (int i = 0; i < 9; ++i) {
    edges.push_back(b.Edge(hub, b.Vertex({1.0 + i, 0, 0})));
    capacities.push_back(hub->GetEdgeCapacity());
  }
  // Capacity starts at 4 and grows by 4 only when full: the fifth edge makes it 8 and the ninth
  // makes it 12, so growth is linear, not doubling.
  EXPECT_EQ(capacities, (std::vector<int>{4, 4, 4, 4, 8, 8, 8, 8, 12}));
  EXPECT_EQ(EdgesOf(hub), edges);

  // Removal shifts the later entries down rather than moving the last into the gap, so edges[4]
  // lands at index 3, and the capacity does not shrink.
  hub->RemoveEdge(edges[3]);
  EXPECT_EQ(hub->GetEdgeCount(), 8);
  EXPECT_EQ(hub->GetEdgeByIndex(3), edges[4]);
  EXPECT_EQ(hub->GetEdgeCapacity(), 12);
  EXPECT_FALSE(hub->HasEdge(edges[3]));
  // With 8 edges left, index 8 and index -1 are both out of range and yield nullptr.
  EXPECT_EQ(hub->GetEdgeByIndex(8), nullptr);
  EXPECT_EQ(hub->GetEdgeByIndex(-1), nullptr);
}

TEST(VertexEdgeList, DuplicatesAreListedTwiceAndRemovedOneAtATime) {
  TopologyBuilder b;
  CVertex* v = b.Vertex({0, 0, 0});
  CEdge* e1 = b.Edge(v, b.Vertex({1, 0, 0}));
  CEdge* e2 = b.Edge(v, b.Vertex({0, 1, 0}));
  // Adding e1 again appends a second entry instead of being rejected.
  v->AddEdge(e1, false);
  EXPECT_EQ(EdgesOf(v), (std::vector<CEdge*>{e1, e2, e1}));
  // Only the first matching entry goes; the later copy of e1 stays.
  v->RemoveEdge(e1);
  EXPECT_EQ(EdgesOf(v), (std::vector<CEdge*>{e2, e1}));

  CEdge* stranger = b.Edge(b.Vertex({5, 5, 5}), b.Vertex({6, 5, 5}));
  // Removing an edge that is not listed leaves the list untouched.
  v->RemoveEdge(stranger);
  EXPECT_EQ(EdgesOf(v), (std::vector<CEdge*>{e2, e1}));
}

TEST(VertexQueries, NeighbourLookups) {
  TopologyBuilder b;
  CVertex* v = b.Vertex({0, 0, 0});
  CVertex* x = b.Vertex({1, 0, 0});
  CVertex* y = b.Vertex({0, 1, 0});
  CVertex* z = b.Vertex({0, 0, 1});
  CEdge* e1 = b.Edge(v, x);
  CEdge* e2 = b.Edge(y, v);
  CEdge* e3 = b.Edge(v, z);

  // The result is the first listed edge other than the argument: v lists e1, e2, e3, so e1 gives
  // e2 and e2 gives e1. x has only e1, so it gets nullptr.
  EXPECT_EQ(v->GetAnotherEdge(e1), e2);
  EXPECT_EQ(v->GetAnotherEdge(e2), e1);
  EXPECT_EQ(x->GetAnotherEdge(e1), nullptr);
  // Matches either end: e2 runs from y to v, yet it is found from v.
  EXPECT_EQ(v->FindEdgeByOtherVertex(y), e2);
  EXPECT_EQ(v->FindEdgeByOtherVertex(z), e3);
  EXPECT_EQ(x->FindEdgeByOtherVertex(y), nullptr);

  EXPECT_EQ(e1->GetSharedVertex(e2), v);
  EXPECT_EQ(e2->GetSharedVertex(e1), v);
  // Edges with no common end give nullptr.
  EXPECT_EQ(b.Edge(x, y)->GetSharedVertex(e3), nullptr);
  EXPECT_EQ(e2->GetAnotherVertex(y), v);
  EXPECT_EQ(e2->GetAnotherVertex(v), y);
  // A vertex that is not on the edge gives nullptr rather than either end.
  EXPECT_EQ(e2->GetAnotherVertex(z), nullptr);
  EXPECT_TRUE(e2->HasVertex(y));
  EXPECT_FALSE(e2->HasVertex(x));
}

TEST(EdgeConstruction, ConstructorRecordsTheEdgeButLoadDoesNot) {
  TopologyBuilder b;
  CVertex* s = b.Vertex({0, 0, 0});
  CVertex* t = b.Vertex({1, 0, 0});

  CEdge* made = nullptr;
  // The constructor adds the edge to the lists of s and t, which is why both are watched.
  auto manager = ExpectRecordedBeforeWrite({s, t}, [&] { made = b.Own(new CEdge(s, t, false)); });
  EXPECT_TRUE(manager->Reported(Kind::kNew, made));
  EXPECT_EQ(made->GetStartVertex(), s);
  EXPECT_EQ(made->GetEndVertex(), t);
  EXPECT_EQ(EdgesOf(s), std::vector<CEdge*>{made});

  CEdge* loaded = nullptr;
  // The arguments give hide true, start t, end s, soft false and smooth true. Load reports no new
  // entity, and it leaves the use ring, curve and component empty.
  manager = ExpectRecordedBeforeWrite({s, t}, [&] { loaded = b.Own(CEdge::Load(true, t, s, false, true)); });
  EXPECT_EQ(manager->Count(Kind::kNew), 0);
  EXPECT_TRUE(manager->Reported(Kind::kChange, loaded));  // the flag writes
  EXPECT_TRUE(loaded->IsHide());
  EXPECT_FALSE(loaded->IsSoft());
  EXPECT_TRUE(loaded->IsSmooth());
  EXPECT_EQ(loaded->GetStartVertex(), t);
  EXPECT_EQ(loaded->GetEdgeUseHead(), nullptr);
  EXPECT_EQ(loaded->GetCurve(), nullptr);
  EXPECT_EQ(loaded->GetParentComponent(), nullptr);
}

TEST(EdgeSnapshots, CopyAndExchangeCarryTheLinks) {
  TopologyBuilder b;
  CVertex* v = b.Vertex({1, 2, 3});
  CEdge* e1 = b.Edge(v, b.Vertex({2, 2, 3}));
  CEdge* e2 = b.Edge(v, b.Vertex({1, 3, 3}));
  e1->SetSoft(true);

  // A copy has identifier 0 and no component, but it gets the same edge list and capacity.
  auto* vcopy = b.Own(static_cast<CVertex*>(v->MakeCopy()));
  EXPECT_EQ(vcopy->GetID(), 0);
  EXPECT_EQ(vcopy->GetParentComponent(), nullptr);
  EXPECT_EQ(EdgesOf(vcopy), EdgesOf(v));
  EXPECT_EQ(vcopy->GetEdgeCapacity(), v->GetEdgeCapacity());
  v->RemoveEdge(e1);  // the copy keeps its own array
  EXPECT_EQ(EdgesOf(vcopy), (std::vector<CEdge*>{e1, e2}));

  vcopy->position = {9, 9, 9};
  // ExchangeData swaps contents but not identifiers: v takes position (9,9,9) and the copy's
  // two-edge list, the copy gets v's one-edge list, and v keeps its nonzero ID.
  v->ExchangeData(vcopy);
  ExpectPoint(v->position, 9, 9, 9);
  EXPECT_EQ(EdgesOf(v), (std::vector<CEdge*>{e1, e2}));
  EXPECT_EQ(EdgesOf(vcopy), std::vector<CEdge*>{e2});
  EXPECT_NE(v->GetID(), 0);
  EXPECT_EQ(vcopy->GetID(), 0);

  auto* ecopy = b.Own(static_cast<CEdge*>(e1->MakeCopy()));
  EXPECT_EQ(ecopy->GetID(), 0);
  EXPECT_EQ(Dump(ecopy), Dump(e1));
  EXPECT_EQ(v->GetEdgeCount(), 2);  // copying connects nothing
  // After the swap, e2 holds e1's soft flag and end vertex, while ecopy holds e2's old data, which
  // is not soft.
  e2->ExchangeData(ecopy);
  EXPECT_TRUE(e2->IsSoft());
  EXPECT_EQ(e2->GetEndVertex(), e1->GetEndVertex());
  EXPECT_FALSE(ecopy->IsSoft());
}

TEST(EdgeUseRing, LookupsFollowRingOrder) {
  TopologyBuilder b;
  CEdge* e = b.Edge(b.Vertex({0, 0, 0}), b.Vertex({1, 0, 0}));
  CFace* f1 = b.Own(new CFace());
  CFace* f2 = b.Own(new CFace());
  CFace* f3 = b.Own(new CFace());
  // Builds a loop in the given face, outer or inner, and a use of e parented to that loop.
  auto useIn = [&](CFace* face, bool outer) {
    CLoop* loop = b.Own(new CLoop());
    loop->SetParentFace(face);
    loop->SetIsOuterLoop(outer);
    CEdgeUse* use = b.Use(e, false);
    use->SetParentLoop(loop);
    return use;
  };

  // The partner count is the number of uses beyond the first, so it is 0 both for no uses and for
  // one use.
  EXPECT_EQ(e->GetPartnerCount(), 0);
  EXPECT_EQ(e->FindNeibhorFace(f1), nullptr);
  EXPECT_EQ(e->FindInnerLoop(), nullptr);

  CEdgeUse* u1 = useIn(f1, true);
  // A single use has no neighbour face.
  EXPECT_EQ(e->GetPartnerCount(), 0);
  EXPECT_EQ(e->FindNeibhorFace(f1), nullptr);

  CEdgeUse* u2 = useIn(f2, false);
  ASSERT_EQ(e->GetPartnerCount(), 1);
  CEdgeUse* head = e->GetEdgeUseHead();
  // Which use becomes the head is not assumed; other is whichever one is not the head.
  CEdgeUse* other = head == u1 ? u2 : u1;
  EXPECT_EQ(e->FindEdgeUseByFace(f1), u1);
  EXPECT_EQ(e->FindEdgeUseByFace(f2), u2);
  EXPECT_EQ(e->FindEdgeUseByFace(f3), nullptr);
  EXPECT_EQ(e->FindEdgeUseByLoop(u2->GetParentLoop()), u2);
  // Only u2's loop was made non-outer, so it is the inner loop found.
  EXPECT_EQ(e->FindInnerLoop(), u2->GetParentLoop());
  EXPECT_EQ(e->FindNeibhorFace(head->GetParentFace()), other);
  EXPECT_EQ(e->FindNeibhorFace(other->GetParentFace()), head);
  EXPECT_EQ(e->FindNeibhorFace(f3), head);  // any other face gets the head
  // Searching from the start vertex reaches the same use.
  EXPECT_EQ(e->GetStartVertex()->FindEuByFace(f2), u2);

  useIn(f3, true);
  EXPECT_EQ(e->GetPartnerCount(), 2);
  // With three uses the neighbour is ambiguous, and nullptr comes back even for a face that has a
  // use.
  EXPECT_EQ(e->FindNeibhorFace(f1), nullptr);
}

TEST(EdgePointGeometry, PointOnSegmentAndTestWithPoint) {
  UnitEdge u;
  struct Case {
    CVector3D p;
    bool on;
    int test;
  } cases[] = {
      {{0, 0, 0}, true, 1},
      {{1.0005, 0, 0}, true, 2},
      {{0.5, 0.0005, 0}, true, 3},
      {{0.5, 0.002, 0}, false, 0},
      {{-0.0009, 0, 0}, true, 1},
      {{1.002, 0, 0}, false, 0},  // projection beyond 1 + EPS
      {{-0.5, 0, 0}, false, 0},
  };
  // TestWithPoint gives 1 within 0.001 of the start, 2 within it of the end, 3 on the interior
  // within 0.001 of the line, and 0 otherwise. For example, (0.5, 0.0005) gives 3 and (0.5, 0.002)
  // gives 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(u.e->IsPointOn(c.p), c.on);
    EXPECT_EQ(u.e->TestWithPoint(c.p), c.test);
  }

  // A degenerate edge tests coincidence with its start; a point near both ends is at the start.
  TopologyBuilder b;
  CEdge* tiny = b.Edge(b.Vertex({0, 0, 0}), b.Vertex({0.0004, 0, 0}));
  // The edge is shorter than the tolerance, so its midpoint is within tolerance of both ends, and
  // the start is reported.
  EXPECT_EQ(tiny->TestWithPoint({0.0002, 0, 0}), 1);
  // 0.0009 from the start is on the edge and 0.0011 is not, so the start is checked against 0.001.
  EXPECT_TRUE(tiny->IsPointOn({0.0009, 0, 0}));
  EXPECT_FALSE(tiny->IsPointOn({0.0011, 0, 0}));
  // A degenerate segment projects every point to parameter 0.
  EXPECT_EQ(CEdge::ProjectPointToEdge({5, 0, 0}, {0, 0, 0}, {0.0004, 0, 0}), 0.0);
}

TEST(EdgePointGeometry, NearestPointIsUnclampedWithinEps) {
  TopologyBuilder b;
  CEdge* e = b.Edge(b.Vertex({0, 0, 0}), b.Vertex({10, 0, 0}));
  // The parameter is not clamped: x = -5 on a 10-long edge gives -0.5.
  EXPECT_DOUBLE_EQ(CEdge::ProjectPointToEdge({-5, 3, 0}, {0, 0, 0}, {10, 0, 0}), -0.5);

  // Parameter -0.0005: measured to the extrapolated point (-0.005, 0, 0).
  ExpectPoint(e->ComputeNearestToPoint({-0.005, 1, 0}), -0.005, 0, 0);
  // The foot lies straight below the point, so the distance is exactly 1.
  EXPECT_NEAR(e->ComputeDistanceToPoint({-0.005, 1, 0}), 1.0, 1e-12);
  // Parameter -0.002: measured to the start vertex.
  ExpectPoint(e->ComputeNearestToPoint({-0.02, 1, 0}), 0, 0, 0);
  // Parameter -0.002 exceeds the 0.001 slack, so the distance is measured to the start:
  // hypot(0.02, 1).
  EXPECT_NEAR(e->ComputeDistanceToPoint({-0.02, 1, 0}), std::hypot(0.02, 1.0), 1e-12);
  // Parameter 1.2 is past the end, so the end vertex (10,0,0) is nearest.
  ExpectPoint(e->ComputeNearestToPoint({12, -1, 0}), 10, 0, 0);
  EXPECT_EQ(e->ComputeDistanceToPoint({5, 0.0009, 0}), 0.0);  // below EPS2 squared
  // Above the cutoff, the true perpendicular distance comes back unchanged.
  EXPECT_NEAR(e->ComputeDistanceToPoint({5, 0.002, 0}), 0.002, 1e-12);

  ExpectPoint(CEdge::Lerp({0, 0, 0}, {2, 4, 6}, 0.25), 0.5, 1, 1.5);
  // Lerp extrapolates when t is outside 0..1: t = -1 mirrors the second point through the first.
  ExpectPoint(CEdge::Lerp({0, 0, 0}, {2, 4, 6}, -1), -2, -4, -6);
}

TEST(EdgePointGeometry, ComputeEdgeIntersectCodes) {
  // Code 1 means the interiors cross at one point. Code 2 means an end coincides within 0.001.
  // Code 3 means an end lies on the other segment, or skew segments come closest at an end. Code 0
  // covers parallel, collinear, degenerate, non-touching and skew-interior pairs.
  struct Case {
    const char* what;
    CVector3D a1, a2, b1, b2;
    int code;
  } cases[] = {
      {"shared end", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, 2},
      {"shared end within EPS", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.0005, 0, 0}, 2},
      {"end on the middle of the other", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}, 3},
      {"crossing interiors", {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, 1},
      {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 0},
      {"collinear overlap", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, 0},
      {"degenerate", {0, 0, 0}, {0.0001, 0, 0}, {0, 1, 0}, {1, -1, 0}, 0},
      {"skew, closest at an end", {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {0, 2, 1}, 3},
      {"skew, closest in interiors", {0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, 0},
      {"lines cross outside the segments", {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, 0},
  };
  // out starts as a (7,7,7) sentinel; only code 1 may write to it, so for any other code it must
  // stay unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVector3D out(7, 7, 7);
    EXPECT_EQ(CEdge::ComputeEdgeIntersect(c.a1, c.a2, c.b1, c.b2, out), c.code);
    if (c.code != 1) ExpectPoint(out, 7, 7, 7);
  }
  CVector3D out;
  // The diagonals of the 2×2 square cross at their midpoints, (1,1,0).
  ASSERT_EQ(CEdge::ComputeEdgeIntersect({0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, out), 1);
  ExpectPoint(out, 1, 1, 0);
}

TEST(EdgeBox, SpansBothVerticesOnly) {
  UnitEdge u;
  u.e->GetStartVertex()->position = {0, -2, 1};
  // The box spans the moved start (0,-2,1) and the end (1,0,0): min (0,-2,0), max (1,0,1).
  const CBoundingBox box = u.e->GetBoundingBox();
  ExpectPoint({box.min_x, box.min_y, box.min_z}, 0, -2, 0);
  ExpectPoint({box.max_x, box.max_y, box.max_z}, 1, 0, 1);
  CBoundingBox grown;
  grown.Extend({5, 5, 5});
  // ExtendToBoundingBox grows an existing box rather than replacing it, so (5,5,5) stays while
  // min_y reaches -2.
  u.e->ExtendToBoundingBox(grown);
  EXPECT_EQ(grown.max_x, 5);
  EXPECT_EQ(grown.min_y, -2);

  // The EPS box widens each side by 0.001, so x spans -0.001 to 1.001.
  const CBoundingBox eps = u.e->GetBoundingBoxEPS();
  EXPECT_DOUBLE_EQ(eps.min_x, -0.001);
  EXPECT_DOUBLE_EQ(eps.max_x, 1.001);
  EXPECT_EQ(u.e->GetStartVertex()->GetBoundingBox().min_x, HUGE_COORD);  // a vertex has no box
}

TEST(VertexDeletion, DisconnectsEveryEdgeFirst) {
  TopologyBuilder b;
  CVertex* v = b.Vertex({0, 0, 0});
  CEdge* e1 = b.Edge(v, b.Vertex({1, 0, 0}));
  CEdge* e2 = b.Edge(b.Vertex({0, 1, 0}), v);
  CEdge* e3 = b.Edge(v, b.Vertex({0, 0, 1}));

  // All three edges are watched because deleting v clears v's end on each of them.
  auto manager = ExpectRecordedBeforeWrite({v, e1, e2, e3}, [&] { v->DeleteByUndoManager(); });
  EXPECT_TRUE(manager->Reported(Kind::kDelete, v));
  EXPECT_EQ(v->GetEdgeCount(), 0);
  EXPECT_EQ(e1->GetStartVertex(), nullptr);
  EXPECT_EQ(e2->GetEndVertex(), nullptr);
  EXPECT_EQ(e3->GetStartVertex(), nullptr);
  // Only the end that pointed at v is cleared; e2's other end remains.
  EXPECT_NE(e2->GetStartVertex(), nullptr);
  manager.reset();  // the manager destroys what was handed to it
  EXPECT_FALSE(b.Alive(v));

  // Without recording the vertex goes at once.
  CVertex* w = b.Vertex({3, 3, 3});
  CEdge* e4 = b.Edge(w, b.Vertex({4, 3, 3}));
  // w is destroyed at once, yet e4's start is still cleared first.
  w->DeleteByUndoManager();
  EXPECT_FALSE(b.Alive(w));
  EXPECT_EQ(e4->GetStartVertex(), nullptr);
}

TEST(EdgeDeletion, ThroughTheUndoManagerReportsWhatWasStillAttached) {
  TopologyBuilder b;
  CVertex* s = b.Vertex({0, 0, 0});
  CVertex* t = b.Vertex({1, 0, 0});
  CEdge* keep = b.Edge(s, b.Vertex({0, 1, 0}));
  CEdge* e = b.Edge(s, t);
  CEdgeUse* use = b.Use(e, false);

  testing::internal::CaptureStdout();
  // e still has a use, so deletion prints a notice and also reports the use deleted. keep is
  // watched because s's edge list is rewritten.
  auto manager = ExpectRecordedBeforeWrite({s, t, e, keep, use}, [&] { e->DeleteByUndoManager(); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CEdge is not fully Erase\n");
  EXPECT_TRUE(manager->Reported(Kind::kDelete, e));
  EXPECT_TRUE(manager->Reported(Kind::kDelete, use));
  // e is removed from both end lists, so s keeps only keep and t has no edges left.
  EXPECT_EQ(EdgesOf(s), std::vector<CEdge*>{keep});
  EXPECT_EQ(t->GetEdgeCount(), 0);
  EXPECT_EQ(e->GetStartVertex(), nullptr);
  EXPECT_EQ(e->GetEndVertex(), nullptr);

  // An edge already detached from everything deletes quietly.
  CEdge* bare = b.Edge(b.Vertex({5, 0, 0}), b.Vertex({6, 0, 0}));
  // Both ends are disconnected by hand, so nothing is still attached when the edge is deleted.
  bare->DisconnectVertex(bare->GetStartVertex());
  bare->DisconnectVertex(bare->GetEndVertex());
  testing::internal::CaptureStdout();
  bare->DeleteByUndoManager();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(b.Alive(bare));
}

TEST(EdgeDeletion, FastDeleteTakesLoneVerticesWithIt) {
  TopologyBuilder b;
  CVertex* shared = b.Vertex({0, 0, 0});
  CVertex* lone = b.Vertex({1, 0, 0});
  CEdge* other = b.Edge(shared, b.Vertex({0, 1, 0}));
  CEdge* e = b.Edge(shared, lone);

  // A recording scope is open, yet FastDelete reports no events.
  ScopedRecording recording;
  e->FastDelete();
  EXPECT_TRUE(recording.manager.events.empty());
  EXPECT_FALSE(b.Alive(e));
  // lone had only e, so it is destroyed with it; shared still has other, so it survives.
  EXPECT_FALSE(b.Alive(lone));
  EXPECT_TRUE(b.Alive(shared));
  EXPECT_EQ(EdgesOf(shared), std::vector<CEdge*>{other});
}

TEST(EdgeCurveLink, SetCurveCountsTheEdgeAndSharesTheComponent) {
  TopologyBuilder b;
  CEdge* e = b.Edge(b.Vertex({0, 0, 0}), b.Vertex({1, 0, 0}));
  CCurve* curve = b.Own(new CCurve());
  // Before any curve is set, the direction is 0 and not reversed.
  EXPECT_EQ(e->GetCurveDir(), 0);
  EXPECT_FALSE(e->IsCurveReversed());

  // Only stored and compared: any address stands in for a component here.
  auto* component = reinterpret_cast<CComponent*>(&curve);
  e->SetParentComponent(component);
  e->SetCurve(curve);
  // Setting the same curve twice counts the edge twice; the count shows no check for repeats.
  e->SetCurve(curve);
  EXPECT_EQ(curve->GetCurveEdgeCount(), 2);
  // The curve takes the edge's parent component.
  EXPECT_EQ(curve->GetParentComponent(), component);
  e->SetParentComponent(nullptr);

  // A one-edge curve: the edge runs with it; the direction is cached until cleared.
  curve->SetFirstEdge(e);
  curve->SetLastEdge(e);
  // Being both the curve's first and last edge, the edge runs with it: direction 1, which is also
  // cached.
  EXPECT_EQ(e->GetCurveDir(), 1);
  EXPECT_EQ(e->GetCachedCurveDir(), 1);
  // Clearing resets the cached direction to 0, so the next GetCurveDir computes it again.
  e->ClearCurveDir();
  EXPECT_EQ(e->GetCachedCurveDir(), 0);
}

// An edge a→b with one use and a one-edge curve, and a spare vertex c.
struct RecordingScene {
  TopologyBuilder b;
  CVertex* va = b.Vertex({0, 0, 0});
  CVertex* vb = b.Vertex({1, 0, 0});
  CVertex* vc = b.Vertex({2, 0, 0});
  // Members initialize in declaration order, so b and the three vertices exist before e and use
  // are built.
  CEdge* e = b.Edge(va, vb);
  CEdgeUse* use = b.Use(e, false);
  CCurve* curve = b.Own(new CCurve());
  // Makes e the curve's only edge, as first and last, so curve-direction calls have a curve to
  // follow.
  RecordingScene() {
    e->SetCurve(curve);
    curve->SetFirstEdge(e);
    curve->SetLastEdge(e);
  }
};

TEST(VertexEdgeRecording, MutatorsRecordBeforeTheirFirstWrite) {
  struct Case {
    const char* what;
    // GetCurveDir appears because it writes the cached direction, so it has to record like any
    // mutator.
    void (*mutate)(RecordingScene&);
    // Deleting the edge negates its identifier, which shows in the curve's
    // dump without the curve being written.
    bool watchCurve = true;
  } cases[] = {
      {"SetPosition", [](RecordingScene& s) { s.va->SetPosition({4, 4, 4}); }},
      {"AddEdge", [](RecordingScene& s) { s.vc->AddEdge(s.e, true); }},
      {"RemoveEdge", [](RecordingScene& s) { s.va->RemoveEdge(s.e); }},
      {"ConnectStartToVertex", [](RecordingScene& s) { s.e->ConnectStartToVertex(s.vc, false); }},
      {"ConnectEndToVertex", [](RecordingScene& s) { s.e->ConnectEndToVertex(s.vc, true); }},
      {"DisconnectVertex", [](RecordingScene& s) { s.e->DisconnectVertex(s.vb); }},
      {"SetEdgeUseHead", [](RecordingScene& s) { s.e->SetEdgeUseHead(nullptr); }},
      {"SetSoft", [](RecordingScene& s) { s.e->SetSoft(true); }},
      {"SetSmooth", [](RecordingScene& s) { s.e->SetSmooth(true); }},
      {"SetCurve", [](RecordingScene& s) { s.e->SetCurve(s.curve); }},
      {"GetCurveDir", [](RecordingScene& s) { s.e->GetCurveDir(); }},
      {"ClearCurveDir", [](RecordingScene& s) { s.e->ClearCurveDir(); }},
      {"CEdge::DeleteByUndoManager", [](RecordingScene& s) { s.e->DeleteByUndoManager(); }, false},
      {"CVertex::DeleteByUndoManager", [](RecordingScene& s) { s.va->DeleteByUndoManager(); }},
  };
  // Each case gets a fresh scene so earlier mutations do not carry over. watched lists every
  // entity a mutator may write, dropping the curve where the case's flag says so.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingScene s;
    std::vector<CEntity*> watched{s.va, s.vb, s.vc, s.e, s.use};
    if (c.watchCurve) watched.push_back(s.curve);
    // Quietly hides notices such as the partial-erase message printed when the scene's edge, which
    // still has a use, is deleted.
    ExpectRecordedBeforeWrite(watched, [&] { Quietly([&] { c.mutate(s); }); });
  }
}
