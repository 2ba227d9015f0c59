/*
 * Pins down the tolerance rules of vectors and planes: where each comparison, length and
 * normalisation cuts off, checked with values just inside and just outside the margin of about
 * 0.001. The plane tests cover classifying points, boxes and edges, intersections and building
 * surface axes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/geometry.h"

namespace {

void ExpectVec(const CVector3D& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-12);
  EXPECT_NEAR(v.y, y, 1e-12);
  EXPECT_NEAR(v.z, z, 1e-12);
}

}  // namespace

TEST(Vector3D, IsEqulNeedsEveryComponentAndTheSquaredDistance) {
  struct Case {
    CVector3D a, b;
    bool equal;
  } cases[] = {
      {{0.0005, 0, 0}, {}, true},
      {{0.0009, 0.0009, 0}, {}, false},  // components within EPS, distance² 1.62e-6
      {{0.001, 0, 0}, {}, false},        // strict
      {{1, 2, 3}, {1, 2, 3.0009}, true},
  };
  // Each component must differ by less than EPS and the squared distance must also be small:
  // (0.0009, 0.0009) passes per component but fails at 1.62e-6.
  for (const Case& c : cases) EXPECT_EQ(c.a.IsEqul(c.b), c.equal);
  EXPECT_TRUE(CVector2D(1, 1).IsEqul(CVector2D(1, 1)));
  // The 2D vector follows the same rule.
  EXPECT_FALSE(CVector2D(0.0009, 0.0009).IsEqul(CVector2D()));
}

TEST(Vector3D, LengthCutsOffBelowEpsButDistenceIsExact) {
  // Length reports 0 below EPS, while Distence returns the true 0.0009.
  EXPECT_EQ(CVector3D(0.0009, 0, 0).Length(), 0.0);
  EXPECT_DOUBLE_EQ(CVector3D::Distence({0.0009, 0, 0}, {}), 0.0009);
  EXPECT_DOUBLE_EQ(CVector3D(3, 4, 0).Length(), 5.0);
  EXPECT_DOUBLE_EQ(CVector3D(0.0009, 0, 0).Length2(), 0.0009 * 0.0009);
}

TEST(Vector3D, TheTwoNormalisationsHaveDifferentCutOffs) {
  CVector3D a(0.0005, 0, 0);
  // Normalize still scales 0.0005 to unit length, but NormalizeLength zeroes it and returns 0;
  // below 1e-7, Normalize also gives up and zeroes the vector.
  EXPECT_TRUE(a.Normalize());
  ExpectVec(a, 1, 0, 0);

  CVector3D b(0.0005, 0, 0);
  EXPECT_EQ(b.NormalizeLength(), 0.0);
  ExpectVec(b, 0, 0, 0);

  CVector3D tiny(1e-7, 0, 0);
  EXPECT_FALSE(tiny.Normalize());
  ExpectVec(tiny, 0, 0, 0);

  CVector3D nearlyUnit(1.0000005, 0, 0);  // within EPS2 of length 1: untouched
  EXPECT_TRUE(nearlyUnit.Normalize());
  EXPECT_EQ(nearlyUnit.x, 1.0000005);

  CVector3D c(0, 3, 4);
  // The 3-4-5 triangle: length 5 is returned and the vector becomes (0, 0.6, 0.8).
  EXPECT_DOUBLE_EQ(c.NormalizeLength(), 5.0);
  ExpectVec(c, 0, 0.6, 0.8);
  ExpectVec(CVector3D(0, 0, 2).Normalized(), 0, 0, 1);
}

TEST(Vector3D, ParallelComparesTheVectorsThemselves) {
  // The opposite direction and a tilt of 0.0009 count as parallel, but a same-direction vector of
  // length 2 does not.
  EXPECT_TRUE(CVector3D(1, 0, 0).InParallelWith({-1, 0, 0}));
  EXPECT_TRUE(CVector3D(1, 0, 0).InParallelWith({1, 0.0009, 0}));
  EXPECT_FALSE(CVector3D(1, 0, 0).InParallelWith({2, 0, 0}));
  // A dot product of 0.0009 counts as perpendicular; 0.001 does not.
  EXPECT_TRUE(CVector3D(1, 0, 0).IsPerpendicular({0.0009, 1, 0}));
  EXPECT_FALSE(CVector3D(1, 0, 0).IsPerpendicular({0.001, 1, 0}));
}

TEST(Vector3D, Arithmetic) {
  const CVector3D a(1, 2, 3), b(4, 5, 6);
  ExpectVec(a + b, 5, 7, 9);
  ExpectVec(a - b, -3, -3, -3);
  ExpectVec(a * 2, 2, 4, 6);
  ExpectVec(-a, -1, -2, -3);
  EXPECT_EQ(a.Dot(b), 32);
  ExpectVec(CVector3D(1, 0, 0).Cross({0, 1, 0}), 0, 0, 1);
  // (1, 2, 3) + 1.5 * (0, 0, 2) = (1, 2, 6).
  ExpectVec(a.MoveForward({0, 0, 2}, 1.5), 1, 2, 6);
}

TEST(Plane, ConstructorsStoreTheNormalUnchanged) {
  const CPlane def;
  EXPECT_EQ(def.z, 1);
  EXPECT_EQ(def.w, 0);
  const CPlane p({0, 0, 1}, CVector3D(5, 5, 2));
  // The point-and-normal constructor sets w = -(normal . point) = -2; the normal-and-offset one
  // keeps (0, 0, 2) unnormalised.
  EXPECT_EQ(p.w, -2);
  const CPlane q({0, 0, 2}, 3.0);
  EXPECT_EQ(q.z, 2);
  EXPECT_EQ(q.w, 3);
}

TEST(Plane, PointTests) {
  const CPlane p(0, 0, 1, -2);
  // ProjPoint is the signed distance 5 - 2 = 3, while Dot ignores w.
  EXPECT_DOUBLE_EQ(p.ProjPoint({0, 0, 5}), 3);
  EXPECT_DOUBLE_EQ(p.Dot({0, 0, 5}), 5);
  EXPECT_TRUE(p.IsPointOnPlane({7, 8, 2.0009}));
  EXPECT_FALSE(p.IsPointOnPlane({7, 8, 2.0011}));
  // A point is behind only when it lies more than the tolerance below: -0.0009 is not, -0.002 is.
  EXPECT_FALSE(p.IsPointBehindPlane({0, 0, 1.9991}));
  EXPECT_TRUE(p.IsPointBehindPlane({0, 0, 1.998}));
  // The offset is ignored: projection onto the parallel plane through the origin.
  ExpectVec(p.PutPointOnPlane({1, 2, 5}), 1, 2, 0);
}

TEST(Plane, SameAndOpposite) {
  const CPlane a(0, 0, 1, -2), b(0, 0, -1, 2);
  // IsSameTo needs the same orientation; IsSameTo2 also accepts the flipped plane, and IsOpposite
  // only the flipped one.
  EXPECT_FALSE(a.IsSameTo(b));
  EXPECT_TRUE(a.IsSameTo2(b));
  EXPECT_TRUE(a.IsSameTo(CPlane(0, 0, 1, -2.001)));  // exactly EPS apart still counts
  EXPECT_TRUE(a.IsOpposite(b));
  // Near the origin the normals decide; an obtuse pair is compared only against -self.
  EXPECT_TRUE(CPlane(0, 0, 1, 0).IsSameTo2(CPlane(0, 0, -1, 0)));
  EXPECT_FALSE(CPlane(0, 0, 1, 0).IsSameTo2(CPlane(0, 1, 0, 0)));
}

TEST(Plane, TestBoundingBoxClassifiesWithoutTolerance) {
  auto box = [](CVector3D lo, CVector3D hi) {
    CBoundingBox b;
    b.Extend(lo);
    b.Extend(hi);
    return b;
  };
  const CPlane p(0, 0, 1, 0);
  // The result is 3 when the box straddles or touches the plane, 1 when wholly in front and 2 when
  // wholly behind; flipping the normal turns 2 into 1.
  EXPECT_EQ(p.TestBoundingBox(box({0, 0, 0}, {1, 1, 1})), 3);
  EXPECT_EQ(p.TestBoundingBox(box({0, 0, 1}, {1, 1, 2})), 1);
  EXPECT_EQ(p.TestBoundingBox(box({0, 0, -2}, {1, 1, -1})), 2);
  EXPECT_EQ(CPlane(0, 0, -1, 0).TestBoundingBox(box({0, 0, -2}, {1, 1, -1})), 1);
}

TEST(Plane, ClipEdge) {
  const CPlane p(0, 0, 1, 0);
  struct Case {
    CVector3D p0, p1;
    int result;
    CVector3D p0After, p1After;
  } cases[] = {
      {{0, 0, -1}, {0, 0, 1}, 0, {0, 0, 0}, {0, 0, 1}},
      {{0, 0, 0}, {0, 0, -1}, -1, {0, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {0, 0, 2}, 1, {0, 0, 1}, {0, 0, 2}},
      {{0, 0, 3}, {0, 0, -1}, 0, {0, 0, 3}, {0, 0, 0}},
      {{0, 0, 0.0004}, {0, 0, -0.0004}, 0, {0, 0, 0.0004}, {0, 0, -0.0004}},  // too short to move
  };
  for (Case c : cases) {
    // The endpoint behind is moved onto the plane and 0 returned; a wholly-behind edge (even
    // touching the plane) gives -1, a wholly-in-front one 1; an edge shorter than EPS returns 0
    // unmoved.
    EXPECT_EQ(p.ClipEdge(c.p0, c.p1), c.result);
    ExpectVec(c.p0, c.p0After.x, c.p0After.y, c.p0After.z);
    ExpectVec(c.p1, c.p1After.x, c.p1After.y, c.p1After.z);
  }
}

TEST(Plane, Intersections) {
  const CPlane p(0, 0, 1, -2);
  EXPECT_DOUBLE_EQ(p.IntersectWithRay({0, 0, 0}, {0, 0, 1}), 2);
  // A ray parallel to the plane returns infinity.
  EXPECT_TRUE(std::isinf(p.IntersectWithRay({0, 0, 0}, {1, 0, 0})));
  double t = -1;
  // A parallel line leaves t untouched; t is in units of the direction, so (0, 0, 2) reaches z = 2
  // at t = 1.
  EXPECT_FALSE(p.IntersectWithLineEPS(CStraightLine({0, 0, 0}, {1, 0, 0}), t));
  EXPECT_EQ(t, -1);
  EXPECT_TRUE(p.IntersectWithLineEPS(CStraightLine({0, 0, 0}, {0, 0, 2}), t));
  EXPECT_DOUBLE_EQ(t, 1);
}

TEST(Plane, ComputeSTCanonicalisesThenBuildsAxes) {
  CPlane p(0, 0, -1, 0);
  CVector3D s, t;
  // ComputeST first flips the plane so that z is positive, then returns x and y as s and t.
  EXPECT_TRUE(p.ComputeST(s, t));
  EXPECT_EQ(p.z, 1);
  ExpectVec(s, 1, 0, 0);
  ExpectVec(t, 0, 1, 0);

  // Negative w is checked first and flips the plane to (-1, 0, 0, 5), which gives s = (0, -1, 0)
  // and t = (0, 0, 1).
  CPlane side(1, 0, 0, -5);  // d decides first: negative, so the plane flips
  side.ComputeST(s, t);
  EXPECT_EQ(side.x, -1);
  EXPECT_EQ(side.w, 5);
  ExpectVec(s, 0, -1, 0);
  ExpectVec(t, 0, 0, 1);
}
