#include "entities/entity_pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kGrain = 8;                // every entity is 8-byte aligned
constexpr size_t kLargest = 2048;           // larger objects come from the general allocator
constexpr size_t kBlockBytes = 256 * 1024;  // the pool takes memory in blocks of this size

// The mark a freed slot keeps where a live entity keeps its class pointer.
const char kFreedMark = 0;

// A freed slot: the mark, then the next free slot of its class.
struct FreeSlot {
  const void* mark;
  FreeSlot* next;
};

struct SizeClass {
  FreeSlot* free = nullptr;
  char* cursor = nullptr;  // the unused rest of the class's newest block
  char* end = nullptr;
};

// Never destroyed: entities may be destroyed while static objects are torn down.
struct Pool {
  SizeClass classes[kLargest / kGrain + 1];
};

Pool& ThePool() {
  static auto* pool = new Pool;
  return *pool;
}

const void* g_lastAllocated = nullptr;

size_t Rounded(size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }

}  // namespace

namespace entity_pool {

const void* const kFreedSlot = &kFreedMark;

void* Allocate(size_t size) {
  size = Rounded(size < sizeof(FreeSlot) ? sizeof(FreeSlot) : size);
  if (size > kLargest) return ::operator new(size);
  SizeClass& cls = ThePool().classes[size / kGrain];
  if (FreeSlot* slot = cls.free) {
    POOL_UNPOISON(slot, size);
    cls.free = slot->next;
    g_lastAllocated = slot;
    return slot;
  }
  if (cls.cursor == nullptr || cls.cursor + size > cls.end) {
    // Never given back: the slots are reused by the entities made later.
    auto* block = static_cast<char*>(::operator new(kBlockBytes));
    cls.cursor = block;
    cls.end = block + kBlockBytes;
  }
  void* p = cls.cursor;
  cls.cursor += size;
  g_lastAllocated = p;
  return p;
}

bool JustAllocated(const void* p) { return p == g_lastAllocated; }

void Release(void* p, size_t size) {
  if (!p) return;
  size = Rounded(size < sizeof(FreeSlot) ? sizeof(FreeSlot) : size);
  if (size > kLargest) {
    ::operator delete(p);
    return;
  }
  SizeClass& cls = ThePool().classes[size / kGrain];
  auto* slot = static_cast<FreeSlot*>(p);
  slot->mark = kFreedSlot;
  slot->next = cls.free;
  cls.free = slot;
  // Everything but the mark is out of bounds for the address checker.
  POOL_POISON(reinterpret_cast<char*>(p) + sizeof(void*), size - sizeof(void*));
}


}  // namespace entity_pool
