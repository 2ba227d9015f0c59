#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "model/material.h"
#include "operations/mesh.h"
#include "operations/tessellator.h"
#include "topology_builder.h"

namespace {

using Points = std::vector<CVector3D>;
using Triangles = std::vector<std::vector<int>>;

void ExpectVector(const CVector3D& v, const CVector3D& expected) {
  EXPECT_NEAR(v.x, expected.x, 1e-12);
  EXPECT_NEAR(v.y, expected.y, 1e-12);
  EXPECT_NEAR(v.z, expected.z, 1e-12);
}

Triangles TrianglesOf(const TriangleMesh& mesh) {
  Triangles out;
  for (int i = 0; i < mesh.GetNumTriangles(); ++i) {
    const sTriangle t = mesh.GetTriangle(i);
    out.push_back({t.v[0], t.v[1], t.v[2]});
  }
  return out;
}

// Area of triangle t about the normal: positive when it turns counter-clockwise.
double SignedArea(const TriangleMesh& mesh, const std::vector<int>& t, const CVector3D& normal) {
  const CVector3D a = mesh.GetVertex(t[0]), b = mesh.GetVertex(t[1]), c = mesh.GetVertex(t[2]);
  return 0.5 * (b - a).Cross(c - a).Dot(normal);
}

// Crossing number of a point against a polygon in z = 0.
bool InsidePolygon(const CVector3D& p, const Points& polygon) {
  bool inside = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const CVector3D &a = polygon[i], &b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

CVector3D Centroid(const TriangleMesh& mesh, const std::vector<int>& t) {
  return (mesh.GetVertex(t[0]) + mesh.GetVertex(t[1]) + mesh.GetVertex(t[2])) * (1.0 / 3);
}

// Every index names a vertex, no triangle turns clockwise about the normal,
// every one with an area lies inside `outline` and outside `hole`, and
// together they cover `area` (so they do not overlap).
void ExpectCovers(const TriangleMesh& mesh, const CVector3D& normal, const Points& outline, double area,
                  const Points& hole = {}) {
  double total = 0;
  for (const auto& t : TrianglesOf(mesh)) {
    for (int k : t) {
      ASSERT_TRUE(k >= 0 && k < mesh.GetNumVertices()) << k;
    }
    const double a = SignedArea(mesh, t, normal);
    EXPECT_GE(a, -1e-12) << "triangle turns the wrong way";
    total += a;
    if (a < 1e-12) continue;  // the tessellator may join three collinear vertices
    EXPECT_TRUE(InsidePolygon(Centroid(mesh, t), outline));
    if (!hole.empty()) {
      EXPECT_FALSE(InsidePolygon(Centroid(mesh, t), hole));
    }
  }
  EXPECT_NEAR(total, area, 1e-9);
}

class MeshTest : public ::testing::Test {
 protected:
  TopologyBuilder build;

  CFace* Face(const Points& outline, bool convexFlag = true) {
    CLoop* loop = build.Loop(outline);
    loop->SetIsConvex(convexFlag);
    return build.Face({loop});
  }
  // A face in the given plane, without fitting the plane to its outline.
  CFace* FaceInPlane(const Points& outline, const CPlane& plane) {
    CFace* face = Face(outline);
    face->SetPlane(plane);
    return face;
  }
  static TriangleMesh MeshOf(const CFace* face) {
    TriangleMesh mesh;
    triangulation::ComputeMesh(*face, mesh);
    return mesh;
  }
};

TEST_F(MeshTest, ConvexOutlinesAreFannedFromTheFirstVertex) {
  struct Case {
    Points outline;
    Triangles triangles;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
      {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}},
      {{{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
  };
  for (const Case& c : cases) {
    const TriangleMesh mesh = MeshOf(Face(c.outline));
    EXPECT_EQ(TrianglesOf(mesh), c.triangles);
    ASSERT_EQ(mesh.GetNumVertices(), static_cast<int>(c.outline.size()));
    for (size_t i = 0; i < c.outline.size(); ++i) ExpectVector(mesh.GetVertex(static_cast<int>(i)), c.outline[i]);
    // The fan fills lists reserved for exactly its vertices and indices.
    EXPECT_EQ(mesh.Vertices().capacity(), c.outline.size());
    EXPECT_EQ(mesh.Normals().capacity(), c.outline.size());
    EXPECT_EQ(mesh.FrontUVs().capacity(), c.outline.size());
    EXPECT_EQ(mesh.Indices().capacity(), 3 * (c.outline.size() - 2));
  }
}

TEST_F(MeshTest, OutlinesNotFlaggedConvexAreTessellated) {
  // A convex square flagged not convex: the same area, through the tessellator.
  const Points square{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const TriangleMesh flagged = MeshOf(Face(square, false));
  EXPECT_EQ(flagged.GetNumVertices(), 4);
  EXPECT_EQ(flagged.GetNumTriangles(), 2);
  ExpectCovers(flagged, {0, 0, 1}, square, 4);

  // An L of six corners (area 3): N - 2 triangles, none across the notch.
  const Points ell{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  CFace* concave = Face(ell);
  concave->GetOuterLoop()->ComputeIsConvex(concave->GetPlane().GetNormal());
  ASSERT_FALSE(concave->GetOuterLoop()->IsConvex());
  const TriangleMesh mesh = MeshOf(concave);
  EXPECT_EQ(mesh.GetNumVertices(), 6);
  EXPECT_EQ(mesh.GetNumTriangles(), 4);
  ExpectCovers(mesh, {0, 0, 1}, ell, 3);
}

TEST_F(MeshTest, SquareWithSquareHole) {
  const Points outer{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  const Points hole{{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}};
  const CFace* face = build.Face({build.Loop(outer), build.Loop(hole)});
  const TriangleMesh mesh = MeshOf(face);
  ASSERT_EQ(mesh.GetNumVertices(), 8);
  for (int i = 0; i < 4; ++i) {
    ExpectVector(mesh.GetVertex(i), outer[i]);
    ExpectVector(mesh.GetVertex(4 + i), hole[i]);
  }
  EXPECT_EQ(mesh.GetNumTriangles(), 8);
  ExpectCovers(mesh, {0, 0, 1}, outer, 15, hole);
}

TEST_F(MeshTest, CrossingOutlineGetsTheTessellatorsVerticesWithNormalAndProjection) {
  // A bow tie: the outline crosses itself at (1, 1), where the tessellator
  // makes a vertex of its own. Each lobe has area 1.
  const Points bowTie{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}};
  CFace* face = FaceInPlane(bowTie, CPlane(0, 0, 1, 0));
  face->GetOuterLoop()->SetIsConvex(false);
  const TriangleMesh mesh = MeshOf(face);
  ASSERT_EQ(mesh.GetNumVertices(), 5);
  ExpectVector(mesh.GetVertex(4), {1, 1, 0});
  ExpectVector(mesh.GetNormal(4), {0, 0, 1});
  ExpectVector(mesh.GetFrontUV(4), {1, 1, 1});
  EXPECT_EQ(mesh.GetNumTriangles(), 2);
  double area = 0;
  std::set<int> used;
  for (const auto& t : TrianglesOf(mesh)) {
    area += std::fabs(SignedArea(mesh, t, {0, 0, 1}));
    used.insert(t.begin(), t.end());
  }
  EXPECT_NEAR(area, 2, 1e-9);
  EXPECT_TRUE(used.count(4));
  EXPECT_LT(*used.rbegin(), mesh.GetNumVertices());
}

TEST_F(MeshTest, MeshesAppendWithIndicesFromTheirFirstVertex) {
  TriangleMesh mesh;
  triangulation::ComputeMesh(*Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), mesh);
  triangulation::ComputeMesh(*build.Face({build.Loop(Points{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}),
                                          build.Loop(Points{{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}})}),
                             mesh);
  EXPECT_EQ(mesh.GetNumVertices(), 3 + 8);
  EXPECT_EQ(mesh.GetNumTriangles(), 1 + 8);
  const Triangles all = TrianglesOf(mesh);
  EXPECT_EQ(all[0], (std::vector<int>{0, 1, 2}));
  for (size_t i = 1; i < all.size(); ++i)
    for (int k : all[i]) EXPECT_TRUE(k >= 3 && k < 11) << k;
}

TEST_F(MeshTest, DegenerateFacesAddNothingTheyCannotIndex) {
  // No loops at all.
  TriangleMesh empty = MeshOf(build.Own(CFace::Load(false, CPlane(), {}, nullptr, nullptr)));
  EXPECT_EQ(empty.GetNumVertices(), 0);
  EXPECT_EQ(empty.GetNumVertexIndices(), 0);

  // A use that lost its edge contributes no vertex; the fan closes over the rest.
  CFace* square = Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  square->GetOuterLoop()->GetEdgeUseHead()->Next()->DelinkEdge();
  TriangleMesh mesh = MeshOf(square);
  EXPECT_EQ(mesh.GetNumVertices(), 3);
  EXPECT_EQ(TrianglesOf(mesh), (Triangles{{0, 1, 2}}));
}

TEST_F(MeshTest, NormalsAreTheFacePlaneNormalAsStored) {
  // Not unit length: stored as given.
  const CFace* face = FaceInPlane({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, CPlane(0, 0, 2, 0));
  const TriangleMesh mesh = MeshOf(face);
  for (int i = 0; i < mesh.GetNumVertices(); ++i) ExpectVector(mesh.GetNormal(i), {0, 0, 2});
}

TEST_F(MeshTest, FaceFramesAndTextureCoordinates) {
  struct Case {
    const char* what;
    CPlane plane;
    CVector3D s, t;
    CVector3D point, uvw;
  };
  const double nz = std::sqrt(1 - 0.04 * 0.04);  // 1 - nz < 0.001
  const Case cases[] = {
      {"horizontal", {0, 0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {3, 2, 0}, {3, 2, 1}},
      {"mirrored", {0, 0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {3, 2, 0}, {-3, 2, 1}},
      {"vertical at x = 5", {1, 0, 0, -5}, {0, 1, 0}, {0, 0, 1}, {5, 2, 3}, {2, 3, 1}},
      {"vertical at y = -1", {0, -1, 0, -1}, {1, 0, 0}, {0, 0, 1}, {4, -1, 7}, {4, 7, 1}},
      {"near +z uses the y axis", {0.04, 0, nz, 0}, CVector3D(nz, 0, -0.04), {0, 1, 0}, {0, 5, 0}, {0, 5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVector3D s, t;
    UVHelper::ComputeSTVector(c.plane.GetNormal(), s, t);
    ExpectVector(s, c.s);
    ExpectVector(t, c.t);

    const CFace* face = FaceInPlane({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, c.plane);
    const UVHelper uv(*face, nullptr);
    const CVector3D st = uv.ProjToFace(c.point);
    EXPECT_NEAR(st.z, 0, 1e-12) << "the point lies in the plane";
    ExpectVector(uv.ProjVertex(c.point), c.uvw);
    // The face-space matrix is the inverse of the frame at the plane's point nearest the origin.
    const CVector3D origin = c.plane.GetNormal() * -c.plane.w;
    ExpectVector(uv.ProjToFace(origin), {0, 0, 0});
    ExpectVector(uv.ProjToFace(origin + c.s * 2 + c.t * 3 + c.plane.GetNormal()), {2, 3, 1});
  }
}

TEST_F(MeshTest, TextureProjectionFromTheRecordAndTheTextureSize) {
  CFace* face = FaceInPlane({{5, 0, 0}, {5, 1, 0}, {5, 0, 1}}, CPlane(1, 0, 0, -5));
  const CVector3D p(5, 2, 3);  // (s, t) = (2, 3)

  CTexture* texture = build.Own(CTexture::Load(L"t", 2, 4, nullptr));
  CMaterial* material = build.Own(CMaterial::Load(L"m", {1, 1, 1}, false, 1, texture));
  ExpectVector(UVHelper(*face, material).ProjVertex(p), {1, 0.75, 1});
  // Without a material, or a material without a texture, the size factors are 1.
  CMaterial* plain = build.Own(CMaterial::Load(L"p", {1, 1, 1}, false, 1, nullptr));
  ExpectVector(UVHelper(*face, plain).ProjVertex(p), {2, 3, 1});

  // The record maps texture space to face space: the projection is its inverse.
  CFaceTextureCoords* coords =
      build.Own(CFaceTextureCoords::Load(CMatrix33::NewFromScale(2, 2).Multiply(CMatrix33::NewFromTranslate(1, 0))));
  face->SetTextureCoords(coords);
  ExpectVector(UVHelper(*face, nullptr).ProjVertex(p), {0.5, 1.5, 1});
  ExpectVector(UVHelper(*face, material).ProjVertex(p), {0.25, 0.375, 1});
  // The mesh uses the record but not the texture size.
  const TriangleMesh mesh = MeshOf(face);
  ExpectVector(mesh.GetFrontUV(0), UVHelper(*face, nullptr).ProjVertex({5, 0, 0}));
  ExpectVector(mesh.GetFrontUV(0), {-0.5, 0, 1});
}

TEST(TessellatorTest, RefusesWhatItCannotRepresentAndAppendsNothing) {
  const double inf = INFINITY;
  const std::vector<Points> refused = {
      {{0, 0, 0}, {1, 0, 0}, {NAN, 1, 0}},
      {{0, 0, 0}, {inf, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, {1e200, 0, 0}, {0, 1, 0}},
  };
  for (const Points& points : refused) {
    std::vector<int> triangles{7};
    Points added{{9, 9, 9}};
    const int sizes[] = {3};
    EXPECT_FALSE(TessellateOddWinding(points, sizes, triangles, added));
    EXPECT_EQ(triangles, std::vector<int>{7});
    EXPECT_EQ(added.size(), 1u);
  }
}

}  // namespace
