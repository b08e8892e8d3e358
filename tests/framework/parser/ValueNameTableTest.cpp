//===- ValueNameTableTest.cpp - The parser's name table against a map -----===//
#include "ValueNameTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::detail;

namespace {

/// Names in one source text, with a value per name whose scratch word
/// points at it, as the parser leaves them.
struct Names {
  explicit Names(size_t count) : values(count) {
    for (size_t i = 0; i < count; ++i) {
      offsets.push_back(text.size());
      text += "%n" + std::to_string(i) + " ";
    }
    for (size_t i = 0; i < count; ++i)
      values[i].scratch = uint32_t(offsets[i]);
  }
  ValueNameKey key(size_t i) const {
    size_t end = text.find(' ', offsets[i]);
    return ValueNameKey::of(
        dravn::StringRef(text.data() + offsets[i], end - offsets[i]));
  }
  ValueNameTable table() const {
    return ValueNameTable(text.data(), text.data() + text.size());
  }
  std::string text;
  std::vector<size_t> offsets;
  std::vector<ValueImpl> values;
};

TEST(ValueNameTable, AgreesWithAMapThroughGrowthErasureAndClearing) {
  // Random runs of inserts, lookups and erasures: enough names for many
  // rebuilds, and erasures in bursts so that groups fill with tombstones.
  constexpr size_t count = 40000;
  Names names(count);
  ValueNameTable table = names.table();
  std::map<size_t, bool> present;
  std::mt19937_64 random(7);
  auto check = [&](size_t i) {
    ValueImpl *found = table.find(names.key(i));
    EXPECT_EQ(found, present.count(i) ? &names.values[i] : nullptr) << i;
  };
  for (int round = 0; round < 6; ++round) {
    for (int step = 0; step < 60000; ++step) {
      size_t i = random() % count;
      switch (random() % 4) {
      case 0:
      case 1:
        EXPECT_EQ(table.insert(&names.values[i], names.key(i)),
                  !present.count(i))
            << i;
        present[i] = true;
        break;
      case 2:
        check(i);
        break;
      case 3:
        if (present.count(i)) {
          table.erase(&names.values[i]);
          present.erase(i);
        }
        check(i);
        break;
      }
    }
    ASSERT_EQ(table.size(), present.size());
    for (size_t i = 0; i < count; i += 7)
      check(i);
    if (round % 3 == 2) {
      table.clear();
      present.clear();
      EXPECT_EQ(table.find(names.key(0)), nullptr);
    }
  }
}

TEST(ValueNameTable, ARebuiltTableHoldsTheSameNames) {
  // The parser grows a large table by inserting the names in scope into an
  // empty one with more room and taking its slots.
  Names names(20000);
  ValueNameTable table = names.table();
  for (size_t i = 0; i < 10000; ++i)
    ASSERT_TRUE(table.insert(&names.values[i], names.key(i)));
  for (size_t i = 0; i < 10000; i += 2)
    table.erase(&names.values[i]);
  ValueNameTable grown = table.emptyWithRoomFor(table.size() + 10000);
  for (size_t i = 1; i < 10000; i += 2)
    ASSERT_TRUE(grown.insert(&names.values[i], names.key(i)));
  table.takeSetOf(grown);
  EXPECT_TRUE(table.hasRoomFor(10000));
  for (size_t i = 10000; i < 20000; ++i)
    ASSERT_TRUE(table.insert(&names.values[i], names.key(i)));
  for (size_t i = 0; i < 20000; ++i)
    EXPECT_EQ(table.find(names.key(i)),
              i < 10000 && i % 2 == 0 ? nullptr : &names.values[i])
        << i;
  EXPECT_FALSE(table.insert(&names.values[1], names.key(1)));
}

} // namespace
