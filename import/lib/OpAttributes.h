//===- OpAttributes.h - The attribute dictionaries of imported operations -===//
//
// Every constant, comparison and quantifier the import creates carries
// attributes, and an operation's attributes are one uniqued dictionary.
// Made the usual way, each such operation looks up its attribute names, its
// values and the dictionary in the context. The dictionaries that recur
// (comparison predicates, small integers) are made here once per import, and
// the names are looked up once, so most constants cost one or two lookups.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_OPATTRIBUTES_H
#define ZORV_IMPORT_OPATTRIBUTES_H

#include "dravn/APInt.h"
#include "dravn/ArrayRef.h"
#include "dravn/StringRef.h"
#include "zorv/Dialect/SMT/SMTAttributes.h"
#include "zorv/IR/Attributes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zorv::smt::import {

class OpAttributes {
public:
  explicit OpAttributes(ZORVContext *context);

  /// {value = v} of an integer constant.
  DictionaryAttr intValue(const dravn::APInt &value);
  /// {value = v} of a bit-vector constant of `width` bits.
  DictionaryAttr bvValue(const dravn::APInt &value, unsigned width);
  DictionaryAttr boolValue(bool value) { return boolValues[value]; }
  DictionaryAttr intPredicate(IntPredicate predicate) {
    return intPredicates[unsigned(predicate)];
  }
  DictionaryAttr bvPredicate(BVCmpPredicate predicate) {
    return bvPredicates[unsigned(predicate)];
  }
  /// {weight = w, bound_var_names = [names...]} of a quantifier (without
  /// the weight when it is 0). The quantifiers of a script mostly bind the
  /// same names, so the last dictionary is kept and reused while the
  /// symbols `ids` and the weight stay the same.
  DictionaryAttr quantifier(dravn::ArrayRef<uint32_t> ids,
                            dravn::ArrayRef<dravn::StringRef> names,
                            uint32_t weight);
  /// The integer `v` < 2^63, made at the width the context keeps it in.
  IntegerAttr integer(uint64_t v);
  StringAttr weightName() const { return weight; }
  StringAttr boundVarNamesName() const { return boundVarNames; }

private:
  DictionaryAttr single(StringAttr name, Attribute value);

  ZORVContext *context;
  StringAttr value, pred, weight, boundVarNames;
  std::array<DictionaryAttr, 2> boolValues;
  std::array<DictionaryAttr, 4> intPredicates;
  std::array<DictionaryAttr, 8> bvPredicates;
  /// The integers 0 to 15, made on first use: most scripts use a few small
  /// numbers over and over.
  static constexpr uint64_t smallInts = 16;
  std::array<DictionaryAttr, smallInts> smallIntValues;
  std::vector<uint32_t> lastQuantifierIds;
  uint32_t lastQuantifierWeight = 0;
  DictionaryAttr lastQuantifier;
};

} // namespace zorv::smt::import

#endif
