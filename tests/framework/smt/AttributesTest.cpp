//===- AttributesTest.cpp - Bit-vector literals, predicates and sorts -----===//
#include "SMTTest.h"

#include "dravn/APInt.h"

#include <string>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

using SMTAttributesTest = SMTTest;

// A width that is a multiple of 4 prints in hex, other widths in binary, with leading zeros up to
// the full width: 0x10 in 32 bits has eight digits, 6 in 6 bits is 000110.
TEST_F(SMTAttributesTest, BitVectorLiteralText) {
  struct Case {
    uint64_t value;
    unsigned width;
    const char *text;
  } cases[] = {
      {0, 1, "#b0"},
      {1, 1, "#b1"},
      {5, 3, "#b101"},
      {1, 3, "#b001"},
      {0, 4, "#x0"},
      {0xa, 4, "#xa"},
      {0x2a, 8, "#x2a"},
      {0x10, 32, "#x00000010"},
      {0xdeadbeefcafef00dULL, 64, "#xdeadbeefcafef00d"},
      {~0ULL, 64, "#xffffffffffffffff"},
      {6, 6, "#b000110"},
  };
  for (const Case &c : cases) {
    BitVectorAttr attr = BitVectorAttr::get(&context, c.value, c.width);
    EXPECT_EQ(attr.getWidth(), c.width);
    EXPECT_EQ(attr.getValueAsString(), c.text) << c.value << " " << c.width;
    // Passing false drops the two-character "#x" or "#b" prefix and leaves the digits as they
    // were.
    EXPECT_EQ(attr.getValueAsString(false), std::string(c.text).substr(2));
  }
  // 65 bits: binary, padded to the full width.
  EXPECT_EQ(BitVectorAttr::get(&context, 1, 65).getValueAsString(),
            "#b" + std::string(64, '0') + "1");
}

TEST_F(SMTAttributesTest, LargeBitVectorsAndReduction) {
  // 2^1000 - 1 in 1000 bits: 250 hex digits.
  dravn::APInt allOnes(1000, uint64_t(-1), /*isSigned=*/true);
  EXPECT_EQ(BitVectorAttr::get(&context, allOnes, 1000).getValueAsString(),
            "#x" + std::string(250, 'f'));
  // The same value in 1001 bits is 1001 ones (binary, width not a multiple
  // of 4): -1 is reduced modulo 2^1001.
  EXPECT_EQ(BitVectorAttr::get(&context, allOnes, 1001).getValueAsString(),
            "#b" + std::string(1001, '1'));
  // Values are reduced modulo 2^width.
  EXPECT_EQ(BitVectorAttr::get(&context, 0x1ff, 8).getValueAsString(), "#xff");
  // 16 needs five bits; modulo 2^4 it leaves 0.
  EXPECT_EQ(BitVectorAttr::get(&context, 16, 4).getValueAsString(), "#x0");
  // In 3 bits -2 becomes 8 - 2 = 6, which is 110.
  dravn::APInt minusTwo(64, uint64_t(-2), true);
  EXPECT_EQ(BitVectorAttr::get(&context, minusTwo, 3).getValueAsString(),
            "#b110");
  dravn::APInt small(1000, 1);
  // The value fits in one word but the width does not: the text still has 250 digits, 249 of them
  // zeros.
  EXPECT_EQ(BitVectorAttr::get(&context, small, 1000).getValueAsString(),
            "#x" + std::string(249, '0') + "1");
}

TEST_F(SMTAttributesTest, BitVectorAttrsAreUniquedByValueAndWidth) {
  BitVectorAttr a = BitVectorAttr::get(&context, 5, 8);
  EXPECT_EQ(a, BitVectorAttr::get(&context, 5, 8));
  // 261 modulo 256 is 5, so reduction has to happen before the attribute is looked up, or equal
  // literals would compare unequal.
  EXPECT_EQ(a, BitVectorAttr::get(&context, 256 + 5, 8));
  // 5 fills all three bits of its source. It must widen as 5; extending its top bit would give
  // 0xfd.
  EXPECT_EQ(a, BitVectorAttr::get(&context, dravn::APInt(3, 5), 8));
  EXPECT_NE(a, BitVectorAttr::get(&context, 5, 16));
  // Equal numbers of different attribute kinds stay different attributes.
  EXPECT_NE(Attribute(a), Attribute(IntegerAttr::get(&context, int64_t(5))));
  EXPECT_TRUE(Attribute(a).isa<BitVectorAttr>());
  EXPECT_EQ(a.getValue().getZExtValue(), 5u);
}

TEST_F(SMTAttributesTest, BitVectorValuesOfOneWordAndMore) {
  // Values of one word are held as that word whatever the width; the big
  // integer getValue() makes must carry the attribute's width and value.
  struct Case {
    dravn::APInt value;
    unsigned width;
    // The expected low 64 bits of the value. For -3 in 200 bits they are 2^64 - 3, written as
    // ~0ULL - 2.
    uint64_t lowBits;
  } cases[] = {
      {dravn::APInt(64, 0), 1, 0},
      {dravn::APInt(64, 0xdeadbeef), 32, 0xdeadbeef},
      {dravn::APInt(64, ~0ULL), 64, ~0ULL},
      {dravn::APInt(64, 7), 200, 7},
      {dravn::APInt(200, uint64_t(-3), /*isSigned=*/true), 200, ~0ULL - 2},
  };
  for (const Case &c : cases) {
    BitVectorAttr attr = BitVectorAttr::get(&context, c.value, c.width);
    EXPECT_EQ(attr.getWidth(), c.width);
    EXPECT_EQ(attr.getLowBits(), c.lowBits) << c.width;
    dravn::APInt value = attr.getValue();
    EXPECT_EQ(value.getBitWidth(), c.width);
    // Holds even for 64 one bits, where the top bit is set: the value is unsigned whatever its top
    // bit.
    EXPECT_FALSE(value.isNegative());
    // Feeding the value back must give the identical attribute, so neither width nor value is lost
    // on the way through the big integer.
    EXPECT_EQ(BitVectorAttr::get(&context, value, c.width), attr);
  }
  EXPECT_EQ(BitVectorAttr::get(&context, dravn::APInt(64, 7), 200)
                .getValue()
                .toString(10, /*isSigned=*/true),
            "7");
}

TEST_F(SMTAttributesTest, Predicates) {
  const char *bvNames[] = {"slt", "sle", "sgt", "sge",
                           "ult", "ule", "ugt", "uge"};
  // The array order is the numeric order of the enum, so reordering the enumerators breaks this
  // loop.
  for (unsigned i = 0; i < 8; ++i) {
    EXPECT_EQ(stringifyBVCmpPredicate(BVCmpPredicate(i)), bvNames[i]);
    EXPECT_EQ(symbolizeBVCmpPredicate(bvNames[i]), BVCmpPredicate(i));
  }
  EXPECT_EQ(uint32_t(BVCmpPredicate::ult), 4u);
  // A number past the last predicate gives an empty name, and the symbolize functions answer
  // unknown text with an empty result. Matching is case-sensitive.
  EXPECT_EQ(stringifyBVCmpPredicate(BVCmpPredicate(8)), "");
  EXPECT_FALSE(symbolizeBVCmpPredicate("lt"));
  EXPECT_FALSE(symbolizeBVCmpPredicate("ULT"));
  EXPECT_FALSE(symbolizeBVCmpPredicate(""));

  const char *intNames[] = {"lt", "le", "gt", "ge"};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(stringifyIntPredicate(IntPredicate(i)), intNames[i]);
    EXPECT_EQ(symbolizeIntPredicate(intNames[i]), IntPredicate(i));
  }
  EXPECT_EQ(stringifyIntPredicate(IntPredicate(4)), "");
  // The signed and unsigned spellings belong to bit-vectors; the integer predicates do not accept
  // them, nor the other way round.
  EXPECT_FALSE(symbolizeIntPredicate("slt"));
}

TEST_F(SMTAttributesTest, SortsAreUniquedAndExposeTheirParts) {
  EXPECT_EQ(boolType(), boolType());
  EXPECT_NE(boolType(), intType());
  EXPECT_EQ(bv(8), bv(8));
  EXPECT_NE(bv(8), bv(9));
  // An SMT bit-vector and a builtin integer of the same width are different types.
  EXPECT_NE(bv(8), Type(IntegerType::get(&context, 8)));
  // The width is kept as a full signed 64-bit number, up to 2^63 - 1.
  EXPECT_EQ(bv(9223372036854775807).cast<BitVectorType>().getWidth(),
            9223372036854775807);

  auto arrayType = array(bv(32), bv(8)).cast<ArrayType>();
  EXPECT_EQ(Type(arrayType), array(bv(32), bv(8)));
  EXPECT_NE(Type(arrayType), array(bv(8), bv(32)));
  EXPECT_EQ(arrayType.getDomainType(), bv(32));
  EXPECT_EQ(arrayType.getRangeType(), bv(8));

  auto fn = func({intType(), boolType()}, bv(4)).cast<SMTFuncType>();
  EXPECT_EQ(Type(fn), func({intType(), boolType()}, bv(4)));
  // The order of the domain types is part of a function type's identity.
  EXPECT_NE(Type(fn), func({boolType(), intType()}, bv(4)));
  // A function without arguments is not the same type as its range.
  EXPECT_NE(func({}, intType()), intType());
  ASSERT_EQ(fn.getDomainTypes().size(), 2u);
  EXPECT_EQ(fn.getDomainTypes()[1], boolType());
  EXPECT_EQ(fn.getRangeType(), bv(4));
  EXPECT_TRUE(func({}, intType()).cast<SMTFuncType>().getDomainTypes().empty());

  auto list = sort("List", {sort("Elem")}).cast<SortType>();
  EXPECT_EQ(Type(list), sort("List", {sort("Elem")}));
  // A sort is identified by its name and its parameters together, so "List" alone differs from
  // "List" of "Elem".
  EXPECT_NE(Type(list), sort("List"));
  EXPECT_NE(Type(list), sort("List", {sort("Other")}));
  EXPECT_EQ(list.getIdentifier(), StringAttr::get(&context, "List"));
  ASSERT_EQ(list.getSortParams().size(), 1u);
  EXPECT_EQ(list.getSortParams()[0], sort("Elem"));
  // Building the sort directly from a StringAttr must reach the same uniqued type as the test
  // helper does.
  EXPECT_EQ(Type(SortType::get(&context, StringAttr::get(&context, "List"),
                               {sort("Elem")})),
            Type(list));
  EXPECT_TRUE(sort("S").cast<SortType>().getSortParams().empty());

  for (Type t : {boolType(), intType(), bv(1), Type(arrayType), Type(fn),
                 Type(list)})
    EXPECT_TRUE(isAnySMTValueType(t)) << print(t);
  EXPECT_FALSE(isAnySMTValueType(IntegerType::get(&context, 1)));
  // Each type is of exactly one class.
  for (Type t : {boolType(), intType(), bv(1), Type(arrayType), Type(fn),
                 Type(list)}) {
    // Each isa gives 0 or 1, so the sum counts the classes that claim the type. A sum of 2 would
    // mean that casts could pick the wrong class.
    int classes = t.isa<BoolType>() + t.isa<IntType>() +
                  t.isa<BitVectorType>() + t.isa<ArrayType>() +
                  t.isa<SMTFuncType>() + t.isa<SortType>();
    EXPECT_EQ(classes, 1) << print(t);
  }
}

} // namespace
