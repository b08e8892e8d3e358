//===- LiteralText.cpp - The SMT-LIB text of constants --------------------===//
#include "LiteralText.h"

#include <bit>
#include <cstring>

using namespace zorv;
using namespace zorv::smt::detail;

namespace {

/// The eight hexadecimal digits of `value`, the most significant first in
/// memory order, made in a word at once: the nibbles are spread one to a
/// byte, and each byte becomes its digit without a branch or a table.
uint64_t hexDigitsOf(uint32_t value) {
  uint64_t x = value;
  x = ((x & 0xffff0000ull) << 16) | (x & 0xffffull);
  x = ((x & 0x0000ff000000ff00ull) << 8) | (x & 0x000000ff000000ffull);
  x = ((x & 0x00f000f000f000f0ull) << 4) | (x & 0x000f000f000f000full);
  // A nibble of 10 or more carries into bit 4 of its byte once 6 is added;
  // no byte reaches 256, so no byte carries into the next.
  uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  x += 0x3030303030303030ull + letters * uint64_t('a' - '0' - 10);
  // Byte 0 holds the lowest nibble's digit; the text starts with the highest.
  static_assert(std::endian::native == std::endian::little,
                "a word's first byte in memory is its lowest");
  return __builtin_bswap64(x);
}

} // namespace

void smt::detail::formatBitVector(uint64_t bits, unsigned width, char *out) {
  out[0] = '#';
  if (width % 4 == 0) {
    out[1] = 'x';
    unsigned digits = width / 4;
    if (digits >= 8) {
      // The low 32 bits are the last eight digits, in one store; the digits
      // above them, fewer than eight, are stored first as a word whose end
      // the low digits then overwrite.
      unsigned high = digits - 8;
      if (high) {
        uint64_t word = hexDigitsOf(uint32_t(bits >> 32)) >> (8 * (8 - high));
        std::memcpy(out + 2, &word, 8);
      }
      uint64_t word = hexDigitsOf(uint32_t(bits));
      std::memcpy(out + 2 + high, &word, 8);
      return;
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    for (unsigned i = digits; i-- > 0; bits >>= 4)
      out[2 + i] = hexDigits[bits & 15];
    return;
  }
  out[1] = 'b';
  for (unsigned i = width; i-- > 0; bits >>= 1)
    out[2 + i] = char('0' + (bits & 1));
}
