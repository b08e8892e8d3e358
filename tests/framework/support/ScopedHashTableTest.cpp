//===- ScopedHashTableTest.cpp - Bindings in nested scopes ----------------===//
#include "dravn/ScopedHashTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace dravn;

namespace {

using Table = ScopedHashTable<int, std::string>;
using Scope = ScopedHashTableScope<int, std::string>;

TEST(ScopedHashTable, LookupOfUnboundKeyIsEmpty) {
  Table table;
  // Valid even with no scope open: a lookup does not need one, unlike the inserts in these tests,
  // which are made inside a scope.
  EXPECT_EQ(table.lookup(1), "");
  EXPECT_FALSE(table.isBound(1));
  Scope scope(table);
  // An empty string alone does not tell an unbound key from one bound to "". Use isBound, count or
  // lookupPtr for that.
  EXPECT_EQ(table.lookup(1), "");
  EXPECT_EQ(table.lookupPtr(1), nullptr);
  EXPECT_EQ(table.count(1), 0u);
}

TEST(ScopedHashTable, InnerBindingShadowsUntilItsScopeCloses) {
  Table table;
  Scope outer(table);
  table.insert(1, "outer");
  table.insert(2, "declared");
  {
    Scope inner(table);
    table.insert(1, "inner");
    // Key 3 has no outer binding, so closing the scope must remove it, while key 1 must fall back
    // to "outer".
    table.insert(3, "local");
    EXPECT_EQ(table.lookup(1), "inner");
    EXPECT_EQ(table.lookup(2), "declared"); // outer bindings stay visible
    EXPECT_TRUE(table.isBound(3));
  }
  EXPECT_EQ(table.lookup(1), "outer");
  EXPECT_EQ(table.lookup(2), "declared");
  EXPECT_FALSE(table.isBound(3));
  EXPECT_EQ(table.lookup(3), "");
}

TEST(ScopedHashTable, SameKeyTwiceInOneScope) {
  Table table;
  Scope outer(table);
  table.insert(7, "outer");
  {
    Scope inner(table);
    table.insert(7, "first");
    // Adds a second binding in the same scope instead of failing; the newest one wins the lookup.
    table.insert(7, "second");
    EXPECT_EQ(table.lookup(7), "second");
  }
  // Both inner bindings are gone; the outer one is back.
  EXPECT_EQ(table.lookup(7), "outer");
  {
    Scope inner(table);
    table.insert(8, "a");
    // With no outer binding for key 8, a close that undid only the last insert would uncover "a",
    // and the key would still count as bound.
    table.insert(8, "b");
  }
  EXPECT_FALSE(table.isBound(8));
}

TEST(ScopedHashTable, ManyLevelsRestoreInOrder) {
  Table table;
  // Optionals let the loop open scopes that outlive one pass, and let the second loop close them
  // by hand, innermost first.
  std::optional<Scope> scopes[5];
  for (int level = 0; level < 5; ++level) {
    scopes[level].emplace(table);
    // Key 0 is rebound on each level, whereas key 100 + level exists on one level only. Closing
    // level 4 must bring back "level3" for key 0 and drop key 104 altogether.
    table.insert(0, "level" + std::to_string(level));
    table.insert(100 + level, "only" + std::to_string(level));
  }
  for (int level = 4; level >= 0; --level) {
    EXPECT_EQ(table.lookup(0), "level" + std::to_string(level));
    EXPECT_TRUE(table.isBound(100 + level));
    scopes[level].reset();
    EXPECT_FALSE(table.isBound(100 + level));
  }
  EXPECT_FALSE(table.isBound(0));
}

TEST(ScopedHashTable, IsBoundAfterCloseAndRebindingLater) {
  Table table;
  Scope solver(table);
  table.insert(1, "x");
  for (int assertion = 0; assertion < 3; ++assertion) {
    {
      Scope scope(table);
      // Checked before the insert, so in round 1 a leftover "tmp0" would be noticed.
      EXPECT_FALSE(table.isBound(2)) << assertion;
      table.insert(2, "tmp" + std::to_string(assertion));
      EXPECT_EQ(table.lookup(2), "tmp" + std::to_string(assertion));
    }
    EXPECT_FALSE(table.isBound(2));
    EXPECT_TRUE(table.isBound(1));
  }
  // A binding made in the outer scope after an inner one closed is kept.
  table.insert(2, "late");
  EXPECT_EQ(table.lookup(2), "late");
}

TEST(ScopedHashTable, LookupReturnsACopy) {
  Table table;
  Scope scope(table);
  table.insert(1, "text");
  // The copy is changed and the key looked up again; a result that shared storage with the table
  // would then read "textchanged".
  std::string copy = table.lookup(1);
  copy += "changed";
  EXPECT_EQ(table.lookup(1), "text");
  const std::string *ptr = table.lookupPtr(1);
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(*ptr, "text");
}

TEST(ScopedHashTable, KeysComparedByIdentity) {
  // Pointer keys, as values of the IR are: two equal texts at different
  // addresses are different keys.
  ScopedHashTable<const std::string *, std::string> table;
  ScopedHashTableScope<const std::string *, std::string> scope(table);
  // Two separate objects with equal contents, so only a comparison of addresses tells the keys
  // apart.
  std::string a = "same", b = "same";
  table.insert(&a, "A");
  EXPECT_EQ(table.lookup(&a), "A");
  EXPECT_FALSE(table.isBound(&b));
}

} // namespace
