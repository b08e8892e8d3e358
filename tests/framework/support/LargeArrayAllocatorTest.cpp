//===- LargeArrayAllocatorTest.cpp - Arrays mapped on their own ----------===//
#include "dravn/LargeArrayAllocator.h"
#include "dravn/OutOfMemory.h"

#include <gtest/gtest.h>

#include <cstdint>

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
