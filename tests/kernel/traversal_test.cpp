/*
 * Checks the traversal ranges and the ForEachLink visitor against small polygons that
 * TopologyBuilder makes and destroys at the end of each test. The helpers turn a range, an
 * enumerator or a visitor into a plain vector, so walks, counts, membership and the entities' own
 * enumerators can be compared directly. Several cases rewire next or partner links on purpose, and
 * the walks over them must still end and agree with the range's size and contains. Each test has
 * its own builder, so no entity outlives its test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "entities/enumerators.h"
#include "entities/traversal.h"
#include "model/component.h"
#include "model/material.h"
#include "topology_builder.h"

namespace {

// Calls Next until it returns false and keeps every entity in the enumerator's own order. The
// unique_ptr takes the iterator, which is destroyed on return.
std::vector<CEntity*> Drain(std::unique_ptr<EntityIterator> it) {
  std::vector<CEntity*> out;
  CEntity* e = nullptr;
  while (it->Next(e)) out.push_back(e);
  return out;
}

// Collects what a range of uses yields. It stops after 101 elements, so a walk that never ends
// gives a long vector, which the tests' size bounds then reject, instead of hanging.
template <class Range>
std::vector<CEntity*> Walked(const Range& range) {
  std::vector<CEntity*> out;
  for (CEdgeUse* u : range) {
    out.push_back(u);
    if (out.size() > 100) break;  // a walk that does not end fails below
  }
  return out;
}

using Links = std::vector<std::pair<Link, CEntity*>>;

// Records each (kind, target) pair in the order the visitor reports it, limited to the kinds in
// mask.
Links LinksOf(const CEntity* e, LinkMask mask = kAllLinks) {
  Links out;
  ForEachLink(e, [&out](Link kind, CEntity* target) { out.emplace_back(kind, target); }, mask);
  return out;
}

// A square face: four uses a, b, c, d in one cycle.
struct Square {
  // Declared before loop, so it is constructed first and the loop's initializer can use it.
  TopologyBuilder build;
  CLoop* loop = build.Loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // Indexed in the order Cycle walks them, so uses[0] is where the walk starts.
  std::vector<CEdgeUse*> uses = ToVector(Cycle(loop));
};

}  // namespace

// The next links of the square's four uses rewired (-1: null); every walk of
// the cycle from its head ends, having seen every use it can reach.
TEST(Traversal, CycleWalksEndOnDamagedChains) {
  // next[i] gives the index of uses[i]'s new next. When exact is false, a walk over a chain that
  // loops back only has to start at uses[0] and see the same set.
  struct Case {
    const char* name;
    std::vector<int> next;
    std::vector<int> reached;  // sound and null-ended chains: exactly this order
    bool exact;
  };
  const Case cases[] = {
      {"sound", {1, 2, 3, 0}, {0, 1, 2, 3}, true},
      {"null after the third", {1, 2, -1, 0}, {0, 1, 2}, true},
      {"head alone, null after it", {-1, 2, 3, 0}, {0}, true},
      {"back to the second", {1, 2, 3, 1}, {0, 1, 2, 3}, false},
      {"back to the third", {1, 2, 3, 2}, {0, 1, 2, 3}, false},
      {"the last on itself", {1, 2, 3, 3}, {0, 1, 2, 3}, false},
      {"the second on itself", {1, 1, 3, 0}, {0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Square s;
    // For example, {1, 2, 3, 1} gives 0→1→2→3→1. The walk stops at the repeated 1, having seen all
    // four.
    for (int i = 0; i < 4; ++i) s.uses[i]->SetNext(c.next[i] < 0 ? nullptr : s.uses[c.next[i]]);
    std::vector<CEntity*> reached;
    for (int i : c.reached) reached.push_back(s.uses[i]);

    const std::vector<CEntity*> walked = Walked(Cycle(s.loop));
    // Walked stops at 101, so any size above 12 means the walk did not stop itself.
    ASSERT_LE(walked.size(), 12u) << "the walk did not end at the repeat";
    if (c.exact) {
      EXPECT_EQ(walked, reached);
    } else {
      EXPECT_EQ(walked.front(), s.uses[0]);
      EXPECT_EQ(std::set<CEntity*>(walked.begin(), walked.end()), std::set<CEntity*>(reached.begin(), reached.end()));
    }
    // size and contains must treat the damaged chain exactly as the walk did.
    EXPECT_EQ(Cycle(s.loop).size(), walked.size());
    for (CEdgeUse* u : s.uses) EXPECT_EQ(Cycle(s.loop).contains(u), std::count(walked.begin(), walked.end(), u) > 0);
    // The loop's own walks and its enumerator go as far as the range.
    EXPECT_EQ(s.loop->GetEdgeCount(), static_cast<int>(walked.size()));
    EXPECT_EQ(Drain(s.loop->EnumEdgeUse()), walked);
  }
}

TEST(Traversal, ChainStepThatFiltersEndsTheWalk) {
  Square s;
  CEdgeUse* barred = s.uses[2];
  // Returns null instead of barred's predecessor's next, so from uses[0] the chain stops after
  // uses[1].
  auto step = [barred](CEdgeUse* u) { return u->Next() == barred ? nullptr : u->Next(); };
  EXPECT_EQ(Walked(Chain(s.uses[0], step)), (std::vector<CEntity*>{s.uses[0], s.uses[1]}));
  EXPECT_FALSE(Chain(s.uses[0], step).contains(barred));
  // A null start gives an empty range.
  EXPECT_EQ(Chain(static_cast<CEdgeUse*>(nullptr), step).size(), 0u);
  // From another use the cycle runs round to just before it.
  EXPECT_EQ(Walked(CycleFrom(s.uses[3])), (std::vector<CEntity*>{s.uses[3], s.uses[0], s.uses[1], s.uses[2]}));
}

TEST(Traversal, RingsAndTheFacesAlongAnEdge) {
  Square s;
  TopologyBuilder& build = s.build;
  CEdge* edge = s.uses[0]->GetEdge();
  CEdgeUse* a = s.uses[0];
  // Joins the edge's ring as a third use.
  CEdgeUse* b = build.Use(edge, true);  // in no loop: no face
  // Edge finds the square's existing edge for end→start, so other's use of it is reversed rather
  // than on a new edge.
  CLoop* other = build.Loop({edge->GetEndVertex(), edge->GetStartVertex(), build.Vertex({0.5, -1, 0})});
  CEdgeUse* c = edge->FindEdgeUseByLoop(other);
  ASSERT_NE(c, nullptr);
  CFace* first = build.Face({s.loop});
  CFace* second = build.Face({other});

  const std::vector<CEntity*> ring = Walked(Ring(edge));
  EXPECT_EQ(std::set<CEntity*>(ring.begin(), ring.end()), (std::set<CEntity*>{a, b, c}));
  // The ring starts at the edge's head use.
  EXPECT_EQ(ring.front(), edge->GetEdgeUseHead());
  EXPECT_EQ(Ring(edge).size(), 3u);
  EXPECT_EQ(Drain(edge->EnumEdgeUse()), ring);
  // The partners of a use: the ring after it, round to just before it.
  std::vector<CEntity*> partners = Walked(RingFrom(b));
  // Drops b itself. PartnersCount below still gives the whole ring's size, three, not the two
  // drained.
  partners.erase(partners.begin());
  EXPECT_EQ(Drain(b->EnumPartners()), partners);
  EXPECT_EQ(b->PartnersCount(), 3);

  std::vector<CFace*> faces;
  for (CFace* f : FacesAlong(edge)) faces.push_back(f);
  std::vector<CFace*> expected;
  // In ring order, skipping b, which has no parent face.
  for (CEntity* u : ring)
    if (CFace* f = static_cast<CEdgeUse*>(u)->GetParentFace()) expected.push_back(f);
  EXPECT_EQ(faces, expected);
  EXPECT_EQ(std::set<CFace*>(faces.begin(), faces.end()), (std::set<CFace*>{first, second}));

  // A ring that runs into a cycle not through its head still ends.
  CEdgeUse* const afterB = b->Partner();
  CEdgeUse* const afterC = c->Partner();
  // b and c now point at each other. A walk that reaches either one circles between them and must
  // still stop, having seen all three.
  c->SetPartners(b);
  b->SetPartners(c);
  const std::vector<CEntity*> damaged = Walked(Ring(edge));
  ASSERT_LE(damaged.size(), 12u);
  EXPECT_EQ(std::set<CEntity*>(damaged.begin(), damaged.end()), (std::set<CEntity*>{a, b, c}));
  EXPECT_EQ(Drain(edge->EnumEdgeUse()), damaged);
  b->SetPartners(afterB);
  c->SetPartners(afterC);
}

TEST(Traversal, EdgesAtAVertexAndLoopsOfAFace) {
  TopologyBuilder build;
  CLoop* outer = build.Loop({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  CLoop* hole = build.Loop({{2, 2, 0}, {3, 4, 0}, {4, 2, 0}});
  CFace* face = build.Face({outer, hole});
  // Same order as the loops were given to Face, outer first.
  EXPECT_EQ(ToVector(LoopsOf(face)), (std::vector<CLoop*>{outer, hole}));

  CVertex* corner = outer->GetEdgeUseHead()->GetStartVertex();
  std::vector<CEdge*> listed;
  // The vertex's indexed edge list, which EdgesAt must match in order. A corner of a single loop
  // has two edges.
  for (int i = 0; i < corner->GetEdgeCount(); ++i) listed.push_back(corner->GetEdgeByIndex(i));
  EXPECT_EQ(ToVector(EdgesAt(corner)), listed);
  EXPECT_EQ(listed.size(), 2u);
}

TEST(ForEachLink, FaceLinksByKindAndMask) {
  TopologyBuilder build;
  CLoop* outer = build.Loop({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  CLoop* hole = build.Loop({{2, 2, 0}, {3, 4, 0}, {4, 2, 0}});
  CFace* face = build.Face({outer, hole});
  CMaterial* material = build.Own(CMaterial::Load(L"m", CVector3D(1, 0, 0), false, 1.0, nullptr));
  CFaceTextureCoords* coords = build.Own(CFaceTextureCoords::Load({}));
  // On the stack and not owned by the builder. Declared after build, so it is destroyed before the
  // builder's entities, which is why the face's links are cleared at the end.
  CComponent component;

  EXPECT_EQ(LinksOf(face), (Links{{Link::kFaceLoop, outer}, {Link::kFaceLoop, hole}}));  // nothing null is reported
  face->SetMaterial(material);
  face->SetTextureCoords(coords);
  face->SetParentComponent(&component);
  CEntity* parent = &component;
  // The order is the visitor's fixed order, not the order in which the links were set.
  EXPECT_EQ(LinksOf(face), (Links{{Link::kParentComponent, parent},
                                  {Link::kFaceLoop, outer},
                                  {Link::kFaceLoop, hole},
                                  {Link::kFaceTextureCoords, coords},
                                  {Link::kFaceMaterial, material}}));
  EXPECT_EQ(LinksOf(face, Mask(Link::kFaceLoop)), (Links{{Link::kFaceLoop, outer}, {Link::kFaceLoop, hole}}));
  // Masks combine with |. The result still comes in the visitor's order, not the argument order.
  EXPECT_EQ(LinksOf(face, Link::kFaceMaterial | Link::kParentComponent),
            (Links{{Link::kParentComponent, parent}, {Link::kFaceMaterial, material}}));
  EXPECT_EQ(LinksOf(face, kTopologyLinks), (Links{{Link::kFaceLoop, outer}, {Link::kFaceLoop, hole}}));
  EXPECT_TRUE(LinksOf(face, Mask(Link::kUseEdge)).empty());
  // The visitor may take the target alone.
  std::vector<CEntity*> targets;
  // kLoopFace is not a link a face has, so only the coordinates pass.
  ForEachLink(face, [&targets](CEntity* target) { targets.push_back(target); }, Link::kFaceTextureCoords | Link::kLoopFace);
  EXPECT_EQ(targets, (std::vector<CEntity*>{coords}));

  face->SetParentComponent(nullptr);
  face->SetMaterial(nullptr);
  face->SetTextureCoords(nullptr);
}

TEST(ForEachLink, UseLinksInTheTrackersOrder) {
  TopologyBuilder build;
  CLoop* loop = build.Loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const std::vector<CEdgeUse*> uses = ToVector(Cycle(loop));
  CEdgeUse* u = uses[1];
  CEdge* edge = u->GetEdge();
  // Order: edge, loop, prev, next, partner. In a three-use cycle uses[1] sits between uses[0] and
  // uses[2].
  EXPECT_EQ(LinksOf(u), (Links{{Link::kUseEdge, edge},
                               {Link::kUseLoop, loop},
                               {Link::kUsePrev, uses[0]},
                               {Link::kUseNext, uses[2]},
                               {Link::kUsePartner, u}}));  // alone in its ring
  EXPECT_EQ(LinksOf(u, Link::kUseNext | Link::kUsePrev), (Links{{Link::kUsePrev, uses[0]}, {Link::kUseNext, uses[2]}}));

  // A use in no loop has no loop, prev or next; its partner is the ring's next.
  CEdgeUse* loose = build.Use(edge, true);
  // Partner is reported whatever it is. Here it is no longer the use itself, since the ring now
  // holds two uses.
  EXPECT_EQ(LinksOf(loose), (Links{{Link::kUseEdge, edge}, {Link::kUsePartner, loose->Partner()}}));
  EXPECT_NE(loose->Partner(), loose);
  // The edge reports its ends, its ring's head and (without a curve) no more.
  EXPECT_EQ(LinksOf(edge), (Links{{Link::kEdgeVertex, edge->GetStartVertex()},
                                  {Link::kEdgeVertex, edge->GetEndVertex()},
                                  {Link::kEdgeRingHead, edge->GetEdgeUseHead()}}));
  // A loop reports only its head use.
  EXPECT_EQ(LinksOf(loop), (Links{{Link::kLoopHead, loop->GetEdgeUseHead()}}));
}
