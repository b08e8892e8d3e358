//===- LargeTableAllocator.h - Memory for large randomly probed tables ----===//
//
// A hash table of a million symbols spans megabytes that are probed at
// random, one probe per token. With the usual 4 KiB pages nearly every probe
// also misses the TLB; on Linux, memory of a few MiB and more is therefore
// aligned to 2 MiB and offered to the kernel as transparent huge pages.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_LARGETABLEALLOCATOR_H
#define ZORV_IMPORT_LARGETABLEALLOCATOR_H

#include <cstddef>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zorv::smt::import {

template <typename T> struct LargeTableAllocator {
  using value_type = T;
  static constexpr size_t hugePage = size_t(2) << 20;

  LargeTableAllocator() = default;
  template <typename U>
  LargeTableAllocator(const LargeTableAllocator<U> &) noexcept {}

  T *allocate(size_t n) {
    size_t bytes = n * sizeof(T);
#ifdef __linux__
    if (bytes >= hugePage) {
      size_t rounded = (bytes + hugePage - 1) & ~(hugePage - 1);
      void *memory = std::aligned_alloc(hugePage, rounded);
      if (!memory)
        std::abort();
      madvise(memory, rounded, MADV_HUGEPAGE);
      return static_cast<T *>(memory);
    }
#endif
    void *memory = std::malloc(bytes ? bytes : 1);
    if (!memory)
      std::abort();
    return static_cast<T *>(memory);
  }
  void deallocate(T *pointer, size_t) noexcept { std::free(pointer); }

  template <typename U> bool operator==(const LargeTableAllocator<U> &) const {
    return true;
  }
};

} // namespace zorv::smt::import

#endif
