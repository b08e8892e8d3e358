//===- ValueBindingsTest.cpp - The scoped texts of values -----------------===//
#include "ExportTestSupport.h"
#include "ValueBindings.h"

#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::test;
using zorv::smt::detail::ValueBindings;
using zorv::smt::detail::ValueText;

namespace {

/// Run with the numbers in a table of their own and in the values'
/// scratch words.
class ValueBindingsTest : public ExportTest,
                          public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Numbers, ValueBindingsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "InScratchWords" : "InATable";
                         });

std::string textOf(const ValueBindings &table, Value value) {
  std::optional<ValueText> text = table.lookup(value);
  return text ? text->text.str() : "<none>";
}

TEST_P(ValueBindingsTest, InnerBindingsHideOuterOnesUntilTheirScopeCloses) {
  Value a = declare(boolType(), "a"), b = declare(boolType(), "b");
  ValueBindings table(GetParam());
  ValueBindings::Scope outer(table);
  EXPECT_EQ(textOf(table, a), "<none>");
  table.insert(a, ValueText{"a0"});
  {
    ValueBindings::Scope inner(table);
    table.insert(a, ValueText{"a1"});
    table.insert(b, ValueText{"b1"});
    // A second binding in the same scope hides the first as well.
    table.insert(a, ValueText{"a2"});
    EXPECT_EQ(textOf(table, a), "a2");
    EXPECT_EQ(textOf(table, b), "b1");
  }
  EXPECT_EQ(textOf(table, a), "a0");
  EXPECT_EQ(textOf(table, b), "<none>");
}

TEST_P(ValueBindingsTest, ForgettingAndRemovingFollowTheInnermostBinding) {
  Value a = declare(boolType(), "a"), b = declare(boolType(), "b");
  ValueBindings table(GetParam());
  ValueBindings::Id idA = table.numberOf(a);
  ValueBindings::Scope outer(table);
  table.insert(a, ValueText{"a0"});
  table.insert(b, ValueText{"b0"});
  {
    ValueBindings::Scope inner(table);
    table.insert(a, ValueText{"a1"});
    table.setInProgress(idA, true);
    // Forgetting the inner binding shows the outer one again; the removed
    // mark then lands on the outer binding and outlives the inner scope.
    table.forget(a);
    EXPECT_EQ(textOf(table, a), "a0");
    table.markRemoved(a);
    EXPECT_TRUE(table.isBoundAndRemoved(idA));
    table.insert(a, ValueText{"a2"});
    EXPECT_EQ(textOf(table, a), "a2");
    EXPECT_FALSE(table.isBoundAndRemoved(idA));
    // A binding that hides nothing leaves no binding when forgotten.
    table.forget(b);
    EXPECT_EQ(textOf(table, b), "<none>");
    EXPECT_TRUE(table.isInProgress(idA));
  }
  EXPECT_EQ(textOf(table, a), "a0");
  EXPECT_TRUE(table.isBoundAndRemoved(idA));
  EXPECT_TRUE(table.lookup(a)->removed);
  EXPECT_TRUE(table.isInProgress(idA));
  // The outer binding of b was forgotten, and closing the inner scope does
  // not bring it back.
  EXPECT_EQ(textOf(table, b), "<none>");
}

TEST_P(ValueBindingsTest, TextsOfEverySizeComeBackWhole) {
  Value a = declare(boolType(), "a"), b = declare(boolType(), "b");
  ValueBindings table(GetParam());
  ValueBindings::Scope outer(table);
  // Around the longest text a slot keeps itself, and far beyond it.
  for (size_t size : {size_t(0), size_t(1022), size_t(1023), size_t(1024),
                      size_t(70000)}) {
    std::string text(size, 'q');
    ValueBindings::Scope inner(table);
    table.insert(a, ValueText{table.keep(text)});
    table.insert(b, ValueText{"b"});
    ASSERT_EQ(textOf(table, a), text) << size;
    table.insert(b, ValueText{table.keep(text)});
    ASSERT_EQ(textOf(table, b), text) << size;
    table.forget(b);
    ASSERT_EQ(textOf(table, b), "b") << size;
  }
  EXPECT_EQ(textOf(table, a), "<none>");
  EXPECT_EQ(textOf(table, b), "<none>");
}

TEST_P(ValueBindingsTest, AScopeWhoseNumbersEndGivesItsSlotsToTheNext) {
  Value a = declare(boolType(), "a"), b = declare(boolType(), "b"),
        c = declare(boolType(), "c");
  ValueBindings table(GetParam());
  ValueBindings::Scope outer(table);
  table.insert(a, ValueText{"a"});
  ValueBindings::Id idA = table.numberOf(a);
  {
    ValueBindings::Scope command(table, /*numbersEnd=*/true);
    EXPECT_EQ(table.numberOf(b), idA + 1);
    table.insert(b, ValueText{"b"});
    table.insert(a, ValueText{"a in the command"});
    EXPECT_EQ(textOf(table, b), "b");
  }
  EXPECT_EQ(textOf(table, a), "a");
  EXPECT_EQ(textOf(table, b), "<none>");
  EXPECT_EQ(table.numberOf(a), idA);
  // With the numbers in the scratch words, the next value takes b's slot;
  // b, met again, gets a number of its own.
  ValueBindings::Id idC = table.numberOf(c), idB = table.numberOf(b);
  EXPECT_NE(idB, idC);
  EXPECT_EQ(table.valueOf(idB), b);
  EXPECT_EQ(table.valueOf(idC), c);
  if (GetParam()) {
    EXPECT_EQ(idC, idA + 1);
  }
  EXPECT_EQ(textOf(table, b), "<none>");
  EXPECT_EQ(textOf(table, c), "<none>");
}

// The values a command numbers itself lose their bindings with it however
// they were made (in place, in a record, over another), while a scope
// inside the command still takes back its own bindings when it closes.
TEST_P(ValueBindingsTest, ACommandsOwnValuesLoseEveryBindingWithIt) {
  Value a = declare(boolType(), "a"), b = declare(boolType(), "b"),
        c = declare(boolType(), "c"), d = declare(boolType(), "d");
  ValueBindings table(GetParam());
  ValueBindings::Scope outer(table);
  table.insert(a, ValueText{"a"});
  std::string longText(2000, 'c');
  for (int round = 0; round < 2; ++round) {
    {
      ValueBindings::Scope command(table, /*numbersEnd=*/true);
      table.insert(b, ValueText{"b"});
      table.insert(c, ValueText{table.keep(longText)});
      table.insert(a, ValueText{"a in the command"});
      {
        ValueBindings::Scope quantifier(table);
        table.insert(b, ValueText{"b inside"});
        table.insert(d, ValueText{"d inside"});
        EXPECT_EQ(textOf(table, b), "b inside");
      }
      EXPECT_EQ(textOf(table, b), "b");
      EXPECT_EQ(textOf(table, d), "<none>");
      EXPECT_EQ(textOf(table, c), longText);
      table.insert(d, ValueText{"d"});
      table.insert(d, ValueText{"d again"});
      EXPECT_EQ(textOf(table, d), "d again");
    }
    EXPECT_EQ(textOf(table, a), "a") << round;
    for (Value value : {b, c, d})
      EXPECT_EQ(textOf(table, value), "<none>") << round;
  }
}

// Short texts share rooms of a few KiB and long ones get their own; each
// text kept must stay whole however the two kinds follow one another.
TEST_P(ValueBindingsTest, KeptTextsOfMixedSizesStayWhole) {
  ValueBindings table(GetParam());
  ValueBindings::Scope scope(table);
  std::vector<std::string> texts;
  std::vector<dravn::StringRef> kept;
  for (size_t i = 0; i < 300; ++i) {
    size_t size = (i * 37) % 700;
    texts.push_back(std::string(size, char('a' + i % 26)) + std::to_string(i));
    kept.push_back(table.keep(texts.back()));
  }
  for (size_t i = 0; i < texts.size(); ++i)
    ASSERT_EQ(kept[i].str(), texts[i]) << i;
}

TEST_P(ValueBindingsTest, NumbersStayWhileTheTableGrows) {
  std::vector<Value> values;
  for (int i = 0; i < 5000; ++i)
    values.push_back(declare(boolType(), "v"));
  ValueBindings table(GetParam());
  ValueBindings::Scope scope(table);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(table.numberOf(values[i]), i);
    if (i % 2 == 0)
      table.insert(values[i], ValueText{table.keep(std::to_string(i))});
  }
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(table.numberOf(values[i]), i);
    ASSERT_EQ(textOf(table, values[i]),
              i % 2 == 0 ? std::to_string(i) : "<none>");
  }
}

TEST_P(ValueBindingsTest, InProgressMarksBelongToTheValue) {
  Value a = declare(boolType(), "a"), b = declare(boolType(), "b");
  ValueBindings table(GetParam());
  ValueBindings::Id idA = table.numberOf(a), idB = table.numberOf(b);
  table.setInProgress(idA, true);
  EXPECT_TRUE(table.isInProgress(idA));
  EXPECT_FALSE(table.isInProgress(idB));
  table.setInProgress(idA, false);
  EXPECT_FALSE(table.isInProgress(idA));
}

} // namespace
