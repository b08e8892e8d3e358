//===- GroundValueTest.cpp - SMT-LIB meaning of the ground operators ------===//
//
// The evaluator is what models and solver answers are held against, so its
// operators are pinned here to values worked out by hand from the theory
// definitions, at the edges where C++ and SMT-LIB part ways.
//
//===----------------------------------------------------------------------===//
#include "zorv/Solve/GroundValue.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorv::smt;
using dravn::APInt;

namespace {

// Writes the GMP integer behind the APInt directly. The value keeps its sign, but it has to fit in
// a long, so wider constants such as 2^199 below are built another way.
APInt number(long value) {
  APInt n;
  mpz_set_si(n.raw(), value);
  return n;
}
// Negative values name their two's complement pattern, so bv(-7, 4) and bv(9, 4) are the same
// value, and getNumber gives it back unsigned, here 9.
GroundValue bv(long value, unsigned width) {
  return GroundValue::bitVector(number(value), width);
}
GroundValue integer(long value) { return GroundValue::integer(number(value)); }

// One row of the table: operands and expected result are plain longs that the loop turns into
// 4-bit values, so a result may be written signed or unsigned, -3 or 13.
struct BVCase {
  const char *name;
  std::function<GroundValue(const GroundValue &, const GroundValue &)> op;
  long a, b;
  long expected;
};

// Signed division by zero follows from dividing magnitudes: -8 by 0 negates the all-ones 15, and
// -15 modulo 16 is 1. For smod, -7 by 2 leaves -1, whose sign differs from the divisor's, so 2 is
// added to give 1. The quotient 8 of -8 by -1 has the pattern #b1000, which is -8 again.
TEST(GroundValue, BitVectorOperatorsAtTheirEdges) {
  // 4-bit operands; negative numbers are two's complement (-7 = #b1001).
  const BVCase cases[] = {
      {"udiv by zero is all ones", bvUDiv, 7, 0, 15},
      {"urem by zero is the dividend", bvURem, 7, 0, 7},
      {"sdiv of a non-negative by zero", bvSDiv, 5, 0, 15},
      {"sdiv of a negative by zero", bvSDiv, -8, 0, 1},
      {"srem by zero is the dividend", bvSRem, -7, 0, 9},
      {"smod by zero is the dividend", bvSMod, -7, 0, 9},
      {"sdiv rounds toward zero", bvSDiv, -7, 2, -3},
      {"sdiv of two negatives", bvSDiv, -7, -2, 3},
      {"srem takes the dividend's sign", bvSRem, -7, 2, -1},
      {"srem with a negative divisor", bvSRem, 7, -2, 1},
      {"smod takes the divisor's sign", bvSMod, -7, 2, 1},
      {"smod with a negative divisor", bvSMod, 7, -2, -1},
      {"smod of two negatives", bvSMod, -7, -2, -1},
      {"smod with a zero remainder", bvSMod, -6, 3, 0},
      {"sdiv overflow wraps", bvSDiv, -8, -1, -8},
      {"shl by the width", bvShl, 1, 4, 0},
      {"shl by more than the width", bvShl, 3, 15, 0},
      {"lshr by the width", bvLShr, 8, 4, 0},
      {"ashr of a negative by the width", bvAShr, -8, 4, 15},
      {"ashr of a negative by more", bvAShr, -8, 13, 15},
      {"ashr of a positive by the width", bvAShr, 7, 4, 0},
      {"ashr fills with the sign", bvAShr, -8, 1, -4},
      {"add wraps", bvAdd, 15, 1, 0},
      {"mul wraps", bvMul, 6, 3, 2},
  };
  for (const BVCase &c : cases) {
    GroundValue result = c.op(bv(c.a, 4), bv(c.b, 4));
    // The expected value goes through bv too, so both sides are unsigned: -3 becomes 13 before the
    // comparison. The number says nothing of the width, which is checked apart.
    EXPECT_EQ(result.getNumber(), bv(c.expected, 4).getNumber()) << c.name;
    EXPECT_EQ(result.getWidth(), 4u) << c.name;
  }
}

TEST(GroundValue, BitVectorShapes) {
  // The first operand supplies the high bits: 5 * 4 + 1 = 21, in 3 + 2 bits.
  EXPECT_EQ(bvConcat(bv(0b101, 3), bv(0b01, 2)).getNumber(), 0b10101);
  EXPECT_EQ(bvConcat(bv(0b101, 3), bv(0b01, 2)).getWidth(), 5u);
  // The arguments are the lowest bit and the width, not a high and a low index: 54 shifted right
  // by 2 is #b1101, and its low 3 bits are #b101.
  EXPECT_EQ(bvExtract(bv(0b110110, 6), 2, 3).getNumber(), 0b101);
  EXPECT_EQ(bvRepeat(bv(0b10, 2), 3).getNumber(), 0b101010);
  EXPECT_EQ(bvNeg(bv(1, 8)).getNumber(), 255);
  EXPECT_EQ(bvNot(bv(0b1010, 4)).getNumber(), 0b0101);
  // The same pattern, 0xff, is compared with 0 twice: slt reads it as -1, which is less, and ult
  // as 255, which is not.
  EXPECT_TRUE(bvCompare("slt", bv(-1, 8), bv(0, 8)));
  EXPECT_FALSE(bvCompare("ult", bv(-1, 8), bv(0, 8)));
  EXPECT_TRUE(bvCompare("sge", bv(-128, 8), bv(-128, 8)));
  // Read as signed, 128 would be -128 and the comparison would turn round.
  EXPECT_TRUE(bvCompare("ugt", bv(128, 8), bv(127, 8)));
  EXPECT_EQ(bvSigned(bv(0x80, 8)), -128);
  // Widths beyond 64 bits keep every bit.
  GroundValue wide = bvShl(bv(1, 200), bv(199, 200));
  APInt top;
  mpz_ui_pow_ui(top.raw(), 2, 199);
  EXPECT_EQ(wide.getNumber(), top);
  // Division by zero is all ones at this width too: 2 * 2^199 - 1 = 2^200 - 1.
  EXPECT_EQ(bvUDiv(bv(5, 200), bv(0, 200)).getNumber(),
            number(2) * top - number(1));
}

// The remainder lies in 0 to |b| - 1 whatever the signs, and a = b * q + r fixes the quotient. For
// -7 and -2 that gives 4 and 1, as -2 * 4 + 1 = -7, where C++ truncation gives 3 and -1.
TEST(GroundValue, IntegerDivisionIsEuclidean) {
  struct Case {
    long a, b, quotient, remainder;
  } cases[] = {{7, 2, 3, 1},   {-7, 2, -4, 1}, {7, -2, -3, 1},
               {-7, -2, 4, 1}, {6, -3, -2, 0}, {0, 5, 0, 0}};
  for (const Case &c : cases) {
    // The result is dereferenced untested, so a row with divisor 0 doesn't belong in this table.
    EXPECT_EQ(intDiv(integer(c.a), integer(c.b))->getNumber(), c.quotient)
        << c.a << " div " << c.b;
    EXPECT_EQ(intMod(integer(c.a), integer(c.b))->getNumber(), c.remainder)
        << c.a << " mod " << c.b;
  }
  // Unlike the bit-vector operators, integer division has no fixed value at zero in SMT-LIB, so
  // the result is empty.
  EXPECT_FALSE(intDiv(integer(1), integer(0)));
  EXPECT_FALSE(intMod(integer(1), integer(0)));
}

TEST(GroundValue, ArraysAreMapsWithADefault) {
  // The cardinality is the size of the index domain, which equality needs: over an infinite domain
  // finitely many stores leave some index at the default.
  GroundValue zeros = GroundValue::constantArray(integer(0), Cardinality::infinite());
  GroundValue stored = *arrayStore(zeros, integer(3), integer(9));
  EXPECT_EQ(arraySelect(stored, integer(3))->getNumber(), 9);
  EXPECT_EQ(arraySelect(stored, integer(4))->getNumber(), 0);
  // Storing the default again gives the same array.
  EXPECT_EQ(groundEquals(*arrayStore(stored, integer(3), integer(0)), zeros), true);
  EXPECT_EQ(groundEquals(stored, zeros), false);

  // Over a two-element domain, storing at both indices hides the default.
  GroundValue falses = GroundValue::constantArray(GroundValue::boolean(false),
                                                  Cardinality::finite(number(2)));
  GroundValue trues = GroundValue::constantArray(GroundValue::boolean(true),
                                                 Cardinality::finite(number(2)));
  // The default is still false, but the indices 0 and 1 are the whole domain and both read true,
  // so the array equals one whose default is true.
  GroundValue both = *arrayStore(*arrayStore(falses, bv(0, 1), GroundValue::boolean(true)),
                                 bv(1, 1), GroundValue::boolean(true));
  EXPECT_EQ(groundEquals(both, trues), true);
  // With one store, index 1 still reads the default false, which tells the arrays apart.
  GroundValue one = *arrayStore(falses, bv(0, 1), GroundValue::boolean(true));
  EXPECT_EQ(groundEquals(one, trues), false);
  // A later store at the same index wins.
  GroundValue twice = *arrayStore(*arrayStore(zeros, integer(1), integer(5)),
                                  integer(1), integer(6));
  EXPECT_EQ(arraySelect(twice, integer(1))->getNumber(), 6);
}

} // namespace
