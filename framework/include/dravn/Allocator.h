//===- Allocator.h - Bump-pointer arena -----------------------------------===//
#ifndef DRAVN_ALLOCATOR_H
#define DRAVN_ALLOCATOR_H

#include "dravn/LargeArrayAllocator.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace dravn {

/// Hands out memory from large slabs and frees it all at once. Objects put
/// here are never destroyed one by one, so they must not own heap memory
/// (or their owner must destroy them explicitly). A slab that cannot be had
/// fails as any allocation does (std::bad_alloc), which the library's entry
/// points turn into a reported failure.
class BumpPtrAllocator {
public:
  BumpPtrAllocator() = default;
  BumpPtrAllocator(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator &operator=(const BumpPtrAllocator &) = delete;
  ~BumpPtrAllocator() {
    for (auto [slab, size] : slabs)
      detail::freeLargeArray(slab, size);
  }

  void *allocate(size_t size, size_t alignment = alignof(std::max_align_t)) {
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(cur) + alignment - 1) &
                        ~uintptr_t(alignment - 1);
    if (cur && aligned + size <= reinterpret_cast<uintptr_t>(end)) {
      cur = reinterpret_cast<char *>(aligned + size);
      bytesAllocated += size;
      return reinterpret_cast<void *>(aligned);
    }
    return allocateSlow(size, alignment);
  }
  template <typename T> T *allocate(size_t count = 1) {
    return static_cast<T *>(allocate(sizeof(T) * count, alignof(T)));
  }

  /// Bytes handed out (not counting slab slack).
  size_t getBytesAllocated() const { return bytesAllocated; }
  /// Bytes reserved from the system.
  size_t getTotalMemory() const { return totalMemory; }

private:
  void *allocateSlow(size_t size, size_t alignment) {
    // Slabs double up to 4 MiB; oversized requests get a slab of their own.
    size_t slabSize = size_t(4096) << (slabs.size() < 10 ? slabs.size() : 10);
    size_t needed = size + alignment;
    if (needed > slabSize) {
      slabs.reserve(slabs.size() + 1);
      char *slab = static_cast<char *>(detail::allocateLargeArray(needed));
      slabs.emplace_back(slab, needed);
      totalMemory += needed;
      bytesAllocated += size;
      uintptr_t aligned = (reinterpret_cast<uintptr_t>(slab) + alignment - 1) &
                          ~uintptr_t(alignment - 1);
      return reinterpret_cast<void *>(aligned);
    }
    slabs.reserve(slabs.size() + 1);
    char *slab = static_cast<char *>(detail::allocateLargeArray(slabSize));
    slabs.emplace_back(slab, slabSize);
    totalMemory += slabSize;
    cur = slab;
    end = slab + slabSize;
    return allocate(size, alignment);
  }

  char *cur = nullptr, *end = nullptr;
  /// Each slab with its size, which freeing it needs.
  std::vector<std::pair<void *, size_t>> slabs;
  size_t bytesAllocated = 0, totalMemory = 0;
};

} // namespace dravn

#endif
