//===- SMTTypes.h - Sorts of the SMT dialect ------------------------------===//
#ifndef ZORV_DIALECT_SMT_SMTTYPES_H
#define ZORV_DIALECT_SMT_SMTTYPES_H

#include "zorv/IR/Attributes.h"
#include "zorv/IR/Types.h"

#include <utility>

namespace zorv::smt {

// Describes the sorts of SMT terms as light handles over shared type data. Each class is told
// apart by the kind stored in that data: classof compares the kind, and the accessors then read
// the fields that belong to it. isAnySMTValueType and SMTTypeVisitor switch over the same kinds,
// so a new sort has to be added to both.
class BoolType : public Type {
public:
  using Type::Type;
  static BoolType get(ZORVContext *context);
  static bool classof(Type type) { return type.getKind() == TypeKind::Bool; }
};

class IntType : public Type {
public:
  using Type::Type;
  static IntType get(ZORVContext *context);
  static bool classof(Type type) { return type.getKind() == TypeKind::Int; }
};

class BitVectorType : public Type {
public:
  using Type::Type;
  static BitVectorType get(ZORVContext *context, int64_t width);
  static bool classof(Type type) {
    return type.getKind() == TypeKind::BitVector;
  }
  int64_t getWidth() const { return impl->width; }
};

class ArrayType : public Type {
public:
  using Type::Type;
  static ArrayType get(ZORVContext *context, Type domain, Type range);
  static bool classof(Type type) { return type.getKind() == TypeKind::Array; }
  // The parameter list is positional: domain (index type) first, range (element type) second.
  Type getDomainType() const { return Type(impl->params[0]); }
  Type getRangeType() const { return Type(impl->params[1]); }
};

/// A function's signature: domain types and one range type.
class SMTFuncType : public Type {
public:
  using Type::Type;
  static SMTFuncType get(ZORVContext *context, TypeRange domainTypes,
                         Type rangeType);
  static bool classof(Type type) { return type.getKind() == TypeKind::Func; }
  TypeRange getDomainTypes() const {
    // The range type sits last in the same list, so the domain is all but the final entry. For
    // (Int, Bool) -> Int there are 3 parameters: the first 2 are the domain and entry 2 is the
    // range. A function without arguments has 1 parameter and an empty domain.
    return TypeRange(impl->params, impl->numParams - 1);
  }
  Type getRangeType() const { return Type(impl->params[impl->numParams - 1]); }
};

/// An uninterpreted sort with an identifier and sort parameters.
class SortType : public Type {
public:
  using Type::Type;
  static SortType get(ZORVContext *context, StringAttr identifier,
                      TypeRange sortParams = {});
  static SortType get(ZORVContext *context, dravn::StringRef identifier,
                      TypeRange sortParams = {});
  static bool classof(Type type) { return type.getKind() == TypeKind::Sort; }
  StringAttr getIdentifier() const { return StringAttr(impl->identifier); }
  TypeRange getSortParams() const {
    // Unlike a function type, a sort has no range at the end, so the full list is returned.
    return TypeRange(impl->params, impl->numParams);
  }
};

/// Whether `type` is one of the six sorts above.
inline bool isAnySMTValueType(Type type) {
  switch (type.getKind()) {
  case TypeKind::Bool:
  case TypeKind::Int:
  case TypeKind::BitVector:
  case TypeKind::Array:
  case TypeKind::Func:
  case TypeKind::Sort:
    return true;
  // TypeKind::Integer is distinct from TypeKind::Int: only the latter is an SMT sort.
  case TypeKind::Integer:
    return false;
  }
  return false;
}

/// Calls visitSMTType for the class of a type, or visitInvalidSMTType.
template <typename ConcreteType, typename ResultType = void,
          typename... ExtraArgs>
class SMTTypeVisitor {
public:
  ResultType dispatchSMTTypeVisitor(Type type, ExtraArgs... args) {
    auto *self = static_cast<ConcreteType *>(this);
    // The kind has been matched before each cast, so the cast agrees with the class's classof.
    switch (type.getKind()) {
    case TypeKind::Bool:
      return self->visitSMTType(type.cast<BoolType>(), args...);
    case TypeKind::Int:
      return self->visitSMTType(type.cast<IntType>(), args...);
    case TypeKind::BitVector:
      return self->visitSMTType(type.cast<BitVectorType>(), args...);
    case TypeKind::Array:
      return self->visitSMTType(type.cast<ArrayType>(), args...);
    case TypeKind::Func:
      return self->visitSMTType(type.cast<SMTFuncType>(), args...);
    case TypeKind::Sort:
      return self->visitSMTType(type.cast<SortType>(), args...);
    case TypeKind::Integer:
      break;
    }
    // Reached for TypeKind::Integer, after the break.
    return self->visitInvalidSMTType(type, args...);
  }

  /// Types of no SMT class.
  ResultType visitInvalidSMTType(Type, ExtraArgs...) { return ResultType(); }
  /// Classes without a visit of their own.
  ResultType visitUnhandledSMTType(Type, ExtraArgs...) { return ResultType(); }

#define ZORV_SMT_TYPE_DEFAULT(CLASS)                                           \
  ResultType visitSMTType(CLASS type, ExtraArgs... args) {                     \
    return static_cast<ConcreteType *>(this)->visitUnhandledSMTType(type,      \
                                                                    args...);  \
  }
  // As with the op visitor, declaring a visitSMTType in the concrete class hides these defaults
  // unless a using-declaration brings them back.
  ZORV_SMT_TYPE_DEFAULT(BoolType)
  ZORV_SMT_TYPE_DEFAULT(IntType)
  ZORV_SMT_TYPE_DEFAULT(BitVectorType)
  ZORV_SMT_TYPE_DEFAULT(ArrayType)
  ZORV_SMT_TYPE_DEFAULT(SMTFuncType)
  ZORV_SMT_TYPE_DEFAULT(SortType)
#undef ZORV_SMT_TYPE_DEFAULT
};

} // namespace zorv::smt

#endif
