//===- DecimalWord.h - The decimal digits of a number in one word ---------===//
//
// Names and comments carry numbers of up to eight digits. Digits written to
// memory one byte at a time and then read back as a word make the read wait
// for every store; worked out in a register, they are stored once.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SUPPORT_DECIMALWORD_H
#define ZORV_SUPPORT_DECIMALWORD_H

#include <cstdint>

namespace zorv {

/// The numbers below this have their digits in one word.
inline constexpr uint64_t decimalWordLimit = 100000000;

/// Whether a word's bytes lie in memory lowest first, as decimalWord's
/// callers store them.
inline constexpr bool decimalWordsInOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

/// The decimal digits of `number`, below decimalWordLimit, in the bytes of
/// a word, the first digit in its lowest byte and zeros after the last;
/// `length` is their count.
inline uint64_t decimalWord(uint32_t number, unsigned &length) {
  uint64_t value = number;
  // number / 10^4 (exact below 10^8), then the halves split into hundreds
  // and the hundreds into tens, every part in a lane of its own.
  uint64_t high = (value * 109951163) >> 40;
  uint64_t lanes = high | ((value - high * 10000) << 32);
  uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;
  lanes = hundreds | ((lanes - hundreds * 100) << 16);
  uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000Full;
  lanes = tens | ((lanes - tens * 10) << 8);
  unsigned zeros = lanes ? unsigned(__builtin_ctzll(lanes)) / 8 : 7;
  length = 8 - zeros;
  return (lanes + 0x3030303030303030ull) >> (8 * zeros);
}

} // namespace zorv

#endif
