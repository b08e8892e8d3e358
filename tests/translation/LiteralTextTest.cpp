//===- LiteralTextTest.cpp - The SMT-LIB text of constants ----------------===//
#include "ExportTestSupport.h"
#include "LiteralText.h"

#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::smt::detail;

namespace {

// Compares the literals written for bit-vector and integer constants with the attribute's own
// printing or with fixed text. The functions under test get their memory from a callable, which
// the fixture backs with strings it keeps in storage.
class LiteralTextTest : public ExportTest {
protected:
  std::string text(dravn::StringRef literal) { return literal.str(); }
  auto allocator() {
    return [this](size_t size) {
      // The filler makes a byte that was never written show up as a mismatch. Growing the vector
      // may move earlier strings, so a literal has to be copied by text before the next
      // allocation.
      storage.emplace_back(size, '?');
      return storage.back().data();
    };
  }
  std::vector<std::string> storage;
};

// The fast path must write what the attribute's own printing writes, at
// the widths where the digits change kind or length.
TEST_F(LiteralTextTest, BitVectorsMatchTheAttributesPrinting) {
  // In SMT-LIB a #x digit stands for four bits, so widths not divisible by four need #b.
  const unsigned widths[] = {1,  2,  3,  4,  5,  7,  8,  12, 28,  31,
                             32, 33, 36, 40, 60, 63, 64, 65, 128};
  const uint64_t values[] = {0,          1,
                             2,          5,
                             0xa,        0xff,
                             0x12345678, 0x9abcdef0,
                             0x8000000000000000ull, 0xfedcba9876543210ull,
                             ~0ull};
  for (unsigned width : widths)
    for (uint64_t raw : values) {
      auto attr = smt::BitVectorAttr::get(&context, raw, width);
      EXPECT_EQ(text(bitVectorLiteral(attr, allocator())),
                attr.getValueAsString(/*prefix=*/true))
          << "width " << width << ", value " << raw;
    }
  // These 31 digits fill 124 of the 128 bits. The literal's length gives its width, so the leading
  // zero must be written.
  dravn::APInt wide = *dravn::APInt::fromUnsignedDigits(
      "123456789abcdef0123456789abcdef", 16, 128);
  auto attr = smt::BitVectorAttr::get(&context, wide, 128);
  EXPECT_EQ(text(bitVectorLiteral(attr, allocator())),
            "#x0123456789abcdef0123456789abcdef");
}

// SMT-LIB numerals carry no sign, hence (- 7) for -7. The table crosses 18446744073709551615, the
// largest 64-bit unsigned value, to reach numbers that need more than one word.
TEST_F(LiteralTextTest, IntegersAreDecimalAndNegativeOnesANegation) {
  const struct {
    const char *value;
    const char *literal;
  } cases[] = {
      {"0", "0"},
      {"7", "7"},
      {"-7", "(- 7)"},
      // Where the count of digits changes.
      {"9", "9"},
      {"10", "10"},
      {"-99", "(- 99)"},
      {"100", "100"},
      {"9999999999999999999", "9999999999999999999"},
      {"10000000000000000000", "10000000000000000000"},
      {"18446744073709551615", "18446744073709551615"},
      {"-18446744073709551615", "(- 18446744073709551615)"},
      {"18446744073709551616", "18446744073709551616"},
      {"-123456789012345678901234567890", "(- 123456789012345678901234567890)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(text(integerLiteral(*dravn::APInt::fromDecimal(c.value),
                                  allocator())),
              c.literal);
}

} // namespace
