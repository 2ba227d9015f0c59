#pragma once

#include <cstddef>
#include <new>
#include <vector>

class CEntity;

// Walks part of the topology. Subclasses come from per-class pools, so that
// creating one in an inner loop costs no allocation.
class EntityIterator {
 public:
  virtual ~EntityIterator() = default;
  // Sets e to the next entity and returns true, or returns false once exhausted
  // (and on every later call).
  virtual bool Next(CEntity*& e) { (void)e; return false; }
};

// Fixed-size object pool: a free list handing out the most recently freed
// object first, refilled one block of 16 objects at a time. Blocks live until
// the process ends.
class EnumeratorPool {
 public:
  static constexpr size_t kBlock = 16;
  explicit EnumeratorPool(size_t objectSize);
  ~EnumeratorPool();
  EnumeratorPool(const EnumeratorPool&) = delete;
  EnumeratorPool& operator=(const EnumeratorPool&) = delete;

  void* Allocate();
  void Free(void* p);
  size_t FreeCount() const { return free_.size(); }

 private:
  void AddBlock();
  size_t objectSize_;
  std::vector<void*> free_;
  std::vector<void*> blocks_;
};

// Gives an enumerator class pooled operator new/delete; Pool() returns the
// class's pool, defined with the class (pools are filled when the library loads).
#define BREP_POOLED_ENUMERATOR(Class)                                        \
 public:                                                                     \
  static EnumeratorPool& Pool();                                             \
  static void* operator new(size_t size) { (void)size; return Pool().Allocate(); } \
  static void operator delete(void* p) { Pool().Free(p); }                   \
                                                                             \
 private:
