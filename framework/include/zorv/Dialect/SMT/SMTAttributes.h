//===- SMTAttributes.h - Attributes of the SMT dialect --------------------===//
#ifndef ZORV_DIALECT_SMT_SMTATTRIBUTES_H
#define ZORV_DIALECT_SMT_SMTATTRIBUTES_H

#include "zorv/IR/Attributes.h"

#include <optional>
#include <string>

namespace zorv::smt {

/// A bit-vector constant: an unsigned value and a width of at least 1.
class BitVectorAttr : public Attribute {
public:
  using Attribute::Attribute;
  /// `value` is reduced modulo 2^width.
  static BitVectorAttr get(ZORVContext *context, const dravn::APInt &value,
                           unsigned width);
  static BitVectorAttr get(ZORVContext *context, uint64_t value,
                           unsigned width);
  static bool classof(Attribute a) { return a.getKind() == AttrKind::BitVector; }

  /// The value as a big integer, made on each call for widths up to 64
  /// (which keep only the word): code that reads many constants takes
  /// getLowBits() where the width allows.
  dravn::APInt getValue() const { return impl->integerValue(); }
  unsigned getWidth() const { return impl->count; }
  /// The low 64 bits of the value: all of it when the width is at most 64.
  uint64_t getLowBits() const {
    if (impl->oneLimb)
      return impl->oneLimbMagnitude();
    return uint64_t(mpz_getlimbn(impl->integer().raw(), 0));
  }
  /// SMT-LIB literal: "#x" and lower-case hex digits when the width is a
  /// multiple of 4, otherwise "#b" and binary digits, zero-padded to the full
  /// width. Without the prefix, only the digits.
  std::string getValueAsString(bool prefix = true) const;
};

/// Predicates of smt.bv.cmp, in the order of their numbers.
enum class BVCmpPredicate : uint32_t {
  slt = 0, sle = 1, sgt = 2, sge = 3, ult = 4, ule = 5, ugt = 6, uge = 7
};
/// "slt", "sle", ..., "uge".
dravn::StringRef stringifyBVCmpPredicate(BVCmpPredicate predicate);
std::optional<BVCmpPredicate> symbolizeBVCmpPredicate(dravn::StringRef text);

/// Predicates of smt.int.cmp.
enum class IntPredicate : uint32_t { lt = 0, le = 1, gt = 2, ge = 3 };
/// "lt", "le", "gt", "ge".
dravn::StringRef stringifyIntPredicate(IntPredicate predicate);
std::optional<IntPredicate> symbolizeIntPredicate(dravn::StringRef text);

} // namespace zorv::smt

#endif
