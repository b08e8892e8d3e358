//===- OutOfMemoryTest.cpp - A failed allocation as a result -------------===//
#include "dravn/OutOfMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(OutOfMemory, AFailedAllocationEndsTheBodyAndIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' operator new ends the process instead of throwing.
  GTEST_SKIP() << "allocations that fail end the process under sanitizers";
#endif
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
