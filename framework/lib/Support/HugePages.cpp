//===- HugePages.cpp - Offering written-once buffers as huge pages --------===//

#include "dravn/HugePages.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

// Rounds the start up and the end down to 2 MiB boundaries and advises only the whole huge pages
// between them: 3 MiB starting at address 1 MiB gives the range from 2 to 4 MiB.
void dravn::offerHugePages(void *memory, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t hugePage = uintptr_t(2) << 20;
  auto start = reinterpret_cast<uintptr_t>(memory);
  uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
  uintptr_t end = (start + size) & ~(hugePage - 1);
  if (begin < end)
    (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)size;
#endif
}
