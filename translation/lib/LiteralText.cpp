//===- LiteralText.cpp - The SMT-LIB text of constants --------------------===//
#include "LiteralText.h"

using namespace zorv;
using namespace zorv::smt::detail;

size_t smt::detail::literalSize(unsigned width) {
  return 2 + (width % 4 == 0 ? width / 4 : width);
}

void smt::detail::formatBitVector(uint64_t bits, unsigned width, char *out) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  out[0] = '#';
  if (width % 4 == 0) {
    out[1] = 'x';
    for (unsigned i = width / 4; i-- > 0; bits >>= 4)
      out[2 + i] = hexDigits[bits & 15];
    return;
  }
  out[1] = 'b';
  for (unsigned i = width; i-- > 0; bits >>= 1)
    out[2 + i] = char('0' + (bits & 1));
}

size_t smt::detail::formatDecimal(uint64_t magnitude, char *out) {
  char reversed[20];
  size_t count = 0;
  do {
    reversed[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  for (size_t i = 0; i < count; ++i)
    out[i] = reversed[count - 1 - i];
  return count;
}
