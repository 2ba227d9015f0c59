// The shared entity rules: each kind's first broken rule, and what the
// operators' walks refuse, on a unit square face damaged one way at a time.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "rules/entity_rules.h"
#include "topology_builder.h"

namespace {

using rules::Defect;

struct Square {
  TopologyBuilder b;
  std::vector<CVertex*> v = b.Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  CLoop* loop = b.Loop(v);
  CFace* face = b.Face({loop});
  CEdgeUse* use(int i) const {
    CEdgeUse* u = loop->GetEdgeUseHead();
    while (i-- > 0) u = u->Next();
    return u;
  }
  CEdge* edge(int i) const { return use(i)->GetEdge(); }
};

struct Case {
  const char* name;
  std::function<void(Square&)> damage;
  // The entity asked and the first broken rule of its own (kNone: sound).
  std::function<const CEntity*(Square&)> asked;
  Defect own;
  // What an operator's walk of the face finds, and on which entity.
  Defect walk;
  std::function<const CEntity*(Square&)> walkAt;
};

Defect OwnDefect(const CEntity* e) {
  const rules::Trusted alive;
  switch (e->Type()) {
    case kTypeVertex: return rules::VertexDefect(static_cast<const CVertex*>(e), alive);
    case kTypeEdge: return rules::EdgeDefect(static_cast<const CEdge*>(e), alive);
    case kTypeEdgeUse: return rules::UseDefect(static_cast<const CEdgeUse*>(e), alive);
    case kTypeLoop: return rules::LoopDefect(static_cast<const CLoop*>(e), alive);
    case kTypeFace: return rules::FaceDefect(static_cast<const CFace*>(e), alive);
    default: return Defect::kNone;
  }
}

rules::Finding WalkFace(const CFace* face) {
  return rules::FaceLoops(face, [](const CLoop* loop) { return rules::CycleWalk(loop); });
}

TEST(EntityRules, EachDamageBreaksItsRule) {
  auto none = [](Square&) {};
  auto faceOf = [](Square& s) -> const CEntity* { return s.face; };
  auto loopOf = [](Square& s) -> const CEntity* { return s.loop; };
  auto vertex0 = [](Square& s) -> const CEntity* { return s.v[0]; };
  auto edge0 = [](Square& s) -> const CEntity* { return s.edge(0); };
  auto nothing = [](Square&) -> const CEntity* { return nullptr; };
  const std::vector<Case> cases = {
      {"sound", none, faceOf, Defect::kNone, Defect::kNone, nothing},
      {"position not finite", [](Square& s) { s.v[0]->position.x = std::nan(""); }, vertex0,
       Defect::kVertexPosition, Defect::kNone, nothing},
      {"vertex lists an edge that does not end at it", [](Square& s) { s.v[0]->AddEdge(s.edge(1), false); },
       vertex0, Defect::kVertexEdgeNotMirrored, Defect::kNone, nothing},
      {"edge ends at one point", [](Square& s) { s.v[1]->position = s.v[0]->position; }, edge0,
       Defect::kEdgeDegenerate, Defect::kNone, nothing},
      {"vertex forgets its edge", [](Square& s) { s.v[0]->RemoveEdge(s.edge(0)); }, edge0,
       Defect::kEdgeNotListedByVertex, Defect::kEdgeNotListedByVertex, edge0},
      {"ring holds another edge's use", [](Square& s) { s.edge(0)->SetEdgeUseHead(s.use(1)); }, edge0,
       Defect::kEdgeRingForeignUse, Defect::kCycleUseNotInRing, loopOf},
      // A prev link the loop's own rules do not read, but an operator's walk does.
      {"prev link broken", [](Square& s) { s.use(1)->SetPrev(s.use(3)); }, loopOf, Defect::kNone,
       Defect::kCycleBroken, loopOf},
      {"loop names no face", [](Square& s) { s.loop->SetParentFace(nullptr); }, loopOf, Defect::kLoopFace,
       Defect::kFaceLoopNotMirrored, faceOf},
      {"outer loop not marked outer", [](Square& s) { s.loop->SetIsOuterLoop(false); }, faceOf,
       Defect::kFaceOuterNotOuter, Defect::kNone, nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Square s;
    c.damage(s);
    EXPECT_EQ(OwnDefect(c.asked(s)), c.own) << rules::Reason(OwnDefect(c.asked(s)));
    const rules::Finding found = WalkFace(s.face);
    EXPECT_EQ(found.defect, c.walk) << rules::Reason(found.defect);
    EXPECT_EQ(found.at, c.walkAt(s));
  }
}

// A vertex's repeated entries, in a short list and in a long one (which is
// first asked whether it repeats at all): each repeat is reported once.
TEST(EntityRules, RepeatedEdgeEntriesAreFoundInShortAndLongLists) {
  for (const int spokes : {3, 40}) {
    SCOPED_TRACE(spokes);
    TopologyBuilder b;
    CVertex* hub = b.Vertex({0, 0, 0});
    std::vector<CEdge*> edges;
    for (int i = 0; i < spokes; ++i) edges.push_back(b.Edge(hub, b.Vertex({std::cos(i * 0.1), std::sin(i * 0.1), 0})));
    EXPECT_EQ(rules::VertexDefect(hub, rules::Trusted{}), Defect::kNone);
    hub->AddEdge(edges[1], false);
    hub->AddEdge(edges[spokes - 1], false);
    std::vector<const CEdge*> repeated;
    rules::ForEachVertexDefect(hub, rules::Trusted{}, [&](Defect d, const CEdge* e) {
      EXPECT_EQ(d, Defect::kVertexEdgeRepeated);
      repeated.push_back(e);
      return false;
    });
    EXPECT_EQ(repeated, (std::vector<const CEdge*>{edges[1], edges[spokes - 1]}));
    hub->RemoveEdge(edges[1]);  // one entry at a time, so the builder's teardown sees one of each
    hub->RemoveEdge(edges[spokes - 1]);
  }
}

TEST(EntityRules, AliveIsAskedBeforeALinkIsFollowed) {
  Square s;
  const CEdgeUse* gone = s.use(2);
  auto alive = [gone](const CEntity* e) { return e != gone; };
  // The third use is taken as freed: the loop's rules stop at it, and a use
  // whose cycle neighbour it is fails its own rules, without reading it.
  EXPECT_EQ(rules::LoopDefect(s.loop, alive), Defect::kLoopUseNotUse);
  EXPECT_EQ(rules::UseDefect(s.use(1), alive), Defect::kUseCycleLinks);
  EXPECT_EQ(rules::UseDefect(s.use(0), alive), Defect::kNone);
}

}  // namespace
