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

TEST(ValueNameTable, NewestFirstErasureUndoesEachInsertion) {
  // Blocks nest: their names go newest first, each put back where it was
  // found, tombstone or empty. The table around them has tombstones of its
  // own, and some blocks grow it while they are open (their names then go
  // by search). Every name outside the blocks must stay findable.
  constexpr size_t count = 60000, outer = 20000;
  Names names(count);
  ValueNameTable table = names.table();
  std::mt19937_64 random(11);
  std::vector<bool> present(count);
  for (size_t i = 0; i < outer; ++i)
    present[i] = table.insert(&names.values[i], names.key(i));
  // Erase in runs of neighbours' names so that full groups get tombstones.
  for (size_t i = 0; i < outer; ++i)
    if (random() % 3 == 0) {
      table.erase(&names.values[i]);
      present[i] = false;
    }
  struct Inserted {
    size_t index;
    ValueNameTable::Placement placed;
  };
  std::vector<Inserted> open;
  size_t nextName = outer;
  for (int block = 0; block < 400 && nextName < count - 2000; ++block) {
    size_t depthBefore = open.size();
    size_t inserts = block % 50 == 0 ? 1500 : 1 + random() % 40;
    for (size_t k = 0; k < inserts; ++k) {
      Inserted entry{nextName++, {}};
      ASSERT_TRUE(table.insert(&names.values[entry.index],
                               names.key(entry.index), &entry.placed));
      open.push_back(entry);
    }
    // Close this block, or leave it open under the next one.
    if (random() % 4 != 0 || open.size() > 3000) {
      while (open.size() > depthBefore / 2) {
        Inserted entry = open.back();
        open.pop_back();
        table.eraseNewest(&names.values[entry.index],
                          names.key(entry.index).hash, entry.placed);
        EXPECT_EQ(table.find(names.key(entry.index)), nullptr);
      }
    }
    for (size_t i = block % 13; i < outer; i += 13)
      ASSERT_EQ(table.find(names.key(i)), present[i] ? &names.values[i] : nullptr)
          << i << " after block " << block;
  }
  for (const Inserted &entry : open)
    EXPECT_EQ(table.find(names.key(entry.index)), &names.values[entry.index]);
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
