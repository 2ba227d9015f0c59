#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// A growable array of plain values for filling upload buffers: Extend hands
// out room without initialising it, and growth goes through realloc, which
// moves large blocks by remapping pages instead of copying them. Filling a
// cache's buffers face by face stays linear with one pass over the memory.
template <class T>
class PodBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodBuffer() = default;
  ~PodBuffer() { std::free(data_); }
  PodBuffer(const PodBuffer&) = delete;
  PodBuffer& operator=(const PodBuffer&) = delete;

  // Room for n more values at the end, uninitialised.
  T* Extend(size_t n) {
    if (size_ + n > capacity_) Grow(size_ + n);
    T* out = data_ + size_;
    size_ += n;
    return out;
  }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Frees the storage.
  void Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  void Grow(size_t needed) {
    size_t capacity = capacity_ ? capacity_ : 1024;
    while (capacity < needed) capacity *= 2;
    void* grown = std::realloc(data_, capacity * sizeof(T));
    if (!grown) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
