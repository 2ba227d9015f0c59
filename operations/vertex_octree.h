#pragma once

// The merge's point octree over vertices: one vertex per node, each child in
// the octant of its parent's position that it lies in. A vertex within the
// tolerance of a node's vertex is looked for across the near planes first.
//
// The merge's results depend on which vertex a search finds when several lie
// within the tolerance and on the order in which a box query lists them, so
// the tree's shape and its search orders are the rule. What makes it fast is
// a shortcut that keeps both: vertices that arrive sorted along a line make
// long runs of nodes, each the child of the one before in the same octant,
// and a search or query that would only pass such a node on to that child
// jumps along the run instead of visiting every node.
//
// Vertex is any type with `const CVector3D& Pos() const`; positions must not
// change while the tree lives.

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "geometry/bounding_box.h"
#include "geometry/tolerances.h"
#include "geometry/vector.h"

namespace vertex_octree {
// By a mask of axes m, the side-child bits 1 << d (d a nonzero mask of axes)
// that a search near on the axes m probes (d within m), and that a box on a
// run's side of the axes m may reach (d sharing none of them).
constexpr std::array<uint8_t, 8> SideBits(bool within) {
  std::array<uint8_t, 8> out{};
  for (int m = 0; m < 8; ++m)
    for (int d = 1; d < 8; ++d)
      if (within ? (d & ~m) == 0 : (d & m) == 0) out[m] |= static_cast<uint8_t>(1u << d);
  return out;
}
}  // namespace vertex_octree

template <class Vertex>
class VertexOctree {
 public:
  // The vertex already in the tree at v's position, or v, inserted.
  Vertex* FindOrInsert(Vertex* v) {
    const CVector3D p = v->Pos();
    if (!root_) return Attach(nullptr, 0, v)->vertex;
    Node* node = root_;
    for (;;) {
      node = SkipSearch(node, p);
      int near = 0;
      if (Vertex* hit = Probe(node, p, near)) return hit;
      if (near == 3 && p.IsEqul(node->vertex->Pos())) return node->vertex;
      const int primary = Primary(node, p);
      if (!node->child[primary]) return Attach(node, primary, v)->vertex;
      node = node->child[primary];
    }
  }

  // Every node vertex inside box (boundaries included), in tree order: depth
  // first, a node before its children, children by octant.
  void Query(const CBoundingBox& box, std::vector<Vertex*>& out) const {
    if (!root_) return;
    std::vector<const Node*>& stack = queryStack_;
    stack.assign(1, root_);
    while (!stack.empty()) {
      const Node* node = SkipQuery(stack.back(), box);
      stack.pop_back();
      const CVector3D& q = node->vertex->Pos();
      if (Holds(box, q)) out.push_back(node->vertex);
      for (int i = 7; i >= 0; --i) {
        if (!node->child[i]) continue;
        if ((i & 4) ? box.max_x < q.x : box.min_x >= q.x) continue;
        if ((i & 2) ? box.max_y < q.y : box.min_y >= q.y) continue;
        if ((i & 1) ? box.max_z < q.z : box.min_z >= q.z) continue;
        stack.push_back(node->child[i]);
      }
    }
  }

  // Node vertices in insertion order.
  std::vector<Vertex*> Vertices() const {
    std::vector<Vertex*> out;
    out.reserve(nodes_.size());
    for (const Node& n : nodes_) out.push_back(n.vertex);
    return out;
  }

 private:
  static constexpr uint32_t kNoRun = UINT32_MAX;

  struct Node {
    Vertex* vertex;
    Node* child[8] = {};
    int octant = -1;        // of its parent it lies in; -1 for the root
    uint32_t run = kNoRun;  // the run it belongs to, if any
    uint32_t at = 0;        // and its place there
  };

  // A run: nodes each the child of the one before in the same octant, at
  // finite positions. Along a run every coordinate moves one way only (up on
  // the octant's set axes, down on the others), so each test below that
  // holds at a node of a run holds at every node before it. sides[k][b] is the union over the nodes
  // b * 2^k .. (b + 1) * 2^k - 1 of their other children, each as a bit
  // 1 << (child octant ^ run octant): the axes across which it lies.
  struct Run {
    int octant;
    std::vector<Node*> nodes;
    std::vector<std::vector<uint8_t>> sides;
  };

  static bool Holds(const CBoundingBox& box, const CVector3D& q) {
    return q.x >= box.min_x && q.x <= box.max_x && q.y >= box.min_y && q.y <= box.max_y && q.z >= box.min_z &&
           q.z <= box.max_z;
  }

  static bool Finite(const CVector3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

  static int Primary(const Node* node, const CVector3D& p) {
    const CVector3D& q = node->vertex->Pos();
    return (p.x >= q.x ? 4 : 0) | (p.y >= q.y ? 2 : 0) | (p.z >= q.z ? 1 : 0);
  }

  static int NearMask(const Node* node, const CVector3D& p) {
    const CVector3D& q = node->vertex->Pos();
    return (std::fabs(p.x - q.x) < EPS ? 4 : 0) | (std::fabs(p.y - q.y) < EPS ? 2 : 0) |
           (std::fabs(p.z - q.z) < EPS ? 1 : 0);
  }

  // The octants across the planes on which p is near a node's vertex (at
  // most seven), in the order they are searched. A small value: this runs at
  // every node a search passes.
  struct Octants {
    int count = 0;
    int octant[7];
    const int* begin() const { return octant; }
    const int* end() const { return octant + count; }
  };

  static Octants Across(const Node* node, const CVector3D& p, int& near) {
    const int mask = NearMask(node, p);
    const bool nx = mask & 4, ny = mask & 2, nz = mask & 1;
    near = nx + ny + nz;
    const int primary = Primary(node, p);
    Octants out;
    const auto add = [&](std::initializer_list<int> flips) {
      for (int f : flips) out.octant[out.count++] = primary ^ f;
    };
    if (near == 0) return out;
    // Near on every plane yet not equal: a vertex within the tolerance may
    // sit in any of the other seven octants.
    if (near == 3)
      add({4, 2, 1, 6, 5, 3, 7});
    else if (nx && ny)
      add({4, 2, 6});
    else if (nx && nz)
      add({4, 1, 5});
    else if (ny && nz)
      add({2, 1, 3});
    else
      add({nx ? 4 : ny ? 2 : 1});
    return out;
  }

  // Searches, without inserting, the children across the near planes of node.
  Vertex* Probe(const Node* node, const CVector3D& p, int& near) {
    for (int octant : Across(node, p, near))
      if (node->child[octant])
        if (Vertex* hit = Find(node->child[octant], p)) return hit;
    return nullptr;
  }

  Vertex* Find(const Node* start, const CVector3D& p) {
    std::vector<const Node*>& stack = findStack_;
    stack.clear();
    stack.push_back(start);
    while (!stack.empty()) {
      const Node* node = SkipSearch(stack.back(), p);
      stack.pop_back();
      int near = 0;
      const Octants across = Across(node, p, near);
      if (near == 3 && p.IsEqul(node->vertex->Pos())) return node->vertex;
      // Visited in order: the near octants first, then the primary one.
      if (const Node* primary = node->child[Primary(node, p)]) stack.push_back(primary);
      for (int i = across.count - 1; i >= 0; --i)
        if (node->child[across.octant[i]]) stack.push_back(node->child[across.octant[i]]);
    }
    return nullptr;
  }

  // The first node from `from` on along its run that a search for p does not
  // merely pass on to the run's next node, or the run's last node. A search
  // passes a node when p lies in the run's octant of it, not near it on
  // every axis (no equality test), and the node has no child across the
  // planes p is near (nothing to probe).
  template <class N>
  N* SkipSearch(N* from, const CVector3D& p) const {
    return Skip(from, [&](const Node* q, int o, uint8_t sides) {
      const int near = NearMask(q, p);
      return Primary(q, p) == o && near != 7 && (sides & kProbed[near]) == 0;
    });
  }

  // The first node from `from` on along its run that a query of box does not
  // merely pass on to the run's next node, or the run's last node. A query
  // passes a node whose vertex lies outside box on the run's side of some
  // axis, when box reaches the run's octant of it and, for each of its other
  // children, lies on the run's side of an axis across which the child lies.
  template <class N>
  N* SkipQuery(N* from, const CBoundingBox& box) const {
    return Skip(from, [&](const Node* q, int o, uint8_t sides) {
      const CVector3D& c = q->vertex->Pos();
      const double lo[3] = {box.min_x, box.min_y, box.min_z}, hi[3] = {box.max_x, box.max_y, box.max_z};
      const double at[3] = {c.x, c.y, c.z};
      int onRunSide = 0;
      bool outside = false;
      for (int a = 0; a < 3; ++a) {
        const int bit = 4 >> a;
        if (o & bit) {
          if (hi[a] < at[a]) return false;  // the run's child is not reached
          if (lo[a] >= at[a]) onRunSide |= bit;
          if (lo[a] > at[a]) outside = true;
        } else {
          if (lo[a] >= at[a]) return false;
          if (hi[a] < at[a]) onRunSide |= bit, outside = true;
        }
      }
      return outside && (sides & kReached[onRunSide]) == 0;
    });
  }

  // Along from's run while passes(node, run octant, side-child bits) holds,
  // never past the run's last node. The walk takes aligned blocks of the run
  // (the largest first, halving a block that fails), each tested at its last
  // node with the union of the side-child bits of its nodes: a test that
  // holds at a node of a run holds at every node before it.
  template <class N, class Passes>
  N* Skip(N* from, Passes passes) const {
    if (from->run == kNoRun) return from;
    const Run& run = runs_[from->run];
    const size_t last = run.nodes.size() - 1;
    size_t x = from->at;
    int limit = static_cast<int>(run.sides.size()) - 1;
    while (x < last && limit >= 0) {
      int k = 0;
      while (k < limit && (x & ((size_t{2} << k) - 1)) == 0 && x + (size_t{2} << k) <= last) ++k;
      const size_t size = size_t{1} << k;
      if (passes(run.nodes[x + size - 1], run.octant, run.sides[k][x >> k]))
        x += size;
      else
        limit = k - 1;
    }
    return run.nodes[x];
  }

  static constexpr std::array<uint8_t, 8> kProbed = vertex_octree::SideBits(true);
  static constexpr std::array<uint8_t, 8> kReached = vertex_octree::SideBits(false);

  static uint8_t SideBit(int childOctant, int runOctant) {
    return static_cast<uint8_t>(1u << (childOctant ^ runOctant));
  }

  void AddSides(Run& run, size_t at, uint8_t bits) {
    for (size_t k = 0; k < run.sides.size(); ++k) run.sides[k][at >> k] |= bits;
  }

  void Append(uint32_t index, Node* n, uint8_t bits) {
    Run& run = runs_[index];
    const size_t at = run.nodes.size();
    run.nodes.push_back(n);
    n->run = index;
    n->at = static_cast<uint32_t>(at);
    for (size_t k = 0; k < run.sides.size(); ++k)
      if ((at >> k) == run.sides[k].size()) run.sides[k].push_back(0);
    // A new level once the run holds a whole block of its size.
    if (run.nodes.size() == size_t{1} << run.sides.size()) {
      const uint8_t whole = run.sides.empty() ? 0 : static_cast<uint8_t>(run.sides.back()[0] | run.sides.back()[1]);
      run.sides.emplace_back(1, whole);
    }
    AddSides(run, at, bits);
  }

  Node* Attach(Node* parent, int octant, Vertex* v) {
    nodes_.push_back(Node{v});
    Node* n = &nodes_.back();
    if (!parent) {
      root_ = n;
      return n;
    }
    parent->child[octant] = n;
    n->octant = octant;
    if (parent->run != kNoRun && runs_[parent->run].octant != octant) {
      AddSides(runs_[parent->run], parent->at, SideBit(octant, runs_[parent->run].octant));
    } else if (parent->octant == octant && Finite(parent->vertex->Pos()) && Finite(v->Pos())) {
      if (parent->run == kNoRun) {
        runs_.push_back(Run{octant, {}, {}});
        uint8_t bits = 0;
        for (int i = 0; i < 8; ++i)
          if (i != octant && parent->child[i]) bits |= SideBit(i, octant);
        Append(static_cast<uint32_t>(runs_.size() - 1), parent, bits);
      }
      Append(parent->run, n, 0);
    }
    return n;
  }

  Node* root_ = nullptr;
  std::deque<Node> nodes_;  // stable addresses, in insertion order
  std::vector<Run> runs_;
  std::vector<const Node*> findStack_;           // reused by every search
  mutable std::vector<const Node*> queryStack_;  // and every query
};
