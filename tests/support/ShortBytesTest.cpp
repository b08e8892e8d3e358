//===- ShortBytesTest.cpp - Copies and comparisons of a few bytes ---------===//
#include "zorv/Support/ShortBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorv;

namespace {

// Every length around the boundaries of the moves (0 to 3, 4 to 7, 8 to 16,
// beyond): the copy is exact and touches nothing around it.
TEST(ShortBytesTest, CopiesExactlyTheBytesAsked) {
  const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t size = 0; size <= 24; ++size) {
    std::string target(40, '.');
    char *end = copyShort(target.data() + 4, source.data() + 1, size);
    EXPECT_EQ(end, target.data() + 4 + size);
    std::string expected =
        std::string(4, '.') + source.substr(1, size) +
        std::string(36 - size, '.');
    EXPECT_EQ(target, expected) << "size " << size;
  }
}

// A difference at any one position, for every length, is found.
TEST(ShortBytesTest, FindsADifferenceAnywhere) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz";
  for (size_t size = 0; size <= 24; ++size) {
    EXPECT_TRUE(equalShort(text.data(), std::string(text).data(), size));
    for (size_t at = 0; at < size; ++at) {
      std::string other = text;
      other[at] = '#';
      EXPECT_FALSE(equalShort(text.data(), other.data(), size))
          << "size " << size << ", at " << at;
    }
  }
}

// Every length around the boundaries of the moves (up to 3, 4 to 7, 8 to 15,
// 16 to 32, 33 to 64, beyond): the run is exact and touches nothing around
// it.
TEST(ShortBytesTest, FillsExactlyTheBytesAsked) {
  for (char c : {' ', ')'}) {
    for (size_t size = 0; size <= 80; ++size) {
      std::string target(100, '.');
      char *end = fillBytes(target.data() + 3, c, size);
      EXPECT_EQ(end, target.data() + 3 + size);
      std::string expected =
          std::string(3, '.') + std::string(size, c) +
          std::string(97 - size, '.');
      EXPECT_EQ(target, expected) << "size " << size;
    }
  }
}

// Line feeds at every position of texts around the size of a block, some
// of them next to each other: each is found once, in order, and the search
// stops where the visit says.
TEST(ShortBytesTest, FindsEveryLineFeedInOrder) {
  for (size_t size = 0; size <= 40; ++size) {
    for (size_t step = 1; step <= 17; ++step) {
      std::string text(size, 'a');
      std::vector<size_t> expected;
      for (size_t at = step - 1; at < size; at += step) {
        text[at] = '\n';
        expected.push_back(at);
      }
      std::vector<size_t> found;
      EXPECT_TRUE(everyLineFeed(text.data(), size, [&](const char *p) {
        found.push_back(size_t(p - text.data()));
        return true;
      }));
      EXPECT_EQ(found, expected) << "size " << size << ", step " << step;
      if (expected.size() < 2)
        continue;
      found.clear();
      EXPECT_FALSE(everyLineFeed(text.data(), size, [&](const char *p) {
        found.push_back(size_t(p - text.data()));
        return found.size() < 2;
      }));
      EXPECT_EQ(found, std::vector<size_t>(expected.begin(),
                                           expected.begin() + 2));
    }
  }
}

} // namespace
