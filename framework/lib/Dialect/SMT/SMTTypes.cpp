//===- SMTTypes.cpp - Sorts and attributes of the SMT dialect -------------===//
#include "zorv/Dialect/SMT/SMTAttributes.h"
#include "zorv/Dialect/SMT/SMTTypes.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/SmallVector.h"

using namespace zorv;
using namespace zorv::smt;

// Builds the dialect's types and bit-vector attributes, and converts comparison predicates to and
// from their keywords. Each type getter reduces its arguments to a kind, a width, an identifier
// and a parameter list, then wraps the uniqued storage that the context returns. Bit-vector values
// are first brought into the unsigned range of their width, so that equal constants reach the
// context in one form. The predicate functions share two name tables indexed by enum value.
BoolType BoolType::get(ZORVContext *context) {
  return BoolType(context->getType(TypeKind::Bool, 0, nullptr, {}));
}

IntType IntType::get(ZORVContext *context) {
  return IntType(context->getType(TypeKind::Int, 0, nullptr, {}));
}

BitVectorType BitVectorType::get(ZORVContext *context, int64_t width) {
  return BitVectorType(context->getType(TypeKind::BitVector, width, nullptr, {}));
}

ArrayType ArrayType::get(ZORVContext *context, Type domain, Type range) {
  // The order is part of the type's identity: domain first, range second.
  Type params[] = {domain, range};
  return ArrayType(context->getType(TypeKind::Array, 0, nullptr,
                                    TypeRange(dravn::ArrayRef<Type>(params))));
}

SMTFuncType SMTFuncType::get(ZORVContext *context, TypeRange domainTypes,
                             Type rangeType) {
  // The range type goes last, after the domain types, so a function from A and B to C is stored as
  // A, B, C.
  dravn::SmallVector<Type, 4> params(domainTypes.begin(), domainTypes.end());
  params.push_back(rangeType);
  return SMTFuncType(context->getType(
      TypeKind::Func, 0, nullptr,
      TypeRange(dravn::ArrayRef<Type>(params.data(), params.size()))));
}

SortType SortType::get(ZORVContext *context, StringAttr identifier,
                       TypeRange sortParams) {
  return SortType(context->getType(TypeKind::Sort, 0, identifier.getImpl(),
                                   sortParams));
}

SortType SortType::get(ZORVContext *context, dravn::StringRef identifier,
                       TypeRange sortParams) {
  return get(context, StringAttr::get(context, identifier), sortParams);
}

BitVectorAttr BitVectorAttr::get(ZORVContext *context,
                                 const dravn::APInt &value, unsigned width) {
  // A value that is already the unsigned number of `width` bits it stands
  // for (as every parsed literal is) needs no reducing.
  if (value.getBitWidth() == width && value.isUnsignedInWidth())
    return BitVectorAttr(context->getAttribute(AttrKind::BitVector, false, {},
                                               &value, {}));
  // The remainder rounds towards negative infinity, so it is never negative: -1 with width 8
  // becomes 255. It still has the bit width of the input, so the number is rebuilt from its digits
  // at the requested width, where it fits after the reduction.
  dravn::APInt reduced = value;
  mpz_fdiv_r_2exp(reduced.raw(), value.raw(), width);
  dravn::APInt sized = *dravn::APInt::fromUnsignedDigits(
      reduced.toString(16, /*isSigned=*/true), 16, width);
  return BitVectorAttr(context->getAttribute(AttrKind::BitVector, false, {},
                                             &sized, {}));
}

BitVectorAttr BitVectorAttr::get(ZORVContext *context, uint64_t value,
                                 unsigned width) {
  return get(context, dravn::APInt(64, value), width);
}

std::string BitVectorAttr::getValueAsString(bool prefix) const {
  unsigned width = getWidth();
  // Hex is used only when the digits cover the width exactly, as leading zeros carry the width.
  // The value 18 prints as #x12 at width 8 but as #b10010 at width 5.
  bool hex = width % 4 == 0;
  dravn::APInt value = getValue();
  std::string digits = hex ? value.toPaddedUnsigned(16, width / 4)
                           : value.toPaddedUnsigned(2, width);
  if (!prefix)
    return digits;
  return (hex ? "#x" : "#b") + digits;
}

namespace {
// Positions must match the enumerator values, because the functions below cast between index and
// predicate.
constexpr dravn::StringRef bvPredicateNames[] = {"slt", "sle", "sgt", "sge",
                                                 "ult", "ule", "ugt", "uge"};
constexpr dravn::StringRef intPredicateNames[] = {"lt", "le", "gt", "ge"};
} // namespace

dravn::StringRef smt::stringifyBVCmpPredicate(BVCmpPredicate predicate) {
  auto index = uint32_t(predicate);
  // A value outside the table gives an empty name instead of reading past the end.
  return index < 8 ? bvPredicateNames[index] : dravn::StringRef();
}

std::optional<BVCmpPredicate>
smt::symbolizeBVCmpPredicate(dravn::StringRef text) {
  for (uint32_t i = 0; i < 8; ++i)
    if (bvPredicateNames[i] == text)
      return BVCmpPredicate(i);
  return std::nullopt;
}

dravn::StringRef smt::stringifyIntPredicate(IntPredicate predicate) {
  auto index = uint32_t(predicate);
  return index < 4 ? intPredicateNames[index] : dravn::StringRef();
}

std::optional<IntPredicate> smt::symbolizeIntPredicate(dravn::StringRef text) {
  for (uint32_t i = 0; i < 4; ++i)
    if (intPredicateNames[i] == text)
      return IntPredicate(i);
  return std::nullopt;
}
