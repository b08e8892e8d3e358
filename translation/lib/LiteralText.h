//===- LiteralText.h - The SMT-LIB text of constants ----------------------===//
//
// Constants stand for themselves in the script: a bit vector as "#x..." or
// "#b..." with every digit of its width, an integer in decimal, a negative
// one as "(- n)". The digits of values that fit in 64 bits are formatted
// here straight into the caller's storage; larger ones go through the big
// integer's own printing.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_LITERALTEXT_H
#define ZORV_TARGET_SMTLIB_LITERALTEXT_H

#include "zorv/Dialect/SMT/SMTAttributes.h"

#include "dravn/APInt.h"
#include "dravn/StringRef.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace zorv::smt::detail {

/// Where a literal's characters go: `allocate(n)` returns room for n of
/// them that lives as long as the literal is used.
template <typename Allocate>
dravn::StringRef bitVectorLiteral(BitVectorAttr value, Allocate &&allocate);
template <typename Allocate>
dravn::StringRef integerLiteral(const dravn::APInt &value,
                                Allocate &&allocate);

/// The literal of a bit vector of `width` bits holding `bits`, which is
/// below 2^width, written into `out` (room for literalSize(width) chars).
inline size_t literalSize(unsigned width) {
  return 2 + (width % 4 == 0 ? width / 4 : width);
}
void formatBitVector(uint64_t bits, unsigned width, char *out);
/// How many decimal digits `magnitude` has (1 to 20).
inline size_t decimalDigitCount(uint64_t magnitude) {
  size_t count = 1;
  for (uint64_t bound = 10; count < 20 && magnitude >= bound; bound *= 10)
    ++count;
  return count;
}
/// The `count` decimal digits of `magnitude`, decimalDigitCount(magnitude)
/// of them, into `out`, last first.
inline void formatDecimal(uint64_t magnitude, size_t count, char *out) {
  char *at = out + count;
  do {
    *--at = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (at != out);
}

static_assert(sizeof(mp_limb_t) == sizeof(uint64_t),
              "a value of 64 bits is exactly one limb");

template <typename Allocate>
dravn::StringRef bitVectorLiteral(BitVectorAttr value, Allocate &&allocate) {
  unsigned width = value.getWidth();
  // A bit vector holds an unsigned value below 2^width.
  if (width <= 64) {
    size_t size = literalSize(width);
    char *text = allocate(size);
    formatBitVector(value.getLowBits(), width, text);
    return {text, size};
  }
  std::string digits = value.getValueAsString(/*prefix=*/true);
  char *text = allocate(digits.size());
  std::memcpy(text, digits.data(), digits.size());
  return {text, digits.size()};
}

template <typename Allocate>
dravn::StringRef integerLiteral(const dravn::APInt &value,
                                Allocate &&allocate) {
  const mpz_t &raw = value.raw();
  // The count of limbs is read in place, where the count of bits would be
  // a call into the library for every constant.
  if (mpz_size(raw) <= 1) {
    // "-5" would be a symbol; a negative number is the negation "(- 5)".
    bool negative = mpz_sgn(raw) < 0;
    uint64_t magnitude = mpz_getlimbn(raw, 0);
    // The digits are counted first and written in place: most constants
    // have one or two.
    size_t count = decimalDigitCount(magnitude);
    size_t size = negative ? count + 4 : count;
    char *text = allocate(size);
    char *at = text;
    if (negative) {
      std::memcpy(at, "(- ", 3);
      at += 3;
    }
    formatDecimal(magnitude, count, at);
    if (negative)
      at[count] = ')';
    return {text, size};
  }
  std::string digits = value.toString(10, /*isSigned=*/true);
  std::string shown =
      digits.front() == '-' ? "(- " + digits.substr(1) + ")" : digits;
  char *text = allocate(shown.size());
  std::memcpy(text, shown.data(), shown.size());
  return {text, shown.size()};
}

} // namespace zorv::smt::detail

#endif
