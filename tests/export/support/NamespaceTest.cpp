//===- NamespaceTest.cpp - Unique names -----------------------------------===//
#include "zorv/Support/Namespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorv;

namespace {

// Checks which name a Namespace returns for a requested base: the base itself while it is free,
// then the base with "_0", "_1" and so on from a counter kept per base. The result depends on all
// earlier requests and reservations in the same Namespace, so each test starts with a new one and
// the order of its calls matters.
TEST(NamespaceTest, ABaseThenItsNumberedVariants) {
  Namespace names;
  EXPECT_EQ(names.newName("tmp"), "tmp");
  EXPECT_EQ(names.newName("tmp"), "tmp_0");
  EXPECT_EQ(names.newName("tmp"), "tmp_1");
}

TEST(NamespaceTest, TakenVariantsAreSkippedAndStillCounted) {
  Namespace names;
  EXPECT_EQ(names.newName("tmp_0"), "tmp_0");
  EXPECT_EQ(names.newName("tmp"), "tmp");
  // The counter of "tmp" starts at 0, but "tmp_0" is already a key, so numbering passes over it
  // and returns "tmp_1".
  EXPECT_EQ(names.newName("tmp"), "tmp_1");
  EXPECT_EQ(names.newName("tmp"), "tmp_2");
}

TEST(NamespaceTest, AVariantIsABaseOfItsOwn) {
  Namespace names;
  EXPECT_EQ(names.newName("tmp"), "tmp");
  EXPECT_EQ(names.newName("tmp"), "tmp_0");
  // "tmp_0" came from the counter of "tmp" and was no key until now. Requested as a base, it
  // becomes one with a counter of its own, and the counter of "tmp" stays at 1.
  EXPECT_EQ(names.newName("tmp_0"), "tmp_0_0");
  EXPECT_EQ(names.newName("tmp_0"), "tmp_0_1");
  EXPECT_EQ(names.newName("tmp"), "tmp_1");
}

TEST(NamespaceTest, ReservedNamesAreNeverHandedOut) {
  Namespace names;
  names.reserve("");
  EXPECT_EQ(names.newName(""), "_0");
  EXPECT_EQ(names.newName(""), "_1");

  names.reserve("and");
  EXPECT_EQ(names.newName("and"), "and_0");
  // Reserving a taken name changes nothing.
  names.reserve("and");
  // The counter of "and" has already passed 0, so this adds no key and the next number is still 1.
  names.reserve("and_0");
  EXPECT_EQ(names.newName("and"), "and_1");
}

TEST(NamespaceTest, NamespacesAreIndependent) {
  Namespace first, second;
  EXPECT_EQ(first.newName("tmp"), "tmp");
  EXPECT_EQ(second.newName("tmp"), "tmp");
  EXPECT_EQ(first.newName("tmp"), "tmp_0");
}

TEST(NamespaceTest, NamesAreNeitherCheckedNorChanged) {
  Namespace names;
  EXPECT_EQ(names.newName("a b|c"), "a b|c");
  EXPECT_EQ(names.newName("a b|c"), "a b|c_0");
  // The explicit length of 5 keeps the null character and the "l" after it in the name.
  EXPECT_EQ(names.newName(dravn::StringRef("nul\0l", 5)),
            dravn::StringRef("nul\0l", 5));
}

TEST(NamespaceTest, BasesAreRenderedFromTwines) {
  Namespace names;
  dravn::StringRef stem = "x";
  EXPECT_EQ(names.newName(stem + "y"), "xy");
  EXPECT_EQ(names.newName(dravn::Twine("x") + "y"), "xy_0");
  EXPECT_EQ(names.newName(dravn::Twine("v") + dravn::Twine(12u)), "v12");
}

TEST(NamespaceTest, LongBasesGrowTheBuffer) {
  Namespace names;
  // 200 characters exceed the 64 that the buffer in newName holds inline.
  std::string base(200, 'n');
  EXPECT_EQ(names.newName(base), base);
  EXPECT_EQ(names.newName(dravn::Twine(base) + ""), base + "_0");
  EXPECT_EQ(names.newName(base), base + "_1");
}

TEST(NamespaceTest, ReturnedNamesStayValid) {
  Namespace names;
  dravn::StringRef first = names.newName("first");
  const char *data = first.data();
  std::vector<dravn::StringRef> later;
  // The first request returns "n" itself and the other 19999 return "n_0" to "n_19998". Their text
  // fills many storage blocks, and taking a new block must not move names already returned.
  for (int i = 0; i < 20000; ++i)
    later.push_back(names.newName("n"));
  EXPECT_EQ(first.data(), data);
  EXPECT_EQ(first, "first");
  EXPECT_EQ(later.front(), "n");
  EXPECT_EQ(later.back(), "n_19998");
}

} // namespace
