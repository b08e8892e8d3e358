//===- APInt.h - Integers of any size --------------------------------------===//
//
// An integer of arbitrary magnitude together with a bit width. The value is
// held as a signed big integer (GMP does the arithmetic); the width says how
// many bits a two's-complement reading of it has, for unsigned printing and
// for bit-vector use.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_APINT_H
#define DRAVN_APINT_H

#include "dravn/SmallVector.h"
#include "dravn/StringRef.h"

#include <cstdint>
#include <gmp.h>
#include <optional>
#include <string>

namespace dravn {

class raw_ostream;

class APInt {
public:
  /// Zero, 1 bit wide.
  APInt();
  /// `value` (read as signed when `isSigned`) in `numBits` bits.
  APInt(unsigned numBits, uint64_t value, bool isSigned = false);
  APInt(const APInt &other);
  APInt(APInt &&other) noexcept;
  APInt &operator=(const APInt &other);
  APInt &operator=(APInt &&other) noexcept;
  ~APInt();

  /// Parses decimal digits with an optional leading '-'. The width is the
  /// smallest that holds the value as a signed number. Returns nothing for
  /// text that is not such a number.
  static std::optional<APInt> fromDecimal(StringRef text);
  /// Parses digits of radix 2 or 16 as an unsigned value of `numBits` bits.
  static std::optional<APInt> fromUnsignedDigits(StringRef digits,
                                                 unsigned radix,
                                                 unsigned numBits);

  unsigned getBitWidth() const { return bitWidth; }
  bool isNegative() const { return mpz_sgn(value) < 0; }
  bool isZero() const { return mpz_sgn(value) == 0; }
  int signum() const { return mpz_sgn(value); }

  /// The fewest bits that hold the value as a two's-complement number (1
  /// for zero): the width fromDecimal gives.
  unsigned getMinSignedBits() const;
  /// Whether the value is an unsigned number of at most getBitWidth() bits.
  bool isUnsignedInWidth() const {
    return mpz_sgn(value) >= 0 && mpz_sizeinbase(value, 2) <= bitWidth;
  }
  /// Whether the value lies in [0, 2^64) or [-2^63, 2^63).
  bool fitsUnsigned64() const;
  bool fitsSigned64() const;
  /// The low 64 bits of the unsigned / the value as int64, when it fits.
  uint64_t getZExtValue() const;
  int64_t getSExtValue() const;

  /// Appends the digits in `radix` (2 to 36). Signed: the value as held,
  /// with '-' for a negative one. Unsigned: a negative value is read as its
  /// two's complement in getBitWidth() bits. Letters are upper case unless
  /// `upperCase` is false; `formatAsCLiteral` adds 0x / 0b prefixes.
  template <size_t N>
  void toString(SmallVector<char, N> &out, unsigned radix, bool isSigned,
                bool formatAsCLiteral = false, bool upperCase = true) const {
    std::string text = toString(radix, isSigned, formatAsCLiteral, upperCase);
    out.insert(out.end(), text.begin(), text.end());
  }
  std::string toString(unsigned radix, bool isSigned,
                       bool formatAsCLiteral = false,
                       bool upperCase = true) const;
  void print(raw_ostream &os, bool isSigned) const;

  /// Digits of the unsigned reading, zero-padded to `numDigits`.
  std::string toPaddedUnsigned(unsigned radix, size_t numDigits) const;

  int compare(const APInt &other) const { return mpz_cmp(value, other.value); }
  bool operator==(const APInt &other) const { return compare(other) == 0; }
  bool operator<(const APInt &other) const { return compare(other) < 0; }
  bool operator==(int64_t other) const { return mpz_cmp_si(value, other) == 0; }

  APInt operator+(const APInt &other) const;
  APInt operator-(const APInt &other) const;
  APInt operator*(const APInt &other) const;
  APInt operator-() const;

  size_t hash() const;
  const mpz_t &raw() const { return value; }
  mpz_t &raw() { return value; }

  /// The number of GMP limbs that hold the magnitude.
  size_t getNumLimbs() const { return mpz_size(value); }
  /// Builds in `memory` a read-only copy of `source` whose digits are kept
  /// in `limbs` (room for source.getNumLimbs() of them, at least one). The
  /// copy allocates and owns nothing, so it is for storage that lasts as
  /// long as the memory it lives in: it must never be modified or destroyed.
  static const APInt *placeReadOnly(void *memory, mp_limb_t *limbs,
                                    const APInt &source);
  /// The same for the value `magnitude` (negated when `negative`) of
  /// `bitWidth` bits, with room for one limb.
  static const APInt *placeReadOnly(void *memory, mp_limb_t *limb,
                                    unsigned bitWidth, uint64_t magnitude,
                                    bool negative);

private:
  struct NoValue {};
  APInt(NoValue, unsigned bitWidth) : bitWidth(bitWidth) {}

  mpz_t value;
  unsigned bitWidth;
};

} // namespace dravn

#endif
