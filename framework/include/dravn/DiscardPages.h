//===- DiscardPages.h - Handing back the memory of an array about to go ---===//
//
// A table that grows frees its smaller array, and the support library may
// keep that array's pages for a later array of the same size. A table that
// grew past an array will not ask for that size again in the same run, so
// the pages are dropped first: they stop counting towards the process's
// memory at once, instead of whenever the kernel comes to reclaim them.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_DISCARDPAGES_H
#define DRAVN_DISCARDPAGES_H

#include <cstddef>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace dravn {

/// Drops the pages that lie wholly inside `bytes` bytes at `memory`, which
/// the caller owns and no longer reads: they read as zeros if touched
/// again. Small arrays are left alone, as the call costs more than they
/// hold.
inline void discardPages(void *memory, size_t bytes) {
#ifdef __linux__
  constexpr size_t worthIt = size_t(256) << 10;
  if (!memory || bytes < worthIt)
    return;
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(page - 1);
  if (begin < end)
    (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
#else
  (void)memory;
  (void)bytes;
#endif
}

} // namespace dravn

#endif
