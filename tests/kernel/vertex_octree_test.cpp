// The merge's point octree against the plain tree it speeds up: the same
// vertex found by every insertion (which of several within the tolerance)
// and the same query answers in the same order, on point sets that make long
// runs (sorted along lines, grids drawn line by line), clusters within the
// tolerance, and boxes whose sides pass exactly through points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <random>
#include <vector>

#include "operations/vertex_octree.h"

namespace {

struct Point {
  CVector3D p;
  const CVector3D& Pos() const { return p; }
};

constexpr double kTol = 0.001;

// The tree walked node by node: each search and query visits every node on
// its way.
class PlainOctree {
 public:
  Point* FindOrInsert(Point* v) {
    const CVector3D p = v->Pos();
    if (!root_) return Attach(nullptr, 0, v)->vertex;
    Node* node = root_;
    for (;;) {
      int near = 0;
      if (Point* hit = Probe(node, p, near)) return hit;
      if (near == 3 && p.IsEqul(node->vertex->Pos())) return node->vertex;
      const int primary = Primary(node, p);
      if (!node->child[primary]) return Attach(node, primary, v)->vertex;
      node = node->child[primary];
    }
  }

  void Query(const CBoundingBox& box, std::vector<Point*>& out) const {
    if (!root_) return;
    std::vector<const Node*> stack = {root_};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      const CVector3D& q = node->vertex->Pos();
      if (q.x >= box.min_x && q.x <= box.max_x && q.y >= box.min_y && q.y <= box.max_y && q.z >= box.min_z &&
          q.z <= box.max_z)
        out.push_back(node->vertex);
      for (int i = 7; i >= 0; --i) {
        if (!node->child[i]) continue;
        if ((i & 4) ? box.max_x < q.x : box.min_x >= q.x) continue;
        if ((i & 2) ? box.max_y < q.y : box.min_y >= q.y) continue;
        if ((i & 1) ? box.max_z < q.z : box.min_z >= q.z) continue;
        stack.push_back(node->child[i]);
      }
    }
  }

  std::vector<Point*> Vertices() const {
    std::vector<Point*> out;
    for (const Node& n : nodes_) out.push_back(n.vertex);
    return out;
  }

 private:
  struct Node {
    Point* vertex;
    Node* child[8] = {};
  };

  static int Primary(const Node* node, const CVector3D& p) {
    const CVector3D& q = node->vertex->Pos();
    return (p.x >= q.x ? 4 : 0) | (p.y >= q.y ? 2 : 0) | (p.z >= q.z ? 1 : 0);
  }

  static std::vector<int> Across(const Node* node, const CVector3D& p, int& near) {
    const CVector3D& q = node->vertex->Pos();
    const bool nx = std::fabs(p.x - q.x) < kTol, ny = std::fabs(p.y - q.y) < kTol, nz = std::fabs(p.z - q.z) < kTol;
    near = nx + ny + nz;
    std::vector<int> flips;
    if (near == 3)
      flips = {4, 2, 1, 6, 5, 3, 7};
    else if (nx && ny)
      flips = {4, 2, 6};
    else if (nx && nz)
      flips = {4, 1, 5};
    else if (ny && nz)
      flips = {2, 1, 3};
    else if (near == 1)
      flips = {nx ? 4 : ny ? 2 : 1};
    for (int& f : flips) f ^= Primary(node, p);
    return flips;
  }

  Point* Probe(const Node* node, const CVector3D& p, int& near) {
    for (int octant : Across(node, p, near))
      if (node->child[octant])
        if (Point* hit = Find(node->child[octant], p)) return hit;
    return nullptr;
  }

  Point* Find(const Node* start, const CVector3D& p) {
    std::vector<const Node*> stack = {start};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      int near = 0;
      const std::vector<int> across = Across(node, p, near);
      if (near == 3 && p.IsEqul(node->vertex->Pos())) return node->vertex;
      if (const Node* primary = node->child[Primary(node, p)]) stack.push_back(primary);
      for (auto it = across.rbegin(); it != across.rend(); ++it)
        if (node->child[*it]) stack.push_back(node->child[*it]);
    }
    return nullptr;
  }

  Node* Attach(Node* parent, int octant, Point* v) {
    nodes_.push_back(Node{v});
    Node* n = &nodes_.back();
    (parent ? parent->child[octant] : root_) = n;
    return n;
  }

  Node* root_ = nullptr;
  std::deque<Node> nodes_;
};

CBoundingBox Box(const CVector3D& a, const CVector3D& b, double widen) {
  CBoundingBox box;
  box.Extend(a);
  box.Extend(b);
  box.min_x -= widen, box.min_y -= widen, box.min_z -= widen;
  box.max_x += widen, box.max_y += widen, box.max_z += widen;
  return box;
}

// Inserts the points into both trees (with queries between insertions) and
// compares every answer; then queries around each consecutive pair (as the
// merge does around an edge), through exact point coordinates, and at random.
void ExpectSameAnswers(std::deque<Point>& points, std::mt19937& rng) {
  PlainOctree plain;
  VertexOctree<Point> tree;
  std::vector<Point*> a, b;
  const auto compare = [&](const CBoundingBox& box) {
    a.clear(), b.clear();
    plain.Query(box, a);
    tree.Query(box, b);
    ASSERT_EQ(a, b) << "box " << box.min_x << " " << box.min_y << " " << box.min_z << " .. " << box.max_x << " "
                    << box.max_y << " " << box.max_z;
  };
  std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
  std::uniform_real_distribution<double> widen(0, 0.01);
  for (size_t i = 0; i < points.size(); ++i) {
    ASSERT_EQ(plain.FindOrInsert(&points[i]), tree.FindOrInsert(&points[i])) << "point " << i;
    if (i % 37 == 0) compare(Box(points[pick(rng)].p, points[pick(rng)].p, widen(rng)));
  }
  EXPECT_EQ(plain.Vertices(), tree.Vertices());
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    compare(Box(points[i].p, points[i + 1].p, kTol));
    compare(Box(points[i].p, points[pick(rng)].p, 0));
    compare(Box(points[i].p, points[i].p, 0));
  }
  for (int i = 0; i < 200; ++i) compare(Box(points[pick(rng)].p, points[pick(rng)].p, widen(rng)));
  compare(CBoundingBox());
}

// A coordinate near x: often x itself, or within, at or just beyond the
// tolerance of it.
double Near(double x, std::mt19937& rng) {
  static constexpr double kOffsets[] = {0, 0, 0, 0.0004, -0.0004, 0.0009, -0.0009, kTol, -kTol, 0.0011, -0.0011};
  return x + kOffsets[std::uniform_int_distribution<int>(0, 10)(rng)];
}

}  // namespace

TEST(VertexOctree, SameAnswersOnRandomAndClusteredPoints) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::uniform_real_distribution<double> coord(0, round % 2 ? 0.01 : 10);
    std::deque<Point> points;
    for (int i = 0; i < 400; ++i) {
      if (!points.empty() && i % 3 == 0) {
        const CVector3D& q = points[std::uniform_int_distribution<size_t>(0, points.size() - 1)(rng)].p;
        points.push_back({{Near(q.x, rng), Near(q.y, rng), Near(q.z, rng)}});
      } else {
        points.push_back({{coord(rng), coord(rng), round % 4 < 2 ? 0.0 : coord(rng)}});
      }
    }
    ExpectSameAnswers(points, rng);
  }
}

TEST(VertexOctree, SameAnswersOnPointsSortedAlongLines) {
  std::mt19937 rng(11);
  const CVector3D directions[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {1, 1, 0}, {1, -2, 3}, {-1, -1, -1}};
  for (const CVector3D& d : directions)
    for (double step : {1.0, 0.0015, 0.0007}) {
      std::deque<Point> points;
      // Several lines, each sorted along d, some crossing near the others.
      for (int line = 0; line < 4; ++line) {
        const CVector3D origin(line * 0.5, line % 2 ? 0.0 : 0.0005, line * 0.25);
        for (int i = 0; i < 300; ++i) points.push_back({origin + d * (i * step)});
        // Some of them again, nudged within the tolerance.
        for (int i = 0; i < 300; i += 7)
          points.push_back({{Near(points[i].p.x, rng), Near(points[i].p.y, rng), Near(points[i].p.z, rng)}});
      }
      ExpectSameAnswers(points, rng);
    }
}

// As the merge meets them when a grid is drawn line by line: the ends of the
// edges near a new line, then its crossings, in order along it.
TEST(VertexOctree, SameAnswersOnGridLines) {
  std::mt19937 rng(13);
  for (int n : {5, 40}) {
    for (int k = 0; k <= n; k += n / 5) {
      std::deque<Point> points;
      for (int y = 0; y <= n; ++y) {
        points.push_back({{k > 0 ? k - 1.0 : 0.0, double(y), 0}});
        points.push_back({{double(n), double(y), 0}});
      }
      points.push_back({{double(k), 0, 0}});
      points.push_back({{double(k), double(n), 0}});
      for (int y = 0; y <= n; ++y) points.push_back({{double(k), double(y), 0}});
      for (int y = n; y >= 0; --y) points.push_back({{Near(k, rng), Near(y, rng), 0}});
      ExpectSameAnswers(points, rng);
    }
  }
}
