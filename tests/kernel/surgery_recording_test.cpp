// Every topology operator and every erase records each existing entity before
// its first write and reports each entity it makes as new.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "entities/traversal.h"
#include "model/component.h"
#include "operations/surgery.h"
#include "recording_double.h"
#include "topology_builder.h"
#include "operations/erase.h"

namespace {

using Kind = RecordingUndoManager::Kind;

// Two unit squares side by side sharing the edge x = 1 (the second one folded
// up when `folded`), a 4 x 4 square with a clockwise hole, and a component
// listing all of it.
struct Fixture {
  // Makes the vertices, loops, faces and edges; Alive and Own are used after each case.
  TopologyBuilder build;
  CComponent component;
  std::vector<CVertex*> v;  // the squares' vertices: 0..5
  CFace* left = nullptr;
  CFace* right = nullptr;
  CFace* holed = nullptr;
  std::vector<CVertex*> outer, inner;
  CVertex* mid = nullptr;  // made by a case's set-up

  // With folded set, v[4] and v[5] rise to z = 1, so the right square tilts about the shared edge.
  explicit Fixture(bool folded = false) {
    const double z = folded ? 1 : 0;
    v = build.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, z}, {2, 1, z}});
    left = build.Face({build.Loop({v[0], v[1], v[2], v[3]})});
    right = build.Face({build.Loop({v[1], v[4], v[5], v[2]})});
    outer = build.Vertices({{10, 0, 0}, {14, 0, 0}, {14, 4, 0}, {10, 4, 0}});
    // The inner points go up, right, then down, which turns clockwise in z = 0.
    inner = build.Vertices({{11, 1, 0}, {11, 2, 0}, {12, 2, 0}, {12, 1, 0}});
    holed = build.Face({build.Loop(outer), build.Loop(inner)});
    for (CFace* f : {left, right, holed}) List(f);
  }

  // Lists the face and its edges in the component.
  void List(CFace* f) {
    // The shared edge lies in both squares' loops; the Lists check keeps it listed once.
    component.AddEntity(f);
    for (const CLoop* loop : LoopsOf(f))
      for (const CEdgeUse* u : Cycle(loop))
        if (!component.Lists(u->GetEdge())) component.AddEntity(u->GetEdge());
  }

  // Edge from (1, 0, 0) to (1, 1, 0), shared by left and right.
  CEdge* Shared() const { return v[1]->FindEdgeByOtherVertex(v[2]); }

  // A new edge listed in the component, made outside any recording.
  CEdge* Edge(CVertex* a, CVertex* b) {
    // The edge is made and listed before any ScopedRecording is active, so making it is not part
    // of the recorded mutation.
    CEdge* e = build.Edge(a, b);
    component.AddEntity(e);
    return e;
  }

  // Everything reachable from the component's lists, through every link.
  std::vector<CEntity*> Reachable() {
    // Depth-first search from every listed entity and component vertex. Null links are skipped and
    // the seen set stops revisits, so the result comes in set order, not list order.
    std::set<CEntity*> seen;
    std::vector<CEntity*> todo = component.Entities().to_vector();
    for (CVertex* x : component.Vertices()) todo.push_back(x);
    while (!todo.empty()) {
      CEntity* e = todo.back();
      todo.pop_back();
      if (!e || !seen.insert(e).second) continue;
      switch (e->Type()) {
        case kTypeVertex: {
          auto* x = static_cast<CVertex*>(e);
          for (int i = 0; i < x->GetEdgeCount(); ++i) todo.push_back(x->GetEdgeByIndex(i));
          break;
        }
        case kTypeEdge: {
          auto* x = static_cast<CEdge*>(e);
          todo.insert(todo.end(), {x->GetStartVertex(), x->GetEndVertex(), x->GetEdgeUseHead()});
          break;
        }
        case kTypeEdgeUse: {
          auto* x = static_cast<CEdgeUse*>(e);
          // Follows every link of an edge use, partner included, so the uses of neighbouring faces
          // are reached too.
          todo.insert(todo.end(), {x->GetEdge(), x->GetParentLoop(), x->Next(), x->Prev(), x->Partner()});
          break;
        }
        case kTypeLoop: {
          auto* x = static_cast<CLoop*>(e);
          todo.insert(todo.end(), {x->GetParentFace(), x->GetEdgeUseHead()});
          break;
        }
        case kTypeFace: {
          auto* x = static_cast<CFace*>(e);
          for (int i = 0; i < x->GetNumLoops(); ++i) todo.push_back(x->GetLoop(i));
          break;
        }
        default: break;
      }
    }
    return {seen.begin(), seen.end()};
  }
};

TEST(SurgeryRecording, EveryOperatorRecordsBeforeWritingAndReportsWhatItMakes) {
  struct Case {
    const char* name;
    bool folded;
    std::function<void(Fixture&)> prepare;  // unrecorded set-up
    std::function<void(Fixture&)> mutate;
  } cases[] = {
      {"SplitByVertex of a shared edge", false, nullptr,
       [](Fixture& f) { surgery::SplitByVertex(f.Shared(), f.build.Vertex({1, 0.5, 0})); }},
      {"CombineTo", false,
       [](Fixture& f) {
         // The split runs unrecorded and its new edge is listed; only CheckDelete on that vertex
         // is recorded.
         f.mid = f.build.Vertex({1, 0.5, 0});
         f.component.AddEntity(surgery::SplitByVertex(f.Shared(), f.mid));
       },
       [](Fixture& f) { surgery::CheckDelete(f.mid, &f.component); }},
      {"InsertEdgeTo", false, nullptr,
       [](Fixture& f) {
         CLoop* loop = f.left->GetOuterLoop();
         // Inserts the diagonal v[1]-v[3] at the head of the left square's outer loop.
         surgery::InsertEdgeTo(loop, loop->GetEdgeUseHead(), f.Edge(f.v[1], f.v[3]));
       }},
      {"CFace.Split along a diagonal", false, nullptr,
       [](Fixture& f) {
         // The diagonal from (0, 0) to (1, 1) is made outside recording; only the split is
         // checked.
         CEdge* e = f.Edge(f.v[0], f.v[2]);
         surgery::SplitFace(f.left, f.v[0], e, e, f.v[2], f.left->GetOuterLoop());
       }},
      {"CombineTwoLoops, then CombineWithSelf of the bridge", false, nullptr,
       [](Fixture& f) {
         // The bridge runs from the outline corner (10, 0) to the hole corner (11, 1). The loops
         // are joined, then the bridge is removed again in the same recorded mutation.
         CEdge* e = f.Edge(f.outer[0], f.inner[0]);
         surgery::CombineTwoLoops(f.holed, f.holed->GetLoop(1), f.inner[0], e, e, f.outer[0], f.holed->GetLoop(0));
         surgery::CombineWithSelf(f.holed, e);
       }},
      {"Erase of a bridge edge", false,
       [](Fixture& f) {
         CEdge* e = f.Edge(f.outer[0], f.inner[0]);
         // Here the loops are passed as outer first, then hole; the recorded step is only the
         // erase of the bridge.
         surgery::CombineTwoLoops(f.holed, f.holed->GetLoop(0), f.outer[0], e, e, f.inner[0], f.holed->GetLoop(1));
       },
       [](Fixture& f) { EraseElement(f.outer[0]->FindEdgeByOtherVertex(f.inner[0]), &f.component); }},
      {"Erase of the edge between coplanar faces", false, nullptr,
       [](Fixture& f) { EraseElement(f.Shared(), &f.component); }},
      {"Erase of the edge between folded faces", true, nullptr,
       [](Fixture& f) { EraseElement(f.Shared(), &f.component); }},
      {"Erase of a hole's edge", false, nullptr,
       [](Fixture& f) { EraseElement(f.inner[0]->GetEdgeByIndex(0), &f.component); }},
      {"CFace.Erase", false, nullptr, [](Fixture& f) { EraseElement(f.holed, &f.component); }},
      {"AddHole and MakeNewHole", false, nullptr,
       [](Fixture& f) {
         // The triangle spans 12.5..13 in x and 2.5..3 in y, inside the outline and clear of the
         // hole, which ends at 12 and 2.
         std::vector<CVertex*> small = f.build.Vertices({{12.5, 2.5, 0}, {13, 2.5, 0}, {13, 3, 0}});
         CLoop* loop = f.build.Loop(small);
         surgery::AddHole(f.holed, loop);
         surgery::MakeNewHole(f.left, loop);
       }},
      {"PopulateVertex and AddLine", false, nullptr,
       [](Fixture& f) {
         surgery::PopulateVertex(&f.component, {1, 0.25, 0});
         surgery::AddLine(&f.component, {0.5, 0, 0}, {0.5, 1, 0});
         // This line lies at x = 20, away from every face.
         surgery::AddLine(&f.component, {20, 0, 0}, {20, 1, 0});
       }},
      {"CheckAndMoveInnerLoop", false,
       [](Fixture& f) {  // the outline shrinks below the hole
         f.outer[2]->SetPosition({14, 0.5, 0});
         f.outer[3]->SetPosition({10, 0.5, 0});
       },
       [](Fixture& f) { surgery::CheckAndMoveInnerLoop(f.holed, f.left); }},
      {"RemoveAllConnectedInnerLoop", false, nullptr,
       [](Fixture& f) { surgery::RemoveAllConnectedInnerLoop(f.inner[0]->GetEdgeByIndex(0)); }},
      {"exchange_edgeuse_with_loop and remove_tail", false, nullptr,
       [](Fixture& f) {
         surgery::ExchangeEdgeUseWithLoop(f.left->GetOuterLoop(), f.right->GetOuterLoop());
         surgery::RemoveTail(f.left->GetOuterLoop()->GetEdgeUseHead());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh fixture, so no case sees another's writes.
    Fixture f(c.folded);
    if (c.prepare) c.prepare(f);
    // Watched entities are collected after prepare, so set-up writes are neither checked nor
    // counted as new.
    const std::vector<CEntity*> watched = f.Reachable();
    const std::set<CEntity*> old(watched.begin(), watched.end());
    auto manager = ExpectRecordedBeforeWrite(watched, [&] { c.mutate(f); });
    // A mutator that reports nothing fails here even if it wrote nothing watched.
    EXPECT_FALSE(manager->events.empty());
    // What the operator made and left in the model was reported as new.
    for (CEntity* e : f.Reachable()) {
      // Entities that existed before, and those handed over with a negated id, are not checked.
      if (old.count(e) || e->GetID() < 0) continue;
      // A vertex counts once an edge ends at it.
      const bool made = e->Type() != kTypeVertex || static_cast<CVertex*>(e)->GetEdgeCount() > 0;
      // Entities the builder reports as alive are skipped; so are vertices that no edge ends at.
      if (made && !f.build.Alive(e)) {
        EXPECT_TRUE(manager->Reported(Kind::kNew, e)) << Dump(e);
      }
      // Every newly reached entity goes to build.Own after its check, so a later Alive call sees
      // it.
      f.build.Own(e);
    }
  }
}

}  // namespace
