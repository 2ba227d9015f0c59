#include "operations/sweep_triangulator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <numbers>
#include <set>
#include <utility>

namespace {

struct P2 {
  double x, y;
};

// Twice the signed area of triangle abc: positive when it turns
// counter-clockwise.
inline double Orient(const P2& a, const P2& b, const P2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The sweep runs from top to bottom: points in order of decreasing y, and of
// increasing x where y is equal. This is a sweep in a direction turned
// infinitesimally from -y, so horizontal edges need no special case: every
// edge runs "down" from its upper to its lower end, and "p is left of edge
// (u, l)" is Orient(u, l, p) < 0 for all edges alike.
//
// The sweep line's status holds every edge it crosses, left to right, in a
// balanced tree. Each entry is a slot: at a regular vertex the edge that ends
// there hands its slot to the edge that starts there, which takes the same
// place in the order, so the tree is not touched. Each slot knows whether
// the region just right of its edge is inside (the parity of the edges to its
// left, which stays fixed while edges come and go in adjacent pairs) and,
// when it is, its helper: the lowest point seen so far between its edge and
// the next edge to the right. A point where the region splits (two edges
// start inside it) or where two regions merge (two edges end with the
// outside between them) gets a diagonal to a helper above or from the next
// point below; the diagonals cut the region into pieces monotone in the
// sweep direction.
//
// Contours that cross or touch would make that order inconsistent. Every
// edge is tested against its neighbours whenever they change: if any two
// edges meet, two such edges become neighbours before the sweep passes their
// first meeting point, so a meeting is found and the input goes back to the
// caller. (That holds in exact arithmetic; the checks on the result catch
// what rounding lets through.)
class Triangulator {
 public:
  explicit Triangulator(std::span<const P2> p) : p_(p), n_(static_cast<int>(p.size())) {}

  bool Run(std::span<const int> sizes, std::vector<int>& out);

 private:
  static constexpr int kQuery = -1;  // the status key of the current point

  struct SlotLess {
    const Triangulator* t;
    bool operator()(int a, int b) const { return t->SlotBefore(a, b); }
  };
  using Status = std::pmr::set<int, SlotLess>;
  using Iter = Status::iterator;

  // Edge e runs from point e to point next_[e].
  int Upper(int e) const { return rank_[e] < rank_[next_[e]] ? e : next_[e]; }
  int Lower(int e) const { return rank_[e] < rank_[next_[e]] ? next_[e] : e; }
  bool SlotBefore(int a, int b) const;
  bool EdgesMeet(int e, int f) const;
  bool SlotsMeet(Iter a, Iter b) const { return EdgesMeet(slotEdge_[*a], slotEdge_[*b]); }

  bool Sweep();
  bool Decompose(std::vector<int>& out);
  bool TriangulateMonotone(const std::vector<int>& face, std::vector<int>& out);
  bool Validate(const std::vector<int>& out, int contours) const;

  void Diagonal(int a, int b) { diagonals_.emplace_back(a, b); }

  std::span<const P2> p_;
  int n_;
  std::vector<int> next_, prev_, contour_, order_, rank_;
  std::vector<int8_t> sigma_;  // per contour: +1 interior on the left of its run, -1 on the right
  int outerContours_ = 0;
  P2 current_{};

  std::vector<int> slotEdge_, slotOf_, helper_;
  std::vector<Iter> iter_;
  std::vector<char> insideRight_, isMerge_;
  std::vector<std::pair<int, int>> diagonals_;

  // Monotone pieces.
  std::vector<std::pair<int, int8_t>> sorted_;  // point, chain (0 left, 1 right, 2 both)
  std::vector<int> stack_;
  std::vector<int8_t> chainOf_;
};

bool Triangulator::SlotBefore(int a, int b) const {
  if (a == b) return false;
  if (a == kQuery) {
    const int e = slotEdge_[b];
    return Orient(p_[Upper(e)], p_[Lower(e)], current_) < 0;
  }
  if (b == kQuery) {
    const int e = slotEdge_[a];
    return Orient(p_[Upper(e)], p_[Lower(e)], current_) > 0;
  }
  const int ea = slotEdge_[a], eb = slotEdge_[b];
  const int ua = Upper(ea), ub = Upper(eb);
  // The tree compares only an edge starting at the current point with edges
  // already in it: test the later upper end against the other edge's line.
  if (ua == ub) return Orient(p_[ub], p_[Lower(eb)], p_[Lower(ea)]) < 0;
  if (rank_[ua] > rank_[ub]) return Orient(p_[ub], p_[Lower(eb)], p_[ua]) < 0;
  return Orient(p_[ua], p_[Lower(ea)], p_[ub]) > 0;
}

// Whether two edges share any point beyond a common end (touching counts).
bool Triangulator::EdgesMeet(int e, int f) const {
  const int a = e, b = next_[e], c = f, d = next_[f];
  if (a == c || a == d || b == c || b == d) {
    if ((a == c && b == d) || (a == d && b == c)) return true;
    const int shared = (a == c || a == d) ? a : b;
    const int x = shared == a ? b : a, y = shared == c ? d : c;
    const P2 &s = p_[shared], &px = p_[x], &py = p_[y];
    return Orient(s, px, py) == 0 && (px.x - s.x) * (py.x - s.x) + (px.y - s.y) * (py.y - s.y) > 0;
  }
  const double d1 = Orient(p_[a], p_[b], p_[c]), d2 = Orient(p_[a], p_[b], p_[d]);
  const double d3 = Orient(p_[c], p_[d], p_[a]), d4 = Orient(p_[c], p_[d], p_[b]);
  if (d1 == 0 && d2 == 0) {
    // Collinear: the sweep order is the order along the line.
    const int lo1 = std::min(rank_[a], rank_[b]), hi1 = std::max(rank_[a], rank_[b]);
    const int lo2 = std::min(rank_[c], rank_[d]), hi2 = std::max(rank_[c], rank_[d]);
    return lo1 < hi2 && lo2 < hi1;
  }
  const bool abSplitsCd = (d1 <= 0 && d2 >= 0) || (d1 >= 0 && d2 <= 0);
  const bool cdSplitsAb = (d3 <= 0 && d4 >= 0) || (d3 >= 0 && d4 <= 0);
  return abSplitsCd && cdSplitsAb;
}

bool Triangulator::Run(std::span<const int> sizes, std::vector<int>& out) {
  const int contours = static_cast<int>(sizes.size());
  next_.resize(n_);
  prev_.resize(n_);
  contour_.resize(n_);
  for (int c = 0, start = 0; c < contours; start += sizes[c], ++c) {
    const int m = sizes[c];
    for (int k = 0; k < m; ++k) {
      next_[start + k] = start + (k + 1 == m ? 0 : k + 1);
      prev_[start + k] = start + (k == 0 ? m - 1 : k - 1);
      contour_[start + k] = c;
    }
  }
  // Sorted with their coordinates beside them: far fewer cache misses than
  // sorting numbers that look their points up.
  struct Key {
    double down, x;
    int point;
  };
  std::vector<Key> keys(n_);
  for (int i = 0; i < n_; ++i) keys[i] = {-p_[i].y, p_[i].x, i};
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.down < b.down || (a.down == b.down && a.x < b.x); });
  order_.resize(n_);
  rank_.resize(n_);
  for (int k = 0; k < n_; ++k) {
    if (k > 0 && keys[k].down == keys[k - 1].down && keys[k].x == keys[k - 1].x) return false;  // coinciding points
    order_[k] = keys[k].point;
    rank_[keys[k].point] = k;
  }
  sigma_.assign(contours, 0);
  if (!Sweep()) return false;
  std::vector<int> triangles;
  triangles.reserve(3 * (static_cast<size_t>(n_) + 2 * contours));
  if (!Decompose(triangles) || !Validate(triangles, contours)) return false;
  out.insert(out.end(), triangles.begin(), triangles.end());
  return true;
}

bool Triangulator::Sweep() {
  std::pmr::unsynchronized_pool_resource pool;
  Status status(SlotLess{this}, &pool);
  slotEdge_.assign(n_, -1);
  slotOf_.assign(n_, -1);
  helper_.assign(n_, -1);
  iter_.assign(n_, status.end());
  insideRight_.assign(n_, 0);
  isMerge_.assign(n_, 0);
  diagonals_.clear();

  for (int k = 0; k < n_; ++k) {
    const int v = order_[k], pv = prev_[v], nv = next_[v];
    current_ = p_[v];
    const bool prevBelow = rank_[pv] > k, nextBelow = rank_[nv] > k;
    if (prevBelow && nextBelow) {
      // Two edges start here: a start vertex when the point is outside, a
      // split vertex when it is inside (its region needs a diagonal upwards).
      const Iter right = status.lower_bound(kQuery);
      const int leftSlot = right == status.begin() ? -1 : *std::prev(right);
      const bool inside = leftSlot >= 0 && insideRight_[leftSlot];
      const double turn = Orient(p_[v], p_[pv], p_[nv]);
      if (turn == 0) return false;  // the two edges overlap
      // Edge v runs to nv, edge pv comes from pv.
      const int leftEdge = turn < 0 ? v : pv, rightEdge = turn < 0 ? pv : v;
      for (int e : {leftEdge, rightEdge}) {
        slotEdge_[e] = e;
        slotOf_[e] = e;
        helper_[e] = v;
      }
      insideRight_[leftEdge] = !inside;
      insideRight_[rightEdge] = inside;
      const int c = contour_[v];
      if (sigma_[c] == 0) {
        // The contour's topmost point: the interior lies left of its run
        // when its edges running down have the interior on their right.
        sigma_[c] = (leftEdge == v) == !inside ? 1 : -1;
        if (!inside) ++outerContours_;
      }
      if (inside) {
        Diagonal(v, helper_[leftSlot]);
        helper_[leftSlot] = v;
      }
      const Iter li = status.insert(right, leftEdge);
      const Iter ri = status.insert(right, rightEdge);
      if (*li != leftEdge || *ri != rightEdge || std::next(li) != ri) return false;
      iter_[leftEdge] = li;
      iter_[rightEdge] = ri;
      if (li != status.begin() && SlotsMeet(std::prev(li), li)) return false;
      if (std::next(ri) != status.end() && SlotsMeet(ri, std::next(ri))) return false;
    } else if (!prevBelow && !nextBelow) {
      // Two edges end here, neighbours in the status: an end vertex when
      // the region between them is inside, a merge vertex otherwise.
      const int sa = slotOf_[pv], sb = slotOf_[v];
      int left, right;
      if (std::next(iter_[sa]) == iter_[sb]) {
        left = sa;
        right = sb;
      } else if (std::next(iter_[sb]) == iter_[sa]) {
        left = sb;
        right = sa;
      } else {
        return false;
      }
      const int closing = insideRight_[left] ? left : right;
      if (isMerge_[helper_[closing]]) Diagonal(v, helper_[closing]);
      const Iter after = status.erase(status.erase(iter_[left]));
      if (!insideRight_[left]) {
        if (after == status.begin()) return false;
        const int leftOf = *std::prev(after);
        if (!insideRight_[leftOf]) return false;
        if (isMerge_[helper_[leftOf]]) Diagonal(v, helper_[leftOf]);
        helper_[leftOf] = v;
        isMerge_[v] = 1;
      }
      if (after != status.begin() && after != status.end() && SlotsMeet(std::prev(after), after)) return false;
    } else {
      // A regular vertex: the edge from above hands its slot on.
      const int in = prevBelow ? v : pv, out = prevBelow ? pv : v;
      const int slot = slotOf_[in];
      slotEdge_[slot] = out;
      slotOf_[out] = slot;
      const Iter it = iter_[slot];
      int owner = slot;  // the slot whose region has v on its boundary
      if (!insideRight_[slot]) {
        if (it == status.begin()) return false;
        owner = *std::prev(it);
        if (!insideRight_[owner]) return false;
      }
      if (isMerge_[helper_[owner]]) Diagonal(v, helper_[owner]);
      helper_[owner] = v;
      if (it != status.begin() && SlotsMeet(std::prev(it), it)) return false;
      if (std::next(it) != status.end() && SlotsMeet(it, std::next(it))) return false;
    }
  }
  return status.empty();
}

// Splits the region along the diagonals and triangulates each piece. Half
// edges: 0..n-1 run along the contours with the interior on their left (from
// point i to its successor); n + 2d and n + 2d + 1 run along diagonal d one
// way and the other. Around each point the half edges leaving it are sorted
// counter-clockwise from the boundary one, so the half edge after one that
// arrives at a point is the one leaving it just clockwise of the way back.
bool Triangulator::Decompose(std::vector<int>& out) {
  const int n = n_, d = static_cast<int>(diagonals_.size());
  std::vector<int> succ(n);
  for (int i = 0; i < n; ++i) succ[i] = sigma_[contour_[i]] > 0 ? next_[i] : prev_[i];
  auto origin = [&](int h) {
    if (h < n) return h;
    const auto& [a, b] = diagonals_[(h - n) / 2];
    return (h - n) % 2 ? b : a;
  };
  auto target = [&](int h) {
    if (h < n) return succ[h];
    const auto& [a, b] = diagonals_[(h - n) / 2];
    return (h - n) % 2 ? a : b;
  };

  // Diagonal half edges grouped by origin, sorted by angle from the boundary.
  std::vector<int> first(n + 1, 0), fan(2 * static_cast<size_t>(d)), place(2 * static_cast<size_t>(d));
  for (const auto& [a, b] : diagonals_) {
    ++first[a + 1];
    ++first[b + 1];
  }
  for (int i = 0; i < n; ++i) first[i + 1] += first[i];
  {
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int h = n; h < n + 2 * d; ++h) fan[fill[origin(h)]++] = h;
  }
  std::vector<std::pair<double, int>> around;
  for (int w = 0; w < n; ++w) {
    const int count = first[w + 1] - first[w];
    if (count == 0) continue;
    if (count == 1) {
      place[fan[first[w]] - n] = 0;
      continue;
    }
    const P2 o = p_[w], s = p_[succ[w]];
    const double bx = s.x - o.x, by = s.y - o.y;
    around.clear();
    for (int k = first[w]; k < first[w + 1]; ++k) {
      const P2 t = p_[target(fan[k])];
      const double tx = t.x - o.x, ty = t.y - o.y;
      double angle = std::atan2(bx * ty - by * tx, bx * tx + by * ty);
      if (angle < 0) angle += 2 * std::numbers::pi;
      if (!(angle > 0)) return false;  // along the boundary
      around.emplace_back(angle, fan[k]);
    }
    std::sort(around.begin(), around.end());
    for (int k = 0; k < count; ++k) {
      fan[first[w] + k] = around[k].second;
      place[around[k].second - n] = k;
    }
  }
  auto after = [&](int h) {
    const int w = target(h), count = first[w + 1] - first[w];
    if (h < n) return count ? fan[first[w] + count - 1] : w;
    const int twin = n + ((h - n) ^ 1), k = place[twin - n];
    return k == 0 ? w : fan[first[w] + k - 1];
  };

  const int halfEdges = n + 2 * d;
  std::vector<char> seen(halfEdges, 0);
  std::vector<int> face;
  chainOf_.resize(n);
  for (int h0 = 0; h0 < halfEdges; ++h0) {
    if (seen[h0]) continue;
    face.clear();
    int h = h0;
    do {
      if (seen[h]) return false;
      seen[h] = 1;
      face.push_back(origin(h));
      h = after(h);
    } while (h != h0);
    if (!TriangulateMonotone(face, out)) return false;
  }
  return true;
}

// A piece whose boundary (counter-clockwise) runs down from its top point to
// its bottom point on the left and back up on the right. Its points are taken
// in sweep order, keeping on a stack those not yet in a triangle (a chain
// turning away from the interior); each new point closes what triangles it
// can with the stack.
bool Triangulator::TriangulateMonotone(const std::vector<int>& face, std::vector<int>& out) {
  const int m = static_cast<int>(face.size());
  if (m < 3) return false;
  int top = 0, bottom = 0;
  for (int k = 1; k < m; ++k) {
    if (rank_[face[k]] < rank_[face[top]]) top = k;
    if (rank_[face[k]] > rank_[face[bottom]]) bottom = k;
  }
  sorted_.clear();
  sorted_.emplace_back(face[top], 2);
  int a = top + 1 == m ? 0 : top + 1, b = top == 0 ? m - 1 : top - 1;
  int lastA = rank_[face[top]], lastB = lastA;
  while (a != bottom || b != bottom) {
    const bool takeLeft = b == bottom || (a != bottom && rank_[face[a]] < rank_[face[b]]);
    if (takeLeft) {
      if (rank_[face[a]] <= lastA) return false;  // not monotone
      lastA = rank_[face[a]];
      sorted_.emplace_back(face[a], 0);
      a = a + 1 == m ? 0 : a + 1;
    } else {
      if (rank_[face[b]] <= lastB) return false;
      lastB = rank_[face[b]];
      sorted_.emplace_back(face[b], 1);
      b = b == 0 ? m - 1 : b - 1;
    }
  }
  sorted_.emplace_back(face[bottom], 2);
  if (static_cast<int>(sorted_.size()) != m) return false;
  for (const auto& [point, chain] : sorted_) chainOf_[point] = chain;

  auto emit = [&out](int x, int y, int z) { out.insert(out.end(), {x, y, z}); };
  // Triangles from v to each pair on the stack, the stack on the chain
  // `stackChain` (v is on the other one, or the bottom).
  auto fanTo = [&](int v, int stackChain) {
    for (size_t k = 0; k + 1 < stack_.size(); ++k) {
      if (stackChain == 0)
        emit(stack_[k], stack_[k + 1], v);
      else
        emit(stack_[k + 1], stack_[k], v);
    }
  };
  stack_.assign({sorted_[0].first, sorted_[1].first});
  for (int j = 2; j < m - 1; ++j) {
    const auto [v, chain] = sorted_[j];
    const int stackChain = chainOf_[stack_.back()];
    if (chain != stackChain) {
      fanTo(v, stackChain);
      stack_.assign({sorted_[j - 1].first, v});
    } else {
      int last = stack_.back();
      stack_.pop_back();
      while (!stack_.empty()) {
        const int s = stack_.back();
        const bool convex =
            chain == 0 ? Orient(p_[s], p_[last], p_[v]) > 0 : Orient(p_[v], p_[last], p_[s]) > 0;
        if (!convex) break;
        if (chain == 0)
          emit(s, last, v);
        else
          emit(v, last, s);
        last = s;
        stack_.pop_back();
      }
      stack_.push_back(last);
      stack_.push_back(v);
    }
  }
  fanTo(sorted_[m - 1].first, chainOf_[stack_.back()]);
  return true;
}

bool Triangulator::Validate(const std::vector<int>& out, int contours) const {
  const size_t expected = static_cast<size_t>(n_) + 2 * static_cast<size_t>(contours) - 4 * outerContours_;
  if (out.size() != 3 * expected) return false;
  double covered = 0;
  for (size_t t = 0; t < out.size(); t += 3) {
    const double twice = Orient(p_[out[t]], p_[out[t + 1]], p_[out[t + 2]]);
    if (!(twice > 0)) return false;
    covered += twice;
  }
  // The region's area: each contour's signed area, negated where it runs
  // with the interior on its right; about its first point, for precision.
  double region = 0, magnitude = 0;
  for (int i = 0; i < n_;) {
    const int c = contour_[i];
    const P2 o = p_[i];
    double twice = 0;
    int j = i;
    do {
      const int k = next_[j];
      twice += (p_[j].x - o.x) * (p_[k].y - o.y) - (p_[k].x - o.x) * (p_[j].y - o.y);
      j = k;
    } while (j != i);
    region += sigma_[c] * twice;
    magnitude += std::fabs(twice);
    while (i < n_ && contour_[i] == c) ++i;
  }
  return std::fabs(covered - region) <= 1e-9 * magnitude;
}

}  // namespace

bool TriangulateSweep(std::span<const CVector3D> points, std::span<const int> contourSizes,
                      std::vector<int>& triangles) {
  size_t total = 0;
  for (int size : contourSizes) {
    if (size < 3) return false;
    total += static_cast<size_t>(size);
  }
  if (contourSizes.empty() || total != points.size() || total > INT_MAX / 8) return false;

  // The normal by Newell's method (about the first point, for precision):
  // its length is twice the area the contours enclose as given, so the
  // triangles turn counter-clockwise about it.
  const CVector3D origin = points[0];
  CVector3D normal;
  for (size_t start = 0, c = 0; c < contourSizes.size(); start += contourSizes[c], ++c) {
    const size_t m = contourSizes[c];
    for (size_t k = 0; k < m; ++k)
      normal += (points[start + k] - origin).Cross(points[start + (k + 1 == m ? 0 : k + 1)] - origin);
  }
  // Project along the normal's largest component, keeping the turn.
  const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  std::vector<P2> projected(points.size());
  if (az >= ax && az >= ay) {
    if (!(az > 0) || !std::isfinite(az)) return false;
    const double s = normal.z > 0 ? 1 : -1;
    for (size_t i = 0; i < points.size(); ++i) projected[i] = {points[i].x, s * points[i].y};
  } else if (ax >= ay) {
    if (!std::isfinite(ax)) return false;
    const double s = normal.x > 0 ? 1 : -1;
    for (size_t i = 0; i < points.size(); ++i) projected[i] = {points[i].y, s * points[i].z};
  } else {
    if (!std::isfinite(ay)) return false;
    const double s = normal.y > 0 ? 1 : -1;
    for (size_t i = 0; i < points.size(); ++i) projected[i] = {points[i].z, s * points[i].x};
  }
  return Triangulator(projected).Run(contourSizes, triangles);
}
