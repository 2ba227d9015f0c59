#include "entities/enumerator.h"

#include <cstdlib>

EnumeratorPool::EnumeratorPool(size_t objectSize) : objectSize_(objectSize) {
  free_.reserve(kBlock * 4);
  AddBlock();
}

EnumeratorPool::~EnumeratorPool() {
  for (void* b : blocks_) ::operator delete(b);
}

void EnumeratorPool::AddBlock() {
  char* block = static_cast<char*>(::operator new(objectSize_ * kBlock));
  blocks_.push_back(block);
  // Pushed in reverse so that the block is handed out front to back.
  for (size_t i = kBlock; i-- > 0;) free_.push_back(block + i * objectSize_);
}

void* EnumeratorPool::Allocate() {
  if (free_.empty()) AddBlock();
  void* p = free_.back();
  free_.pop_back();
  return p;
}

void EnumeratorPool::Free(void* p) { free_.push_back(p); }
