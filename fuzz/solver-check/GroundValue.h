//===- GroundValue.h - Values of ground SMT terms and their operators -----===//
//
// The values that a variable-free term can have (Booleans, integers of any
// size, bit-vectors of any width, arrays as a default plus stored entries)
// and every operator of the dialect on them, with SMT-LIB's meaning:
// division by zero, shifts past the width and the signed operators follow
// the theory definitions, not C++.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_GROUNDVALUE_H
#define SOLVERCHECK_GROUNDVALUE_H

#include <gmpxx.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace solvercheck {

/// How many elements a sort has: a number, or infinitely many, or not known
/// (an uninterpreted sort, or a sort built from one).
struct Cardinality {
  enum class Kind { Finite, Infinite, Unknown } kind = Kind::Unknown;
  mpz_class count;
  static Cardinality finite(mpz_class n) { return {Kind::Finite, std::move(n)}; }
  static Cardinality infinite() { return {Kind::Infinite, 0}; }
  static Cardinality unknown() { return {Kind::Unknown, 0}; }
};

struct ArrayValue;

class GroundValue {
public:
  enum class Kind { Bool, Int, BitVector, Array };

  static GroundValue boolean(bool value);
  static GroundValue integer(mpz_class value);
  /// `value` is reduced modulo 2^width.
  static GroundValue bitVector(mpz_class value, unsigned width);
  /// The array that holds `element` at every index of a domain of
  /// `domainSize` elements.
  static GroundValue constantArray(GroundValue element, Cardinality domainSize);

  Kind getKind() const { return kind; }
  bool getBool() const { return flag; }
  /// The integer, or the unsigned value of a bit-vector.
  const mpz_class &getNumber() const { return number; }
  unsigned getWidth() const { return width; }
  const ArrayValue &getArray() const { return *array; }

  /// SMT-LIB text of the value, for diagnostics.
  std::string toString() const;

private:
  Kind kind = Kind::Bool;
  bool flag = false;
  mpz_class number;
  unsigned width = 0;
  std::shared_ptr<const ArrayValue> array;
  friend std::optional<GroundValue> arrayStore(const GroundValue &,
                                               const GroundValue &,
                                               const GroundValue &);
};

/// An array: `defaultValue` at every index not in `entries`. Indices in
/// `entries` are pairwise different.
struct ArrayValue {
  GroundValue defaultValue;
  std::vector<std::pair<GroundValue, GroundValue>> entries;
  Cardinality domainSize;
};

/// Equality as SMT-LIB's `=` decides it; nothing when it depends on the
/// size of an uninterpreted sort.
std::optional<bool> groundEquals(const GroundValue &a, const GroundValue &b);

// Bit-vector operators. Operands have equal widths where SMT-LIB asks it.
GroundValue bvNeg(const GroundValue &a);
GroundValue bvNot(const GroundValue &a);
GroundValue bvAdd(const GroundValue &a, const GroundValue &b);
GroundValue bvMul(const GroundValue &a, const GroundValue &b);
GroundValue bvUDiv(const GroundValue &a, const GroundValue &b);
GroundValue bvURem(const GroundValue &a, const GroundValue &b);
GroundValue bvSDiv(const GroundValue &a, const GroundValue &b);
GroundValue bvSRem(const GroundValue &a, const GroundValue &b);
GroundValue bvSMod(const GroundValue &a, const GroundValue &b);
GroundValue bvShl(const GroundValue &a, const GroundValue &b);
GroundValue bvLShr(const GroundValue &a, const GroundValue &b);
GroundValue bvAShr(const GroundValue &a, const GroundValue &b);
GroundValue bvAnd(const GroundValue &a, const GroundValue &b);
GroundValue bvOr(const GroundValue &a, const GroundValue &b);
GroundValue bvXor(const GroundValue &a, const GroundValue &b);
/// `high` supplies the upper bits.
GroundValue bvConcat(const GroundValue &high, const GroundValue &low);
GroundValue bvExtract(const GroundValue &a, unsigned lowBit, unsigned width);
GroundValue bvRepeat(const GroundValue &a, unsigned count);
/// The eight predicates by name: slt, sle, sgt, sge, ult, ule, ugt, uge.
bool bvCompare(const std::string &predicate, const GroundValue &a,
               const GroundValue &b);
/// The two's-complement reading of a bit-vector.
mpz_class bvSigned(const GroundValue &a);

// Integer operators. Division and remainder are nothing for a zero divisor,
// which SMT-LIB leaves unspecified.
std::optional<GroundValue> intDiv(const GroundValue &a, const GroundValue &b);
std::optional<GroundValue> intMod(const GroundValue &a, const GroundValue &b);
/// lt, le, gt, ge.
bool intCompare(const std::string &predicate, const GroundValue &a,
                const GroundValue &b);

// Arrays. Nothing when comparing the index with a stored one is undecided.
std::optional<GroundValue> arraySelect(const GroundValue &array,
                                       const GroundValue &index);
std::optional<GroundValue> arrayStore(const GroundValue &array,
                                      const GroundValue &index,
                                      const GroundValue &value);

} // namespace solvercheck

#endif
