/*
 * Tests CheckValidity and ValidityMessage, mostly on a closed unit cube built with
 * TopologyBuilder. A sound cube must check clean at both levels, and a table of cases each breaks
 * one link, checks one entity, and compares three things: the returned code, the result recorded
 * for that entity, and the exact report text. Each check runs inside ExpectRecordedBeforeWrite, so
 * any write must be recorded with the undo manager first. In report mode every watched entity's
 * Dump must also match its value from before the check. Other tests cover results remembered
 * across calls, repairs that leave the model clean, and a component that drops broken members or
 * stops at a corrupt one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "entities/curve.h"
#include "entities/guide_line.h"
#include "model/validity.h"
#include "model/component.h"
#include "recording_double.h"
#include "topology_builder.h"

namespace {

using Kind = RecordingUndoManager::Kind;

// Levels passed to CheckValidity: kReport only describes defects, while kRepair also repairs the
// ones it can and then returns the repaired result.
constexpr int kReport = 0;
constexpr int kRepair = 1;

// "CEdge(12)", as the report names entities.
std::wstring N(const CEntity* e) {
  // Widens the class name one char at a time into a wide string, so only plain ASCII class names
  // come out right; for example class CEdge with ID 12 gives L"CEdge(12)", the form the expected
  // reports use.
  std::wstring name;
  for (const char* c = e->GetClassName(); *c; ++c) name += static_cast<wchar_t>(*c);
  return name + L"(" + std::to_wstring(e->GetID()) + L")";
}

// A closed unit cube in a component: eight vertices, twelve edges (each used
// by two faces) and six faces whose outer loops run counter-clockwise seen
// from outside.
struct Cube {
  // Declared first because the next two members' initializers call build, and default member
  // initializers run in declaration order.
  TopologyBuilder build;
  CComponent* component = build.Own(new CComponent());
  std::vector<CVertex*> v = build.Vertices(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
  std::vector<CFace*> faces;
  std::vector<CEdge*> edges;
  // Set by cases that create an entity which the expected report or the after-check has to name.
  CEntity* extra = nullptr;  // an entity a case made, for its expected report

  Cube() {
    // Each row holds indices into v for one face's corners. Row {0,3,2,1} is the bottom face at z
    // = 0: (0,1,0) x (1,0,0) = (0,0,-1), a normal pointing out of the cube.
    const int corners[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& c : corners) faces.push_back(build.Face({build.Loop({v[c[0]], v[c[1]], v[c[2]], v[c[3]]})}));
    // Each edge is reached from both of its faces, so the find keeps only its first sighting and
    // the list ends with 12 edges.
    for (CFace* f : faces)
      for (CEdgeUse* u : Uses(f->GetOuterLoop()))
        if (std::find(edges.begin(), edges.end(), u->GetEdge()) == edges.end()) edges.push_back(u->GetEdge());
    // Only edges and faces join the component, giving 12 + 6 = 18 members; the tests below count
    // on that number.
    for (CEdge* e : edges) component->AddEntity(e);
    for (CFace* f : faces) component->AddEntity(f);
  }

  // The uses in loop order, stopping where a broken cycle repeats itself.
  static std::vector<CEdgeUse*> Uses(const CLoop* loop) {
    std::vector<CEdgeUse*> uses;
    // Stops at a null link or at the first use already collected. If a,b,c,d has d pointing back
    // to b, this yields a,b,c,d and ends instead of looping.
    for (CEdgeUse* u = loop->GetEdgeUseHead(); u && std::find(uses.begin(), uses.end(), u) == uses.end();
         u = u->Next())
      uses.push_back(u);
    return uses;
  }

  // A unit square face at height z, with its edges, added to the component.
  CFace* Square(double z) {
    // Built from positions, so the square gets its own four vertices and edges. Only the edges and
    // the face are added to the component.
    CFace* face = build.Face({build.Loop(std::vector<CVector3D>{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}})});
    for (CEdgeUse* u : Uses(face->GetOuterLoop())) component->AddEntity(u->GetEdge());
    component->AddEntity(face);
    return face;
  }

  // A face on one loop of uses running forward along the given edges.
  CFace* FaceAlong(const std::vector<CEdge*>& chain) {
    std::vector<CEdgeUse*> uses;
    // Every use gets the flag false, unlike the use built with true for the backward half of the
    // two-use loop below.
    for (CEdge* e : chain) uses.push_back(build.Use(e, false));
    // The face and loop are only owned by build and never added to the component.
    return build.Own(CFace::Load(false, CPlane(), {build.Own(CLoop::Load(true, true, uses))}, nullptr, nullptr));
  }

  CLoop* Outer(int face) const { return faces[face]->GetOuterLoop(); }
  // Walks the loop again on each call, so after a case rewires links the index follows the current
  // Next order.
  CEdgeUse* Use(int face, int i) const { return Uses(Outer(face))[i]; }

  // Every entity of the cube and of whatever a case added, for recording checks.
  std::vector<CEntity*> All(const std::vector<CEntity*>& extra) const {
    // Order is vertices, edges, then each face with its loop and uses, then the extras.
    // BrokenLinks pairs Dumps by this index, so the order must not change between the two calls.
    std::vector<CEntity*> all(v.begin(), v.end());
    all.insert(all.end(), edges.begin(), edges.end());
    for (CFace* f : faces) {
      all.push_back(f);
      all.push_back(f->GetOuterLoop());
      for (CEdgeUse* u : Uses(f->GetOuterLoop())) all.push_back(u);
    }
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
};

// Wraps a check on a fresh report, returning the text and passing the code out through code.
std::wstring Check(CEntity* e, int level, int& code) {
  ValidityMessage message;
  code = CheckValidity(e, level, &message);
  return message.GetErrorMessage();
}

TEST(ValidityMessage, ResultsErrorAndFixes) {
  TopologyBuilder build;
  CVertex* a = build.Vertex({0, 0, 0});
  CVertex* b = build.Vertex({1, 0, 0});
  ValidityMessage m;
  EXPECT_TRUE(m.UseMap());
  EXPECT_EQ(m.FindEntityResult(a), -1);
  // SetEntityResult returns the result it stored. error keeps the largest result seen, even after
  // an entity's own result is lowered, as with a going from 2 to 0 below.
  EXPECT_EQ(m.SetEntityResult(a, 2), 2);
  EXPECT_EQ(m.SetEntityResult(b, 1), 1);
  EXPECT_EQ(m.error, 2);  // only grows
  EXPECT_EQ(m.SetEntityResult(a, 0), 0);
  EXPECT_EQ(m.FindEntityResult(a), 0);
  // A null entity is a valid key with a result of its own; the partner case later relies on this.
  EXPECT_EQ(m.SetEntityResult(nullptr, 3), 3);
  EXPECT_EQ(m.FindEntityResult(nullptr), 3);
  EXPECT_EQ(m.error, 3);

  // Results outside the usual codes, and a second live report on the same
  // entities: each report keeps its own results.
  {
    ValidityMessage other;
    EXPECT_EQ(other.FindEntityResult(a), -1);
    EXPECT_EQ(other.SetEntityResult(a, 100), 100);
    EXPECT_EQ(other.SetEntityResult(b, 3), 3);
    EXPECT_EQ(m.SetEntityResult(b, -7), -7);
    EXPECT_EQ(other.FindEntityResult(a), 100);
    EXPECT_EQ(other.FindEntityResult(b), 3);
    EXPECT_EQ(m.FindEntityResult(a), 0);
    EXPECT_EQ(m.FindEntityResult(b), -7);
  }
  EXPECT_EQ(m.SetEntityResult(b, 1), 1);
  EXPECT_EQ(m.FindEntityResult(b), 1);
  EXPECT_EQ(ValidityMessage().FindEntityResult(a), -1);  // a new report knows nothing

  // Of the levels tried, only 1 returns true, and only that call adds the repair marker to the
  // text.
  EXPECT_FALSE(m.TestFix(0));
  EXPECT_FALSE(m.TestFix(2));
  EXPECT_EQ(m.GetErrorMessage(), L"");
  EXPECT_TRUE(m.TestFix(1));
  // Append takes a printf-style UTF-8 format; GetErrorMessage returns the joined text as a wide
  // string.
  m.Append(u8"%s的第%d个Loop\n", "CFace(7)", 2);
  EXPECT_EQ(m.GetErrorMessage(), L"- fixed\nCFace(7)的第2个Loop\n");
}

TEST(Validity, SoundModelChecksCleanInBothModes) {
  // Each level gets a fresh cube, so repair mode cannot lean on a report run.
  for (int level : {kReport, kRepair}) {
    Cube cube;
    CGuideLine* guide = cube.build.Own(new CGuideLine());
    cube.component->AddEntity(guide);
    ValidityMessage m;
    // No entity may be written unless it was recorded first, and the kChange count below shows
    // nothing was changed at all.
    auto manager = ExpectRecordedBeforeWrite(cube.All({guide}), [&] {
      EXPECT_EQ(CheckValidity(cube.component, level, &m), kValid);
    });
    EXPECT_EQ(m.GetErrorMessage(), L"");
    EXPECT_EQ(m.error, 0);
    EXPECT_EQ(manager->Count(Kind::kChange), 0);
    // 12 edges, 6 faces and the guide line; a clean check removes no member.
    EXPECT_EQ(cube.component->getNumEntities(), 12 + 6 + 1);
    // The walk reached every kind of entity.
    for (CEntity* e : cube.All({guide, cube.component})) EXPECT_EQ(m.FindEntityResult(e), kValid) << N(e);
  }
}

TEST(Validity, RecordedResultsShortCutLaterChecks) {
  Cube cube;
  // Makes edges[0]'s check report a defect that repair mode could mend.
  cube.v[0]->RemoveEdge(cube.edges[0]);
  CEdge* edge = cube.edges[0];
  ValidityMessage m;
  EXPECT_EQ(CheckValidity(edge, kReport, &m), kRepairable);
  const std::wstring first = m.GetErrorMessage();
  EXPECT_NE(first, L"");
  // The second call finds edge's result already stored in m and returns it unchanged. The text
  // stays the same and the vertex still lacks the edge, showing nothing was repaired.
  EXPECT_EQ(CheckValidity(edge, kRepair, &m), kRepairable);  // not checked (nor repaired) again
  EXPECT_EQ(m.GetErrorMessage(), first);
  EXPECT_FALSE(cube.v[0]->HasEdge(edge));
}

// One broken link per case. `check` is the entity checked; report mode must
// leave every entity as it was, repair mode must record before writing.
struct BrokenCase {
  const char* name;
  int level;
  std::function<CEntity*(Cube&)> breakIt;
  int code;
  std::function<std::wstring(Cube&, CEntity*)> report;
  std::function<void(Cube&, CEntity*, const ValidityMessage&)> after = [](Cube&, CEntity*, const ValidityMessage&) {};
};

// A vertex and an edge far from the cube, listed by v[0] although the edge does not end there.
CEdge* StrayEdge(Cube& c) { return c.build.Edge(c.build.Vertex({5, 0, 0}), c.build.Vertex({6, 0, 0})); }

// A curve along three new edges p0-p1-p2-p3 of the component, running forward.
struct Polyline {
  // The polyline's corners lie at z = 3, clear of the cube.
  std::vector<CVertex*> p;
  std::vector<CEdge*> e;
  CCurve* curve;
  Polyline(Cube& c) {
    p = c.build.Vertices({{0, 0, 3}, {1, 0, 3}, {2, 0, 3}, {3, 0, 3}});
    curve = c.build.Own(new CCurve());
    for (int i = 0; i < 3; ++i) {
      e.push_back(c.build.Edge(p[i], p[i + 1]));
      c.component->AddEntity(e.back());
      e.back()->SetCurve(curve);
    }
    // The curve's ends are set to the first and last of the three edges.
    curve->SetFirstEdge(e[0]);
    curve->SetLastEdge(e[2]);
    for (CEdge* edge : e) edge->GetCurveDir();  // fill the caches, so checks write nothing
  }
};

// A square face at z = 8 with a square hole whose second use runs backwards.
CFace* BrokenHole(Cube& c) {
  // The outer square and the hole run in opposite turning directions. Reversing the hole's second
  // use breaks its join with the first use.
  CFace* face = c.build.Face({c.build.Loop(std::vector<CVector3D>{{0, 0, 8}, {4, 0, 8}, {4, 4, 8}, {0, 4, 8}}),
                              c.build.Loop(std::vector<CVector3D>{{1, 1, 8}, {1, 2, 8}, {2, 2, 8}, {2, 1, 8}})});
  // Stored in extra so BrokenHoleReport can name the reversed use.
  c.extra = Cube::Uses(face->GetLoop(1))[1];
  static_cast<CEdgeUse*>(c.extra)->Reverse();
  return face;
}

std::wstring BrokenHoleReport(Cube& c, CEntity* face) {
  // The loop's line about the use comes first and the face's line about loop 1 second; this is the
  // order both broken-hole cases expect.
  return N(static_cast<CFace*>(face)->GetLoop(1)) + L"的" + N(c.extra) + L"跟上一个的没有首尾相连\n" + N(face) +
         L"的第1个Loop不是一个inner_loop\n";
}

// A curve that reports another class than its own.
class OddCurve : public CCurve {
 public:
  // Claims the vertex class, so a check that trusts GetClass sees something other than a curve.
  const EntityClass* GetClass() const override { return &kVertexClass; }
};

const std::vector<BrokenCase>& BrokenCases() {
  // Built once on the first call. Each breakIt gets the fresh Cube of its run, so reuse carries no
  // state between runs.
  static const std::vector<BrokenCase> cases = {
      // Vertices.
      {"vertex lists an edge twice, report", kReport,
       [](Cube& c) {
         // v[0] already lists three cube edges; this adds edges[0] a second time.
         c.v[0]->AddEdge(c.edges[0], false);
         return c.v[0];
       },
       kRepairable, [](Cube& c, CEntity* v) { return N(v) + L"的" + N(c.edges[0]) + L"引用多次"; }},
      {"vertex lists an edge twice, repair", kRepair,
       [](Cube& c) {
         c.v[0]->AddEdge(c.edges[0], false);
         return c.v[0];
       },
       kValid, [](Cube& c, CEntity* v) { return N(v) + L"的" + N(c.edges[0]) + L"引用多次- fixed\n"; },
       [](Cube& c, CEntity*, const ValidityMessage&) {
         // After repair, v[0] lists three edges and still includes edges[0].
         EXPECT_EQ(c.v[0]->GetEdgeCount(), 3);
         EXPECT_TRUE(c.v[0]->HasEdge(c.edges[0]));
       }},
      {"vertex lists an edge that does not end there, repair", kRepair,
       [](Cube& c) {
         // Neither end of the stray edge is v[0]; repair drops it, leaving v[0] with three edges.
         c.extra = StrayEdge(c);
         c.v[0]->AddEdge(static_cast<CEdge*>(c.extra), false);
         return c.v[0];
       },
       kValid, [](Cube& c, CEntity* v) { return N(v) + L"连接的" + N(c.extra) + L"并没有指向自己\n- fixed\n"; },
       [](Cube& c, CEntity*, const ValidityMessage&) { EXPECT_EQ(c.v[0]->GetEdgeCount(), 3); }},
      {"vertex at a non-finite position, repair", kRepair,
       [](Cube& c) {
         // An infinite coordinate; repair moves the vertex to the origin, as the after-check
         // shows.
         c.v[6]->position.y = std::numeric_limits<double>::infinity();
         return c.v[6];
       },
       kValid, [](Cube&, CEntity* v) { return N(v) + L"的position不正确- fixed\n"; },
       [](Cube& c, CEntity*, const ValidityMessage&) { EXPECT_TRUE(c.v[6]->position.IsEqul({0, 0, 0})); }},
      {"vertex held by a component, report", kReport,
       [](Cube& c) {
         // A vertex given a parent component is reported under the parent text, and repair clears
         // the parent back to null.
         c.v[1]->SetParentComponent(c.component);
         return c.v[1];
       },
       kRepairable, [](Cube&, CEntity* v) { return N(v) + L"的parent是NULL指针"; }},
      {"vertex held by a component, repair", kRepair,
       [](Cube& c) {
         c.v[1]->SetParentComponent(c.component);
         return c.v[1];
       },
       kValid, [](Cube&, CEntity* v) { return N(v) + L"的parent是NULL指针- fixed\n"; },
       [](Cube& c, CEntity*, const ValidityMessage&) { EXPECT_EQ(c.v[1]->GetParentComponent(), nullptr); }},

      // Edges.
      {"edge missing from its start vertex, report", kReport,
       [](Cube& c) {
         // Report mode only: the expected text has no trailing newline, and the result is
         // repairable.
         c.edges[0]->GetStartVertex()->RemoveEdge(c.edges[0]);
         return c.edges[0];
       },
       kRepairable,
       [](Cube& c, CEntity* e) {
         return N(e) + L"的start_vertex" + N(c.edges[0]->GetStartVertex()) + L"并没有指向自己";
       }},
      {"edge missing from its end vertex, repair", kRepair,
       [](Cube& c) {
         c.edges[0]->GetEndVertex()->RemoveEdge(c.edges[0]);
         return c.edges[0];
       },
       kValid,
       [](Cube& c, CEntity* e) {
         return N(e) + L"的end_vertex" + N(c.edges[0]->GetEndVertex()) + L"并没有指向自己- fixed\n";
       },
       [](Cube& c, CEntity*, const ValidityMessage&) { EXPECT_TRUE(c.edges[0]->GetEndVertex()->HasEdge(c.edges[0])); }},
      {"edge whose vertices coincide", kReport,
       [](Cube& c) { return c.build.Edge(c.build.Vertex({0, 0, 5}), c.build.Vertex({0, 0, 5.0005})); }, kBroken,
       [](Cube&, CEntity* e) { return N(e) + L"的start_vertex和end_vertex指向同一个顶点\n"; }},
      {"edge whose start vertex was deleted", kReport,
       [](Cube& c) {
         // NegativeID makes the start vertex look deleted, which is corrupt rather than
         // repairable.
         c.edges[3]->GetStartVertex()->NegativeID();
         return c.edges[3];
       },
       kCorrupt,
       [](Cube& c, CEntity*) {
         const CVertex* v = c.edges[3]->GetStartVertex();
         wchar_t address[16];
         // The pointer is narrowed to unsigned before printing, so the expected text carries only
         // the low bits of the address in hex. The 16-char buffer holds "0x", eight digits and the
         // terminator.
         std::swprintf(address, 16, L"0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(v)));
         return L"CEntity " + std::wstring(address) + L" 的ID(" + std::to_wstring(v->GetID()) +
                L")错误. 大概是已经被删除的\n";
       }},
      {"edge whose ring holds another edge's use", kReport,
       [](Cube& c) {
         // edges[0]'s ring now starts at a use of edges[5]; the after-check shows that use is also
         // recorded as corrupt.
         c.edges[0]->SetEdgeUseHead(c.edges[5]->GetEdgeUseHead());
         return c.edges[0];
       },
       kCorrupt,
       [](Cube& c, CEntity* e) { return N(e) + L"的EdgeUse(" + N(c.edges[5]->GetEdgeUseHead()) + L")不正确\n"; },
       [](Cube& c, CEntity*, const ValidityMessage& m) { EXPECT_EQ(m.FindEntityResult(c.edges[5]->GetEdgeUseHead()), kCorrupt); }},
      {"edge whose curve is of another class, repair", kRepair,
       [](Cube& c) {
         Polyline line(c);
         // OddCurve is a CCurve, but its class claim fails the check on the middle edge.
         c.extra = c.build.Own(new OddCurve());
         line.e[1]->SetCurve(static_cast<CCurve*>(c.extra));
         return line.e[1];
       },
       kCorrupt,
       [](Cube& c, CEntity* e) {
         // Repair detaches the curve, yet the code stays kCorrupt and a second line names the
         // curve's ID.
         return N(e) + L"所指向的curve不正确- fixed\nEntity(" + std::to_wstring(c.extra->GetID()) +
                L")应该是一个CCurve\n";
       },
       [](Cube&, CEntity* e, const ValidityMessage&) { EXPECT_EQ(static_cast<CEdge*>(e)->GetCurve(), nullptr); }},

      // Edge uses.
      {"use without a previous use", kReport,
       [](Cube& c) {
         // Clears the back link of face 0's second use.
         c.Use(0, 1)->SetPrev(nullptr);
         return c.Use(0, 1);
       },
       kCorrupt, [](Cube&, CEntity* u) { return N(u) + L"的prev/next EdgeUse不正确\n"; }},
      {"use outside any loop", kReport,
       [](Cube& c) {
         c.Use(2, 0)->SetParentLoop(nullptr);
         return c.Use(2, 0);
       },
       kCorrupt, [](Cube&, CEntity* u) { return N(u) + L"所属的CLoop不正确\n"; }},
      {"use without a partner leaves a null in its edge's ring", kReport,
       [](Cube& c) {
         // Clearing the partners leaves a null where the edge's ring expects a use, so the corrupt
         // result is stored under the null key.
         c.Use(2, 2)->SetPartners(nullptr);
         return c.Use(2, 2);
       },
       kCorrupt,
       [](Cube&, CEntity* u) { return N(static_cast<CEdgeUse*>(u)->GetEdge()) + L"的EdgeUse不是一个CEdgeUse类\n"; },
       [](Cube&, CEntity*, const ValidityMessage& m) { EXPECT_EQ(m.FindEntityResult(nullptr), kCorrupt); }},

      // Loops.
      {"loop held by a component, repair", kRepair,
       [](Cube& c) {
         // Repair mode: clears the loop's parent component, so the result is valid.
         c.Outer(1)->SetParentComponent(c.component);
         return c.Outer(1);
       },
       kValid, [](Cube&, CEntity* l) { return N(l) + L"的parent是NULL指针- fixed\n"; },
       [](Cube& c, CEntity*, const ValidityMessage&) { EXPECT_EQ(c.Outer(1)->GetParentComponent(), nullptr); }},
      {"loop edge outside the face's component, report", kReport,
       [](Cube& c) {
         // The third edge of a new square loses its parent, so it no longer matches the face's
         // component; repair sets it back to the component.
         CLoop* loop = c.Square(3)->GetOuterLoop();
         c.extra = c.Uses(loop)[2]->GetEdge();
         c.extra->SetParentComponent(nullptr);
         return loop;
       },
       kRepairable, [](Cube& c, CEntity*) { return N(c.extra) + L"的parent和Face的parent不一致"; }},
      {"loop edge outside the face's component, repair", kRepair,
       [](Cube& c) {
         CLoop* loop = c.Square(3)->GetOuterLoop();
         c.extra = c.Uses(loop)[2]->GetEdge();
         c.extra->SetParentComponent(nullptr);
         return loop;
       },
       kValid, [](Cube& c, CEntity*) { return N(c.extra) + L"的parent和Face的parent不一致- fixed\n"; },
       [](Cube& c, CEntity*, const ValidityMessage&) { EXPECT_EQ(c.extra->GetParentComponent(), c.component); }},
      {"loop of two uses", kReport,
       [](Cube& c) {
         // One edge, used forward and then backward, makes a loop of two uses, which is reported
         // as broken because it has fewer than three.
         CEdge* e = c.build.Edge(c.build.Vertex({0, 0, 4}), c.build.Vertex({1, 0, 4}));
         CEdgeUse* back = c.build.Use(e, true);
         CFace* face = c.FaceAlong({e});
         face->GetOuterLoop()->AddEdgeUseToTail(back);
         return face->GetOuterLoop();
       },
       kBroken,
       [](Cube&, CEntity* l) {
         return N(static_cast<CLoop*>(l)->GetParentFace()) + L"的" + N(l) + L"少于3个边\n";
       }},
      {"loop with a use of another loop", kReport,
       [](Cube& c) {
         // The use stays in face 4's cycle but names face 5's loop as its parent.
         c.Use(4, 2)->SetParentLoop(c.Outer(5));
         return c.Outer(4);
       },
       kBroken,
       [](Cube& c, CEntity* l) {
         return N(c.faces[4]) + L"的" + N(l) + L"包含一个错的EdgeUse (" + N(c.Use(4, 2)) + L")\n";
       }},
      {"loop whose cycle never comes back to its head", kReport,
       [](Cube& c) {
         // With d pointing back to b, walking from the head a never returns to a, so the loop's
         // walk passes its edge limit.
         c.Use(0, 3)->SetNext(c.Use(0, 1));
         return c.Outer(0);
       },
       kBroken,
       [](Cube& c, CEntity* l) {
         return N(c.faces[0]) + L"的" + N(l) + L"边数大于MAX_CLOOP_EDGES\n\t 这大概是由于循环引用引起的\n";
       }},
      {"loop whose uses do not join", kReport,
       [](Cube& c) {
         // Reversing face 1's third use breaks its join with the use before it.
         c.Use(1, 2)->Reverse();
         return c.Outer(1);
       },
       kBroken, [](Cube& c, CEntity* l) { return N(l) + L"的" + N(c.Use(1, 2)) + L"跟上一个的没有首尾相连\n"; }},

      // Faces.
      {"face whose loop does not close", kReport,
       [](Cube& c) {
         std::vector<CVertex*> p = c.build.Vertices({{0, 0, 7}, {1, 0, 7}, {1, 1, 7}, {0, 1, 7}});
         // Three edges from p0 to p3 and none back to p0, so the loop is open. The face reports
         // both the loop and its loop 0.
         return c.FaceAlong({c.build.Edge(p[0], p[1]), c.build.Edge(p[1], p[2]), c.build.Edge(p[2], p[3])});
       },
       kBroken,
       [](Cube&, CEntity* f) {
         const CLoop* loop = static_cast<CFace*>(f)->GetOuterLoop();
         return N(f) + L"的" + N(loop) + L"没有形成闭环\n" + N(f) + L"的第0个Loop不正确\n";
       }},
      {"face whose outer loop is flagged as a hole", kReport,
       [](Cube& c) {
         // The after-check shows the loop itself is also recorded as broken.
         c.Outer(0)->SetIsOuterLoop(false);
         return c.faces[0];
       },
       kBroken, [](Cube&, CEntity* f) { return N(f) + L"的outer_loop不正确\n"; },
       [](Cube& c, CEntity*, const ValidityMessage& m) { EXPECT_EQ(m.FindEntityResult(c.Outer(0)), kBroken); }},
      {"face without loops", kReport, [](Cube& c) { return c.build.Own(new CFace()); }, kBroken,
       [](Cube&, CEntity* f) { return N(f) + L"的outer_loop不正确\n"; }},
      {"face whose outer loop reports a defect", kReport,
       [](Cube& c) {
         // The loop's parent text has no newline and runs straight into the face's line. The
         // face's code is kBroken.
         c.Outer(2)->SetParentComponent(c.component);
         return c.faces[2];
       },
       kBroken,
       [](Cube& c, CEntity* f) { return N(c.Outer(2)) + L"的parent是NULL指针" + N(f) + L"的第0个Loop不正确\n"; }},
      {"face whose loop names another face, repair", kRepair,
       [](Cube& c) {
         // Face 5's loop now names face 0; repairing face 5 points the loop back at it.
         c.Outer(5)->SetParentFace(c.faces[0]);
         return c.faces[5];
       },
       kValid, [](Cube& c, CEntity* f) { return N(c.Outer(5)) + L"没有指向" + N(f) + L"- fixed\n"; },
       [](Cube& c, CEntity*, const ValidityMessage&) { EXPECT_EQ(c.Outer(5)->GetParentFace(), c.faces[5]); }},
      // A broken hole leaves the face repairable, and repair mode lets it pass.
      {"face with a broken hole, report", kReport, BrokenHole, kRepairable, BrokenHoleReport},
      {"face with a broken hole, repair", kRepair, BrokenHole, kValid,
       [](Cube& c, CEntity* f) { return BrokenHoleReport(c, f) + L"- fixed\n"; }},

      // Curves.
      {"curve with a wrong edge count", kReport,
       [](Cube& c) {
         Polyline line(c);
         // Raises the count the curve keeps above its three edges.
         line.curve->AddEdgeNumber();
         return line.curve;
       },
       kCorrupt, [](Cube&, CEntity* k) { return N(k) + L"的num_edges不正确\n"; }},
      {"curve crossed by a hard edge at an inner vertex", kReport,
       [](Cube& c) {
         Polyline line(c);
         // A hard edge leaving the inner vertex p[1] makes the curve corrupt. The next case shows
         // a soft edge there passes with an empty report.
         c.component->AddEntity(c.build.Edge(line.p[1], c.build.Vertex({1, 1, 3})));
         return line.curve;
       },
       kCorrupt, [](Cube&, CEntity* k) { return N(k) + L"的连接有问题(check_vertex_error)\n"; }},
      {"curve crossed by a soft edge at an inner vertex", kReport,
       [](Cube& c) {
         Polyline line(c);
         CEdge* soft = c.build.Edge(line.p[1], c.build.Vertex({1, 1, 3}));
         soft->SetSoft(true);
         c.component->AddEntity(soft);
         return line.curve;
       },
       kValid, [](Cube&, CEntity*) { return std::wstring(); }},
      {"curve outside any component, seen from its edge", kReport,
       [](Cube& c) {
         Polyline line(c);
         // Checking the middle edge reaches its curve and reports the curve's missing parent.
         line.curve->SetParentComponent(nullptr);
         return line.e[1];
       },
       kCorrupt, [](Cube&, CEntity* e) { return N(static_cast<CEdge*>(e)->GetCurve()) + L"的Parent是NULL指针\n"; }},
      {"curve whose first edge left it", kReport,
       [](Cube& c) {
         Polyline line(c);
         // The first end becomes a cube edge that does not belong to this curve.
         line.curve->SetFirstEdge(c.edges[0]);
         return line.curve;
       },
       kCorrupt, [](Cube&, CEntity* k) { return N(k) + L"的start/end并不指向curve\n"; }},
      {"curve without end edges", kReport, [](Cube& c) { return c.build.Own(new CCurve()); }, kCorrupt,
       [](Cube&, CEntity* k) { return N(k) + L"的start/end是NULL指针\n"; }},
  };
  return cases;
}

TEST(Validity, BrokenLinks) {
  for (const BrokenCase& k : BrokenCases()) {
    SCOPED_TRACE(k.name);
    Cube cube;
    // Each case breaks its own fresh cube, so no case sees another's damage.
    CEntity* checked = k.breakIt(cube);
    // The checked entity joins the watched list, which also covers entities the case created.
    std::vector<CEntity*> watched = cube.All({checked});
    std::vector<std::string> before;
    for (CEntity* e : watched) before.push_back(Dump(e));

    ValidityMessage m;
    // -1 matches no expected code, so a check that never ran fails.
    int code = -1;
    auto manager = ExpectRecordedBeforeWrite(watched, [&] { code = CheckValidity(checked, k.level, &m); });
    EXPECT_EQ(code, k.code);
    EXPECT_EQ(m.FindEntityResult(checked), k.code);
    EXPECT_EQ(m.GetErrorMessage(), k.report(cube, checked));
    if (k.level == kReport) {
      // Report mode must leave every watched entity exactly as Dump saw it before the check.
      for (size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(Dump(watched[i]), before[i]) << "changed in report mode";
    }
    k.after(cube, checked, m);
  }
}

TEST(Validity, RepairedModelChecksCleanAfterwards) {
  Cube cube;
  CEdge* edge = cube.edges[4];
  CVertex* start = edge->GetStartVertex();
  // edges[4] is dropped from its start vertex's list, a defect repair mode can mend.
  start->RemoveEdge(edge);
  const std::wstring report = N(edge) + L"的start_vertex" + N(start) + L"并没有指向自己";
  int code;
  EXPECT_EQ(Check(edge, kReport, code), report);
  EXPECT_EQ(code, kRepairable);
  EXPECT_EQ(Check(edge, kRepair, code), report + L"- fixed\n");
  EXPECT_EQ(code, kValid);
  // Repair appends the edge at the end of the start vertex's list.
  EXPECT_EQ(start->GetEdgeByIndex(start->GetEdgeCount() - 1), edge);
  // A later full check of the component on a fresh report finds nothing, and no member was lost.
  EXPECT_EQ(Check(cube.component, kReport, code), L"");
  EXPECT_EQ(code, kValid);
  EXPECT_EQ(cube.component->getNumEntities(), 18);
}

TEST(Validity, ComponentDropsBrokenMembersAndStopsAtCorruptOnes) {
  Cube cube;
  // Both ends sit at the same point, so the edge is broken and the component in repair mode plans
  // to remove it.
  CEdge* coincident = cube.build.Edge(cube.build.Vertex({0, 0, 5}), cube.build.Vertex({0, 0, 5}));
  cube.component->AddEntity(coincident);
  const std::wstring dropReport = N(coincident) + L"的start_vertex和end_vertex指向同一个顶点\n将删除 Entity" +
                                  std::to_wstring(coincident->GetID()) + L"\n";

  // A corrupt member stops the scan before anything is removed; later members go unchecked.
  CGuideLine* deleted = cube.build.Own(new CGuideLine());
  // A member whose ID has been made negative counts as deleted, which is corrupt.
  cube.component->AddEntity(deleted);
  deleted->NegativeID();
  CVertex* a = cube.build.Vertex({0, 0, 6});
  CEdge* unlisted = cube.build.Edge(a, cube.build.Vertex({1, 0, 6}));
  // Unlisted from its own start vertex, a defect the check would otherwise report.
  a->RemoveEdge(unlisted);
  cube.component->AddEntity(unlisted);
  {
    ValidityMessage m;
    EXPECT_EQ(CheckValidity(cube.component, kRepair, &m), kCorrupt);
    const std::wstring text = m.GetErrorMessage();
    // The text opens with the drop notice for the coincident edge, so it was scanned before the
    // deleted guide line.
    EXPECT_EQ(text.substr(0, dropReport.size()), dropReport);
    EXPECT_NE(text.find(L"的ID(" + std::to_wstring(deleted->GetID()) + L")错误. 大概是已经被删除的\n"), std::wstring::npos);
    EXPECT_EQ(text.find(N(unlisted)), std::wstring::npos);
    // 18 + 3 members remain, and the coincident edge keeps its parent: the stop came before any
    // removal.
    EXPECT_EQ(cube.component->getNumEntities(), 18 + 3);
    EXPECT_EQ(coincident->GetParentComponent(), cube.component);
  }

  // Without the corrupt member: the broken edge leaves the component (it is not
  // deleted) and does not raise the component's result.
  cube.component->RemoveEntity(deleted);
  cube.component->RemoveEntity(unlisted);
  std::vector<CEntity*> watched = cube.All({coincident});
  ValidityMessage m;
  int code = -1;
  auto manager = ExpectRecordedBeforeWrite(watched, [&] { code = CheckValidity(cube.component, kRepair, &m); });
  // The component still returns kValid, while m.error keeps kBroken from the dropped edge.
  EXPECT_EQ(code, kValid);
  EXPECT_EQ(m.error, kBroken);
  EXPECT_EQ(m.GetErrorMessage(), dropReport);
  EXPECT_EQ(cube.component->getNumEntities(), 18);
  EXPECT_EQ(coincident->GetParentComponent(), nullptr);
  EXPECT_TRUE(cube.build.Alive(coincident));
  // Leaving the component is recorded with the undo manager as a removal, while the edge itself
  // stays alive.
  EXPECT_TRUE(manager->Reported(Kind::kRemoveFromComponent, coincident));
}

}  // namespace
