//===- APInt.cpp - Integers of any size -----------------------------------===//
#include "dravn/APInt.h"
#include "dravn/raw_ostream.h"

#include <cctype>
#include <cstdlib>
#include <new>

using namespace dravn;

namespace {
/// Bits needed to hold `v` as a two's-complement signed number.
unsigned signedBitsNeeded(const mpz_t v) {
  if (mpz_sgn(v) == 0)
    return 1;
  // In base 2 mpz_sizeinbase is exact and ignores the sign, so a positive number needs one bit on
  // top for its sign: 127 takes 7 + 1 = 8 bits, 128 takes 9.
  if (mpz_sgn(v) > 0)
    return unsigned(mpz_sizeinbase(v, 2)) + 1;
  // -2^k needs k+1 bits; other negatives need bits(|v|) + 1.
  mpz_t magnitudeMinusOne;
  mpz_init(magnitudeMinusOne);
  mpz_neg(magnitudeMinusOne, v);
  mpz_sub_ui(magnitudeMinusOne, magnitudeMinusOne, 1);
  // -128 has become 127 here and gives 7 + 1 = 8 bits; -129 has become 128 and gives 9. -1 has
  // become 0, for which mpz_sizeinbase returns 1, so without its own case it would count 2 bits
  // instead of 1.
  unsigned bits = mpz_sgn(magnitudeMinusOne)
                      ? unsigned(mpz_sizeinbase(magnitudeMinusOne, 2)) + 1
                      : 1;
  mpz_clear(magnitudeMinusOne);
  return bits;
}
} // namespace

APInt::APInt() : bitWidth(1) { mpz_init(value); }

APInt::APInt(unsigned numBits, uint64_t v, bool isSigned)
    : bitWidth(numBits ? numBits : 1) {
  mpz_init(value);
  if (isSigned && int64_t(v) < 0) {
    // Unsigned negation gives the magnitude even for INT64_MIN: 0 - 2^63 wraps to 2^63, where
    // negating the int64_t itself would overflow.
    mpz_set_ui(value, 0 - v);
    mpz_neg(value, value);
  } else {
    mpz_set_ui(value, v);
  }
}

APInt::APInt(const APInt &other) : bitWidth(other.bitWidth) {
  mpz_init_set(value, other.value);
}

APInt::APInt(APInt &&other) noexcept : bitWidth(other.bitWidth) {
  // The swap needs an initialized number on both sides, and leaves `other` with a valid 0 for its
  // destructor to clear.
  mpz_init(value);
  mpz_swap(value, other.value);
}

APInt &APInt::operator=(const APInt &other) {
  mpz_set(value, other.value);
  bitWidth = other.bitWidth;
  return *this;
}

APInt &APInt::operator=(APInt &&other) noexcept {
  // The old number moves into `other`, which frees it when it is destroyed; assigning an object to
  // itself changes nothing.
  mpz_swap(value, other.value);
  bitWidth = other.bitWidth;
  return *this;
}

APInt::~APInt() { mpz_clear(value); }

std::optional<APInt> APInt::fromDecimal(StringRef text) {
  bool negative = !text.empty() && text[0] == '-';
  StringRef digits = negative ? text.drop_front() : text;
  if (digits.empty())
    return std::nullopt;
  // mpz_set_str skips white space and takes a minus sign of its own, so "1 2" and "--5" have to be
  // refused before it sees them.
  for (char c : digits)
    if (c < '0' || c > '9')
      return std::nullopt;
  APInt result;
  std::string buffer(digits.data(), digits.size());
  if (mpz_set_str(result.value, buffer.c_str(), 10) != 0)
    return std::nullopt;
  if (negative)
    mpz_neg(result.value, result.value);
  // The width is the smallest signed one that holds the number: "255" gets 9 bits, "-128" gets 8
  // and "-0" gets 1.
  result.bitWidth = signedBitsNeeded(result.value);
  return result;
}

std::optional<APInt> APInt::fromUnsignedDigits(StringRef digits,
                                               unsigned radix,
                                               unsigned numBits) {
  if (digits.empty() || numBits == 0)
    return std::nullopt;
  APInt result;
  std::string buffer(digits.data(), digits.size());
  if (mpz_set_str(result.value, buffer.c_str(), int(radix)) != 0)
    return std::nullopt;
  // The width is the caller's, not derived from the digits as in fromDecimal.
  result.bitWidth = numBits;
  return result;
}

unsigned APInt::getMinSignedBits() const { return signedBitsNeeded(value); }

bool APInt::fitsUnsigned64() const {
  return mpz_sgn(value) >= 0 && mpz_sizeinbase(value, 2) <= 64;
}

bool APInt::fitsSigned64() const {
  return signedBitsNeeded(value) <= 64;
}

uint64_t APInt::getZExtValue() const {
  // Low 64 bits of the magnitude, exported limb-size independently.
  uint64_t low = 0;
  size_t count = 0;
  mpz_t magnitude;
  mpz_init(magnitude);
  mpz_abs(magnitude, value);
  mpz_fdiv_r_2exp(magnitude, magnitude, 64);
  // For zero mpz_export writes no word at all, so the result then rests on `low` having started at
  // 0.
  mpz_export(&low, &count, -1, sizeof(low), 0, 0, magnitude);
  mpz_clear(magnitude);
  // Negating modulo 2^64 turns the magnitude into the low word of the two's-complement form: -1
  // has magnitude 1 and gives 2^64 - 1, which getSExtValue turns back into -1.
  return mpz_sgn(value) < 0 ? 0 - low : low;
}

int64_t APInt::getSExtValue() const { return int64_t(getZExtValue()); }

std::string APInt::toString(unsigned radix, bool isSigned,
                            bool formatAsCLiteral, bool upperCase) const {
  mpz_t shown;
  mpz_init_set(shown, value);
  // The number is stored with its sign, so its unsigned reading is 2^bitWidth higher: -1 in 8 bits
  // prints as 255.
  if (!isSigned && mpz_sgn(shown) < 0) {
    mpz_t modulus;
    mpz_init(modulus);
    mpz_ui_pow_ui(modulus, 2, bitWidth);
    mpz_add(shown, shown, modulus);
    mpz_clear(modulus);
  }
  // The size leaves out the sign and the terminating NUL, hence the 2 extra characters. For a
  // radix that is not a power of two it can also be one too large, so the string is cut to its
  // real length afterwards.
  std::string digits(mpz_sizeinbase(shown, int(radix)) + 2, '\0');
  mpz_get_str(digits.data(), int(radix), shown);
  digits.resize(std::strlen(digits.c_str()));
  mpz_clear(shown);
  if (upperCase)
    for (char &c : digits)
      c = char(std::toupper((unsigned char)c));
  if (formatAsCLiteral) {
    const char *prefix = radix == 16 ? "0x" : radix == 2 ? "0b"
                         : radix == 8 ? "0"
                                      : "";
    // The prefix goes behind a minus sign, as in -0xff. It is added after the upper-casing, so its
    // letter stays small: 0xFF.
    size_t at = !digits.empty() && digits[0] == '-' ? 1 : 0;
    digits.insert(at, prefix);
  }
  return digits;
}

std::string APInt::toPaddedUnsigned(unsigned radix, size_t numDigits) const {
  std::string digits = toString(radix, /*isSigned=*/false,
                                /*formatAsCLiteral=*/false,
                                /*upperCase=*/false);
  // Longer numbers are never cut: with radix 16 and 4 digits, 255 gives 00ff, while 0x12345 keeps
  // its five digits.
  if (digits.size() < numDigits)
    digits.insert(0, numDigits - digits.size(), '0');
  return digits;
}

void APInt::print(raw_ostream &os, bool isSigned) const {
  os << toString(10, isSigned);
}

APInt APInt::operator+(const APInt &other) const {
  APInt result;
  mpz_add(result.value, value, other.value);
  result.bitWidth = bitWidth > other.bitWidth ? bitWidth : other.bitWidth;
  return result;
}

APInt APInt::operator-(const APInt &other) const {
  APInt result;
  mpz_sub(result.value, value, other.value);
  result.bitWidth = bitWidth > other.bitWidth ? bitWidth : other.bitWidth;
  return result;
}

APInt APInt::operator*(const APInt &other) const {
  APInt result;
  mpz_mul(result.value, value, other.value);
  // A product can need as many bits as both factors together: 255 * 255 = 65025 takes 16 bits.
  result.bitWidth = bitWidth + other.bitWidth;
  return result;
}

APInt APInt::operator-() const {
  APInt result(*this);
  mpz_neg(result.value, result.value);
  return result;
}

const APInt *APInt::placeReadOnly(void *memory, mp_limb_t *limbs,
                                  const APInt &source) {
  size_t numLimbs = mpz_size(source.value);
  for (size_t i = 0; i < numLimbs; ++i)
    limbs[i] = mpz_getlimbn(source.value, i);
  auto *copy = new (memory) APInt(NoValue{}, source.bitWidth);
  mp_size_t signedSize = mp_size_t(numLimbs);
  // The copy refers to `limbs` instead of owning memory, so `limbs` needs room for
  // mpz_size(source.value) words and must outlive it. GMP forbids changing or clearing such a
  // number, so the copy's destructor must not run.
  mpz_roinit_n(copy->value, limbs,
               mpz_sgn(source.value) < 0 ? -signedSize : signedSize);
  return copy;
}

const APInt *APInt::placeReadOnly(void *memory, mp_limb_t *limb,
                                  unsigned bitWidth, uint64_t magnitude,
                                  bool negative) {
  static_assert(sizeof(mp_limb_t) == sizeof(uint64_t) && GMP_NUMB_BITS == 64,
                "a limb is one 64-bit word");
  *limb = mp_limb_t(magnitude);
  auto *copy = new (memory) APInt(NoValue{}, bitWidth);
  // GMP keeps the sign in the size, and zero has size 0 whatever `negative` says.
  mp_size_t size = magnitude == 0 ? 0 : negative ? -1 : 1;
  mpz_roinit_n(copy->value, limb, size);
  return copy;
}

// The sign and the limbs are mixed in, lowest limb first, but not the width: 5 in 8 bits and 5 in
// 32 bits hash alike.
size_t APInt::hash() const {
  size_t h = size_t(mpz_sgn(value)) * 0x9e3779b97f4a7c15ULL;
  size_t limbs = mpz_size(value);
  for (size_t i = 0; i < limbs; ++i)
    h = (h ^ size_t(mpz_getlimbn(value, i))) * 0x100000001b3ULL;
  return h;
}
