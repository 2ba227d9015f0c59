#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "entities/entity.h"
#include "base/flat_map.h"

// The untyped part of IndexedList: the slots, and the list's serial number,
// registered process-wide while the list lives so that a list can tell
// whether an entity's note belongs to another list that still holds it.
class IndexedListBase {
 public:
  IndexedListBase();
  ~IndexedListBase();
  IndexedListBase(const IndexedListBase&) = delete;
  IndexedListBase& operator=(const IndexedListBase&) = delete;

  // The entity (a component) whose list holds e according to e's note
  // `which`, or null when no live list holds it there.
  static const CEntity* OwnerHolding(const CEntity* e, int which);

 protected:
  // Whether note names a live list other than this one that holds e at the
  // note's slot.
  bool HeldElsewhere(const CEntity* e, const CEntity::ListNote& note) const;
  bool Holds(const CEntity* e, uint32_t slot) const { return slot < slots_.size() && slots_[slot] == e; }

  std::vector<CEntity*> slots_;  // null where an element was removed
  const uint32_t serial_;
  const CEntity* owner_ = nullptr;
};

// An ordered list of entities with duplicates allowed, random access by
// index, append, and removal of the first occurrence of a value, all in
// O(log n) (amortised). Removal leaves a hole that a Fenwick tree over the
// live slots skips; holes are squeezed out once they make up half the slots.
// Large components add and remove entities in bulk (merges, undo, redo),
// which a plain vector would make quadratic.
//
// The slot of each entity's first occurrence is noted in the entity itself
// (note kNote, see CEntity::ListNote), so finding it touches only the entity
// and the slot. An entity whose note another list holds is kept in overflow_
// instead; the slots of repeats are kept apart in later_ (both rare).
template <class T, int kNote = 0>
class IndexedList : private IndexedListBase {
 public:
  // The entity whose list this is (reported to OwnerHolding).
  void set_owner(const CEntity* owner) { owner_ = owner; }
  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  void push_back(T* p) {
    const auto slot = static_cast<uint32_t>(slots_.size());
    const bool listed = FirstSlot(p).has_value();
    slots_.push_back(p);
    if (listed) {
      later_[p].push_back(slot);
    } else {
      CEntity::ListNote& note = p->listNote(kNote);
      if (note.list != serial_ && HeldElsewhere(p, note))
        overflow_.try_emplace(p, slot);
      else
        note = {serial_, slot};
    }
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
    const std::optional<uint32_t> first = FirstSlot(p);
    if (!first) return false;
    const uint32_t slot = *first;
    // The next occurrence, if any, becomes the first.
    auto more = later_.empty() ? later_.end() : later_.find(p);
    if (more == later_.end()) {
      if (!overflow_.empty()) overflow_.erase(p);
    } else {
      const uint32_t next = more->second.front();
      if (uint32_t* kept = overflow_.find(p))
        *kept = next;
      else
        p->listNote(kNote).slot = next;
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

  bool contains(const T* p) const { return FirstSlot(p).has_value(); }
  // Every slot holding p, in list order (slots increase along the list).
  void slots_of(const T* p, std::vector<uint32_t>& out) const {
    const std::optional<uint32_t> first = FirstSlot(p);
    if (!first) return;
    out.push_back(*first);
    if (later_.empty()) return;
    if (auto more = later_.find(p); more != later_.end())
      out.insert(out.end(), more->second.begin(), more->second.end());
  }

  // The element at index i (0 <= i < size()).
  T* operator[](size_t i) const { return At(SlotOf(i)); }

  void clear() {
    slots_.clear();
    tree_.clear();
    overflow_.clear();
    later_.clear();
    live_ = 0;
  }

  void reserve(size_t n) {
    slots_.reserve(n);
    tree_.reserve(n);
  }

  template <class F>
  void for_each(F&& f) const {
    for (CEntity* p : slots_)
      if (p) f(static_cast<T*>(p));
  }

  std::vector<T*> to_vector() const {
    std::vector<T*> out;
    out.reserve(live_);
    for_each([&](T* p) { out.push_back(p); });
    return out;
  }

  // Each value once, in the order of first occurrences.
  std::vector<T*> distinct() const {
    std::vector<T*> out;
    out.reserve(live_);
    for (uint32_t slot = 0; slot < slots_.size(); ++slot)
      if (T* p = At(slot); p && FirstSlot(p) == slot) out.push_back(p);
    return out;
  }

 private:
  T* At(size_t slot) const { return static_cast<T*>(slots_[slot]); }

  // The slot of p's first occurrence, if p is listed.
  std::optional<uint32_t> FirstSlot(const T* p) const {
    const CEntity::ListNote& note = p->listNote(kNote);
    if (note.list == serial_ && Holds(p, note.slot)) return note.slot;
    if (!overflow_.empty())
      if (const uint32_t* kept = overflow_.find(p)) return *kept;
    return std::nullopt;
  }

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
    reserve(live.size());
    for (T* p : live) push_back(p);
  }

  std::vector<size_t> tree_;  // Fenwick tree of live slots (1-based, stored from 0)
  FlatMap<const T*, uint32_t, nullptr> overflow_;
  std::unordered_map<const T*, std::vector<uint32_t>> later_;
  size_t live_ = 0;
};
