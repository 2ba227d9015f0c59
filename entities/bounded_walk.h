#pragma once

#include <cstddef>

// To be removed: binding/guards.cpp is the last caller; everything else walks
// with the ranges of entities/traversal.h, which end the same way.
//
// Walks a chain of links (a loop's next links, an edge's partner ring) from
// first, calling visit(x) for each element until visit returns true, the
// chain returns to first, or it ends in null. The low-level setters can leave
// a chain that runs into a cycle without coming back to first; the walk
// notices the repeat (Brent's method: a marker jumps to the walker at every
// power of two steps) and stops there, so it always ends. An element of such
// a damaged chain may be visited more than once before the repeat is seen.
// Returns true when visit stopped the walk.
template <class T, class Next, class Visit>
bool WalkChain(T* first, Next next, Visit visit) {
  T* marker = first;
  size_t power = 1, steps = 0;
  for (T* x = first; x;) {
    if (visit(x)) return true;
    x = next(x);
    if (x == first || x == marker) return false;
    if (++steps == power) {
      marker = x;
      power *= 2;
      steps = 0;
    }
  }
  return false;
}
