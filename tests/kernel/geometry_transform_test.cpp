/*
 * Checks the geometry kernel's boxes, 4x3 matrices (elements E, a separate scale and
 * identity/orthogonal flags), 3x3 matrices, lines, circles, arcs and text formatting against
 * hand-worked numbers or against chains of simpler transforms. Box builds a box by extending the
 * empty box with two corners. General builds a matrix with rotation, translation and a non-unit
 * scale that several tests share. Tests write E, scale and the flags directly, so elements and
 * flags can disagree on purpose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/format.h"
#include "geometry/geometry.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Tolerance defaults to 1e-12; single-axis rotations tighten it to 1e-15.
void ExpectVec(const CVector3D& v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

CBoundingBox Box(CVector3D lo, CVector3D hi) {
  CBoundingBox b;
  b.Extend(lo);
  b.Extend(hi);
  return b;
}

// A general placement: rotation, translation and a non-unit scale.
CMatrix General() {
  CMatrix m;
  // The angle is in degrees: RotateZ(90) below takes the x axis to the y axis.
  m.RotateZ(30);
  m.SetRow(3, {1, -2, 3});
  m.scale = 1.5;
  return m;
}

}  // namespace

TEST(BoundingBox, EmptyExtendAndIntersect) {
  CBoundingBox b;
  // The empty box is an inverted sentinel (min 1e30, max -1e30), so the first Extend sets both
  // bounds to that point.
  EXPECT_EQ(b.min_x, 1e30);
  EXPECT_EQ(b.max_x, -1e30);
  b.Extend({1, 2, 3});
  ExpectVec(b.GetMins(), 1, 2, 3);
  ExpectVec(b.GetMaxs(), 1, 2, 3);
  EXPECT_TRUE(b.CompareIntersect(b));
  // An empty box intersects nothing, whichever side it is on.
  EXPECT_FALSE(b.CompareIntersect(CBoundingBox()));
  EXPECT_FALSE(CBoundingBox().CompareIntersect(b));

  const CBoundingBox unit = Box({0, 0, 0}, {1, 1, 1});
  // Boxes that only share the corner (1, 1, 1) still count as intersecting.
  EXPECT_TRUE(unit.CompareIntersect(Box({1, 1, 1}, {2, 2, 2})));  // touching
  EXPECT_FALSE(unit.CompareIntersect(Box({1.1, 0, 0}, {2, 1, 1})));
  // The gap of 0.1 on x is closed with eps 0.05 but not with 0.04.
  EXPECT_TRUE(unit.CompareIntersectWithEPS(Box({1.1, 0, 0}, {2, 1, 1}), 0.05));
  EXPECT_FALSE(unit.CompareIntersectWithEPS(Box({1.1, 0, 0}, {2, 1, 1}), 0.04));
  // Reset restores the sentinel on every axis, z included.
  b.Reset();
  EXPECT_EQ(b.min_z, 1e30);
}

TEST(BoundingBox, IsPointInHasAnOpenEpsMargin) {
  const CBoundingBox unit = Box({0, 0, 0}, {1, 1, 1});
  // IsPointIn admits 0.0009 past a face but not 0.002; TestPointEPS admits 0.0009 but not 0.0011.
  EXPECT_TRUE(unit.IsPointIn({1.0009, 0.5, 0.5}));
  EXPECT_FALSE(unit.IsPointIn({1.002, 0.5, 0.5}));
  EXPECT_TRUE(unit.TestPointEPS({-0.0009, 0.5, 0.5}));
  EXPECT_FALSE(unit.TestPointEPS({0.5, 0.5, -0.0011}));
}

TEST(BoundingBox, ExtendOtherIgnoresEmptyAxes) {
  CBoundingBox b = Box({0, 0, 0}, {1, 1, 1});
  CBoundingBox other = Box({-5, -5, -5}, {5, 5, 5});
  // An axis with min above max counts as empty, so ExtendOther skips x and merges y and z.
  other.min_x = 10;  // x axis empty
  other.max_x = -10;
  b.ExtendOther(other);
  EXPECT_EQ(b.min_x, 0);
  EXPECT_EQ(b.max_x, 1);
  EXPECT_EQ(b.min_y, -5);
  EXPECT_EQ(b.max_z, 5);
}

TEST(Matrix, SettersAndTransform) {
  CMatrix m;
  ExpectVec(m.Transform({1, 2, 3}), 1, 2, 3);
  m.Translate(1, 0, 0);
  EXPECT_FALSE(m.is_identity);
  m.scale = 2;
  // With translation 1 and scale 2 the point 1 lands on 4, so the scale applies after translating;
  // a direction only gets the scale.
  ExpectVec(m.Transform({1, 0, 0}), 4, 0, 0);
  ExpectVec(m.TransformDir({1, 0, 0}), 2, 0, 0);

  // RotateZ rebuilds the whole matrix: the translation is dropped (1,0,0 goes to 0,1,0, not 1,1,0)
  // and the scale returns to 1.
  m.RotateZ(90);
  ExpectVec(m.Transform({1, 0, 0}), 0, 1, 0, 1e-15);
  EXPECT_EQ(m.scale, 1);

  // Identity elements are the three rotation rows followed by a zero translation row.
  EXPECT_EQ(CMatrix().E, (std::array<double, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(Matrix, MultiplyComposesBFirst) {
  const CMatrix a = General();
  CMatrix b;
  b.RotateZ(-75);
  b.SetRow(3, {0.5, 4, -1});
  b.scale = 0.25;
  const CVector3D p(2, -3, 7);
  const CVector3D expected = a.Transform(b.Transform(p));
  ExpectVec(a.Multiply(b).Transform(p), expected.x, expected.y, expected.z, 1e-12);

  // Multiply returns b unchanged when is_identity is set, even though E[9] holds 100.
  CMatrix flaggedIdentity;  // the flag wins over the elements
  flaggedIdentity.E[9] = 100;
  const CMatrix product = flaggedIdentity.Multiply(b);
  EXPECT_EQ(product.E, b.E);
  EXPECT_EQ(product.scale, b.scale);
  EXPECT_EQ(product.is_identity, b.is_identity);
}

TEST(Matrix, InverseUndoesTheTransform) {
  const CMatrix a = General();
  const CVector3D p(2, -3, 7);
  ExpectVec(a.Inverted().Transform(a.Transform(p)), p.x, p.y, p.z, 1e-12);

  // The off-diagonal E[1] makes the rotation part non-orthogonal, so the general inverse is
  // needed.
  CMatrix skew;  // not orthogonal: inverted through the adjugate
  skew.Scale3(2, 3, 4);
  skew.E[1] = 0.5;
  skew.E[9] = 1;
  ExpectVec(skew.Inverted().Transform(skew.Transform(p)), p.x, p.y, p.z, 1e-12);

  CMatrix s;
  // Scale only changes the scale field; E stays the identity, and Inverse takes 2 to 0.5.
  s.Scale(2);
  s.Inverse();
  EXPECT_EQ(s.scale, 0.5);
  EXPECT_EQ(s.E, CMatrix().E);

  CMatrix singular;
  // A zero on the diagonal makes the rotation part singular: InverseRotPart reports false and
  // Inverse leaves elements and scale unchanged.
  singular.Scale3(0, 1, 1);
  const CMatrix before = singular;
  EXPECT_FALSE(singular.InverseRotPart());
  singular.Inverse();
  EXPECT_EQ(singular.E, before.E);
  EXPECT_EQ(singular.scale, before.scale);
}

TEST(Matrix, FlagsAndPredicates) {
  CMatrix m;
  m.Scale3(-1, 1, 1);
  EXPECT_TRUE(m.TestMirror());
  EXPECT_FALSE(m.is_orthogonal);
  // The is_orthogonal flag stays false until TestMatrix recomputes the flags.
  EXPECT_TRUE(m.IsOrthogonal());  // the predicate does not read the flag
  m.TestMatrix();
  EXPECT_TRUE(m.is_orthogonal);
  EXPECT_FALSE(m.is_identity);

  CMatrix nearly;
  nearly.is_identity = false;
  // Translation 0.0005 and scale 1.0009 are within tolerance of identity; TestMatrix then snaps
  // them to exactly 0 and 1.
  nearly.E[9] = 0.0005;
  nearly.scale = 1.0009;
  EXPECT_TRUE(nearly.IsIdentity());
  nearly.TestMatrix();
  EXPECT_TRUE(nearly.is_identity);
  EXPECT_EQ(nearly.E[9], 0);
  EXPECT_EQ(nearly.scale, 1);

  CMatrix scaled;
  scaled.Scale3(2, 1, 1);
  // A non-uniform scale (2, 1, 1) is not orthogonal, while the mirror (-1, 1, 1) is.
  EXPECT_FALSE(scaled.IsOrthogonal());
}

TEST(Matrix, LoadAndNewFromData) {
  const std::vector<double> eleven(11, 7.0);
  // Eleven values are too few for E, which stays the identity; scale and flags still come from the
  // arguments.
  const CMatrix loaded = CMatrix::Load(eleven, 3, false, false);
  EXPECT_EQ(loaded.E, CMatrix().E);
  EXPECT_EQ(loaded.scale, 3);
  EXPECT_FALSE(loaded.is_identity);

  std::vector<double> thirteen(13);
  for (size_t i = 0; i < thirteen.size(); ++i) thirteen[i] = double(i);
  const CMatrix fromData = CMatrix::NewFromData(thirteen);
  EXPECT_EQ(fromData.E[11], 11);
  EXPECT_TRUE(fromData.is_identity);  // flags set whatever the data
}

TEST(Matrix, TransformPlaneMapsPointsOnThePlane) {
  const CMatrix a = General();
  // Unit normal (0, 0.6, 0.8) through (1, 1, 1); (5, 1.8, 0.4) differs by (4, 0.8, -0.6), whose
  // dot with the normal is 0.48 - 0.48 = 0.
  const CPlane p(CVector3D(0, 0.6, 0.8), CVector3D(1, 1, 1));
  const CPlane image = a.TransformPlaneNormalize(p);
  EXPECT_NEAR(image.GetNormal().Length(), 1, 1e-12);
  for (CVector3D q : {CVector3D(1, 1, 1), CVector3D(5, 1 + 0.8, 1 - 0.6), CVector3D(-3, 1, 1)}) {
    ASSERT_NEAR(p.ProjPoint(q), 0, 1e-12);
    EXPECT_NEAR(image.ProjPoint(a.Transform(q)), 0, 1e-12);
  }
}

TEST(Matrix, TransformBoundingBoxIsTheBoxOfTheCorners) {
  const CBoundingBox box = Box({0, 1, 2}, {1, 3, 5});
  // The negative scale -2 swaps which corners give the mins and maxs, and the result must still
  // match.
  for (double scale : {1.5, -2.0}) {
    CMatrix a = General();
    a.scale = scale;
    CBoundingBox expected;
    // Bits 0, 1 and 2 of c choose max or min per axis: c = 5 takes max_x, min_y, max_z.
    for (int c = 0; c < 8; ++c)
      expected.Extend(a.Transform({c & 1 ? box.max_x : box.min_x, c & 2 ? box.max_y : box.min_y,
                                   c & 4 ? box.max_z : box.min_z}));
    const CBoundingBox got = a.TransformBoundingBox(box);
    ExpectVec(got.GetMins(), expected.min_x, expected.min_y, expected.min_z, 1e-12);
    ExpectVec(got.GetMaxs(), expected.max_x, expected.max_y, expected.max_z, 1e-12);
  }
  // An empty box stays empty through the transform.
  EXPECT_EQ(General().TransformBoundingBox(CBoundingBox()).min_x, HUGE_COORD);
}

TEST(Matrix, TransformLineNormalisesTheDirection) {
  CMatrix a;
  a.Translate(1, 2, 3);
  a.scale = 2;
  // The origin goes to translation times scale, (2, 4, 6), and the scaled direction (0, 0, 2) is
  // normalised back to (0, 0, 1).
  const CStraightLine l = a.TransformLine(CStraightLine({0, 0, 0}, {0, 0, 1}));
  ExpectVec(l.orig, 2, 4, 6);
  ExpectVec(l.dir, 0, 0, 1);
}

TEST(Matrix33, TransformMultiplyAndInverse) {
  // The angle is in radians and the output's third component is the homogeneous 1: (1, 0, 0)
  // rotated by pi/2 gives (0, -1, 1), and input z (99 below) is ignored.
  ExpectVec(CMatrix33::NewFromRotate(kPi / 2).Transform({1, 0, 0}), 0, -1, 1, 1e-15);
  ExpectVec(CMatrix33::NewFromTranslate(2, 3).Transform({1, 1, 99}), 3, 4, 1);
  ExpectVec(CMatrix33::NewFromScale(2, 3).Transform({1, 1, 0}), 2, 3, 1);

  // Unlike CMatrix::Multiply, which applies its argument first, here the left operand (the
  // rotation) applies first.
  const CMatrix33 a = CMatrix33::NewFromRotate(0.3).Multiply(CMatrix33::NewFromTranslate(2, 3));
  // Row vectors: rotation first, then translation.
  const CVector3D viaSteps = CMatrix33::NewFromTranslate(2, 3).Transform(CMatrix33::NewFromRotate(0.3).Transform({1, 2, 0}));
  ExpectVec(a.Transform({1, 2, 0}), viaSteps.x, viaSteps.y, viaSteps.z, 1e-12);

  const CVector3D back = a.Reversed().Transform(a.Transform({1, 2, 0}));
  // The round trip returns z as the homogeneous 1, not the input 0.
  ExpectVec(back, 1, 2, 1, 1e-12);
}

TEST(Matrix33, Normalize) {
  CMatrix33 m;
  m.m = {2, 4, 6, 8, 10, 12, 14, 16, 2};
  // Every element is divided by m[8] = 2; with m[8] = 0, Normalize returns false and changes
  // nothing.
  EXPECT_TRUE(m.Normalize());
  EXPECT_EQ(m.m, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 7, 8, 1}));
  m.m[8] = 0;
  const auto before = m.m;
  EXPECT_FALSE(m.Normalize());
  EXPECT_EQ(m.m, before);
  // A singular matrix yields the undivided adjugate.
  CMatrix33 singular;
  // The rows (1, 2) and (2, 4) make the determinant 0.
  singular.m = {1, 2, 0, 2, 4, 0, 0, 0, 1};
  EXPECT_EQ(singular.Reversed().m, (std::array<double, 9>{4, -2, 0, -2, 1, 0, 0, 0, 0}));
  const std::vector<double> eight(8, 5.0);
  // Eight values are too few, so Load gives the default matrix.
  EXPECT_EQ(CMatrix33::Load(eight).m, CMatrix33().m);
}

TEST(StraightLine, NearestPointsAndFromEdge) {
  // The x axis and a y-direction line through (0, 0, 1) are closest at both origins, a distance of
  // 1 apart.
  const auto r = CStraightLine::ComputeNearestPoint(CStraightLine({0, 0, 0}, {1, 0, 0}),
                                                     CStraightLine({0, 0, 1}, {0, 1, 0}));
  EXPECT_TRUE(r.found);
  EXPECT_NEAR(r.t1, 0, 1e-15);
  EXPECT_NEAR(r.t2, 0, 1e-15);

  const auto skew = CStraightLine::ComputeNearestPoint(CStraightLine({0, 0, 0}, {1, 0, 0}),
                                                        CStraightLine({3, -2, 1}, {0, 1, 0}));
  // The second line reaches the x axis at x = 3 (t1 = 3) and at y = 0, 2 past its origin (t2 = 2).
  EXPECT_NEAR(skew.t1, 3, 1e-12);
  EXPECT_NEAR(skew.t2, 2, 1e-12);

  const auto parallel = CStraightLine::ComputeNearestPoint(CStraightLine({0, 0, 0}, {1, 0, 0}),
                                                            CStraightLine({0, 1, 0}, {-1, 0, 0}));
  // Antiparallel lines report no nearest point and leave t1 at 0.
  EXPECT_FALSE(parallel.found);
  EXPECT_EQ(parallel.t1, 0);

  // An edge of length 0.0005 gives a zero direction; the length-5 edge is normalised to unit.
  ExpectVec(CStraightLine::FromEdge({0, 0, 0}, {0.0005, 0, 0}).dir, 0, 0, 0);
  ExpectVec(CStraightLine::FromEdge({1, 0, 0}, {1, 0, 5}).dir, 0, 0, 1);
  // PointAt does not normalise: (1,1,1) + 1.5 * (0,0,2) = (1,1,4).
  ExpectVec(CStraightLine({1, 1, 1}, {0, 0, 2}).PointAt(1.5), 1, 1, 4);
}

TEST(CircleAndArc, UpdateAndPointAngle) {
  const CCircle3d c({0, 0, 2}, {3, 0, 0}, {0, 0, 1});
  // The radius is the length 3 of the start vector, w is -(normal . centre) = -2, and yAxis is
  // normal x start, (0, 3, 0).
  EXPECT_EQ(c.radius, 3);
  EXPECT_EQ(c.plane.w, -2);
  ExpectVec(c.yAxis, 0, 3, 0);

  const CArc3d a({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, kPi);
  // The point is measured in the circle's plane (z = 5 is dropped), so (0, -1) lies at 3*pi/2.
  EXPECT_NEAR(a.ComputePointAngle({0, -1, 5}), 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(a.ComputePointAngle({0, 1, 0}), kPi / 2, 1e-12);
  EXPECT_EQ(a.ComputePointAngle({0, 0, 0}), 0);  // at the centre
  EXPECT_EQ(CArc3d().endAngle, 2 * kPi);
}

TEST(Format, ShortestSpellings) {
  EXPECT_EQ(ToString(CVector3D(1, 2, 3)), "CVector3D(1, 2, 3)");
  // Numbers use their shortest spelling, so 1e30 prints as 1e+30.
  EXPECT_EQ(ToString(CVector3D(0.1, -2.5, 1e30)), "CVector3D(0.1, -2.5, 1e+30)");
  EXPECT_EQ(ToString(CPlane()), "CPlane(0, 0, 1, 0)");
}
