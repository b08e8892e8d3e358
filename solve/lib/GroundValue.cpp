//===- GroundValue.cpp - SMT-LIB operators on ground values ---------------===//
#include "zorv/Solve/GroundValue.h"

using dravn::APInt;

namespace zorv::smt {

namespace {

// Small wrappers over GMP: APInt holds an mpz_t and its width is not used
// here (a bit-vector's width lives in the value).
APInt fromLong(long v) {
  APInt r;
  mpz_set_si(r.raw(), v);
  return r;
}

APInt powerOfTwo(unsigned exponent) {
  APInt r;
  mpz_ui_pow_ui(r.raw(), 2, exponent);
  return r;
}

// Floor remainder by 2^width, which is never negative: in 8 bits 300 becomes 44 and -1 becomes
// 255. A truncating remainder would keep the sign and break the range bitVector() relies on.
APInt reduce(const APInt &value, unsigned width) {
  APInt r;
  mpz_fdiv_r_2exp(r.raw(), value.raw(), width);
  return r;
}

int compareNumbers(const APInt &a, const APInt &b) {
  return mpz_cmp(a.raw(), b.raw());
}

// The width must be at least 1, or the bit position wraps around.
bool msb(const GroundValue &a) {
  return mpz_tstbit(a.getNumber().raw(), a.getWidth() - 1);
}

// Builds a result with the width of `like`. Overflow and negative intermediate values are reduced
// on the way, so the operators below can compute on unbounded integers.
GroundValue same(const GroundValue &like, const APInt &value) {
  return GroundValue::bitVector(value, like.getWidth());
}

bool isZero(const GroundValue &a) { return mpz_sgn(a.getNumber().raw()) == 0; }

/// Whether the shift amount `b` reaches the width of `a`.
bool shiftsOut(const GroundValue &a, const GroundValue &b) {
  // Compares the whole number, not its low machine word. The shifts rely on this before they call
  // mpz_get_ui, which would silently cut off a larger amount.
  return mpz_cmp_ui(b.getNumber().raw(), a.getWidth()) >= 0;
}

/// Whether `arguments` match the entry `pattern`.
std::optional<bool> tupleMatches(const FunctionValue::Arguments &pattern,
                                 const std::vector<GroundValue> &arguments) {
  // An empty pattern position matches any argument. A definite difference at one position rules
  // the entry out even if another position is undecided; the answer is open only when no position
  // differs for certain.
  bool undecided = false;
  for (size_t i = 0; i < pattern.size() && i < arguments.size(); ++i) {
    if (!pattern[i])
      continue;
    std::optional<bool> equal = groundEquals(*pattern[i], arguments[i]);
    if (equal && !*equal)
      return false;
    undecided = undecided || !equal;
  }
  if (undecided)
    return std::nullopt;
  return true;
}

} // namespace

GroundValue GroundValue::boolean(bool value) {
  GroundValue v;
  v.kind = Kind::Bool;
  v.flag = value;
  return v;
}

GroundValue GroundValue::integer(APInt value) {
  GroundValue v;
  v.kind = Kind::Int;
  v.number = std::move(value);
  return v;
}

// Keeps the number in [0, 2^width). Equality and unsigned comparison look at the number alone and
// depend on that.
GroundValue GroundValue::bitVector(const APInt &value, unsigned width) {
  GroundValue v;
  v.kind = Kind::BitVector;
  v.width = width;
  v.number = reduce(value, width);
  return v;
}

// Every index holds `element` until a store overrides it. The array data is shared between copies
// of the value and is const, so arrayStore() builds new data instead of changing it.
GroundValue GroundValue::constantArray(GroundValue element,
                                       Cardinality domainSize,
                                       std::string sort) {
  GroundValue v;
  v.kind = Kind::Array;
  v.array = std::make_shared<const ArrayValue>(ArrayValue{
      std::move(element), {}, std::move(domainSize), std::move(sort)});
  return v;
}

// An array known only at the listed indices: without a default, reading elsewhere gives an empty
// result rather than a guess.
GroundValue GroundValue::partialArray(
    std::vector<std::pair<GroundValue, GroundValue>> entries,
    Cardinality domainSize, std::string sort) {
  GroundValue v;
  v.kind = Kind::Array;
  v.array = std::make_shared<const ArrayValue>(ArrayValue{
      std::nullopt, std::move(entries), std::move(domainSize), std::move(sort)});
  return v;
}

GroundValue GroundValue::abstract(std::string text) {
  GroundValue v;
  v.kind = Kind::Abstract;
  v.name = std::make_shared<const std::string>(std::move(text));
  return v;
}

GroundValue GroundValue::function(FunctionValue value) {
  GroundValue v;
  v.kind = Kind::Function;
  v.func = std::make_shared<const FunctionValue>(std::move(value));
  return v;
}

// Writes the value as an SMT-LIB term. Literals there carry no sign, so -5 is printed as (- 5).
std::string GroundValue::toString() const {
  switch (kind) {
  case Kind::Bool:
    return flag ? "true" : "false";
  case Kind::Int:
    if (number.isNegative())
      return "(- " + (-number).toString(10, false) + ")";
    return number.toString(10, false);
  case Kind::BitVector:
    // Hex digits stand for four bits each, so other widths need binary. Leading zeros are kept
    // because the number of digits carries the width: 5 in 5 bits is #b00101.
    if (width % 4 == 0)
      return "#x" + number.toPaddedUnsigned(16, width / 4);
    return "#b" + number.toPaddedUnsigned(2, width);
  case Kind::Abstract:
    return *name;
  case Kind::Array: {
    // Without a default, an element no entry covers is left open: the
    // literal uses the first entry's value there, which is one choice the
    // solver allowed.
    std::string text;
    if (array->defaultValue)
      text = array->defaultValue->toString();
    else if (!array->entries.empty())
      text = array->entries.front().second.toString();
    text = "((as const " + array->sort + ") " + text + ")";
    // Each entry wraps the text so far: default 0 with 7 stored at index 1 gives a store around
    // the constant array, ending in "1 7)".
    for (const auto &[index, value] : array->entries)
      text = "(store " + text + " " + index.toString() + " " +
             value.toString() + ")";
    return text;
  }
  case Kind::Function: {
    std::string params, body;
    for (size_t i = 0; i < func->domainSorts.size(); ++i)
      params += (i ? " (x" : "(x") + std::to_string(i) + " " +
                func->domainSorts[i] + ")";
    // The innermost else branch. Without a default the value of the last entry is used, and with
    // no entries either, a question mark.
    body = func->defaultValue ? func->defaultValue->toString()
           : func->entries.empty() ? std::string("?")
                                   : func->entries.back().second.toString();
    // Earlier entries are tested first, so they wrap the later ones.
    for (size_t e = func->entries.size(); e-- > 0;) {
      const auto &[arguments, value] = func->entries[e];
      std::string condition;
      unsigned tests = 0;
      for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i])
          condition += (tests++ ? " (= x" : "(= x") + std::to_string(i) + " " +
                       arguments[i]->toString() + ")";
      // An entry whose positions are all open matches everything; two or more tests have to be
      // joined by `and`.
      if (tests == 0)
        condition = "true";
      else if (tests > 1)
        condition = "(and " + condition + ")";
      body = "(ite " + condition + " " + value.toString() + " " + body + ")";
    }
    // A function without arguments is its value.
    if (func->domainSorts.empty())
      return body;
    return "(lambda (" + params + ") " + body + ")";
  }
  }
  return "";
}

// Three-valued equality: true, false, or empty when the known data does not settle it. Callers
// must treat the empty result as neither. Widths are not compared, so both sides are expected to
// have the same sort. Abstract values are equal exactly when their names are, and functions are
// never compared.
std::optional<bool> groundEquals(const GroundValue &a, const GroundValue &b) {
  if (a.getKind() != b.getKind())
    return std::nullopt;
  switch (a.getKind()) {
  case GroundValue::Kind::Bool:
    return a.getBool() == b.getBool();
  case GroundValue::Kind::Int:
  case GroundValue::Kind::BitVector:
    return compareNumbers(a.getNumber(), b.getNumber()) == 0;
  case GroundValue::Kind::Abstract:
    return a.getAbstractName() == b.getAbstractName();
  case GroundValue::Kind::Function:
    return std::nullopt;
  case GroundValue::Kind::Array:
    break;
  }
  // Arrays are equal when they agree at every index: at the stored indices
  // of either one, and, if some index is stored in neither, at the defaults.
  const ArrayValue &x = a.getArray(), &y = b.getArray();
  // Collects the distinct indices stored in either array. Duplicates must be removed, because the
  // number of indices is compared with the domain size below; if two indices cannot be told apart,
  // that count is unknown and so is the result.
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
  bool undecided = false;
  // One definite difference settles the question, so the loop goes on past undecided indices in
  // search of one.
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
  // Once every index is stored, the defaults are never read and must not count. Over Bool, two
  // arrays that both store at true and false are equal even if their defaults differ.
  bool allStored =
      domain.kind == Cardinality::Kind::Finite &&
      mpz_cmp_ui(domain.count.raw(), (unsigned long)indices.size()) <= 0;
  if (!allStored) {
    // Some index may lie outside the stored ones, and without both defaults nothing is known about
    // it.
    if (!x.defaultValue || !y.defaultValue)
      return std::nullopt;
    std::optional<bool> equal = groundEquals(*x.defaultValue, *y.defaultValue);
    // Different defaults prove a difference only if an unstored index exists. With a domain of
    // unknown size the stored indices might already be all of it.
    if (equal && !*equal) {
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

// The smallest signed value is its own negation: in 8 bits -128 is reduced to 128, which is #x80
// again.
GroundValue bvNeg(const GroundValue &a) { return same(a, -a.getNumber()); }

GroundValue bvNot(const GroundValue &a) {
  // Subtracting from all ones flips each bit: in 4 bits, 15 - 5 = 10 turns 0101 into 1010.
  return same(a, powerOfTwo(a.getWidth()) - fromLong(1) - a.getNumber());
}

GroundValue bvAdd(const GroundValue &a, const GroundValue &b) {
  return same(a, a.getNumber() + b.getNumber());
}

GroundValue bvMul(const GroundValue &a, const GroundValue &b) {
  return same(a, a.getNumber() * b.getNumber());
}

GroundValue bvUDiv(const GroundValue &a, const GroundValue &b) {
  // SMT-LIB defines division by zero as all ones, so 8 bits give 255.
  if (isZero(b))
    return same(a, powerOfTwo(a.getWidth()) - fromLong(1));
  APInt q;
  mpz_fdiv_q(q.raw(), a.getNumber().raw(), b.getNumber().raw());
  return same(a, q);
}

GroundValue bvURem(const GroundValue &a, const GroundValue &b) {
  // The remainder by zero is the dividend.
  if (isZero(b))
    return a;
  APInt r;
  mpz_fdiv_r(r.raw(), a.getNumber().raw(), b.getNumber().raw());
  return same(a, r);
}

// The signed forms are written exactly as the theory of fixed-size
// bit-vectors defines them in terms of the unsigned ones.
GroundValue bvSDiv(const GroundValue &s, const GroundValue &t) {
  // Divides the magnitudes and then sets the sign, so the quotient is rounded towards zero: -7 by
  // 2 gives -3. A zero divisor goes through bvUDiv() and yields -1 for a non-negative dividend and
  // 1 for a negative one.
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
  // The sign follows the dividend: -7 by 2 gives -1, and 7 by -2 gives 1.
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
  // The sign follows the divisor: -7 by 3 has u = 1 and gives -1 + 3 = 2, while 7 by -3 gives 1 -
  // 3 = -2.
  bool ms = msb(s), mt = msb(t);
  GroundValue absS = ms ? bvNeg(s) : s;
  GroundValue absT = mt ? bvNeg(t) : t;
  GroundValue u = bvURem(absS, absT);
  // A zero remainder must return here; the mixed-sign cases would otherwise add `t` and return the
  // divisor.
  if (isZero(u) || (!ms && !mt))
    return u;
  if (ms && !mt)
    return bvAdd(bvNeg(u), t);
  if (!ms && mt)
    return bvAdd(u, t);
  return bvNeg(u);
}

GroundValue bvShl(const GroundValue &a, const GroundValue &b) {
  // Besides giving the right zero, this keeps huge amounts away from the shift, which would build
  // a number of that many bits.
  if (shiftsOut(a, b))
    return same(a, APInt());
  APInt r;
  mpz_mul_2exp(r.raw(), a.getNumber().raw(), mpz_get_ui(b.getNumber().raw()));
  return same(a, r);
}

GroundValue bvLShr(const GroundValue &a, const GroundValue &b) {
  if (shiftsOut(a, b))
    return same(a, APInt());
  APInt r;
  mpz_fdiv_q_2exp(r.raw(), a.getNumber().raw(),
                  mpz_get_ui(b.getNumber().raw()));
  return same(a, r);
}

GroundValue bvAShr(const GroundValue &a, const GroundValue &b) {
  APInt value = bvSigned(a);
  // The amount is capped at the width, where only the sign is left: 0 or -1, which is all ones
  // after reduction. In 8 bits, #xf0 is -16, and a shift by 2 gives -4, or #xfc.
  unsigned long shift =
      shiftsOut(a, b) ? a.getWidth() : mpz_get_ui(b.getNumber().raw());
  // Floor division by 2^shift is the arithmetic shift of the signed value.
  APInt r;
  mpz_fdiv_q_2exp(r.raw(), value.raw(), shift);
  return same(a, r);
}

GroundValue bvAnd(const GroundValue &a, const GroundValue &b) {
  APInt r;
  mpz_and(r.raw(), a.getNumber().raw(), b.getNumber().raw());
  return same(a, r);
}

GroundValue bvOr(const GroundValue &a, const GroundValue &b) {
  APInt r;
  mpz_ior(r.raw(), a.getNumber().raw(), b.getNumber().raw());
  return same(a, r);
}

GroundValue bvXor(const GroundValue &a, const GroundValue &b) {
  APInt r;
  mpz_xor(r.raw(), a.getNumber().raw(), b.getNumber().raw());
  return same(a, r);
}

GroundValue bvConcat(const GroundValue &high, const GroundValue &low) {
  APInt r;
  // After the shift the low bits of `high` are free, so adding `low` cannot carry into them: #xa
  // and #x5 give #xa5.
  mpz_mul_2exp(r.raw(), high.getNumber().raw(), low.getWidth());
  return GroundValue::bitVector(r + low.getNumber(),
                                high.getWidth() + low.getWidth());
}

GroundValue bvExtract(const GroundValue &a, unsigned lowBit, unsigned width) {
  APInt r;
  mpz_fdiv_q_2exp(r.raw(), a.getNumber().raw(), lowBit);
  return GroundValue::bitVector(r, width);
}

GroundValue bvRepeat(const GroundValue &a, unsigned count) {
  GroundValue result = a;
  // The first copy is already in `result`, so the loop adds count - 1 more: 10 repeated 3 times is
  // 101010.
  for (unsigned i = 1; i < count; ++i)
    result = bvConcat(result, a);
  return result;
}

APInt bvSigned(const GroundValue &a) {
  // Reads the bits as two's complement: #xf0 is 240 - 256 = -16.
  if (msb(a))
    return a.getNumber() - powerOfTwo(a.getWidth());
  return a.getNumber();
}

bool bvCompare(const std::string &predicate, const GroundValue &a,
               const GroundValue &b) {
  // The first letter selects the reading of the bits and the rest names the relation. With "slt",
  // #xff is below #x01 because it reads as -1; unsigned, it is 255 and is not. Whatever is not lt,
  // le or gt is treated as "greater or equal".
  bool isSigned = predicate[0] == 's';
  APInt x = isSigned ? bvSigned(a) : a.getNumber();
  APInt y = isSigned ? bvSigned(b) : b.getNumber();
  int order = compareNumbers(x, y);
  std::string relation = predicate.substr(1);
  if (relation == "lt")
    return order < 0;
  if (relation == "le")
    return order <= 0;
  if (relation == "gt")
    return order > 0;
  return order >= 0;
}

// Integer division in SMT-LIB is Euclidean: the remainder lies in
// [0, |divisor|), whatever the signs.
std::optional<GroundValue> intMod(const GroundValue &a, const GroundValue &b) {
  // SMT-LIB does not fix the result for a zero divisor, so there is no single value to return.
  if (isZero(b))
    return std::nullopt;
  APInt divisor, r;
  // Flooring by the absolute divisor keeps the remainder non-negative: -7 by 2 and -7 by -2 both
  // give 1.
  mpz_abs(divisor.raw(), b.getNumber().raw());
  mpz_fdiv_r(r.raw(), a.getNumber().raw(), divisor.raw());
  return GroundValue::integer(std::move(r));
}

std::optional<GroundValue> intDiv(const GroundValue &a, const GroundValue &b) {
  // Takes the remainder away first, which makes the division exact, as mpz_divexact requires. For
  // -7 by 2 that is (-7 - 1) / 2 = -4, and for -7 by -2 it is -8 / -2 = 4.
  std::optional<GroundValue> r = intMod(a, b);
  if (!r)
    return std::nullopt;
  APInt q;
  APInt dividend = a.getNumber() - r->getNumber();
  mpz_divexact(q.raw(), dividend.raw(), b.getNumber().raw());
  return GroundValue::integer(std::move(q));
}

bool intCompare(const std::string &predicate, const GroundValue &a,
                const GroundValue &b) {
  int order = compareNumbers(a.getNumber(), b.getNumber());
  if (predicate == "lt")
    return order < 0;
  if (predicate == "le")
    return order <= 0;
  if (predicate == "gt")
    return order > 0;
  return order >= 0;
}

// The first stored index equal to `index` supplies the element. An undecided comparison ends the
// search, since skipping it could miss the real entry. With no match the default is returned,
// which is empty for a partial array.
std::optional<GroundValue> arraySelect(const GroundValue &array,
                                       const GroundValue &index) {
  const ArrayValue &value = array.getArray();
  for (const auto &[stored, element] : value.entries) {
    std::optional<bool> equal = groundEquals(stored, index);
    if (!equal)
      return std::nullopt;
    if (*equal)
      return element;
  }
  return value.defaultValue;
}

// Works on a copy, so other values sharing the old array data keep their contents. An existing
// entry is overwritten in place, which avoids storing an index twice. If an index cannot be
// compared, it is unclear whether to replace or to append, so the result is unknown.
std::optional<GroundValue> arrayStore(const GroundValue &array,
                                      const GroundValue &index,
                                      const GroundValue &element) {
  ArrayValue updated = array.getArray();
  bool replaced = false;
  for (auto &entry : updated.entries) {
    std::optional<bool> equal = groundEquals(entry.first, index);
    if (!equal)
      return std::nullopt;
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

// Entries are tried in order and the first match wins, so an entry with open positions should be
// read as applying only where no earlier one did. An undecided entry ends the search, because a
// later one might wrongly take its place. With no match the default is returned, which may be
// empty.
std::optional<GroundValue> applyFunction(const GroundValue &function,
                                         const std::vector<GroundValue> &arguments) {
  const FunctionValue &table = function.getFunction();
  for (const auto &[fixed, value] : table.entries) {
    std::optional<bool> equal = tupleMatches(fixed, arguments);
    if (!equal)
      return std::nullopt;
    if (*equal)
      return value;
  }
  return table.defaultValue;
}

} // namespace zorv::smt
