//===- GroundValue.cpp - SMT-LIB operators on ground values ---------------===//
#include "GroundValue.h"

namespace solvercheck {

namespace {

// Computes the operators of variable-free SMT terms on GMP integers of any size. The bitVector
// factory reduces its number into [0, 2^width), so the bit-vector operators work on plain integers
// and leave wrap-around to the step that rebuilds the value. Signed division and remainder negate
// their operands and use the unsigned forms. Array select and store find an index with
// groundEquals, which itself calls select on nested arrays, so an undecided comparison travels up
// as an empty optional.
mpz_class powerOfTwo(unsigned exponent) {
  mpz_class result;
  mpz_ui_pow_ui(result.get_mpz_t(), 2, exponent);
  return result;
}

// The floor remainder by 2^width is never negative, so a negative input wraps as in two's
// complement: -3 at width 4 becomes 13.
mpz_class reduce(const mpz_class &value, unsigned width) {
  mpz_class result;
  mpz_fdiv_r_2exp(result.get_mpz_t(), value.get_mpz_t(), width);
  return result;
}

bool msb(const GroundValue &a) {
  return mpz_tstbit(a.getNumber().get_mpz_t(), a.getWidth() - 1);
}

GroundValue same(const GroundValue &like, const mpz_class &value) {
  return GroundValue::bitVector(value, like.getWidth());
}

} // namespace

GroundValue GroundValue::boolean(bool value) {
  GroundValue v;
  v.kind = Kind::Bool;
  v.flag = value;
  return v;
}

GroundValue GroundValue::integer(mpz_class value) {
  GroundValue v;
  v.kind = Kind::Int;
  v.number = std::move(value);
  return v;
}

GroundValue GroundValue::bitVector(mpz_class value, unsigned width) {
  GroundValue v;
  v.kind = Kind::BitVector;
  v.width = width;
  v.number = reduce(value, width);
  return v;
}

GroundValue GroundValue::constantArray(GroundValue element,
                                       Cardinality domainSize) {
  GroundValue v;
  v.kind = Kind::Array;
  // The body is shared between copies and const, so arrayStore has to build a new one instead of
  // changing it.
  v.array = std::make_shared<const ArrayValue>(
      ArrayValue{std::move(element), {}, std::move(domainSize)});
  return v;
}

std::string GroundValue::toString() const {
  switch (kind) {
  case Kind::Bool:
    return flag ? "true" : "false";
  case Kind::Int:
    if (number < 0)
      return "(- " + mpz_class(-number).get_str() + ")";
    return number.get_str();
  case Kind::BitVector: {
    // get_str(2) drops leading zeros, which are put back up to the width: 5 at width 4 becomes
    // #b0101.
    std::string digits = number.get_str(2);
    return "#b" + std::string(width - digits.size(), '0') + digits;
  }
  case Kind::Array: {
    std::string text = "(const " + array->defaultValue.toString() + ")";
    for (const auto &[index, value] : array->entries)
      text = "(store " + text + " " + index.toString() + " " +
             value.toString() + ")";
    return text;
  }
  }
  return "";
}

// Both values must have the same sort, as the kind is read from `a` alone. Arrays give false once
// a difference is certain, and true only if no comparison stayed open.
std::optional<bool> groundEquals(const GroundValue &a, const GroundValue &b) {
  switch (a.getKind()) {
  case GroundValue::Kind::Bool:
    return a.getBool() == b.getBool();
  case GroundValue::Kind::Int:
  case GroundValue::Kind::BitVector:
    return a.getNumber() == b.getNumber();
  case GroundValue::Kind::Array:
    break;
  }
  // Arrays are equal when they agree at every index: at the stored indices
  // of either one, and, if some index is stored in neither, at the defaults.
  const ArrayValue &x = a.getArray(), &y = b.getArray();
  std::vector<const GroundValue *> indices;
  for (const auto *array : {&x, &y}) {
    for (const auto &entry : array->entries) {
      bool seen = false;
      for (const GroundValue *known : indices) {
        std::optional<bool> equal = groundEquals(*known, entry.first);
        if (!equal)
          return std::nullopt;
        seen = seen || *equal;
      }
      if (!seen)
        indices.push_back(&entry.first);
    }
  }
  // An open comparison is only remembered, because a later index may still prove the arrays
  // different.
  bool undecided = false;
  for (const GroundValue *index : indices) {
    std::optional<GroundValue> left = arraySelect(a, *index);
    std::optional<GroundValue> right = arraySelect(b, *index);
    if (!left || !right) {
      undecided = true;
      continue;
    }
    std::optional<bool> equal = groundEquals(*left, *right);
    if (equal && !*equal)
      return false;
    undecided = undecided || !equal;
  }
  const Cardinality &domain = x.domainSize;
  // Once each index of a finite domain is stored, the defaults are never read and must not count.
  // Over 1-bit indices with 0 and 1 both stored, arrays with different defaults can be equal.
  bool allStored = domain.kind == Cardinality::Kind::Finite &&
                   mpz_class(indices.size()) >= domain.count;
  if (!allStored) {
    std::optional<bool> equal = groundEquals(x.defaultValue, y.defaultValue);
    if (equal && !*equal) {
      // Different defaults matter only at an index stored in neither array, and an unknown domain
      // size cannot promise one.
      if (domain.kind == Cardinality::Kind::Unknown)
        return std::nullopt;
      return false;
    }
    undecided = undecided || !equal;
  }
  if (undecided)
    return std::nullopt;
  return true;
}

GroundValue bvNeg(const GroundValue &a) { return same(a, -a.getNumber()); }

GroundValue bvNot(const GroundValue &a) {
  return same(a, powerOfTwo(a.getWidth()) - 1 - a.getNumber());
}

GroundValue bvAdd(const GroundValue &a, const GroundValue &b) {
  return same(a, a.getNumber() + b.getNumber());
}

GroundValue bvMul(const GroundValue &a, const GroundValue &b) {
  return same(a, a.getNumber() * b.getNumber());
}

GroundValue bvUDiv(const GroundValue &a, const GroundValue &b) {
  if (b.getNumber() == 0)
    return same(a, powerOfTwo(a.getWidth()) - 1);
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), a.getNumber().get_mpz_t(), b.getNumber().get_mpz_t());
  return same(a, q);
}

GroundValue bvURem(const GroundValue &a, const GroundValue &b) {
  // Returning the dividend keeps a = b * q + r true for a zero divisor.
  if (b.getNumber() == 0)
    return a;
  mpz_class r;
  mpz_fdiv_r(r.get_mpz_t(), a.getNumber().get_mpz_t(), b.getNumber().get_mpz_t());
  return same(a, r);
}

// The signed forms are written exactly as the theory of fixed-size
// bit-vectors defines them in terms of the unsigned ones.
GroundValue bvSDiv(const GroundValue &s, const GroundValue &t) {
  // The smallest value negates to itself. At width 4, -8 by -1 becomes 8 udiv 1 = 8, which reads
  // as -8 again.
  bool ms = msb(s), mt = msb(t);
  if (!ms && !mt)
    return bvUDiv(s, t);
  if (ms && !mt)
    return bvNeg(bvUDiv(bvNeg(s), t));
  if (!ms && mt)
    return bvNeg(bvUDiv(s, bvNeg(t)));
  return bvUDiv(bvNeg(s), bvNeg(t));
}

GroundValue bvSRem(const GroundValue &s, const GroundValue &t) {
  // The result follows the sign of the dividend: -7 by 3 gives -1, and 7 by -3 gives 1.
  bool ms = msb(s), mt = msb(t);
  if (!ms && !mt)
    return bvURem(s, t);
  if (ms && !mt)
    return bvNeg(bvURem(bvNeg(s), t));
  if (!ms && mt)
    return bvURem(s, bvNeg(t));
  return bvNeg(bvURem(bvNeg(s), bvNeg(t)));
}

GroundValue bvSMod(const GroundValue &s, const GroundValue &t) {
  // The result follows the sign of the divisor. For -7 by 3, u is 1 and the answer is -1 + 3 = 2.
  bool ms = msb(s), mt = msb(t);
  GroundValue absS = ms ? bvNeg(s) : s;
  GroundValue absT = mt ? bvNeg(t) : t;
  GroundValue u = bvURem(absS, absT);
  // A zero remainder has to leave here, or adding t below would give t instead of 0.
  if (u.getNumber() == 0 || (!ms && !mt))
    return u;
  if (ms && !mt)
    return bvAdd(bvNeg(u), t);
  if (!ms && mt)
    return bvAdd(u, t);
  return bvNeg(u);
}

GroundValue bvShl(const GroundValue &a, const GroundValue &b) {
  // No bit survives a shift by the width or more. The test also bounds the amount before get_ui
  // narrows it.
  if (b.getNumber() >= a.getWidth())
    return same(a, 0);
  mpz_class r;
  mpz_mul_2exp(r.get_mpz_t(), a.getNumber().get_mpz_t(), b.getNumber().get_ui());
  return same(a, r);
}

GroundValue bvLShr(const GroundValue &a, const GroundValue &b) {
  if (b.getNumber() >= a.getWidth())
    return same(a, 0);
  mpz_class r;
  mpz_fdiv_q_2exp(r.get_mpz_t(), a.getNumber().get_mpz_t(),
                  b.getNumber().get_ui());
  return same(a, r);
}

GroundValue bvAShr(const GroundValue &a, const GroundValue &b) {
  mpz_class value = bvSigned(a);
  // Capping at the width loses nothing: the floor division there already gives 0, or -1 (all ones)
  // for a negative value.
  unsigned shift = b.getNumber() >= a.getWidth() ? a.getWidth()
                                                 : unsigned(b.getNumber().get_ui());
  // Floor division by 2^shift is the arithmetic shift of the signed value.
  mpz_class r;
  mpz_fdiv_q_2exp(r.get_mpz_t(), value.get_mpz_t(), shift);
  return same(a, r);
}

GroundValue bvAnd(const GroundValue &a, const GroundValue &b) {
  return same(a, a.getNumber() & b.getNumber());
}

GroundValue bvOr(const GroundValue &a, const GroundValue &b) {
  return same(a, a.getNumber() | b.getNumber());
}

GroundValue bvXor(const GroundValue &a, const GroundValue &b) {
  return same(a, a.getNumber() ^ b.getNumber());
}

GroundValue bvConcat(const GroundValue &high, const GroundValue &low) {
  mpz_class r;
  mpz_mul_2exp(r.get_mpz_t(), high.getNumber().get_mpz_t(), low.getWidth());
  return GroundValue::bitVector(r + low.getNumber(),
                                high.getWidth() + low.getWidth());
}

GroundValue bvExtract(const GroundValue &a, unsigned lowBit, unsigned width) {
  mpz_class r;
  // Drops the bits below lowBit; bitVector then cuts those above the slice. On 1101, lowBit 1 and
  // width 2 give 110, then 10.
  mpz_fdiv_q_2exp(r.get_mpz_t(), a.getNumber().get_mpz_t(), lowBit);
  return GroundValue::bitVector(r, width);
}

GroundValue bvRepeat(const GroundValue &a, unsigned count) {
  GroundValue result = a;
  for (unsigned i = 1; i < count; ++i)
    result = bvConcat(result, a);
  return result;
}

mpz_class bvSigned(const GroundValue &a) {
  if (msb(a))
    return a.getNumber() - powerOfTwo(a.getWidth());
  return a.getNumber();
}

bool bvCompare(const std::string &predicate, const GroundValue &a,
               const GroundValue &b) {
  // The first letter picks how both operands are read, the rest the relation.
  bool isSigned = predicate[0] == 's';
  mpz_class x = isSigned ? bvSigned(a) : a.getNumber();
  mpz_class y = isSigned ? bvSigned(b) : b.getNumber();
  std::string relation = predicate.substr(1);
  if (relation == "lt")
    return x < y;
  if (relation == "le")
    return x <= y;
  if (relation == "gt")
    return x > y;
  return x >= y;
}

// Integer division in SMT-LIB is Euclidean: the remainder lies in
// [0, |divisor|), whatever the signs.
std::optional<GroundValue> intMod(const GroundValue &a, const GroundValue &b) {
  if (b.getNumber() == 0)
    return std::nullopt;
  // A positive divisor puts the floor remainder in [0, |b|): -7 by 2 and by -2 both give 1.
  mpz_class divisor = abs(b.getNumber()), r;
  mpz_fdiv_r(r.get_mpz_t(), a.getNumber().get_mpz_t(), divisor.get_mpz_t());
  return GroundValue::integer(r);
}

std::optional<GroundValue> intDiv(const GroundValue &a, const GroundValue &b) {
  std::optional<GroundValue> r = intMod(a, b);
  if (!r)
    return std::nullopt;
  mpz_class q;
  // Removing the remainder makes the division exact, which mpz_divexact requires: -7 by 2 gives -8
  // / 2 = -4, and by -2 gives 4.
  mpz_class dividend = a.getNumber() - r->getNumber();
  mpz_divexact(q.get_mpz_t(), dividend.get_mpz_t(), b.getNumber().get_mpz_t());
  return GroundValue::integer(q);
}

bool intCompare(const std::string &predicate, const GroundValue &a,
                const GroundValue &b) {
  const mpz_class &x = a.getNumber(), &y = b.getNumber();
  if (predicate == "lt")
    return x < y;
  if (predicate == "le")
    return x <= y;
  if (predicate == "gt")
    return x > y;
  return x >= y;
}

std::optional<GroundValue> arraySelect(const GroundValue &array,
                                       const GroundValue &index) {
  const ArrayValue &value = array.getArray();
  for (const auto &[stored, element] : value.entries) {
    // If one stored index cannot be told from `index`, it is open whether that entry applies, so
    // the lookup gives up.
    std::optional<bool> equal = groundEquals(stored, index);
    if (!equal)
      return std::nullopt;
    if (*equal)
      return element;
  }
  return value.defaultValue;
}

std::optional<GroundValue> arrayStore(const GroundValue &array,
                                      const GroundValue &index,
                                      const GroundValue &element) {
  ArrayValue updated = array.getArray();
  bool replaced = false;
  for (auto &entry : updated.entries) {
    std::optional<bool> equal = groundEquals(entry.first, index);
    if (!equal)
      return std::nullopt;
    // Replacing in place keeps the stored indices pairwise different. The scan goes on after a
    // match, so a later undecided comparison still abandons the store.
    if (*equal) {
      entry.second = element;
      replaced = true;
    }
  }
  if (!replaced)
    updated.entries.emplace_back(index, element);
  GroundValue result = array;
  result.array = std::make_shared<const ArrayValue>(std::move(updated));
  return result;
}

} // namespace solvercheck
