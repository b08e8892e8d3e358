//===- OpAttributes.cpp - The attribute dictionaries of imported operations ===//
#include "OpAttributes.h"

#include "zorv/Dialect/SMT/SMTTypes.h"

#include <algorithm>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::import;

// Builds the attribute dictionaries of constants, comparisons and quantifiers, mostly through one
// helper that wraps a single named attribute. The constructor looks up the names first, then fills
// the Boolean and predicate tables, which need them. Small integers and the latest quantifier are
// filled in on request, so the object carries state from call to call.
OpAttributes::OpAttributes(ZORVContext *context)
    : context(context), value(StringAttr::get(context, "value")),
      pred(StringAttr::get(context, "pred")),
      weight(StringAttr::get(context, "weight")),
      boundVarNames(StringAttr::get(context, "bound_var_names")) {
  for (unsigned b = 0; b < 2; ++b)
    boolValues[b] = single(value, BoolAttr::get(context, b != 0));
  // The index doubles as the enumerator's value, here and in the accessor, so the enumerators must
  // run from 0 without gaps.
  for (unsigned p = 0; p < intPredicates.size(); ++p)
    intPredicates[p] = single(
        pred, IdentifierAttr::get(
                  context, stringifyIntPredicate(IntPredicate(p))));
  for (unsigned p = 0; p < bvPredicates.size(); ++p)
    bvPredicates[p] = single(
        pred, IdentifierAttr::get(
                  context, stringifyBVCmpPredicate(BVCmpPredicate(p))));
}

DictionaryAttr OpAttributes::single(StringAttr name, Attribute attribute) {
  NamedAttribute named{name, attribute};
  return DictionaryAttr::get(context, {&named, 1});
}

namespace {
/// The fewest bits that hold `v` as a two's-complement number: the width
/// the context keeps integers in, so that they are uniqued without being
/// normalised through their decimal text.
unsigned minSignedBits(uint64_t v) {
  // The extra bit is the sign: 5 has 61 leading zeros, giving 64 - 61 + 1 = 4 bits (0101). Zero is
  // split off because __builtin_clzll is undefined for it.
  return v == 0 ? 1 : unsigned(64 - __builtin_clzll(v)) + 1;
}
} // namespace

IntegerAttr OpAttributes::integer(uint64_t v) {
  return IntegerAttr::get(context, dravn::APInt(minSignedBits(v), v));
}

DictionaryAttr OpAttributes::intValue(const dravn::APInt &number) {
  // A number already at its least width goes straight through, past the small-integer cache: 5 in
  // 4 bits leaves here, 5 in 64 bits goes on.
  if (number.getBitWidth() == number.getMinSignedBits())
    return single(value, IntegerAttr::get(context, number));
  if (number.signum() >= 0 && number.fitsUnsigned64()) {
    uint64_t v = number.getZExtValue();
    if (v < smallInts) {
      DictionaryAttr &cached = smallIntValues[v];
      if (!cached)
        cached = single(value, integer(v));
      return cached;
    }
    // From 2^63 on the least signed width would be 65 bits, more than v holds, so such numbers go
    // as given.
    if (v < (uint64_t(1) << 63))
      return single(value, integer(v));
  }
  return single(value, IntegerAttr::get(context, number));
}

// The shift is reached only for widths below 64, as shifting by 64 or more is undefined. With
// width 3, a 64-bit 5 passes (5 < 8) and is remade in 3 bits, while 9 is handed on as it is.
DictionaryAttr OpAttributes::bvValue(const dravn::APInt &number,
                                     unsigned width) {
  // A value given in a wider or narrower APInt than its width, but that
  // fits it, is remade at the width instead of reduced through its text.
  if (number.getBitWidth() != width && number.signum() >= 0 &&
      number.fitsUnsigned64() &&
      (width >= 64 || number.getZExtValue() < (uint64_t(1) << width)))
    return single(value, BitVectorAttr::get(
                             context, dravn::APInt(width, number.getZExtValue()),
                             width));
  return single(value, BitVectorAttr::get(context, number, width));
}

DictionaryAttr OpAttributes::quantifier(dravn::ArrayRef<uint32_t> ids,
                                        dravn::ArrayRef<dravn::StringRef> names,
                                        uint32_t weightValue) {
  // Names are not compared, so equal ids must stand for equal names. Order counts: the same ids in
  // another order build a new dictionary.
  if (lastQuantifier && weightValue == lastQuantifierWeight &&
      ids.size() == lastQuantifierIds.size() &&
      std::equal(ids.begin(), ids.end(), lastQuantifierIds.begin()))
    return lastQuantifier;
  std::vector<Attribute> nameAttrs;
  nameAttrs.reserve(names.size());
  for (dravn::StringRef name : names)
    nameAttrs.push_back(StringAttr::get(context, name));
  NamedAttribute entries[2];
  size_t count = 0;
  if (weightValue)
    entries[count++] = {weight, integer(weightValue)};
  entries[count++] = {boundVarNames, ArrayAttr::get(context, nameAttrs)};
  lastQuantifier = DictionaryAttr::get(context, {entries, count});
  lastQuantifierIds.assign(ids.begin(), ids.end());
  lastQuantifierWeight = weightValue;
  return lastQuantifier;
}
