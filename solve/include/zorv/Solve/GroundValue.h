//===- GroundValue.h - Values of ground SMT terms and their operators -----===//
//
// The values a variable-free term can have (Booleans, integers of any size,
// bit-vectors of any width, arrays, elements of uninterpreted sorts and
// functions as finite tables) and every operator of the dialect on them,
// with SMT-LIB's meaning: division by zero, shifts past the width and the
// signed operators follow the theory definitions, not C++. Model values
// read from a solver are values of this kind too.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_GROUNDVALUE_H
#define ZORV_SOLVE_GROUNDVALUE_H

#include "dravn/APInt.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorv::smt {

/// How many elements a sort has: a number, infinitely many, or not known
/// (an uninterpreted sort, or a sort built from one).
struct Cardinality {
  enum class Kind { Finite, Infinite, Unknown } kind = Kind::Unknown;
  dravn::APInt count;
  static Cardinality finite(dravn::APInt n) {
    return {Kind::Finite, std::move(n)};
  }
  static Cardinality infinite() { return {Kind::Infinite, {}}; }
  static Cardinality unknown() { return {Kind::Unknown, {}}; }
};

struct ArrayValue;
struct FunctionValue;

class GroundValue {
public:
  enum class Kind { Bool, Int, BitVector, Array, Abstract, Function };

  static GroundValue boolean(bool value);
  static GroundValue integer(dravn::APInt value);
  /// `value` is reduced modulo 2^width.
  static GroundValue bitVector(const dravn::APInt &value, unsigned width);
  /// The array that holds `element` at every index of a domain of
  /// `domainSize` elements; `sort` is its SMT-LIB sort, for its text.
  static GroundValue constantArray(GroundValue element, Cardinality domainSize,
                                   std::string sort = {});
  /// An array of which only `entries` are known (a solver that reports no
  /// default): selecting elsewhere is undecided.
  static GroundValue partialArray(
      std::vector<std::pair<GroundValue, GroundValue>> entries,
      Cardinality domainSize, std::string sort = {});
  /// An element of an uninterpreted sort, named as the solver wrote it.
  /// Two elements of one model are equal exactly when their names are.
  static GroundValue abstract(std::string name);
  static GroundValue function(FunctionValue value);

  Kind getKind() const { return kind; }
  bool getBool() const { return flag; }
  /// The integer, or the unsigned value of a bit-vector.
  const dravn::APInt &getNumber() const { return number; }
  unsigned getWidth() const { return width; }
  const ArrayValue &getArray() const { return *array; }
  const FunctionValue &getFunction() const { return *func; }
  const std::string &getAbstractName() const { return *name; }

  /// The SMT-LIB literal of the value: true, 5, (- 5), #b0101, #x0f,
  /// ((as const (Array Int Int)) 0) with stores, lambda terms.
  std::string toString() const;

private:
  Kind kind = Kind::Bool;
  bool flag = false;
  dravn::APInt number;
  unsigned width = 0;
  std::shared_ptr<const ArrayValue> array;
  std::shared_ptr<const FunctionValue> func;
  std::shared_ptr<const std::string> name;
  friend std::optional<GroundValue> arrayStore(const GroundValue &,
                                               const GroundValue &,
                                               const GroundValue &);
};

/// An array: `defaultValue` at every index not in `entries` (when it has
/// one). Indices in `entries` are pairwise different.
struct ArrayValue {
  std::optional<GroundValue> defaultValue;
  std::vector<std::pair<GroundValue, GroundValue>> entries;
  Cardinality domainSize;
  /// "(Array D R)", for the literal.
  std::string sort;
};

/// A function as a finite table: the value of the first entry whose
/// arguments match (an empty argument matches any), `defaultValue` where
/// none does.
struct FunctionValue {
  using Arguments = std::vector<std::optional<GroundValue>>;
  std::vector<std::pair<Arguments, GroundValue>> entries;
  std::optional<GroundValue> defaultValue;
  /// The SMT-LIB sorts of the arguments, for the literal.
  std::vector<std::string> domainSorts;
};

/// Equality as SMT-LIB's `=` decides it; nothing when it depends on what
/// is not known (the size of an uninterpreted sort, a missing default).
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
dravn::APInt bvSigned(const GroundValue &a);

// Integer operators. Division and remainder are nothing for a zero divisor,
// which SMT-LIB leaves unspecified.
std::optional<GroundValue> intDiv(const GroundValue &a, const GroundValue &b);
std::optional<GroundValue> intMod(const GroundValue &a, const GroundValue &b);
/// lt, le, gt, ge.
bool intCompare(const std::string &predicate, const GroundValue &a,
                const GroundValue &b);

// Arrays. Nothing when comparing the index with a stored one is undecided,
// or when the index is not stored and the array has no default.
std::optional<GroundValue> arraySelect(const GroundValue &array,
                                       const GroundValue &index);
std::optional<GroundValue> arrayStore(const GroundValue &array,
                                      const GroundValue &index,
                                      const GroundValue &value);
/// The value of a function at `arguments`; nothing when undecided.
std::optional<GroundValue> applyFunction(const GroundValue &function,
                                         const std::vector<GroundValue> &arguments);

} // namespace zorv::smt

#endif
