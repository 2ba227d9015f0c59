#pragma once

// How the kernel walks the links of the boundary representation. Every walk
// of an edge's ring of uses or of a loop's cycle goes through the ranges
// here:
//
//   for (CEdgeUse* u : Ring(edge)) ...        the uses along an edge
//   for (CEdgeUse* u : Cycle(loop)) ...       the uses of a loop, in order
//   for (CFace* f : FacesAlong(edge)) ...     the faces of those uses
//   for (CEdge* e : EdgesAt(vertex)) ...      the edges a vertex lists
//   for (CLoop* l : LoopsOf(face)) ...        outer loop first, then holes
//   ForEachLink(e, visit, mask)               the links e holds, by kind
//
// A chain range always ends, even on a chain that the raw setters damaged:
// it stops when the chain returns to its first element, ends in null, or runs
// into a cycle that does not pass through its first element (noticed by
// Brent's method: a marker jumps to the walker at every power of two steps).
// An element of such a damaged chain may be yielded more than once before
// the repeat is seen. Ranges read the live links as they go: changing the
// element just yielded changes where the walk goes next.

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

#include "entities/edge.h"
#include "entities/edge_use.h"
#include "entities/face.h"
#include "entities/links.h"
#include "entities/loop.h"
#include "entities/vertex.h"

struct PartnerStep {
  CEdgeUse* operator()(const CEdgeUse* u) const { return u->Partner(); }
};
struct NextStep {
  CEdgeUse* operator()(const CEdgeUse* u) const { return u->Next(); }
};
struct PrevStep {
  CEdgeUse* operator()(const CEdgeUse* u) const { return u->Prev(); }
};

// The elements of a chain from first, following step(x).
template <class T, class Step>
class ChainRange {
 public:
  class iterator {
   public:
    using value_type = T*;
    using difference_type = std::ptrdiff_t;

    iterator() = default;
    iterator(T* first, Step step) : first_(first), x_(first), marker_(first), step_(step) {}

    T* operator*() const { return x_; }
    iterator& operator++() {
      x_ = step_(x_);
      if (x_ == first_ || x_ == marker_) {
        x_ = nullptr;
      } else if (++steps_ == power_) {
        marker_ = x_;
        power_ *= 2;
        steps_ = 0;
      }
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return x_ == nullptr; }

   private:
    T* first_ = nullptr;
    T* x_ = nullptr;
    T* marker_ = nullptr;
    size_t power_ = 1;
    size_t steps_ = 0;
    Step step_{};
  };

  ChainRange(T* first, Step step) : first_(first), step_(step) {}
  iterator begin() const { return iterator(first_, step_); }
  std::default_sentinel_t end() const { return {}; }

  // Whether x is on the chain.
  bool contains(const T* x) const {
    for (T* y : *this)
      if (y == x) return true;
    return false;
  }
  size_t size() const {
    size_t n = 0;
    for (T* y : *this) n += y != nullptr;
    return n;
  }

 private:
  T* first_;
  Step step_;
};

// Any chain: step(x) gives the element after x (null ends the chain). A step
// that also filters (returns null for an element it must not enter) ends the
// walk there.
template <class T, class Step>
ChainRange<T, Step> Chain(T* first, Step step) {
  return ChainRange<T, Step>(first, step);
}

// The uses along an edge, from its head round its partner ring.
inline ChainRange<CEdgeUse, PartnerStep> Ring(const CEdge* edge) { return {edge->GetEdgeUseHead(), {}}; }
// The ring through use, from use.
inline ChainRange<CEdgeUse, PartnerStep> RingFrom(CEdgeUse* use) { return {use, {}}; }
// The uses of a loop from its head, along the next links.
inline ChainRange<CEdgeUse, NextStep> Cycle(const CLoop* loop) { return {loop->GetEdgeUseHead(), {}}; }
// The cycle through use, from use.
inline ChainRange<CEdgeUse, NextStep> CycleFrom(CEdgeUse* use) { return {use, {}}; }

// The uses' parent faces along an edge's ring, in ring order; a use without a
// face is skipped, a face met twice is yielded twice.
class FacesAlongRange {
 public:
  class iterator {
   public:
    using value_type = CFace*;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(ChainRange<CEdgeUse, PartnerStep>::iterator at) : at_(at) { Settle(); }
    CFace* operator*() const { return face_; }
    iterator& operator++() {
      ++at_;
      Settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t end) const { return at_ == end; }

   private:
    void Settle() {
      for (face_ = nullptr; !(at_ == std::default_sentinel) && !(face_ = (*at_)->GetParentFace()); ++at_) {
      }
    }
    ChainRange<CEdgeUse, PartnerStep>::iterator at_;
    CFace* face_ = nullptr;
  };
  explicit FacesAlongRange(const CEdge* edge) : ring_(Ring(edge)) {}
  iterator begin() const { return iterator(ring_.begin()); }
  std::default_sentinel_t end() const { return {}; }

 private:
  ChainRange<CEdgeUse, PartnerStep> ring_;
};
inline FacesAlongRange FacesAlong(const CEdge* edge) { return FacesAlongRange(edge); }

// Elements by index: owner->*get(i) for i below the count read at each step
// (so a list that shrinks while walked ends early instead of overrunning).
template <class Owner, class T, T* (Owner::*Get)(int) const, int (Owner::*Count)() const>
class IndexRange {
 public:
  class iterator {
   public:
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(const Owner* owner) : owner_(owner) {}
    T* operator*() const { return (owner_->*Get)(i_); }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    void operator++(int) { ++i_; }
    bool operator==(std::default_sentinel_t) const { return i_ >= (owner_->*Count)(); }

   private:
    const Owner* owner_ = nullptr;
    int i_ = 0;
  };
  explicit IndexRange(const Owner* owner) : owner_(owner) {}
  iterator begin() const { return iterator(owner_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  const Owner* owner_;
};

// The edges a vertex lists, in list order.
inline auto EdgesAt(const CVertex* v) {
  return IndexRange<CVertex, CEdge, &CVertex::GetEdgeByIndex, &CVertex::GetEdgeCount>(v);
}
// A face's loops: the outer loop, then the holes.
inline auto LoopsOf(const CFace* face) {
  return IndexRange<CFace, CLoop, &CFace::GetLoop, &CFace::GetNumLoops>(face);
}

// The elements of a range, copied for a walk that changes the links it
// follows (deleting the uses of a ring, moving the uses of a cycle).
template <class Range>
auto ToVector(const Range& range) {
  std::vector<decltype(*range.begin())> out;
  for (auto x : range) out.push_back(x);
  return out;
}

// Calls visit(kind, target), or visit(target), for each link e holds whose
// kind is in mask, in the order e's VisitLinks reports them (its parent
// component first); null links are skipped. Reads nothing but e.
template <class F>
void ForEachLink(const CEntity* e, F visit, LinkMask mask = kAllLinks) {
  class Adapter final : public LinkVisitor {
   public:
    Adapter(F& f, LinkMask m) : LinkVisitor(m), f_(f) {}

   private:
    void Visit(Link kind, CEntity* target) override {
      if constexpr (std::is_invocable_v<F&, Link, CEntity*>)
        f_(kind, target);
      else
        f_(target);
    }
    F& f_;
  };
  Adapter adapter(visit, mask);
  e->VisitLinks(adapter);
}
