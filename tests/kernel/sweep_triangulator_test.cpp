#include "operations/sweep_triangulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "operations/tessellator.h"

namespace {

using Points = std::vector<CVector3D>;
using Contours = std::vector<Points>;

struct Flat {
  Points points;
  std::vector<int> sizes;
};

Flat Flatten(const Contours& contours) {
  Flat flat;
  for (const Points& c : contours) {
    flat.points.insert(flat.points.end(), c.begin(), c.end());
    flat.sizes.push_back(static_cast<int>(c.size()));
  }
  return flat;
}

Points Reversed(Points c) {
  std::reverse(c.begin(), c.end());
  return c;
}

// Twice the signed area of a contour in z = 0.
double TwiceArea(const Points& c) {
  double a = 0;
  for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) a += c[j].x * c[i].y - c[i].x * c[j].y;
  return a;
}

// Odd winding rule: inside when a ray to +x crosses the contours an odd
// number of times.
bool InsideOdd(const Contours& contours, double x, double y) {
  bool inside = false;
  for (const Points& c : contours)
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
      if ((c[i].y > y) != (c[j].y > y) && x < (c[j].x - c[i].x) * (y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
        inside = !inside;
  return inside;
}

double TwiceTriangle(const Points& p, const int* t) {
  return (p[t[1]].x - p[t[0]].x) * (p[t[2]].y - p[t[0]].y) - (p[t[1]].y - p[t[0]].y) * (p[t[2]].x - p[t[0]].x);
}

// Checks a triangulation of contours in z = 0 whose region is `area`, with
// `outer` contours bounding it from outside: the count, every triangle
// turning the way the contours enclose positive area, the total area, and
// at sample points one triangle over each point of the region and none
// elsewhere.
void ExpectTriangulates(const Contours& contours, const std::vector<int>& triangles, double area, int outer,
                        int samples = 400) {
  const Flat flat = Flatten(contours);
  const int n = static_cast<int>(flat.points.size()), h = static_cast<int>(contours.size()) - outer;
  ASSERT_EQ(triangles.size(), 3u * (n + 2 * h - 2 * outer));
  double given = 0;
  for (const Points& c : contours) given += TwiceArea(c);
  const double turn = given > 0 ? 1 : -1;
  double total = 0;
  for (size_t t = 0; t < triangles.size(); t += 3) {
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(triangles[t + k] >= 0 && triangles[t + k] < n);
    const double twice = turn * TwiceTriangle(flat.points, &triangles[t]);
    ASSERT_GT(twice, 0) << "triangle " << t / 3;
    total += twice / 2;
  }
  EXPECT_NEAR(total, area, 1e-9 * area);

  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (const CVector3D& p : flat.points) {
    lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
    lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(0, 1);
  for (int s = 0; s < samples; ++s) {
    const double x = lo[0] + u(random) * (hi[0] - lo[0]), y = lo[1] + u(random) * (hi[1] - lo[1]);
    int over = 0;
    for (size_t t = 0; t < triangles.size(); t += 3) {
      const CVector3D &a = flat.points[triangles[t]], &b = flat.points[triangles[t + 1]],
                      &c = flat.points[triangles[t + 2]];
      const double d1 = turn * ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x));
      const double d2 = turn * ((c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x));
      const double d3 = turn * ((a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x));
      over += d1 > 0 && d2 > 0 && d3 > 0;
    }
    ASSERT_EQ(over, InsideOdd(contours, x, y) ? 1 : 0) << "at " << x << ", " << y;
  }
}

std::vector<int> Sweep(const Contours& contours) {
  const Flat flat = Flatten(contours);
  std::vector<int> triangles;
  EXPECT_TRUE(TriangulateSweep(flat.points, flat.sizes, triangles));
  return triangles;
}

// Counter-clockwise shapes.
Points Rect(double x0, double y0, double x1, double y1) { return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}; }

Points Comb(int teeth) {
  Points p{{0, 0, 0}, {2.0 * teeth - 1, 0, 0}};
  for (int i = teeth - 1; i >= 0; --i) {
    p.insert(p.end(), {{2.0 * i + 1, 11, 0}, {2.0 * i, 11, 0}});
    if (i > 0) p.insert(p.end(), {{2.0 * i, 1, 0}, {2.0 * i - 1, 1, 0}});
  }
  return p;
}

// Star-shaped about (cx, cy): corner i at angle 2 pi i / n and radius r(i).
template <class Radius>
Points Star(int n, double cx, double cy, Radius r) {
  Points p;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    p.emplace_back(cx + r(i) * std::cos(a), cy + r(i) * std::sin(a), 0);
  }
  return p;
}

// A square of side 2k with k x k unit holes, every other one reversed.
Contours Holes(int k, bool alternate) {
  Contours c{Rect(0, 0, 2.0 * k, 2.0 * k)};
  for (int i = 0; i < k * k; ++i) {
    const Points hole = Rect(2.0 * (i % k) + 0.5, 2.0 * (i / k) + 0.5, 2.0 * (i % k) + 1.5, 2.0 * (i / k) + 1.5);
    c.push_back(alternate && i % 2 ? hole : Reversed(hole));
  }
  return c;
}

// Points along a rectangle's sides, `per` to a side.
Points CollinearRect(double x0, double y0, double x1, double y1, int per) {
  Points p;
  for (int k = 0; k < per; ++k) p.emplace_back(x0 + (x1 - x0) * k / per, y0, 0);
  for (int k = 0; k < per; ++k) p.emplace_back(x1, y0 + (y1 - y0) * k / per, 0);
  for (int k = 0; k < per; ++k) p.emplace_back(x1 - (x1 - x0) * k / per, y1, 0);
  for (int k = 0; k < per; ++k) p.emplace_back(x0, y1 - (y1 - y0) * k / per, 0);
  return p;
}

TEST(SweepTriangulatorTest, TriangulatesShapesThatSplitAndMergeTheSweep) {
  struct Case {
    std::string name;
    Contours contours;
    double area;
    int outer;
  };
  const Points comb = Comb(50), star = Star(200, 0, 0, [](int i) { return i % 2 ? 80.0 : 100.0; });
  const double starArea = TwiceArea(star) / 2;
  const Points small = Star(9, 0, 0, [](int i) { return i % 2 ? 10.0 : 20.0; }),
               spiky = Star(12, 40, 0, [](int i) { return i % 3 ? 15.0 : 5.0; });
  const Points hole = Rect(1, 1, 2, 2);
  const Case cases[] = {
      {"comb", {comb}, 2 * 50 - 1 + 50 * 10, 1},
      {"comb running clockwise", {Reversed(comb)}, 2 * 50 - 1 + 50 * 10, 1},
      {"comb turned upside down", {[&] {
         Points p = comb;
         for (CVector3D& q : p) q.y = -q.y;
         return p;
       }()},
       2 * 50 - 1 + 50 * 10, 1},
      {"star", {star}, starArea, 1},
      {"square with a clockwise hole", {Rect(0, 0, 4, 4), Reversed(hole)}, 15, 1},
      {"square with a counter-clockwise hole", {Rect(0, 0, 4, 4), hole}, 15, 1},
      {"clockwise square with a hole either way", {Reversed(Rect(0, 0, 4, 4)), hole, Rect(2.5, 2.5, 3, 3)}, 14.75, 1},
      {"island in a hole", {Rect(0, 0, 6, 6), Rect(1, 1, 5, 5), Rect(2, 2, 3, 3)}, 36 - 16 + 1, 2},
      {"two outlines side by side", {Rect(0, 0, 1, 1), Reversed(Rect(2, 0, 3, 2))}, 3, 2},
      {"holes in a row on one sweep line", {Rect(0, 0, 10, 3), Rect(1, 1, 2, 2), Rect(3, 1, 4, 2), Rect(5, 1, 6, 2)},
       27, 1},
      {"collinear runs on outline and hole",
       {CollinearRect(0, 0, 10, 10, 7), Reversed(CollinearRect(2, 2, 5, 5, 5))}, 91, 1},
      {"star with star holes", {star, small, Reversed(spiky)},
       starArea - TwiceArea(small) / 2 - TwiceArea(spiky) / 2, 1},
      {"square with 400 holes either way", Holes(20, true), 40 * 40 - 400, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTriangulates(c.contours, Sweep(c.contours), c.area, c.outer);
  }
}

double Orient(const CVector3D& a, const CVector3D& b, const CVector3D& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool ProperlyCross(const CVector3D& a, const CVector3D& b, const CVector3D& c, const CVector3D& d) {
  const double d1 = Orient(a, b, c), d2 = Orient(a, b, d), d3 = Orient(c, d, a), d4 = Orient(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// A simple polygon through random points: 2-opt moves undo crossings until
// none is left.
Points RandomSimplePolygon(std::mt19937& random, int n, double size) {
  std::uniform_real_distribution<double> u(0, size);
  Points p;
  for (int i = 0; i < n; ++i) p.emplace_back(u(random), u(random), 0);
  for (bool crossed = true; crossed;) {
    crossed = false;
    for (int i = 0; i < n; ++i)
      for (int j = i + 2; j < n && !(i == 0 && j == n - 1); ++j)
        if (ProperlyCross(p[i], p[i + 1], p[j], p[(j + 1) % n])) {
          std::reverse(p.begin() + i + 1, p.begin() + j + 1);
          crossed = true;
        }
  }
  return p;
}

// Random simple outlines (any shape the 2-opt walk makes) with random small
// contours that cross nothing: holes, islands in holes or outlines beside
// the first, either way round. Compared with the general tessellator's area
// too.
TEST(SweepTriangulatorTest, RandomPolygonsWithHolesMatchTheGeneralTessellator) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> u(0, 1);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Contours contours{RandomSimplePolygon(random, 3 + static_cast<int>(u(random) * 40), 100)};
    for (int tries = static_cast<int>(u(random) * 30); tries > 0; --tries) {
      const int m = 3 + static_cast<int>(u(random) * 6);
      std::vector<double> r(m);
      for (double& x : r) x = 1 + 6 * u(random);
      Points c = Star(m, 100 * u(random), 100 * u(random), [&](int i) { return r[i]; });
      if (u(random) < 0.5) c = Reversed(c);
      bool meets = false;
      for (const Points& other : contours)
        for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
          for (size_t k = 0, l = other.size() - 1; k < other.size(); l = k++) {
            const double d1 = Orient(c[j], c[i], other[l]), d2 = Orient(c[j], c[i], other[k]);
            const double d3 = Orient(other[l], other[k], c[j]), d4 = Orient(other[l], other[k], c[i]);
            meets |= (d1 * d2 <= 0) && (d3 * d4 <= 0);
          }
      if (!meets) contours.push_back(c);
    }
    // The region: contours nested an even number of times add their area,
    // the others take it away.
    double area = 0;
    int outer = 0;
    for (const Points& c : contours) {
      int depth = 0;
      for (const Points& other : contours)
        if (&other != &c && InsideOdd({other}, c[0].x, c[0].y)) ++depth;
      area += (depth % 2 ? -0.5 : 0.5) * std::fabs(TwiceArea(c));
      outer += depth % 2 == 0;
    }

    ExpectTriangulates(contours, Sweep(contours), area, outer, 100);

    const Flat flat = Flatten(contours);
    std::vector<int> general;
    Points added;
    ASSERT_TRUE(TessellateOddWindingGeneral(flat.points, flat.sizes, general, added));
    double generalArea = 0;
    for (size_t t = 0; t < general.size(); t += 3)
      generalArea += std::fabs(TwiceTriangle(flat.points, &general[t])) / 2;
    EXPECT_NEAR(generalArea, area, 1e-9 * area);
  }
}

TEST(SweepTriangulatorTest, TriangulatesOffThePlaneZEqualsZeroTurningWithTheContours) {
  // An L in the plane x = 1, given clockwise about +x: the triangles turn the
  // same way, counter-clockwise about -x.
  const Points ell{{1, 0, 0}, {1, 0, 2}, {1, 1, 2}, {1, 1, 1}, {1, 2, 1}, {1, 2, 0}};
  const int sizes[] = {6};
  std::vector<int> triangles;
  ASSERT_TRUE(TriangulateSweep(ell, sizes, triangles));
  ASSERT_EQ(triangles.size(), 12u);
  double area = 0;
  for (size_t t = 0; t < triangles.size(); t += 3) {
    const CVector3D &a = ell[triangles[t]], &b = ell[triangles[t + 1]], &c = ell[triangles[t + 2]];
    const double about = (b - a).Cross(c - a).Dot({-1, 0, 0}) / 2;
    EXPECT_GT(about, 0);
    area += about;
  }
  EXPECT_NEAR(area, 3, 1e-12);
}

// Input the sweep does not take goes back untouched; the adapter hands it to
// the general tessellator, which still triangulates it.
TEST(SweepTriangulatorTest, RefusesCrossingTouchingAndCoincidingContours) {
  struct Case {
    std::string name;
    Contours contours;
  };
  const Case cases[] = {
      {"outline crossing itself", {{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {2, -1, 0}, {0, 3, 0}}}},
      {"hole crossing the outline", {Rect(0, 0, 4, 4), Reversed(Rect(3, 1, 5, 2))}},
      {"overlapping outlines", {Rect(0, 0, 2, 2), Rect(1, 1, 3, 3)}},
      {"hole sharing a corner with the outline", {Rect(0, 0, 4, 4), Reversed(Rect(0, 0, 1, 1))}},
      {"hole corner on an outline side", {Rect(0, 0, 4, 4), {{2, 0, 0}, {3, 1, 0}, {1, 1, 0}}}},
      {"hole along an outline side", {Rect(0, 0, 4, 4), {{1, 0, 0}, {3, 0, 0}, {2, 1, 0}}}},
      {"outline doubling back", {{{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}}}},
      {"repeated point", {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}}}},
      {"two-point contour", {Rect(0, 0, 4, 4), {{1, 1, 0}, {2, 2, 0}}}},
      {"no area", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Flat flat = Flatten(c.contours);
    std::vector<int> triangles{7};
    EXPECT_FALSE(TriangulateSweep(flat.points, flat.sizes, triangles));
    EXPECT_EQ(triangles, std::vector<int>{7});
  }

  // The crossing outline through the adapter: the general tessellator's
  // points where it crosses y = 0, and its three pieces (two triangles of
  // area 2.25 above, one of 0.5 below) covered.
  const Flat crossing = Flatten(cases[0].contours);
  std::vector<int> triangles;
  Points added;
  ASSERT_TRUE(TessellateOddWinding(crossing.points, crossing.sizes, triangles, added));
  ASSERT_EQ(added.size(), 2u);
  std::vector<double> xs{added[0].x, added[1].x};
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], 1.5, 1e-6);  // its crossings are computed in float
  EXPECT_NEAR(xs[1], 2.5, 1e-6);
  double area = 0;
  Points all = crossing.points;
  all.insert(all.end(), added.begin(), added.end());
  for (size_t t = 0; t < triangles.size(); t += 3) area += std::fabs(TwiceTriangle(all, &triangles[t])) / 2;
  EXPECT_NEAR(area, 5, 1e-6);
}

}  // namespace
