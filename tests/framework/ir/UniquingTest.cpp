//===- UniquingTest.cpp - Equal types and attributes are one object -------===//
#include "TestIR.h"

#include "dravn/APInt.h"

#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::test;

namespace {

using UniquingTest = IRTest;

// Checks that a context gives back one object for equal content, so comparing two handles compares
// what they stand for. The tests build a type, attribute or operation name twice, by different
// routes where there are several, and compare the handles. The growth tests keep thousands of
// handles in a vector and then ask for the same content again, so a lookup that loses or merges
// entries shows up as a mismatch. The fixture gives each test a context of its own, and the last
// test adds a second one to show that sharing stops at the context.
TEST_F(UniquingTest, IntegerTypes) {
  EXPECT_EQ(IntegerType::get(&context, 8), IntegerType::get(&context, 8));
  EXPECT_NE(IntegerType::get(&context, 8), IntegerType::get(&context, 16));
  EXPECT_EQ(IntegerType::get(&context, 8).getImpl(),
            IntegerType::get(&context, 8).getImpl());
  EXPECT_EQ(IntegerType::get(&context, 64).getWidth(), 64);
  // The concrete type is first turned into a plain `Type`, so `isa` has to find the kind from the
  // object itself. A default-constructed `Type` may be asked too and answers false.
  EXPECT_TRUE(Type(IntegerType::get(&context, 1)).isa<IntegerType>());
  EXPECT_FALSE(Type().isa<IntegerType>());
}

TEST_F(UniquingTest, EqualStringsAreOneStringAttr) {
  std::string first = "name", second = "na";
  second += "me"; // different storage, same text
  StringAttr a = StringAttr::get(&context, first);
  StringAttr b = StringAttr::get(&context, second);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.getImpl(), b.getImpl());
  // The attribute owns its text: the caller's buffer may change.
  first = "xxxx";
  EXPECT_EQ(a.getValue(), "name");
  // Text is compared exactly, so a change of case alone makes another attribute.
  EXPECT_NE(StringAttr::get(&context, "Name"), a);
  EXPECT_EQ(StringAttr::get(&context, ""), StringAttr::get(&context, ""));
  EXPECT_TRUE(StringAttr::get(&context, "").empty());
  // Bytes after a NUL count.
  EXPECT_NE(StringAttr::get(&context, dravn::StringRef("a\0b", 3)),
            StringAttr::get(&context, dravn::StringRef("a\0c", 3)));
  // A string and an identifier with the same text are different kinds.
  Attribute identifier = IdentifierAttr::get(&context, "name");
  // Both sides are compared as plain `Attribute`, which is why the kind has to be part of what
  // makes an entry unique: the text "name" is equal here.
  EXPECT_NE(identifier, Attribute(a));
  EXPECT_FALSE(identifier.isa<StringAttr>());
  EXPECT_TRUE(identifier.isa<IdentifierAttr>());
}

TEST_F(UniquingTest, IntegerAttrIsUniquedByValueAlone) {
  // The bit width of the integer passed in does not count. 5 in 8 bits, 5 in 128 bits, 5 from an
  // `int64_t` and 5 read from decimal text all lead to the same attribute.
  IntegerAttr narrow = IntegerAttr::get(&context, dravn::APInt(8, 5));
  IntegerAttr wide = IntegerAttr::get(&context, dravn::APInt(128, 5));
  IntegerAttr fromInt = IntegerAttr::get(&context, int64_t(5));
  IntegerAttr parsed =
      IntegerAttr::get(&context, *dravn::APInt::fromDecimal("5"));
  EXPECT_EQ(narrow, wide);
  EXPECT_EQ(narrow, fromInt);
  EXPECT_EQ(narrow, parsed);
  EXPECT_NE(narrow, IntegerAttr::get(&context, int64_t(-5)));
  // With `isSigned` set, eight one-bits mean -1 and not 255, so this meets the attribute made from
  // the 64-bit -1.
  EXPECT_EQ(IntegerAttr::get(&context, int64_t(-1)),
            IntegerAttr::get(&context,
                             dravn::APInt(8, uint64_t(-1), /*isSigned=*/true)));
  // Thirty digits do not fit in 64 bits, so this covers a value that needs more than one word,
  // with its sign.
  auto huge = *dravn::APInt::fromDecimal("-123456789012345678901234567890");
  EXPECT_EQ(IntegerAttr::get(&context, huge),
            IntegerAttr::get(&context, huge));
  EXPECT_EQ(IntegerAttr::get(&context, huge).getValue().toString(10, true),
            "-123456789012345678901234567890");
}

TEST_F(UniquingTest, IntegerAttrsStayUniqueAsTheSetGrows) {
  // Enough distinct integers to grow the set many times; each is found
  // again after all growth, with the value it was made from, even though
  // the caller's integer is gone.
  std::vector<IntegerAttr> made;
  std::vector<std::string> texts;
  for (int64_t i = 0; i < 40000; ++i) {
    // Odd numbers become negative, so both signs are mixed: 3 gives "-3" and 4 gives "4". Every
    // seventh text, starting at i = 5, gets the zeros appended, so 5 gives -5 followed by them. No
    // two texts name the same integer.
    std::string text = std::to_string(i % 2 ? -i : i);
    if (i % 7 == 5)
      text += "000000000000000000000000000000"; // several limbs
    {
      dravn::APInt value = *dravn::APInt::fromDecimal(text);
      made.push_back(IntegerAttr::get(&context, value));
    }
    texts.push_back(text);
  }
  for (size_t i = 0; i < made.size(); ++i) {
    // A fatal check ends the test at the first mismatch; a non-fatal one could print tens of
    // thousands of failures.
    ASSERT_EQ(IntegerAttr::get(&context, *dravn::APInt::fromDecimal(texts[i])),
              made[i]);
    ASSERT_EQ(made[i].getValue().toString(10, true), texts[i]);
  }
  EXPECT_EQ(made[0].getValue().toString(10, true), "0");
  EXPECT_TRUE(made[0].getValue().isZero());
  // A copy of a stored value is an ordinary integer.
  dravn::APInt copy = made[3].getValue();
  // Index 3 is odd, so `made[3]` holds -3. Adding one to the copy gives -2, while the attribute
  // must still read -3, because other holders of that attribute share its value.
  copy = copy + dravn::APInt(8, 1);
  EXPECT_EQ(copy.toString(10, true), "-2");
  EXPECT_EQ(made[3].getValue().toString(10, true), "-3");
}

TEST_F(UniquingTest, DictionariesOfTheSameValuesStayApartAsTheSetGrows) {
  // Each integer is the value of two dictionaries that differ only in the
  // name: both are found again, and stay apart, after the set grew many
  // times.
  StringAttr names[] = {StringAttr::get(&context, "value"),
                        StringAttr::get(&context, "count")};
  std::vector<DictionaryAttr> made;
  for (int64_t i = 0; i < 20000; ++i)
    for (StringAttr name : names) {
      NamedAttribute entry[] = {{name, IntegerAttr::get(&context, i)}};
      // Dictionaries are stored in the order of `names` for each integer, so the one for integer i
      // under `names[k]` sits at 2 * i + k. Integer 3 under "count" is `made[7]`.
      made.push_back(DictionaryAttr::get(&context, entry));
    }
  for (int64_t i = 0; i < 20000; ++i)
    for (size_t k = 0; k < 2; ++k) {
      NamedAttribute entry[] = {{names[k], IntegerAttr::get(&context, i)}};
      DictionaryAttr again = DictionaryAttr::get(&context, entry);
      ASSERT_EQ(again, made[2 * i + k]) << i;
      // Equal handles would not reveal an entry stored with the wrong name, so the name is read
      // back as well.
      ASSERT_EQ(again[0].name, names[k]);
    }
  // Both hold the integer 0 and differ in the name alone.
  EXPECT_NE(made[0], made[1]);
}

TEST_F(UniquingTest, ShortAndLongListsAreFoundAgainAfterGrowth) {
  // Short lists are placed by a hash made from their elements when the set
  // grows, long ones by the hash they keep: both are found again.
  StringAttr a = StringAttr::get(&context, "a"), b = StringAttr::get(&context, "b"),
             c = StringAttr::get(&context, "c");
  // Serves as maker and as lookup: a second call with the same number must return the same three
  // attributes. For i = 7 the values are v = 7 and w = -8. Since w is negative and v is not, the
  // two differ for every i used here.
  auto lists = [&](int64_t i) {
    Attribute v = IntegerAttr::get(&context, i);
    Attribute w = IntegerAttr::get(&context, -i - 1);
    NamedAttribute three[] = {{a, v}, {b, w}, {c, v}};
    Attribute pair[] = {v, w}, five[] = {w, v, w, v, a};
    return std::vector<Attribute>{DictionaryAttr::get(&context, three),
                                  ArrayAttr::get(&context, pair),
                                  ArrayAttr::get(&context, five)};
  };
  std::vector<std::vector<Attribute>> made;
  for (int64_t i = 0; i < 20000; ++i)
    made.push_back(lists(i));
  for (int64_t i = 0; i < 20000; ++i)
    ASSERT_EQ(lists(i), made[size_t(i)]) << i;
  // Element 0 of each entry is the three-name dictionary and element 2 the five-element array. For
  // i = 7, "b" maps to w, which is -8, and the array ends with the string attribute `a`.
  DictionaryAttr first = made[7][0].cast<DictionaryAttr>();
  EXPECT_EQ(first.get("b"), Attribute(IntegerAttr::get(&context, int64_t(-8))));
  EXPECT_EQ(made[7][2].cast<ArrayAttr>()[4], Attribute(a));
}

TEST_F(UniquingTest, BoolArrayAndDictionaryAttrs) {
  EXPECT_EQ(BoolAttr::get(&context, true), BoolAttr::get(&context, true));
  EXPECT_NE(BoolAttr::get(&context, true), BoolAttr::get(&context, false));
  EXPECT_TRUE(BoolAttr::get(&context, true).getValue());
  EXPECT_FALSE(BoolAttr::get(&context, false).getValue());

  Attribute x = StringAttr::get(&context, "x");
  Attribute one = IntegerAttr::get(&context, int64_t(1));
  Attribute xs[] = {x, one};
  Attribute reversed[] = {one, x};
  ArrayAttr array = ArrayAttr::get(&context, xs);
  EXPECT_EQ(array, ArrayAttr::get(&context, xs));
  EXPECT_NE(array, ArrayAttr::get(&context, reversed));
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0], x);
  EXPECT_EQ(array.getValue()[1], one);
  // An empty array is a real attribute and tests true, unlike the empty dictionary further down,
  // which is null.
  ArrayAttr empty = ArrayAttr::get(&context, {});
  EXPECT_TRUE(empty);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, ArrayAttr::get(&context, {}));
  // An array holding one array is not flattened into it.
  Attribute nested[] = {array};
  EXPECT_NE(ArrayAttr::get(&context, nested), array);

  StringAttr a = StringAttr::get(&context, "a");
  StringAttr b = StringAttr::get(&context, "b");
  NamedAttribute ab[] = {{a, x}, {b, one}};
  NamedAttribute ba[] = {{b, one}, {a, x}};
  DictionaryAttr dict = DictionaryAttr::get(&context, ab);
  EXPECT_EQ(dict, DictionaryAttr::get(&context, ab));
  EXPECT_NE(dict, DictionaryAttr::get(&context, ba)); // order is kept
  EXPECT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.get("b"), one);
  // Looking up an absent name gives a null attribute and no error, so callers can test the result.
  EXPECT_EQ(dict.get("c"), Attribute());
  EXPECT_EQ(dict[0].name, a);
  // No attributes is the null dictionary, which answers every lookup.
  DictionaryAttr none = DictionaryAttr::get(&context, {});
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.get("a"), Attribute());
}

TEST_F(UniquingTest, OperationNamesAreInterned) {
  OperationName first("test.op", &context);
  // The name is put together in a temporary string, so equality cannot come from both names
  // pointing at the same characters.
  OperationName second(std::string("test.") + "op", &context);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.getInfo(), context.getOperationName("test.op"));
  // Interning and registration are separate: the context has an entry for "test.op" by now, yet
  // the lookup of registered operations still returns null for it.
  EXPECT_FALSE(first.isRegistered());
  EXPECT_EQ(context.lookupRegisteredOperation("test.op"), nullptr);
  // The fixture passes an empty registry, so "module" must be known to the context without any
  // dialect being added.
  EXPECT_NE(context.lookupRegisteredOperation("module"), nullptr);
  EXPECT_TRUE(OperationName("module", &context).isRegistered());
  // Operations of one name share it, and so their attribute dictionaries.
  NamedAttribute attr[] = {{StringAttr::get(&context, "k"),
                            BoolAttr::get(&context, true)}};
  OperationState s1(Location::unknown(), "test.op", &context);
  s1.addAttribute("k", BoolAttr::get(&context, true));
  Operation *op1 = builder.create(s1);
  // One state is used for two operations, so creating the first must leave its name and attributes
  // usable for the second.
  Operation *op2 = builder.create(s1);
  EXPECT_EQ(op1->getName(), op2->getName());
  EXPECT_EQ(op1->getAttrDictionary(), op2->getAttrDictionary());
  // The dictionary gathered through `addAttribute` is the same object as the one built directly
  // from the list.
  EXPECT_EQ(op1->getAttrDictionary(), DictionaryAttr::get(&context, attr));
  EXPECT_EQ(op1->getAttr("k"), BoolAttr::get(&context, true));
  EXPECT_EQ(op1->getAttr("missing"), Attribute());
}

TEST_F(UniquingTest, ContextsDoNotShare) {
  // Both contexts get the same content below, so the handles can differ only because each context
  // keeps its own objects.
  ZORVContext other{DialectRegistry()};
  EXPECT_NE(StringAttr::get(&context, "x"), StringAttr::get(&other, "x"));
  EXPECT_NE(IntegerType::get(&context, 8), IntegerType::get(&other, 8));
  EXPECT_EQ(StringAttr::get(&other, "x").getContext(), &other);
  EXPECT_EQ(IntegerType::get(&other, 8).getContext(), &other);
}

} // namespace
