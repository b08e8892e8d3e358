//===- LargeArrays.cpp - Storage for large, short-lived arrays ------------===//
#include "dravn/LargeArrayAllocator.h"

#include "dravn/OutOfMemory.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

#ifdef __linux__
constexpr size_t mappedFrom = size_t(256) << 10;
constexpr size_t pageSize = size_t(4) << 10;
constexpr size_t hugePage = size_t(2) << 20;

/// The size of the mapping that holds an array of `bytes`, which is mapped.
size_t mappedSize(size_t bytes) {
  size_t unit = bytes >= hugePage ? hugePage : pageSize;
  return (bytes + unit - 1) & ~(unit - 1);
}
#endif

} // namespace

void *dravn::detail::allocateLargeArray(size_t bytes) {
#ifdef __linux__
  if (bytes >= mappedFrom) {
    size_t size = mappedSize(bytes);
    if (size < hugePage) {
      void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (memory == MAP_FAILED)
        failAllocation();
      return memory;
    }
    // Map a huge page more than needed and give back what lies before the
    // first 2 MiB boundary and after the array.
    void *mapped = mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
      failAllocation();
    auto start = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t aligned = (start + hugePage - 1) & ~uintptr_t(hugePage - 1);
    if (aligned != start)
      munmap(mapped, aligned - start);
    if (size_t after = start + size + hugePage - (aligned + size))
      munmap(reinterpret_cast<void *>(aligned + size), after);
    auto *memory = reinterpret_cast<void *>(aligned);
    (void)madvise(memory, size, MADV_HUGEPAGE);
    return memory;
  }
#endif
  return ::operator new(bytes ? bytes : 1);
}

void dravn::detail::freeLargeArray(void *memory, size_t bytes) noexcept {
  if (!memory)
    return;
#ifdef __linux__
  if (bytes >= mappedFrom) {
    munmap(memory, mappedSize(bytes));
    return;
  }
#endif
  ::operator delete(memory);
}
