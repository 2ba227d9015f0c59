/*
 * Stores each edge with its box in a tree whose nodes halve their parent's box on each axis, with
 * child nodes made only as insertions need them. Query visits only the nodes whose boxes meet the
 * search box and returns the edges whose stored boxes meet it, within EPS.
 */
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "entities/edge.h"
#include "geometry/bounding_box.h"
#include "geometry/tolerances.h"

// A region octree over edges: each edge sits in the deepest node whose box
// wholly holds the edge's box (at most nine levels down).
class EdgeOctree {
 public:
  explicit EdgeOctree(const CBoundingBox& box) { root_.box = box; }

  void Insert(CEdge* e) {
    const CBoundingBox box = e->GetBoundingBox();
    Node* node = &root_;
    // The loop stops once the edge's box straddles the centre on some axis. Otherwise both corners
    // share an octant, so the whole box lies in that child. Nine steps cap the depth.
    for (int depth = 0; depth < 9; ++depth) {
      const CVector3D c = Centre(node->box);
      const int a = Octant(box.GetMins(), c);
      if (a != Octant(box.GetMaxs(), c)) break;
      if (!node->child[a]) {
        node->child[a] = std::make_unique<Node>();
        node->child[a]->box = ChildBox(node->box, c, a);
      }
      node = node->child[a].get();
    }
    node->edges.push_back({e, box});
  }

  void Query(const CBoundingBox& box, std::vector<CEdge*>& out) const {
    std::vector<const Node*> stack = {&root_};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      for (const auto& [e, b] : node->edges)
        if (b.CompareIntersectWithEPS(box, EPS)) out.push_back(e);
      // Children are pushed from 7 down, so child 0 is popped first and its subtree is searched
      // first.
      for (int i = 7; i >= 0; --i)
        if (node->child[i] && node->child[i]->box.CompareIntersectWithEPS(box, EPS)) stack.push_back(node->child[i].get());
    }
  }

 private:
  struct Node {
    CBoundingBox box;
    std::vector<std::pair<CEdge*, CBoundingBox>> edges;
    std::unique_ptr<Node> child[8];
  };
  static CVector3D Centre(const CBoundingBox& b) {
    return {(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2, (b.min_z + b.max_z) / 2};
  }
  // Bit 4 stands for x, 2 for y and 1 for z, and each is set only when the point is strictly above
  // the centre, so a point on the centre counts as below.
  static int Octant(const CVector3D& p, const CVector3D& c) {
    return (p.x > c.x ? 4 : 0) | (p.y > c.y ? 2 : 0) | (p.z > c.z ? 1 : 0);
  }
  // A set bit raises that axis's minimum to the centre and a clear bit lowers its maximum: with x
  // in [0, 10] and centre 5, octant 4 gives [5, 10].
  static CBoundingBox ChildBox(const CBoundingBox& b, const CVector3D& c, int octant) {
    CBoundingBox r = b;
    (octant & 4 ? r.min_x : r.max_x) = c.x;
    (octant & 2 ? r.min_y : r.max_y) = c.y;
    (octant & 1 ? r.min_z : r.max_z) = c.z;
    return r;
  }
  Node root_;
};
