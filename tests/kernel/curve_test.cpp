/*
 * Tests the curve entity that strings edges into one chain. The Chain fixture puts vertices on a
 * radius-10 circle in z = 0 and joins them with edges that all point at one curve, some of them
 * optionally stored reversed. The tests check walking the chain, listing its vertices, direction
 * codes, splitting when a hard edge meets an inner vertex, repairing the end links from any edge,
 * snapshots, and that each mutator records undo data before it writes. Split prints a message to
 * stdout, so those tests capture stdout around the call and compare it with SplitMessage. Curves
 * made by Split are handed to the builder through CurveOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "entities/curve.h"
#include "entities/edge.h"
#include "entities/guide_line.h"
#include "entities/vertex.h"
#include "recording_double.h"
#include "topology_builder.h"

namespace {

using Kind = RecordingUndoManager::Kind;

// Vertices v[0..n] (v[n] is v[0] for a closed chain) and edges e[i] = v[i]→v[i+1]
// on one curve from e[0] to e[n-1]. `reversed` lists edges stored as v[i+1]→v[i].
struct Chain {
  // Declared first because members initialise in declaration order, and curve's initialiser
  // already calls b.Own.
  TopologyBuilder b;
  std::vector<CVertex*> v;
  std::vector<CEdge*> e;
  CCurve* curve = b.Own(new CCurve());

  // Vertex i sits at angle 2πi/edges. An open chain needs edges + 1 vertices, so Chain(3, false)
  // puts v[3] at angle 2π, on v[0]'s position but as a separate vertex.
  Chain(int edges, bool closed, std::vector<int> reversed = {}) {
    for (int i = 0; i < edges + (closed ? 0 : 1); ++i) {
      const double a = 2 * M_PI * i / edges;
      v.push_back(b.Vertex({std::cos(a) * 10, std::sin(a) * 10, 0}));
    }
    // A closed chain reuses v[0] as v[edges], so the last edge runs back into the first vertex.
    if (closed) v.push_back(v[0]);
    for (int i = 0; i < edges; ++i) {
      // A listed index is built from v[i+1] to v[i] but still joins the same curve in the same
      // position.
      const bool flip = std::find(reversed.begin(), reversed.end(), i) != reversed.end();
      e.push_back(flip ? b.Edge(v[i + 1], v[i]) : b.Edge(v[i], v[i + 1]));
      e.back()->SetCurve(curve);
    }
    // The ends are set only after every edge has its curve, making e[0] the first edge and e[n-1]
    // the last.
    curve->SetFirstEdge(e.front());
    curve->SetLastEdge(e.back());
  }

  // A plain edge from v[i] to a new vertex, connected with curve splitting.
  CEdge* Spur(int i) { return b.Own(new CEdge(v[i], b.Vertex({0, 0, 5.0 + i}), true)); }

  // The curve an edge belongs to now, adopted by the builder when Split made it.
  CCurve* CurveOf(int i) { return b.Own(e[i]->GetCurve()); }

  std::vector<CEdge*> Edges(std::initializer_list<int> indices) {
    std::vector<CEdge*> out;
    for (int i : indices) out.push_back(e[i]);
    return out;
  }
};

// This is the exact text Split writes to stdout, including the new curve's ID.
std::string SplitMessage(const CCurve* c) { return "Split: new curve " + std::to_string(c->GetID()) + " is created\n"; }

}  // namespace

TEST(CurveChain, OpenChainWalks) {
  Chain c(3, false);
  // Edges stored in the curve's own running direction report direction code 1.
  for (CEdge* e : c.e) EXPECT_EQ(c.curve->GetEdgeDir(e), 1);
  EXPECT_EQ(c.curve->GetEdges(), c.e);
  EXPECT_EQ(c.curve->GetFirstVertex(), c.v[0]);
  EXPECT_EQ(c.curve->GetLastVertex(), c.v[3]);
  EXPECT_FALSE(c.curve->IsLoopCircle());

  std::vector<CVertex*> vertices{c.v[3]};
  // The vector already holds v[3], so the expected 4 is its full size after GetVertices appends
  // v[0], v[1] and v[2].
  EXPECT_EQ(c.curve->GetVertices(vertices), 4);  // three of its own, the last vertex left out
  EXPECT_EQ(vertices, (std::vector<CVertex*>{c.v[3], c.v[0], c.v[1], c.v[2]}));

  // At v[1], the curve edge on the other side of e[1] is e[0]. At the open end v[0] there is no
  // such edge.
  EXPECT_EQ(c.curve->GetNextEdge(c.e[1], c.v[1]), c.e[0]);
  EXPECT_EQ(c.curve->GetNextEdge(c.e[0], c.v[0]), nullptr);
}

TEST(CurveChain, ReversedEdgesRunAgainstTheCurve) {
  Chain c(3, false, {0, 1});
  // Edges stored against the curve report direction code 2.
  EXPECT_EQ(c.curve->GetEdgeDir(c.e[0]), 2);
  EXPECT_EQ(c.curve->GetEdgeDir(c.e[1]), 2);
  EXPECT_EQ(c.curve->GetEdgeDir(c.e[2]), 1);
  EXPECT_TRUE(c.e[1]->IsCurveReversed());
  EXPECT_EQ(c.curve->GetFirstVertex(), c.v[0]);  // the far end of a reversed first edge
  EXPECT_EQ(c.curve->GetEdges(), c.e);
  std::vector<CVertex*> vertices;
  c.curve->GetVertices(vertices);
  // The vertices still come out in curve order, not in the stored order of the edges.
  EXPECT_EQ(vertices, (std::vector<CVertex*>{c.v[0], c.v[1], c.v[2]}));

  // A two-edge curve decides on its last edge directly.
  Chain two(2, false, {0});
  EXPECT_EQ(two.curve->GetEdgeDir(two.e[0]), 2);
  EXPECT_EQ(two.curve->GetEdgeDir(two.e[1]), 1);

  // With no first edge, the direction is 0, there is no first vertex and the edge list is empty.
  Chain headless(2, false);
  headless.curve->SetFirstEdge(nullptr);
  EXPECT_EQ(headless.curve->GetEdgeDir(headless.e[1]), 0);
  EXPECT_EQ(headless.curve->GetFirstVertex(), nullptr);
  EXPECT_TRUE(headless.curve->GetEdges().empty());
}

TEST(CurveChain, ClosedChainYieldsEachVertexOnce) {
  Chain c(8, true);
  EXPECT_TRUE(c.curve->IsLoopCircle());
  EXPECT_EQ(c.curve->GetEdges().size(), 8u);
  std::vector<CVertex*> vertices;
  // The closure vertex is listed once, so an 8-edge loop yields 8 vertices, not 9.
  EXPECT_EQ(c.curve->GetVertices(vertices), 8);
  EXPECT_EQ(vertices.front(), c.v[0]);
  EXPECT_EQ(vertices.back(), c.v[7]);

  // A third edge at the closure vertex makes it no longer a circle.
  c.b.Edge(c.v[0], c.b.Vertex({0, 0, 3}));
  EXPECT_FALSE(c.curve->IsLoopCircle());
}

TEST(CurveChain, BranchingChainStillEnds) {
  // A fourth curve edge from v[3] back to v[1], listed at v[1] after e[1] and
  // before e[0]: walking on from it at v[1] goes round e[1], e[2] again.
  Chain c(3, false);
  CEdge* branch = c.b.Edge(c.v[3], c.v[1]);
  branch->SetCurve(c.curve);
  // Re-adding e[0] moves it behind branch in v[1]'s list, giving the order the comment above
  // describes.
  c.v[1]->RemoveEdge(c.e[0]);
  c.v[1]->AddEdge(c.e[0], false);
  // The last edge is detached from the chain, so the walk never meets it and must stop some other
  // way. Hence only upper bounds are checked.
  c.curve->SetLastEdge(c.b.Edge(c.b.Vertex({50, 0, 0}), c.b.Vertex({51, 0, 0})));
  EXPECT_LE(c.curve->GetEdges().size(), 4u);
  std::vector<CVertex*> vertices;
  EXPECT_LE(c.curve->GetVertices(vertices), 5);
  // UpdateEdgeLink started inside the branch must also end and leave a first edge set.
  c.curve->UpdateEdgeLink(c.e[1]);
  EXPECT_NE(c.curve->GetFirstEdge(), nullptr);
}

TEST(CurveSplit, ConnectingAtAnInnerVertexCutsTheCurve) {
  Chain c(3, false);
  testing::internal::CaptureStdout();
  CEdge* spur = c.Spur(1);
  const std::string out = testing::internal::GetCapturedStdout();

  // v[1] lists e[0] before e[1]: e[0]'s side becomes the new curve.
  CCurve* cut = c.CurveOf(0);
  ASSERT_NE(cut, c.curve);
  EXPECT_EQ(out, SplitMessage(cut));
  // The spur itself joins no curve. It is the third entry in v[1]'s edge list.
  EXPECT_EQ(spur->GetCurve(), nullptr);
  EXPECT_EQ(c.v[1]->GetEdgeByIndex(2), spur);

  EXPECT_EQ(cut->GetCurveEdgeCount(), 1);
  EXPECT_EQ(cut->GetFirstEdge(), c.e[0]);
  EXPECT_EQ(cut->GetLastEdge(), c.e[0]);
  EXPECT_EQ(c.curve->GetCurveEdgeCount(), 2);
  EXPECT_EQ(c.curve->GetEdges(), c.Edges({1, 2}));
  EXPECT_EQ(c.curve->GetFirstVertex(), c.v[1]);
  // After the cut, v[1] is an end of both curves rather than an inner curve vertex.
  EXPECT_FALSE(c.v[1]->IsCurveVertex());

  // Without splitting, or at an end of the curve, nothing is cut.
  testing::internal::CaptureStdout();
  // Passing false connects the edge without curve splitting. v[3], in the next call, is an end of
  // the curve.
  c.b.Own(new CEdge(c.v[2], c.b.Vertex({7, 7, 7}), false));
  c.Spur(3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(c.curve->GetCurveEdgeCount(), 2);
  EXPECT_EQ(c.e[1]->GetCurve(), c.curve);
}

TEST(CurveSplit, ClosedCurveIsCutOnlyAwayFromItsClosure) {
  Chain c(8, true);
  testing::internal::CaptureStdout();
  // Neither an explicit Split at the closure vertex v[0] nor a spur there cuts the loop.
  c.curve->Split(c.v[0], c.e[0], c.e[7]);
  c.Spur(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(c.curve->GetCurveEdgeCount(), 8);

  testing::internal::CaptureStdout();
  c.Spur(3);
  const std::string out = testing::internal::GetCapturedStdout();
  // The spur at v[3] separates e[0..2], which becomes the new curve, from e[3..7], which stay.
  // Both results are open.
  CCurve* cut = c.CurveOf(2);
  EXPECT_EQ(out, SplitMessage(cut));
  EXPECT_EQ(cut->GetEdges(), c.Edges({0, 1, 2}));
  EXPECT_EQ(c.curve->GetEdges(), c.Edges({3, 4, 5, 6, 7}));
  EXPECT_EQ(cut->GetCurveEdgeCount(), 3);
  EXPECT_EQ(c.curve->GetCurveEdgeCount(), 5);
  EXPECT_EQ(cut->GetFirstVertex(), c.v[0]);
  EXPECT_EQ(cut->GetLastVertex(), c.v[3]);
  EXPECT_EQ(c.curve->GetFirstVertex(), c.v[3]);
  EXPECT_EQ(c.curve->GetLastVertex(), c.v[0]);
  EXPECT_FALSE(cut->IsLoopCircle());
  EXPECT_FALSE(c.curve->IsLoopCircle());
}

TEST(CurveSplit, CurveWhoseCountRunsOutIsDeletedAndItsEdgesMove) {
  Chain c(3, false);
  // A curve that counts one of its three edges: the first moved edge empties it.
  CCurve* thin = c.b.Own(new CCurve());
  for (CEdge* e : c.e) e->SetCurve(thin);
  c.b.Own(new CCurve())->ExchangeData(thin);  // thin: count 0, no ends
  // The count now says one edge, while three edges point at thin.
  thin->AddEdgeNumber();
  thin->SetFirstEdge(c.e[0]);
  thin->SetLastEdge(c.e[2]);
  testing::internal::CaptureStdout();
  // Moving e[0] and e[1] to the new curve runs the count out, and the test expects thin to be
  // destroyed.
  thin->Split(c.v[2], c.e[1], c.e[2]);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(c.b.Alive(thin));
  CCurve* cut = c.CurveOf(1);
  EXPECT_NE(cut, thin);
  EXPECT_EQ(c.e[0]->GetCurve(), cut);
  // The new curve counts both moved edges.
  EXPECT_EQ(cut->GetCurveEdgeCount(), 2);
}

TEST(CurveLinks, UpdateEdgeLinkFindsTheEndsFromAnyEdge) {
  // The ends point at e[3] and e[2] has lost its stored direction. The walk from e[1] must still
  // recover e[0] as first and e[3] as last.
  Chain open(4, false, {2});
  open.curve->SetFirstEdge(open.e[3]);
  open.curve->SetLastEdge(open.e[3]);
  open.e[2]->ClearCurveDir();
  open.curve->UpdateEdgeLink(open.e[1]);
  EXPECT_EQ(open.curve->GetFirstEdge(), open.e[0]);
  EXPECT_EQ(open.curve->GetLastEdge(), open.e[3]);

  Chain closed(6, true);
  // A loop has no natural end, so the start edge becomes the first edge and the edge before it
  // becomes the last.
  closed.curve->UpdateEdgeLink(closed.e[2]);
  EXPECT_EQ(closed.curve->GetFirstEdge(), closed.e[2]);
  EXPECT_EQ(closed.curve->GetLastEdge(), closed.e[1]);
  EXPECT_EQ(closed.curve->GetFirstVertex(), closed.v[2]);
}

TEST(CurveLinks, GetCurvePointPairsOnlyTheFirstTwoCurveEdges) {
  Chain c(2, false);
  CCurve* other = c.b.Own(new CCurve());
  CVertex* hub = c.v[1];
  CEdge* plain = c.b.Edge(hub, c.b.Vertex({0, 0, 9}));
  // With one plain edge beside two edges of the same curve, the pair found is e[0] and e[1].
  RBoolEntity2 at = hub->GetCurvePoint();
  EXPECT_TRUE(at.found);
  EXPECT_EQ(at.edgeA, c.e[0]);
  EXPECT_EQ(at.edgeB, c.e[1]);

  // Put another curve's edge between them in list order.
  hub->RemoveEdge(c.e[1]);
  // plain now belongs to another curve and sits before e[1] in hub's list. The first two curve
  // edges are then from different curves, so nothing is found.
  plain->SetCurve(other);
  hub->AddEdge(c.e[1], false);
  at = hub->GetCurvePoint();
  EXPECT_FALSE(at.found);
  EXPECT_EQ(at.edgeA, nullptr);
  EXPECT_FALSE(hub->IsCurveVertex());
}

TEST(CurveLinks, NeedsSplitAtAHardThirdEdge) {
  Chain c(2, false);
  CVertex* hub = c.v[1];
  EXPECT_FALSE(c.curve->NeedsSplitAt(hub));  // only the curve's own two edges
  CEdge* third = c.b.Edge(hub, c.b.Vertex({0, 0, 9}));
  // A soft third edge does not force a split, but a hard one does. The end vertex v[0] never needs
  // one.
  third->SetSoft(true);
  EXPECT_FALSE(c.curve->NeedsSplitAt(hub));
  third->SetSoft(false);
  EXPECT_TRUE(c.curve->NeedsSplitAt(hub));
  EXPECT_FALSE(c.curve->NeedsSplitAt(c.v[0]));

  CCurve* other = c.b.Own(new CCurve());
  // A hard third edge still forces a split when it belongs to a different curve.
  third->SetCurve(other);
  EXPECT_TRUE(c.curve->NeedsSplitAt(hub));
}

TEST(CurveSnapshots, CopyAndExchangeTheChainEnds) {
  Chain c(3, false);
  // The copy has ID 0 but an otherwise identical dump.
  auto* copy = c.b.Own(static_cast<CCurve*>(c.curve->MakeCopy()));
  EXPECT_EQ(copy->GetID(), 0);
  EXPECT_EQ(Dump(copy), Dump(c.curve));

  CCurve* fresh = c.b.Own(c.curve->NewCurve());
  EXPECT_GT(fresh->GetID(), 0);
  // fresh starts empty, so the exchange moves the chain into it and leaves the original with no
  // ends and a count of 0.
  fresh->ExchangeData(c.curve);
  EXPECT_EQ(fresh->GetFirstEdge(), c.e[0]);
  EXPECT_EQ(fresh->GetCurveEdgeCount(), 3);
  EXPECT_EQ(c.curve->GetFirstEdge(), nullptr);
  EXPECT_EQ(c.curve->GetCurveEdgeCount(), 0);
}

TEST(CurveRecording, MutatorsRecordBeforeTheirFirstWrite) {
  struct Case {
    const char* what;
    void (*mutate)(Chain&);
  } cases[] = {
      {"AddEdgeNumber", [](Chain& c) { c.curve->AddEdgeNumber(); }},
      {"SetFirstEdge", [](Chain& c) { c.curve->SetFirstEdge(c.e[1]); }},
      {"SetLastEdge", [](Chain& c) { c.curve->SetLastEdge(c.e[1]); }},
      {"GetFirstVertex", [](Chain& c) { c.curve->GetFirstVertex(); }},
      {"UpdateEdgeLink", [](Chain& c) { c.curve->UpdateEdgeLink(c.e[2]); }},
      {"Split", [](Chain& c) { c.curve->Split(c.v[2], c.e[2], c.e[1]); }},
      {"AddEdge splitting", [](Chain& c) { c.Spur(1); }},
      {"TestCurveSplit", [](Chain& c) { c.v[3]->TestCurveSplit(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets a fresh four-edge chain with e[1] reversed. The curve, every vertex and every
    // edge are watched for a write that comes before its record.
    Chain c(4, false, {1});
    std::vector<CEntity*> watched{c.curve};
    watched.insert(watched.end(), c.v.begin(), c.v.end());
    watched.insert(watched.end(), c.e.begin(), c.e.end());
    auto manager = ExpectRecordedBeforeWrite(watched, [&] {
      testing::internal::CaptureStdout();  // the split message
      k.mutate(c);
      testing::internal::GetCapturedStdout();
    });
    // Curves that a split made are adopted here so the builder releases them.
    for (CEdge* e : c.e) c.b.Own(e->GetCurve());
    for (const auto& ev : manager->events)  // a split's new curve is not reported as new
      EXPECT_FALSE(ev.kind == Kind::kNew && ev.entity->Type() == kTypeCurve);
  }
}

TEST(GuideLine, LoadIsUnrecordedAndSnapshotsKeepOnlyTheFlags) {
  TopologyBuilder b;
  ScopedRecording recording;
  CGuideLine* g = b.Own(CGuideLine::Load({1, 2, 3}, {0, 0, 1}));
  // Loading while recording is active reports nothing.
  EXPECT_TRUE(recording.manager.events.empty());
  EXPECT_GT(g->GetID(), 0);
  EXPECT_EQ(g->Type(), kTypeGuideLine);
  // The class name reported is that of the base entity.
  EXPECT_STREQ(g->GetClassName(), "CEntity");
  const CStraightLine line = g->GetStraightLine();
  EXPECT_EQ(line.orig.y, 2);
  EXPECT_EQ(line.dir.z, 1);

  g->SetHide(true);
  CEntity* copy = b.Own(g->MakeCopy());
  // The copy is not a guide line but a drawing element that keeps the hide flag.
  EXPECT_EQ(dynamic_cast<CGuideLine*>(copy), nullptr);
  EXPECT_TRUE(static_cast<CDrawingElement*>(copy)->IsHide());
}
