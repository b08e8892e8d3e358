//===- APIntTest.cpp - Big integers and their decimal text ----------------===//
#include "dravn/APInt.h"
#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

using namespace dravn;

namespace {

// Checks integers of arbitrary width: reading and printing them as text, the width they take,
// their 64-bit limits, and arithmetic, comparison and copying. Many tests start from decimal text
// through this helper, which records a failure for refused text and returns a default value, so
// the test carries on without reading an empty optional. Results are largely compared as text,
// since many of them don't fit a built-in integer.
APInt parse(const std::string &text) {
  std::optional<APInt> value = APInt::fromDecimal(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : APInt();
}

TEST(APInt, DecimalTextOfHugeAndNegativeNumbers) {
  // Includes values on both sides of the 64-bit limits: 2^63-1 and -2^63, then 2^64 and -2^64-1,
  // which need more than one word. The last is -2^128.
  const char *texts[] = {
      "0",
      "1",
      "-1",
      "9223372036854775807",
      "-9223372036854775808",
      "18446744073709551616",
      "-18446744073709551617",
      "123456789012345678901234567890123456789012345678901234567890",
      "-340282366920938463463374607431768211456",
  };
  for (const char *text : texts)
    EXPECT_EQ(parse(text).toString(10, /*isSigned=*/true), text);
  // Leading zeros and negative zero are read as their value.
  EXPECT_EQ(parse("000123").toString(10, true), "123");
  // The sign comes from the value and not from the text, so the minus is dropped.
  EXPECT_EQ(parse("-0").toString(10, true), "0");
  EXPECT_FALSE(parse("-0").isNegative());
}

TEST(APInt, HundredThousandDigitRoundTrip) {
  // The fixed seed yields the same digits on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  // A nonzero first digit is required: a leading zero would be lost in printing and break the
  // round trip.
  std::string digits = "9";
  digits.reserve(100000);
  while (digits.size() < 100000)
    digits.push_back(char('0' + random() % 10));
  APInt positive = parse(digits);
  EXPECT_EQ(positive.toString(10, true), digits);
  std::string negative = "-" + digits;
  EXPECT_EQ(parse(negative).toString(10, true), negative);
  // Width is what a signed reading needs: 100000 digits are about
  // 332193 bits.
  EXPECT_GT(positive.getBitWidth(), 332000u);
  // With a leading 9 the magnitude takes 332193 bits, and the sign bit makes it 332194.
  EXPECT_LT(positive.getBitWidth(), 332200u);
}

TEST(APInt, WidthIsTheSmallestSignedOne) {
  // The width includes a sign bit. 127 takes seven bits plus sign, so 8, while 128 needs 9; -128
  // still fits in 8 because the negative range reaches one further.
  struct Case {
    const char *text;
    unsigned width;
  } cases[] = {{"0", 1},    {"-1", 1},  {"1", 2},   {"-2", 2},
               {"127", 8},  {"128", 9}, {"-128", 8}, {"-129", 9},
               {"9223372036854775807", 64}, {"-9223372036854775808", 64},
               {"9223372036854775808", 65}};
  for (const Case &c : cases)
    EXPECT_EQ(parse(c.text).getBitWidth(), c.width) << c.text;
}

TEST(APInt, UnsignedReadingOfNegatives) {
  // A negative value read unsigned is its two's complement in its width.
  EXPECT_EQ(APInt(8, uint64_t(-1), /*isSigned=*/true).toString(10, false),
            "255");
  // 2^64 - 5 is 18446744073709551611.
  EXPECT_EQ(APInt(64, uint64_t(-5), true).toString(10, false),
            "18446744073709551611");
  EXPECT_EQ(APInt(64, uint64_t(-5), true).toString(10, true), "-5");
  EXPECT_EQ(parse("-128").toString(10, false), "128"); // 8 bits
  // The width follows from the value: -129 needs 9 bits, so the unsigned reading is 512 - 129 =
  // 383.
  EXPECT_EQ(parse("-129").toString(10, false), "383"); // 9 bits
  // The 64-bit input is sign-extended to 100 bits. All of them are then set, which makes 100 / 4 =
  // 25 hex digits.
  APInt wide(100, uint64_t(-1), true);
  EXPECT_EQ(wide.toString(16, false), std::string(25, 'F'));
  EXPECT_EQ(wide.toString(16, false, false, /*upperCase=*/false),
            std::string(25, 'f'));
  // Non-negative values read the same either way.
  EXPECT_EQ(APInt(64, 255).toString(10, false), "255");
  EXPECT_EQ(APInt(64, 255).toString(10, true), "255");
}

TEST(APInt, OtherRadixesAndLiterals) {
  APInt v(32, 0xbeef);
  EXPECT_EQ(v.toString(16, false), "BEEF");
  EXPECT_EQ(v.toString(16, false, /*formatAsCLiteral=*/true), "0xBEEF");
  EXPECT_EQ(APInt(8, 5).toString(2, false, true), "0b101");
  // A signed reading prints the magnitude with the minus ahead of the prefix, not the two's
  // complement pattern 0xFB.
  EXPECT_EQ(APInt(8, uint64_t(-5), true).toString(16, true, true), "-0x5");
  // Pads with zeros up to the given number of digits and, unlike toString by default, writes hex
  // in lower case.
  EXPECT_EQ(APInt(16, 10).toPaddedUnsigned(16, 4), "000a");
  EXPECT_EQ(APInt(16, 10).toPaddedUnsigned(2, 6), "001010");
  // Starts non-empty to show that toString appends to the buffer and doesn't replace its contents.
  SmallVector<char, 4> out = {'='};
  parse("-42").toString(out, 10, true);
  EXPECT_EQ(std::string(out.data(), out.size()), "=-42");
  std::string text;
  raw_string_ostream os(text);
  parse("-42").print(os, true);
  EXPECT_EQ(text, "-42");
}

TEST(APInt, FromDecimalRejectsJunk) {
  // Only an optional minus followed by at least one ASCII digit is accepted. Plus signs,
  // surrounding spaces, prefixes, fractions and exponents are refused, as are the non-ASCII bytes
  // of the last entry.
  const char *junk[] = {"", "-", "+5", " 5", "5 ", "12a", "0x10", "--5",
                        "1-2", "1.0", "1e5", "\xd9\xa3"};
  for (const char *text : junk)
    EXPECT_FALSE(APInt::fromDecimal(text).has_value()) << '"' << text << '"';
}

TEST(APInt, FromUnsignedDigits) {
  // The caller sets the width here, and all of its bits may hold digits: 255 fits in 8, whereas
  // fromDecimal would use 9 to leave room for a sign.
  auto hex = APInt::fromUnsignedDigits("ff", 16, 8);
  ASSERT_TRUE(hex);
  EXPECT_EQ(hex->getBitWidth(), 8u);
  EXPECT_EQ(hex->toString(10, false), "255");
  auto binary = APInt::fromUnsignedDigits("0101", 2, 4);
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->getZExtValue(), 5u);
  // The three refusals are no digits at all, a digit outside the radix, and a width of zero.
  EXPECT_FALSE(APInt::fromUnsignedDigits("", 16, 8));
  EXPECT_FALSE(APInt::fromUnsignedDigits("12", 2, 8));
  EXPECT_FALSE(APInt::fromUnsignedDigits("1", 2, 0));
}

TEST(APInt, FitsIn64BitsLimits) {
  // The rows sit on either side of each limit. For instance 2^63 fits unsigned but not signed, and
  // -1 the other way round.
  struct Case {
    const char *text;
    bool fitsUnsigned, fitsSigned;
  } cases[] = {
      {"0", true, true},
      {"18446744073709551615", true, false},
      {"18446744073709551616", false, false},
      {"9223372036854775807", true, true},
      {"9223372036854775808", true, false},
      {"-1", false, true},
      {"-9223372036854775808", false, true},
      {"-9223372036854775809", false, false},
  };
  for (const Case &c : cases) {
    APInt v = parse(c.text);
    EXPECT_EQ(v.fitsUnsigned64(), c.fitsUnsigned) << c.text;
    EXPECT_EQ(v.fitsSigned64(), c.fitsSigned) << c.text;
  }
  // The getters are called only on values that fit the matching 64-bit type, here at its extremes.
  EXPECT_EQ(parse("18446744073709551615").getZExtValue(),
            std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(parse("-9223372036854775808").getSExtValue(),
            std::numeric_limits<int64_t>::min());
  EXPECT_EQ(parse("-1").getSExtValue(), -1);
  EXPECT_EQ(parse("9223372036854775807").getSExtValue(),
            std::numeric_limits<int64_t>::max());
}

TEST(APInt, ComparisonArithmeticAndCopies) {
  // 10^20 is beyond 64 bits and takes 68 with its sign, while -3 takes 3. The operators must
  // therefore accept operands of different widths and widen the result as needed.
  APInt a = parse("100000000000000000000");
  APInt b = parse("-3");
  EXPECT_EQ((a + b).toString(10, true), "99999999999999999997");
  EXPECT_EQ((a - b).toString(10, true), "100000000000000000003");
  EXPECT_EQ((a * b).toString(10, true), "-300000000000000000000");
  EXPECT_EQ((-b).toString(10, true), "3");
  EXPECT_TRUE(b < a);
  EXPECT_FALSE(a < b);
  EXPECT_TRUE(b == int64_t(-3));
  // Equality and hashing go by value, not by width.
  APInt narrow(8, 5), wide(64, 5);
  EXPECT_TRUE(narrow == wide);
  EXPECT_EQ(narrow.hash(), wide.hash());

  // Doubling the copy must leave the source at 10^20, which shows that the two don't share storage
  // that can change.
  APInt copy = a;
  copy = copy + copy;
  EXPECT_EQ(a.toString(10, true), "100000000000000000000");
  APInt moved = std::move(copy);
  EXPECT_EQ(moved.toString(10, true), "200000000000000000000");
  copy = b; // a moved-from value may be assigned again
  EXPECT_EQ(copy.toString(10, true), "-3");
  APInt &same = copy; // self-assignment through an alias
  copy = same;
  EXPECT_EQ(copy.toString(10, true), "-3");
}

} // namespace
