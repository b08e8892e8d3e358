//===- LargeArrayAllocatorTest.cpp - Arrays mapped on their own ----------===//
#include "dravn/LargeArrayAllocator.h"
#include "dravn/OutOfMemory.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstring>
#include <thread>

namespace {

TEST(LargeArrayAllocator, ArraysKeepTheirElementsAcrossEverySize) {
  // Growing by doubling passes from the heap to mappings of their own and
  // then to huge-page mappings; each move copies, and each free unmaps.
  dravn::LargeVector<uint32_t> values;
  for (uint32_t i = 0; i < (uint32_t(3) << 20); ++i)
    values.push_back(i * 7u);
  for (uint32_t i = 0; i < values.size(); i += 4099)
    ASSERT_EQ(values[i], i * 7u) << "at " << i;
  EXPECT_EQ(values.back(), ((uint32_t(3) << 20) - 1) * 7u);
  // 12 MiB lie in huge pages: aligned to 2 MiB.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(values.data()) % (uintptr_t(2) << 20),
            0u);

  // Sizes just below, at and above each threshold are usable to their end.
  for (size_t size : {size_t(256) << 10, (size_t(256) << 10) - 1,
                      (size_t(256) << 10) + 1, (size_t(2) << 20) - 1,
                      size_t(2) << 20, (size_t(2) << 20) + 1}) {
    dravn::LargeVector<char> bytes(size, 'a');
    bytes.back() = 'z';
    EXPECT_EQ(bytes.front(), 'a');
    EXPECT_EQ(bytes.back(), 'z');
  }
}

#ifdef __linux__
TEST(LargeArrayAllocator, AFreedArrayServesTheNextOfItsSize) {
  // On a thread of its own, which keeps nothing yet.
  std::thread([] {
    const size_t size = size_t(1) << 20;
    dravn::LargeArrayAllocator<char> allocator;
    char *first = allocator.allocate(size);
    std::memset(first, 'a', size);
    allocator.deallocate(first, size);
    // Had the array been unmapped, this mapping would most likely take
    // its place, and the next array would lie elsewhere.
    void *elsewhere = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(elsewhere, MAP_FAILED);
    char *again = allocator.allocate(size);
    EXPECT_EQ(again, first);
    // Usable to its end; another size gets a mapping of its own.
    std::memset(again, 'c', size);
    char *larger = allocator.allocate(2 * size);
    EXPECT_NE(larger, first);
    std::memset(larger, 'b', 2 * size);
    EXPECT_EQ(again[size - 1], 'c');
    allocator.deallocate(larger, 2 * size);
    allocator.deallocate(again, size);
    munmap(elsewhere, size);

    // Below the mapped sizes the block comes from the heap, and is kept
    // too: the heap's next block of that size lies elsewhere.
    const size_t small = size_t(128) << 10;
    char *block = allocator.allocate(small);
    std::memset(block, 'd', small);
    allocator.deallocate(block, small);
    void *heapBlock = ::operator new(small);
    EXPECT_NE(heapBlock, static_cast<void *>(block));
    char *blockAgain = allocator.allocate(small);
    EXPECT_EQ(blockAgain, block);
    std::memset(blockAgain, 'e', small);
    allocator.deallocate(blockAgain, small);
    ::operator delete(heapBlock);
  }).join();
}
#endif

TEST(LargeArrayAllocator, AMappingThatFailsIsAReportedFailure) {
  bool reachedTheEnd = false;
  EXPECT_FALSE(dravn::runUnlessOutOfMemory([&] {
    // Far more than any machine maps.
    dravn::LargeVector<char> huge(SIZE_MAX / 4);
    reachedTheEnd = true;
  }));
  EXPECT_FALSE(reachedTheEnd);
  // The guard works again afterwards.
  EXPECT_TRUE(dravn::runUnlessOutOfMemory(
      [] { dravn::LargeVector<char> fine(size_t(4) << 20, 'x'); }));
}

} // namespace
