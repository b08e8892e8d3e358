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

/// Arrays freed on this thread, kept for the next arrays of the same sizes:
/// a caller that exports or parses again asks for the same arrays, and a
/// kept array spares zeroing and faulting in every page anew. Mapped arrays
/// (of `mappedFrom` bytes and more) have their pages marked free, so that
/// the kernel may take them back whenever memory is short; what it leaves
/// is reused as it is, and what it took comes back zeroed on first touch.
/// Smaller arrays are heap blocks. A few arrays and a bounded amount are
/// kept; the rest is given back at once.
class KeptArrays {
public:
  explicit KeptArrays(size_t maxBytes) : maxBytes(maxBytes) {}
  ~KeptArrays() {
    for (unsigned i = 0; i < count; ++i)
      giveBack(kept[i].memory, kept[i].size);
    count = 0;
    keptBytes = 0;
    // Objects of static duration are destroyed after the thread's, and
    // their arrays are then given back at once.
    closed = true;
  }

  /// A kept array of exactly `size` bytes, or null.
  void *take(size_t size) {
    for (unsigned i = count; i-- > 0;)
      if (kept[i].size == size) {
        void *memory = kept[i].memory;
        keptBytes -= size;
        kept[i] = kept[--count];
        return memory;
      }
    return nullptr;
  }

  /// Keeps the array if there is room; false if the caller must give it
  /// back.
  bool keep(void *memory, size_t size) {
    if (closed || count == maxArrays || keptBytes + size > maxBytes)
      return false;
    if (size >= mappedFrom)
      (void)madvise(memory, size, MADV_FREE);
    kept[count++] = {memory, size};
    keptBytes += size;
    return true;
  }

  /// Unmaps a mapped array of `size` bytes or frees a heap block.
  static void giveBack(void *memory, size_t size) {
    if (size >= mappedFrom)
      munmap(memory, size);
    else
      ::operator delete(memory);
  }

private:
  static constexpr unsigned maxArrays = 16;
  const size_t maxBytes;
  struct Array {
    void *memory;
    size_t size;
  };
  Array kept[maxArrays];
  unsigned count = 0;
  size_t keptBytes = 0;
  bool closed = false;
};

/// Kept pages stay resident until the kernel needs them, so what is kept
/// raises the peak of whatever runs next: a table that grows by doubling
/// frees its smaller tables as it goes, and keeping those of a parse of
/// 10^6 operations raised its peak by 18 bytes per operation (an import's
/// by up to 89). 16 MiB keeps what repeated calls at 10^5 reuse.
thread_local KeptArrays keptMappings(size_t(16) << 20);
/// Arrays from 64 KiB up to the mapped sizes come from the heap, and their
/// blocks are kept the same way, up to 2 MiB: an export of 10^4 values
/// frees a dozen such arrays when it ends, and handing them back to the
/// heap let it give its top to the system, so that the caller's next
/// output string was faulted in anew (at 10^4 values, three quarters of
/// the time the export itself took).
thread_local KeptArrays keptBlocks(size_t(2) << 20);
constexpr size_t keptFrom = size_t(64) << 10;

void *mapArray(size_t size) {
  if (void *memory = keptMappings.take(size))
    return memory;
  if (size < hugePage) {
    // Faulted in whole at once: its owner fills it right away (a table is
    // cleared, a slab filled front to back), and one call costs less than
    // a page fault for every 4 KiB.
    void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED)
      dravn::detail::failAllocation();
    return memory;
  }
  // Map a huge page more than needed and give back what lies before the
  // first 2 MiB boundary and after the array.
  void *mapped = mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    dravn::detail::failAllocation();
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

} // namespace

void *dravn::detail::allocateLargeArray(size_t bytes) {
#ifdef __linux__
  if (bytes >= mappedFrom)
    return mapArray(mappedSize(bytes));
  if (bytes >= keptFrom)
    if (void *memory = keptBlocks.take(bytes))
      return memory;
#endif
  return ::operator new(bytes ? bytes : 1);
}

void dravn::detail::freeLargeArray(void *memory, size_t bytes) noexcept {
  if (!memory)
    return;
#ifdef __linux__
  if (bytes >= mappedFrom) {
    size_t size = mappedSize(bytes);
    if (!keptMappings.keep(memory, size))
      KeptArrays::giveBack(memory, size);
    return;
  }
  if (bytes >= keptFrom && keptBlocks.keep(memory, bytes))
    return;
#endif
  ::operator delete(memory);
}

void dravn::detail::discardLargeArray(void *memory, size_t bytes) noexcept {
#ifdef __linux__
  if (memory && bytes >= mappedFrom)
    (void)madvise(memory, mappedSize(bytes), MADV_DONTNEED);
#endif
  freeLargeArray(memory, bytes);
}
