#pragma once

#include <unordered_map>

// Hands out the serial numbers with which kernel passes stamp the notes they
// keep in entities (see CEntity), and knows which of those passes are still
// alive: a note whose owner is alive belongs to it, any other note is stale.
// Serials are never 0 (the stamp of an entity nothing has noted) and never
// shared by two live owners, even once the counter wraps.
template <class Serial>
class NoteOwners {
 public:
  Serial Acquire(const void* owner) {
    do ++last_;
    while (last_ == 0 || owners_.count(last_));
    owners_.emplace(last_, owner);
    return last_;
  }
  void Release(Serial serial) { owners_.erase(serial); }
  // The live owner of serial, or null.
  const void* Owner(Serial serial) const {
    if (serial == 0) return nullptr;
    auto it = owners_.find(serial);
    return it == owners_.end() ? nullptr : it->second;
  }

 private:
  Serial last_ = 0;
  std::unordered_map<Serial, const void*> owners_;
};
