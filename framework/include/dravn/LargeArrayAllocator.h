//===- LargeArrayAllocator.h - Storage for large, short-lived arrays ------===//
//
// The export and the import keep arrays of tens of megabytes for one call:
// a slot per value, the bindings, the worklist or the stacks of a deeply
// nested script, and a symbol table probed at random. Arrays of 256 KiB and
// more are mapped on their own instead of coming from the heap: the heap's
// top then stays where the caller's own allocations left it, and is not
// given back to the system and faulted in again around every call. Arrays
// of 2 MiB and more are aligned to 2 MiB and offered to the kernel as
// transparent huge pages, which take one fault each and spare TLB misses.
// A thread keeps a few freed mappings (at most 16 MiB, their pages marked
// free for the kernel to take back when memory is short) for the next
// arrays of the same sizes, so that a second export or parse finds its
// arrays' pages in place instead of faulting in and zeroing each again.
// Arrays from 64 KiB up to the mapped sizes come from the heap, and their
// freed blocks are kept the same way (at most 2 MiB), so that the heap
// around the caller's own allocations looks the same after every call.
// An allocation that fails throws std::bad_alloc as operator new does, so
// the entry points' out-of-memory guard reports it.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_LARGEARRAYALLOCATOR_H
#define DRAVN_LARGEARRAYALLOCATOR_H

#include <cstddef>
#include <vector>

namespace dravn {
namespace detail {
void *allocateLargeArray(size_t bytes);
void freeLargeArray(void *memory, size_t bytes) noexcept;
/// Frees an array whose size will not be asked for again soon, such as the
/// old slots of a table that grew: its pages go back to the system at once
/// instead of counting towards the process's memory until the kernel
/// reclaims them. The emptied mapping may still be kept; it then takes a
/// kept array's place, which spares the arrays that vectors outgrow during
/// a later call from being kept resident.
void discardLargeArray(void *memory, size_t bytes) noexcept;
} // namespace detail

template <typename T> struct LargeArrayAllocator {
  using value_type = T;

  LargeArrayAllocator() = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U> &) noexcept {}

  T *allocate(size_t n) {
    return static_cast<T *>(detail::allocateLargeArray(n * sizeof(T)));
  }
  void deallocate(T *pointer, size_t n) noexcept {
    detail::freeLargeArray(pointer, n * sizeof(T));
  }

  template <typename U> bool operator==(const LargeArrayAllocator<U> &) const {
    return true;
  }
};

/// A vector whose storage, once large, is mapped on its own.
template <typename T>
using LargeVector = std::vector<T, LargeArrayAllocator<T>>;

} // namespace dravn

#endif
