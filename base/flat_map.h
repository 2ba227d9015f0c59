#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// A hash map for small, trivially copyable keys and values (pointers,
// integers), in one array: open addressing with linear probing, at most half
// full, and removal by shifting the entries that follow back into the gap, so
// no tombstones build up. One probe usually lands on the entry, where a
// node-based map costs an allocation per entry and a pointer chase per lookup.
// kEmpty marks a free slot and cannot be used as a key.
template <class K, class V, K kEmpty>
class FlatMap {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  V* find(K key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = Next(i)) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == kEmpty) return nullptr;
    }
  }
  const V* find(K key) const { return const_cast<FlatMap*>(this)->find(key); }
  bool contains(K key) const { return find(key) != nullptr; }

  // Inserts (key, value) unless key is present; returns the key's value and
  // whether it was inserted.
  std::pair<V*, bool> try_emplace(K key, V value) {
    if (2 * (size_ + 1) > slots_.size()) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
    size_t i = Home(key);
    for (; slots_[i].key != kEmpty; i = Next(i))
      if (slots_[i].key == key) return {&slots_[i].value, false};
    slots_[i] = {key, value};
    ++size_;
    return {&slots_[i].value, true};
  }

  bool erase(K key) {
    if (slots_.empty()) return false;
    size_t gap = Home(key);
    for (; slots_[gap].key != key; gap = Next(gap))
      if (slots_[gap].key == kEmpty) return false;
    // Entries after the gap that may not sit past it move back into it.
    for (size_t i = Next(gap); slots_[i].key != kEmpty; i = Next(i)) {
      const size_t home = Home(slots_[i].key);
      const bool stays = gap < i ? (gap < home && home <= i) : (gap < home || home <= i);
      if (!stays) {
        slots_[gap] = slots_[i];
        gap = i;
      }
    }
    slots_[gap].key = kEmpty;
    --size_;
    return true;
  }

  // Calls visit(key, value) for every entry, in slot order.
  template <class Visit>
  void for_each(Visit visit) const {
    for (const Slot& s : slots_)
      if (s.key != kEmpty) visit(s.key, s.value);
  }

  void clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    size_ = 0;
    shift_ = 64;
  }

  // Makes room for n entries without rehashing.
  void reserve(size_t n) {
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    if (capacity > slots_.size()) Rehash(capacity);
  }

 private:
  struct Slot {
    K key;
    V value;
  };

  // Fibonacci hashing: the high bits of the key times 2^64 / phi.
  size_t Home(K key) const {
    return static_cast<size_t>((static_cast<uint64_t>(Bits(key)) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  static uint64_t Bits(K key) {
    if constexpr (std::is_pointer_v<K>)
      return reinterpret_cast<uintptr_t>(key);
    else
      return static_cast<uint64_t>(key);
  }
  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Rehash(size_t capacity) {
    std::vector<Slot> old(capacity, Slot{kEmpty, V{}});
    old.swap(slots_);
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (const Slot& s : old) {
      if (s.key == kEmpty) continue;
      size_t i = Home(s.key);
      while (slots_[i].key != kEmpty) i = Next(i);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  int shift_ = 64;
};
