//===- OutOfMemoryTest.cpp - A failed allocation as a result -------------===//
#include "dravn/OutOfMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Under the sanitizers an allocation that cannot be had must fail as it does
// without them, not end the test.
extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

TEST(OutOfMemory, AFailedAllocationEndsTheBodyAndIsReported) {
  bool reachedTheEnd = false;
  std::vector<char> kept;
  EXPECT_FALSE(dravn::runUnlessOutOfMemory([&] {
    kept.resize(16);
    // Far more than any machine has, but below the largest size a vector
    // takes, so the allocation itself fails.
    std::vector<char> huge(SIZE_MAX / 4);
    reachedTheEnd = true;
  }));
  EXPECT_FALSE(reachedTheEnd);
  // What the caller owns is intact and usable.
  EXPECT_EQ(kept.size(), 16u);

  // The guard works again after a failure, with its reserve taken anew.
  std::string text;
  EXPECT_TRUE(dravn::runUnlessOutOfMemory([&] { text.assign(1 << 20, 'x'); }));
  EXPECT_EQ(text.size(), size_t(1) << 20);
  EXPECT_FALSE(dravn::runUnlessOutOfMemory(
      [] { std::vector<uint64_t> huge(SIZE_MAX / 64); }));
}

} // namespace
