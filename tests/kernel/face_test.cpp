/*
 * Tests faces: the loop list, plane fitting, flipping and the cached bounding box. It also covers
 * point-in-polygon classification, projection onto the face's plane, ray tests, chains of edges
 * across a face, snapshots and exchange, and deletion under undo recording. TopologyBuilder makes
 * and owns the entities and frees them when it goes out of scope. FaceTest gives every test a unit
 * square and a 4 × 4 square with a hole. States are compared as Dump or ToString text, and
 * recording checks run the change through ExpectRecordedBeforeWrite.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "entities/face_projection.h"
#include "geometry/format.h"
#include "model/material.h"
#include "recording_double.h"
#include "topology_builder.h"

namespace {

using Kind = RecordingUndoManager::Kind;

// Compares the three normal components and w, each within 1e-12.
void ExpectPlane(const CPlane& p, const CPlane& expected) {
  EXPECT_NEAR(p.x, expected.x, 1e-12);
  EXPECT_NEAR(p.y, expected.y, 1e-12);
  EXPECT_NEAR(p.z, expected.z, 1e-12);
  EXPECT_NEAR(p.w, expected.w, 1e-12);
}

// A 4 × 4 square in z = 0 with the hole [1, 2] × [1, 2] (running clockwise).
CFace* HoledSquare(TopologyBuilder& build, std::vector<CVertex*>& outer) {
  // The outer corners are passed back so that tests can move them or start and end chains at them.
  outer = build.Vertices({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
  return build.Face(
      {build.Loop(outer), build.Loop(std::vector<CVector3D>{{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}})});
}

class FaceTest : public ::testing::Test {
 protected:
  // Declared before the faces, so it exists when their initialisers run and outlives every entity
  // it owns.
  TopologyBuilder build;
  // The unit square in z = 0, normal +z.
  CFace* square = build.Face({build.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})});
  std::vector<CVertex*> outer;
  // Built after square from the same builder; both live as long as the fixture.
  CFace* holed = HoledSquare(build, outer);

  // One outer loop through the points, in the given winding, with no holes.
  CFace* FaceThrough(const std::vector<CVector3D>& points) { return build.Face({build.Loop(points)}); }
};

// The first loop added becomes the outer loop. GetInnerLoop counts from the start of the whole
// list, so GetInnerLoop(i) and GetLoop(i) name the same loop, for the new face and for the holed
// one alike.
TEST_F(FaceTest, LoopList) {
  CFace* face = build.Own(new CFace());
  std::vector<CLoop*> loops;
  for (int i = 0; i < 9; ++i) {  // past two growths of the list
    loops.push_back(build.Own(new CLoop()));
    face->AddLoop(loops.back());
  }
  ASSERT_EQ(face->GetNumLoops(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(face->GetLoop(i), loops[i]);
    EXPECT_EQ(loops[i]->GetParentFace(), face);
  }
  EXPECT_EQ(face->GetOuterLoop(), loops[0]);
  EXPECT_EQ(face->GetInnerLoop(0), loops[0]);
  EXPECT_EQ(holed->GetInnerLoop(1), holed->GetLoop(1));

  // Removing without deleting closes the gap, so index 4 now holds loops[5]. The removed loop's
  // face link is cleared, and the loop stays alive.
  face->RemoveLoopNotDelete(loops[4]);
  EXPECT_EQ(face->GetNumLoops(), 8);
  EXPECT_EQ(face->GetLoop(4), loops[5]);
  EXPECT_EQ(face->GetLoop(7), loops[8]);
  EXPECT_EQ(loops[4]->GetParentFace(), nullptr);
  EXPECT_TRUE(build.Alive(loops[4]));

  // Removing the first loop makes the next one outer and frees the removed loop.
  face->RemoveLoop(loops[0]);
  EXPECT_EQ(face->GetOuterLoop(), loops[1]);
  EXPECT_FALSE(build.Alive(loops[0]));

  face->RemoveLoop(loops[4]);  // not listed any more, deleted all the same
  EXPECT_EQ(face->GetNumLoops(), 7);
  EXPECT_FALSE(build.Alive(loops[4]));
}

// Both fits write a unit normal whose sign follows the loop's winding. The clockwise square at z =
// 2 gets (0,0,-1) with w = 2, i.e. -z + 2 = 0. The triangle in x = 3 gets x - 3 = 0. A corner
// 0.0001 off the plane still counts as planar; 0.01 off does not.
TEST_F(FaceTest, UpdatePlaneFitsTheOuterLoop) {
  struct Case {
    const char* name;
    std::vector<CVector3D> points;
    bool planar;
    CPlane plane;  // both methods agree on these loops
  } cases[] = {
      {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, {0, 0, 1, 0}},
      {"square at z = 2, clockwise", {{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}}, true, {0, 0, -1, 2}},
      {"triangle in x = 3", {{3, 0, 0}, {3, 1, 0}, {3, 0, 1}}, true, {1, 0, 0, -3}},
      // The fourth vertex lies off the plane of the first three.
      {"0.0001 off", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.0001}}, true, {0, 0, 0, 0}},
      {"0.01 off", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.01}}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFace* face = FaceThrough(c.points);
    for (auto fit : {&CFace::UpdatePlane, &CFace::UpdatePlane2}) {
      // A non-unit plane is set before each fit, so a unit normal afterwards shows that the fit
      // wrote the plane.
      face->SetPlane({9, 9, 9, 9});
      EXPECT_EQ((face->*fit)(), c.planar);
      EXPECT_NEAR(face->GetPlane().GetNormal().Length(), 1, 1e-12);  // written even when not planar
      // The two off-plane cases carry no expected plane, so only their length and planarity are
      // checked.
      if (c.plane.z || c.plane.x) ExpectPlane(face->GetPlane(), c.plane);
    }
  }
}

// The loop runs out and back along one edge and encloses no area. UpdatePlane reports false and
// keeps the old plane, while UpdatePlane2 reports true and writes an all-zero plane.
TEST_F(FaceTest, UpdatePlaneOnAFlatLoop) {
  // The two-use loop 0 → 1 → 0.
  CVertex* a = build.Vertex({0, 0, 0});
  CVertex* b = build.Vertex({1, 0, 0});
  CEdge* e = build.Edge(a, b);
  CFace* face = build.Face({build.Own(CLoop::Load(true, true, {build.Use(e, false), build.Use(e, true)}))});
  face->SetPlane({0, 1, 0, 5});
  EXPECT_FALSE(face->UpdatePlane());
  ExpectPlane(face->GetPlane(), {0, 1, 0, 5});
  EXPECT_TRUE(face->UpdatePlane2());
  ExpectPlane(face->GetPlane(), {0, 0, 0, 0});
}

// The face, both loops and every use are dumped first. One flip turns the normal to -z; about that
// normal the outer loop then winds positively and the hole negatively. A second flip must restore
// every dump exactly.
TEST_F(FaceTest, FlipReversesPlaneAndLoops) {
  std::vector<CEntity*> parts = {holed};
  for (int i = 0; i < holed->GetNumLoops(); ++i) {
    CLoop* loop = holed->GetLoop(i);
    parts.push_back(loop);
    CEdgeUse* u = loop->GetEdgeUseHead();
    do {
      parts.push_back(u);
      u = u->Next();
    } while (u != loop->GetEdgeUseHead());
  }
  std::vector<std::string> before;
  for (CEntity* e : parts) before.push_back(Dump(e));

  holed->Flip();
  ExpectPlane(holed->GetPlane(), {0, 0, -1, 0});
  const CVector3D n = holed->GetPlane().GetNormal();
  EXPECT_GT(holed->GetOuterLoop()->ComputeDirection(n), 0);
  EXPECT_LT(holed->GetLoop(1)->ComputeDirection(n), 0);

  holed->Flip();
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(Dump(parts[i]), before[i]);
}

// The box comes from the outer loop alone, because the hole lies inside it.
TEST_F(FaceTest, BoundingBoxIsCachedFromTheOuterLoop) {
  EXPECT_EQ(ToString(holed->GetBoundingBox()), ToString(CBoundingBox{0, 4, 0, 4, 0, 0}));

  outer[2]->position = {5, 6, 1};  // unrecorded move: the cache is stale until marked dirty
  EXPECT_EQ(holed->GetBoundingBox().max_x, 4);
  // MarkDirty makes the next read recompute the box: the corner moved from (4,4,0) to (5,6,1)
  // stretches x to 5, y to 6 and z to 1.
  holed->MarkDirty();
  EXPECT_EQ(ToString(holed->GetBoundingBox()), ToString(CBoundingBox{0, 5, 0, 6, 0, 1}));

  CBoundingBox box;
  box.Extend({-1, 0, 0});
  // ExtendToBoundingBox merges into the box it is given: starting from the point (-1,0,0), the
  // unit square widens it to x in [-1,1].
  square->ExtendToBoundingBox(box);
  EXPECT_EQ(ToString(box), ToString(CBoundingBox{-1, 1, 0, 1, 0, 0}));
  // A face with no loops yields the same text as a default-constructed box.
  EXPECT_EQ(ToString(build.Own(new CFace())->GetBoundingBox()), ToString(CBoundingBox()));
}

// A point 0.0005 outside a side counts as on it, and one 0.002 outside does not. A point near a
// corner, such as (0.0005,1.0005) next to (0,1), is reported on the vertex rather than on either
// side.
TEST(ClassifyPointInPolygon, UnitSquare) {
  const CVector2D square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct Case {
    CVector2D q;
    int expected;
  } cases[] = {
      {{0.5, 0.5}, PT_INSIDE},     {{2, 0.5}, PT_OUTSIDE},       {{-1, 0}, PT_OUTSIDE},
      {{0, 0.5}, PT_ON_EDGE},      {{0.5, 0}, PT_ON_EDGE},       {{0.5, 1}, PT_ON_EDGE},
      {{1.0005, 0.5}, PT_ON_EDGE}, {{1.002, 0.5}, PT_OUTSIDE},   {{0, 0}, PT_ON_VERTEX},
      {{1, 1}, PT_ON_VERTEX},      {{0.0005, 1.0005}, PT_ON_VERTEX},
      {{-0.5, 0.5}, PT_OUTSIDE},   {{0.5, 1.5}, PT_OUTSIDE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.q));
    EXPECT_EQ(ClassifyPointInPolygon(c.q, square, 4), c.expected);
  }
}

TEST(ClassifyPointInPolygon, CrossingsAndShallowEdges) {
  // A diamond and a concave arrow whose vertices lie on the scan line y = 0
  // through the query points: each crossing must count once.
  const CVector2D diamond[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  // The fifth vertex (1,0) cuts a notch into the left side, at the same y as every query point.
  const CVector2D arrow[] = {{0, -1}, {3, -1}, {3, 1}, {0, 1}, {1, 0}};
  // A nearly horizontal bottom edge: a point 0.0005 above its middle is on
  // it, though its crossing with the scan line lies 0.5 away.
  const CVector2D shallow[] = {{0, 0}, {10, 0.01}, {10, 1}, {0, 1}};
  struct Case {
    const char* name;
    const CVector2D* polygon;
    int n;
    CVector2D q;
    int expected;
  } cases[] = {
      {"diamond centre", diamond, 4, {0, 0}, PT_INSIDE},
      {"left of diamond", diamond, 4, {-2, 0}, PT_OUTSIDE},
      {"in the arrow", arrow, 5, {2, 0}, PT_INSIDE},
      {"in the notch", arrow, 5, {0.5, 0}, PT_OUTSIDE},
      {"left of the arrow", arrow, 5, {-1, 0}, PT_OUTSIDE},
      {"just off a shallow edge", shallow, 4, {5, 0.0055}, PT_ON_EDGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassifyPointInPolygon(c.q, c.polygon, c.n), c.expected);
  }
}

// The projection of the holed face keeps x and y as its u and v axes and stores the eight corners
// of both loops. GetLoopPoints returns one loop's slice, starting at its first corner, and an
// empty result for a loop of another face.
TEST_F(FaceTest, ProjectionFrameAndClassification) {
  const FaceProjection p(holed);
  EXPECT_EQ(ToString(p.axisU), ToString(CVector3D(1, 0, 0)));
  EXPECT_EQ(ToString(p.axisV), ToString(CVector3D(0, 1, 0)));
  ASSERT_EQ(p.points.size(), 8u);
  EXPECT_EQ(p.GetLoopPoints(holed->GetLoop(1)).size(), 4u);
  EXPECT_EQ(ToString(p.GetLoopPoints(holed->GetLoop(1))[0]), ToString(CVector2D(1, 1)));
  EXPECT_TRUE(p.GetLoopPoints(square->GetOuterLoop()).empty());

  // Each case gives the result with holes counted and with the outer loop only. Ignoring holes
  // turns the hole's inside, sides and corners into inside. 4.0009 is still on the right side, and
  // 4.002 is outside.
  struct Case {
    CVector2D q;
    int all, outerOnly;
  } cases[] = {
      {{3, 3}, PT_INSIDE, PT_INSIDE},        {{1.5, 1.5}, PT_OUTSIDE, PT_INSIDE},
      {{1, 1.5}, PT_ON_EDGE, PT_INSIDE},     {{2, 2}, PT_ON_VERTEX, PT_INSIDE},
      {{0, 2}, PT_ON_EDGE, PT_ON_EDGE},      {{4.0009, 2}, PT_ON_EDGE, PT_ON_EDGE},
      {{4.002, 2}, PT_OUTSIDE, PT_OUTSIDE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.q));
    EXPECT_EQ(p.ClassifyPoint(c.q, false), c.all);
    EXPECT_EQ(p.ClassifyPoint(c.q, true), c.outerOnly);
  }
}

// The two squares wind in opposite directions, yet both project any point of their plane to the
// same (u, v), and the origin is the first corner, (0,0,2).
TEST_F(FaceTest, ProjectionDependsOnThePlaneUpToOrientation) {
  // The same square at z = 2 seen from either side.
  CFace* up = FaceThrough({{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}});
  CFace* down = FaceThrough({{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}});
  const FaceProjection a(up), b(down);
  EXPECT_EQ(ToString(a.origin), ToString(CVector3D(0, 0, 2)));
  for (const CVector3D& point : {CVector3D(0.25, 0.75, 2), CVector3D(3, -1, 2)})
    EXPECT_EQ(ToString(a.Project(point)), ToString(b.Project(point)));
  // The normal is (0, 0, -1) once oriented, so u runs along -x.
  EXPECT_EQ(ToString(a.Project({0.25, 0.75, 2})), ToString(CVector2D(-0.25, 0.75)));
}

// RayTestPoint writes the hit only on success, so the (7,7,7) fill must survive a miss. The ray
// must point towards the face: a ray starting below the square and pointing down misses. A hit
// 0.0005 beyond a side counts, one 0.002 beyond does not, and a ray through the hole misses.
TEST_F(FaceTest, RayTests) {
  CFace* triangle = FaceThrough({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  CFace* wall = FaceThrough({{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}});  // in x = 2, normal +x
  const CVector3D down(0, 0, -1);
  struct Case {
    const char* name;
    CFace* face;
    CStraightLine ray;
    std::optional<CVector3D> hit;
    bool hitWithMatrix;  // the identity: the line is tested both ways
  } cases[] = {
      {"from above", square, {{0.5, 0.5, 1}, down}, CVector3D(0.5, 0.5, 0), true},
      {"from below, pointing away", square, {{0.5, 0.5, -1}, down}, std::nullopt, true},
      {"parallel", square, {{0.5, 0.5, 1}, {1, 0, 0}}, std::nullopt, false},
      {"through a corner", square, {{0, 0, 1}, down}, CVector3D(0, 0, 0), true},
      {"onto the boundary", square, {{0.5, 1, 1}, down}, CVector3D(0.5, 1, 0), true},
      {"0.0005 beyond a side", square, {{1.0005, 0.5, 1}, down}, CVector3D(1.0005, 0.5, 0), true},
      {"0.002 beyond a side", square, {{1.002, 0.5, 1}, down}, std::nullopt, false},
      {"inside the box, outside the outline", triangle, {{0.8, 0.8, 1}, down}, std::nullopt, false},
      {"through the hole", holed, {{1.5, 1.5, 1}, down}, std::nullopt, false},
      {"on the hole's boundary", holed, {{1, 1.5, 1}, down}, CVector3D(1, 1.5, 0), true},
      {"on a wall", wall, {{3, 0.5, 0.5}, {-1, 0, 0}}, CVector3D(2, 0.5, 0.5), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVector3D hit(7, 7, 7);
    EXPECT_EQ(c.face->RayTestPoint(c.ray, hit), c.hit.has_value());
    EXPECT_EQ(ToString(hit), ToString(c.hit.value_or(CVector3D(7, 7, 7))));
    EXPECT_EQ(c.face->RayTest(c.ray), c.hit.has_value());
    // The expected value differs from the other two results only for the ray from below, which
    // hits once the line is tested both ways.
    EXPECT_EQ(c.face->RayTestWithMatrix(c.ray, CMatrix()), c.hitWithMatrix);
  }
}

// Moving by (10,0,3) puts the hole at x 11–12, y 1–2, so the upward ray at (11.5,1.5) misses, and
// so does one where the face stood before. Scaling by 2 stretches the unit square to [0,2], so x =
// 1.9 hits and 2.1 misses.
TEST_F(FaceTest, RayTestWithMatrixPlacesTheFace) {
  CMatrix moved;
  moved.Translate(10, 0, 3);
  EXPECT_TRUE(holed->RayTestWithMatrix({{13.5, 0.5, 0}, {0, 0, 1}}, moved));
  EXPECT_FALSE(holed->RayTestWithMatrix({{11.5, 1.5, 0}, {0, 0, 1}}, moved));  // the placed hole
  EXPECT_FALSE(holed->RayTestWithMatrix({{3.5, 0.5, 0}, {0, 0, 1}}, moved));   // where the face was
  CMatrix scaled;
  scaled.Scale(2);
  EXPECT_TRUE(square->RayTestWithMatrix({{1.9, 1.9, 5}, {0, 0, -1}}, scaled));
  EXPECT_FALSE(square->RayTestWithMatrix({{2.1, 1.9, 5}, {0, 0, -1}}, scaled));
}

TEST_F(FaceTest, IsEdgeOnFace) {
  auto chain = [&](const std::vector<CVector3D>& points) {
    std::vector<CVertex*> v = build.Vertices(points);
    std::vector<CEdge*> e;
    for (size_t i = 0; i + 1 < v.size(); ++i) e.push_back(build.Edge(v[i], v[i + 1]));
    return std::make_pair(v, e);
  };
  auto [inV, inE] = chain({{3, 0.5, 0}, {3, 3.5, 0}, {0.5, 3.5, 0}});
  // Each call names a start vertex, two edges and an end vertex. This chain runs from (3,0.5) up
  // to (3,3.5) and across to (0.5,3.5), staying between the outer square and the hole.
  EXPECT_TRUE(holed->IsEdgeOnFace(inV[0], inE[0], inE[1], inV[2]));
  EXPECT_TRUE(holed->IsEdgeOnFace(inV[2], inE[1], inE[0], inV[0]));  // walked the other way
  EXPECT_FALSE(holed->IsEdgeOnFace(inV[0], inE[0], inE[1], outer[0]));  // never reaches the end
  // A chain whose start is its own end, with no edges, is accepted.
  EXPECT_TRUE(holed->IsEdgeOnFace(outer[1], nullptr, nullptr, outer[1]));

  auto [onV, onE] = chain({{0, 0, 0}, {3, 0, 0}});  // along the boundary
  EXPECT_FALSE(holed->IsEdgeOnFace(onV[0], onE[0], onE[0], onV[1]));
  auto [holeV, holeE] = chain({{0.5, 1.5, 0}, {3, 1.5, 0}});  // its midpoint is in the hole
  EXPECT_FALSE(holed->IsEdgeOnFace(holeV[0], holeE[0], holeE[0], holeV[1]));
  auto [outV, outE] = chain({{3, 3, 0}, {5, 3, 0}});
  EXPECT_FALSE(holed->IsEdgeOnFace(outV[0], outE[0], outE[0], outV[1]));

  // A chain that runs round a triangle inside the face without reaching the end.
  auto [ringV, ringE] = chain({{3, 0.5, 0}, {3.5, 0.5, 0}, {3.5, 1, 0}});
  // The closing edge joins the last vertex back to the first, so the chain forms a closed triangle
  // that never meets outer[2]; the answer must still be false.
  build.Edge(ringV[2], ringV[0]);
  EXPECT_FALSE(holed->IsEdgeOnFace(ringV[0], ringE[0], ringE[0], outer[2]));
}

// A face's MakeCopy has identifier 0 and the same Dump and box, including plane, loops, material,
// coordinates and hide flag. Texture coordinates instead copy as a fresh entity with a larger
// identifier.
TEST_F(FaceTest, SnapshotsAndExchange) {
  CFaceTextureCoords* coords = build.Own(CFaceTextureCoords::Load(CMatrix33::NewFromScale(2, 3)));
  CMaterial* material = build.Own(CMaterial::Load(L"m", {}, false, 1, nullptr));
  holed->SetTextureCoords(coords);
  holed->SetMaterial(material);
  holed->SetHide(true);

  CEntity* copy = build.Own(holed->MakeCopy());
  EXPECT_EQ(copy->GetID(), 0);
  EXPECT_EQ(Dump(copy), Dump(holed));
  EXPECT_EQ(ToString(copy->GetBoundingBox()), ToString(holed->GetBoundingBox()));

  CEntity* coordsCopy = build.Own(coords->MakeCopy());
  EXPECT_GT(coordsCopy->GetID(), coords->GetID());  // a new identifier, not a snapshot's 0
  EXPECT_EQ(ToString(static_cast<CFaceTextureCoords*>(coordsCopy)->matrix), ToString(coords->matrix));

  CFace* empty = build.Own(new CFace());
  const std::string holedBefore = Dump(holed), emptyBefore = Dump(empty);
  // Reading the box fills holed's cache first, so the empty box read after the swap shows that
  // ExchangeData does not carry the old cache across.
  holed->GetBoundingBox();
  holed->ExchangeData(empty);
  EXPECT_EQ(Dump(holed), emptyBefore);
  EXPECT_EQ(Dump(empty), holedBefore);
  EXPECT_EQ(ToString(holed->GetBoundingBox()), ToString(CBoundingBox()));  // the cached box went stale
  EXPECT_EQ(ToString(empty->GetBoundingBox()), ToString(CBoundingBox{0, 4, 0, 4, 0, 0}));
}

// Both deletion paths free the face, its loop, its three uses and its texture coordinates.
// DeleteByUndoManager also unlinks each use from its edge, which leaves every edge's ring head
// null.
TEST_F(FaceTest, DeletionTakesLoopsUsesAndTextureCoordsAlong) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "FastDelete" : "DeleteByUndoManager");
    TopologyBuilder local;
    CLoop* loop = local.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    CFace* face = local.Face({loop});
    face->SetTextureCoords(local.Own(CFaceTextureCoords::Load({})));
    std::vector<CEntity*> parts = {face, loop, face->GetTextureCoords()};
    std::vector<CEdge*> edges;
    // Three parts are listed before the walk, so it stops after collecting exactly three uses, one
    // per side of the triangle.
    for (CEdgeUse* u = loop->GetEdgeUseHead(); parts.size() < 6; u = u->Next()) {
      parts.push_back(u);
      edges.push_back(u->GetEdge());
    }
    if (fast) {
      face->FastDelete();
    } else {
      face->DeleteByUndoManager();
      for (CEdge* e : edges) EXPECT_EQ(e->GetEdgeUseHead(), nullptr);
    }
    for (CEntity* e : parts) EXPECT_FALSE(local.Alive(e));
  }
}

// Undoing a face's deletion must bring back its loops: the face is reported
// before its loop list is emptied, and everything it owned is handed over.
TEST_F(FaceTest, DeleteByUndoManagerRecordsTheFaceFirst) {
  CFaceTextureCoords* coords = build.Own(CFaceTextureCoords::Load({}));
  holed->SetTextureCoords(coords);
  const std::vector<CLoop*> loops = {holed->GetLoop(0), holed->GetLoop(1)};
  const std::string before = Dump(holed);
  // The face is reported last, after the deletions of its two loops and its coordinates. Even so,
  // the first snapshot of it, taken before the loop list is emptied, must match the dump taken
  // before deletion.
  auto manager = ExpectRecordedBeforeWrite({holed, loops[0], loops[1]}, [&] { holed->DeleteByUndoManager(); });
  ASSERT_FALSE(manager->events.empty());
  EXPECT_EQ(manager->events.back().kind, Kind::kDelete);
  EXPECT_EQ(manager->events.back().entity, holed);
  for (CEntity* e : {static_cast<CEntity*>(loops[0]), static_cast<CEntity*>(loops[1]), static_cast<CEntity*>(coords)})
    EXPECT_TRUE(manager->Reported(Kind::kDelete, e));
  EXPECT_EQ(holed->GetNumLoops(), 0);
  // After deletion the face lists no loops, while the hole loop still names the face as its
  // parent.
  EXPECT_EQ(loops[1]->GetParentFace(), holed);  // loops keep naming the face
  ASSERT_TRUE(manager->Changed(holed));
  EXPECT_EQ(manager->firstDump.at(holed), before);  // the snapshot still lists both loops
}

// Every mutator, including both plane refits and Flip, may write the face or any loop it touches
// only after recording it. Each case gets a fresh holed square and a spare triangle loop from its
// own builder.
TEST(FaceRecording, MutatorsRecordBeforeWriting) {
  struct Case {
    const char* name;
    std::function<void(TopologyBuilder&, CFace*, CLoop* spare)> mutate;
  } cases[] = {
      {"SetPlane", [](auto&, CFace* f, CLoop*) { f->SetPlane({1, 0, 0, 0}); }},
      {"SetMaterial",
       [](auto& b, CFace* f, CLoop*) { f->SetMaterial(b.Own(CMaterial::Load(L"m", {}, false, 1, nullptr))); }},
      {"SetTextureCoords", [](auto& b, CFace* f, CLoop*) { f->SetTextureCoords(b.Own(CFaceTextureCoords::Load({}))); }},
      {"SetHide", [](auto&, CFace* f, CLoop*) { f->SetHide(true); }},
      {"AddLoop", [](auto&, CFace* f, CLoop* spare) { f->AddLoop(spare); }},
      {"RemoveLoopNotDelete", [](auto&, CFace* f, CLoop*) { f->RemoveLoopNotDelete(f->GetLoop(1)); }},
      {"RemoveLoop", [](auto&, CFace* f, CLoop*) { f->RemoveLoop(f->GetLoop(1)); }},
      {"UpdatePlane", [](auto&, CFace* f, CLoop*) { f->UpdatePlane(); }},
      {"UpdatePlane2", [](auto&, CFace* f, CLoop*) { f->UpdatePlane2(); }},
      {"Flip", [](auto&, CFace* f, CLoop*) { f->Flip(); }},
      {"DeleteByUndoManager", [](auto&, CFace* f, CLoop*) { f->DeleteByUndoManager(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyBuilder local;
    std::vector<CVertex*> outer;
    CFace* face = HoledSquare(local, outer);
    CLoop* spare = local.Loop(std::vector<CVector3D>{{3, 3, 0}, {3.5, 3, 0}, {3.5, 3.5, 0}});
    face->SetPlane({0, 0, 2, 0});  // so that refitting writes
    ExpectRecordedBeforeWrite({face, face->GetLoop(0), face->GetLoop(1), spare},
                              [&] { c.mutate(local, face, spare); });
  }
}

// Load may write the loop it adopts only after recording it, and it reports no new entity. The
// hide flag, the material and the face link on both sides come from the arguments.
TEST_F(FaceTest, LoadRecordsNothingNew) {
  CLoop* loop = build.Loop(std::vector<CVector3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  CMaterial* material = build.Own(CMaterial::Load(L"m", {}, false, 1, nullptr));
  CFace* face = nullptr;
  auto manager = ExpectRecordedBeforeWrite({loop}, [&] {
    face = build.Own(CFace::Load(true, {0, 0, 1, 0}, {loop}, material, nullptr));
  });
  EXPECT_EQ(manager->Count(Kind::kNew), 0);
  EXPECT_TRUE(face->IsHide());
  EXPECT_EQ(face->GetOuterLoop(), loop);
  EXPECT_EQ(loop->GetParentFace(), face);
  EXPECT_EQ(face->GetMaterial(), material);
}

}  // namespace
