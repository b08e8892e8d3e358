//===- Allocator.h - Bump-pointer arena -----------------------------------===//
#ifndef DRAVN_ALLOCATOR_H
#define DRAVN_ALLOCATOR_H

#include "dravn/LargeArrayAllocator.h"

#include <cstddef>
#include <cstdint>
#include <new>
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
    for (Slab slab : slabs)
      detail::freeLargeArray(slab.memory, slab.size);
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

  /// Forgets everything handed out, for an arena that serves one piece of
  /// work after another: a small first slab is kept for the next, the
  /// rest goes back.
  void reset() {
    size_t kept = !slabs.empty() && slabs[0].size <= keptSlabLimit ? 1 : 0;
    for (size_t i = kept; i < slabs.size(); ++i)
      detail::freeLargeArray(slabs[i].memory, slabs[i].size);
    slabs.resize(kept);
    cur = kept ? static_cast<char *>(slabs[0].memory) : nullptr;
    end = kept ? cur + slabs[0].size : nullptr;
    bytesAllocated = 0;
    totalMemory = kept ? slabs[0].size : 0;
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
      char *slab = allocateSlab(needed);
      totalMemory += needed;
      bytesAllocated += size;
      uintptr_t aligned = (reinterpret_cast<uintptr_t>(slab) + alignment - 1) &
                          ~uintptr_t(alignment - 1);
      return reinterpret_cast<void *>(aligned);
    }
    char *slab = allocateSlab(slabSize);
    totalMemory += slabSize;
    cur = slab;
    end = slab + slabSize;
    return allocate(size, alignment);
  }

  /// A large arena is filled front to back at a high rate: with 4 KiB
  /// pages every 4 KiB of it costs a page fault. Large slabs are therefore
  /// the support library's large arrays: mapped on their own, and from
  /// 2 MiB aligned to 2 MiB and offered to the kernel as huge pages, which
  /// cost one fault per 2 MiB. The memory in use grows by at most the
  /// unused part of the last slab's current huge page.
  char *allocateSlab(size_t size) {
    // Room for the record first, so that a failure leaves nothing untracked.
    slabs.reserve(slabs.size() + 1);
    void *memory = detail::allocateLargeArray(size);
    slabs.push_back({memory, size});
    return static_cast<char *>(memory);
  }

  static constexpr size_t keptSlabLimit = size_t(64) << 10;

  struct Slab {
    void *memory;
    /// What freeing the slab needs.
    size_t size;
  };
  char *cur = nullptr, *end = nullptr;
  std::vector<Slab> slabs;
  size_t bytesAllocated = 0, totalMemory = 0;
};

} // namespace dravn

#endif
