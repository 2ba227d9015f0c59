#pragma once

#include <cstddef>
#include <cstring>

// The memory of entities. Entities are carved from large blocks, size class
// by size class, and a destroyed entity's memory goes back to its class's
// free list instead of to the system: a model of a million faces is some ten
// million entities, and the general allocator's per-object header and
// rounding cost more than the pool's bookkeeping.
//
// A freed slot keeps a mark in its first word (where a live entity keeps its
// class), so that a walk that meets a link to an entity destroyed since can
// tell, without touching freed memory: entities that no check reaches may
// keep such links (a curve whose edges were released with their model).
namespace entity_pool {

void* Allocate(size_t size);
void Release(void* p, size_t size);
// False for a slot whose entity was destroyed (and not yet replaced by a new
// one). p is an entity address the pool handed out, or an entity that was
// never freed through it (a member of another object).
inline bool Live(const void* p) {
  extern const void* const kFreedSlot;
  const void* first;
  std::memcpy(&first, p, sizeof first);
  return first != kFreedSlot;
}
// Whether p is the slot Allocate handed out last (an entity's constructor asks:
// entities that are members of other objects or on the stack are not pooled).
bool JustAllocated(const void* p);

}  // namespace entity_pool
