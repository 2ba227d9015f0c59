#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// An ordered list of pointers with duplicates allowed, random access by index,
// append, and removal of the first occurrence of a value, all in O(log n)
// (amortised). Removal leaves a hole that a Fenwick tree over the live slots
// skips; holes are squeezed out once they make up half the slots. Large
// components add and remove entities in bulk (merges, undo, redo), which a
// plain vector would make quadratic.
template <class T>
class IndexedList {
 public:
  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  void push_back(T* p) {
    slots_.push_back(p);
    const auto slot = static_cast<uint32_t>(slots_.size() - 1);
    if (!first_.try_emplace(p, slot).second) later_[p].push_back(slot);
    ++live_;
    // Extending a Fenwick tree by one slot: the new node covers a range that
    // ends at the new slot.
    const size_t i = slots_.size();
    size_t sum = 1;
    for (size_t k = 1; k < (i & (~i + 1)); k <<= 1) sum += tree_[i - k - 1];
    tree_.push_back(sum);
  }

  // Removes the first occurrence of p; false when p is not listed.
  bool erase_first(T* p) {
    auto it = first_.find(p);
    if (it == first_.end()) return false;
    const uint32_t slot = it->second;
    // The next occurrence, if any, becomes the first.
    auto more = later_.empty() ? later_.end() : later_.find(p);
    if (more == later_.end()) {
      first_.erase(it);
    } else {
      it->second = more->second.front();
      more->second.erase(more->second.begin());
      if (more->second.empty()) later_.erase(more);
    }
    --live_;
    if (slot + 1 == slots_.size()) {
      // The last slot (and any holes before it) simply go: a Fenwick tree's
      // prefix is the tree of that prefix. Undo removes newest first.
      do {
        slots_.pop_back();
        tree_.pop_back();
      } while (!slots_.empty() && !slots_.back());
      return true;
    }
    slots_[slot] = nullptr;
    for (size_t i = slot + 1; i <= tree_.size(); i += i & (~i + 1)) --tree_[i - 1];
    if (slots_.size() > 32 && live_ * 2 < slots_.size()) Compact();
    return true;
  }

  bool contains(T* p) const { return first_.count(p) != 0; }

  // The element at index i (0 <= i < size()).
  T* operator[](size_t i) const { return slots_[SlotOf(i)]; }

  void clear() {
    slots_.clear();
    tree_.clear();
    first_.clear();
    later_.clear();
    live_ = 0;
  }

  template <class F>
  void for_each(F&& f) const {
    for (T* p : slots_)
      if (p) f(p);
  }

  std::vector<T*> to_vector() const {
    std::vector<T*> out;
    out.reserve(live_);
    for_each([&](T* p) { out.push_back(p); });
    return out;
  }

 private:
  // Slot holding the live element of rank i: binary descent of the tree.
  size_t SlotOf(size_t i) const {
    size_t pos = 0;
    size_t remaining = i + 1;
    size_t step = 1;
    while (step * 2 <= tree_.size()) step *= 2;
    for (; step; step >>= 1) {
      if (pos + step <= tree_.size() && tree_[pos + step - 1] < remaining) {
        pos += step;
        remaining -= tree_[pos - 1];
      }
    }
    return pos;
  }

  void Compact() {
    std::vector<T*> live = to_vector();
    clear();
    first_.reserve(live.size());
    for (T* p : live) push_back(p);
  }

  std::vector<T*> slots_;
  std::vector<size_t> tree_;  // Fenwick tree of live slots (1-based, stored from 0)
  // Slot of each value's first occurrence; the slots of repeats (rare) apart.
  std::unordered_map<T*, uint32_t> first_;
  std::unordered_map<T*, std::vector<uint32_t>> later_;
  size_t live_ = 0;
};
