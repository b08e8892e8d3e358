//===- ContainersTest.cpp - Guarantees the rest of the code relies on -----===//
#include "dravn/StringMap.h"
#include "dravn/StringRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dravn;

namespace {

TEST(StringMap, KeysAndValuesNeverMove) {
  // Interned names point into the map's keys, so growth must not move them.
  StringMap<int> map;
  auto [first, inserted] = map.try_emplace("first", 1);
  ASSERT_TRUE(inserted);
  const std::string *key = &first->first;
  int *value = &first->second;
  for (int i = 0; i < 20000; ++i)
    map.try_emplace("key" + std::to_string(i), i);
  auto found = map.find(absl::string_view("first"));
  ASSERT_NE(found, map.end());
  EXPECT_EQ(&found->first, key);
  EXPECT_EQ(&found->second, value);
  // Lookups take a view of the text without copying it.
  StringRef view("key123");
  EXPECT_EQ(map.find(absl::string_view(view))->second, 123);
}

TEST(StringRef, Searching) {
  StringRef text("  abc  ");
  EXPECT_EQ(text.find_first_not_of(" "), 2u);
  EXPECT_EQ(StringRef("   ").find_first_not_of(" \t"), StringRef::npos);
  EXPECT_EQ(StringRef("").find_first_not_of(" "), StringRef::npos);
  EXPECT_EQ(text.find('c'), 4u);
  EXPECT_EQ(text.find("bc"), 3u);
  EXPECT_EQ(text.substr(2, 3), "abc");
  EXPECT_EQ(text.substr(100), "");
  EXPECT_EQ(text.drop_front(5), "  ");
  EXPECT_TRUE(StringRef("smt.bv.add").starts_with("smt."));
  EXPECT_TRUE(StringRef("smt.bv.add").ends_with(".add"));
  EXPECT_FALSE(StringRef("d").ends_with("add"));
  EXPECT_TRUE(StringRef(nullptr).empty());
  EXPECT_EQ(StringRef("a\0b", 3).size(), 3u);
}

} // namespace
