//===- HugePageAllocator.h - Memory for the import's large arrays ---------===//
//
// A script of a million operations gives the import tables and stacks of
// tens of megabytes: the symbol table, probed at random once per token, and
// the stacks of frames and bindings that nested lets make as deep as the
// script. With the usual 4 KiB pages each such array costs a page fault per
// 4 KiB as it grows and a TLB miss on nearly every random probe. On Linux,
// arrays of 2 MiB and more are therefore aligned to 2 MiB and offered to the
// kernel as transparent huge pages.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_HUGEPAGEALLOCATOR_H
#define ZORV_IMPORT_HUGEPAGEALLOCATOR_H

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace zorv::smt::import {

template <typename T> struct HugePageAllocator {
  using value_type = T;
  static constexpr size_t hugePage = size_t(2) << 20;

  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U> &) noexcept {}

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

  template <typename U> bool operator==(const HugePageAllocator<U> &) const {
    return true;
  }
};

/// A vector whose storage, once large, lies in huge pages.
template <typename T> using HugeVector = std::vector<T, HugePageAllocator<T>>;

} // namespace zorv::smt::import

#endif
