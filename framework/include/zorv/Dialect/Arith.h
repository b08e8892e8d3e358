//===- Arith.h - The minimal arith dialect --------------------------------===//
#ifndef ZORV_DIALECT_ARITH_H
#define ZORV_DIALECT_ARITH_H

#include "zorv/IR/Builders.h"
#include "zorv/IR/Dialect.h"
#include "zorv/IR/OpDefinition.h"

namespace zorv::arith {

// Represents a constant integer as an operation: build takes a 64-bit value and the result's type,
// and the accessors read the number back from the operation's "value" attribute.
class ArithDialect : public Dialect {
public:
  explicit ArithDialect(ZORVContext *context);
  static dravn::StringRef getDialectNamespace() { return "arith"; }
};

/// `%c = arith.constant [value = 5] : i32`.
class ConstantOp : public Op<ConstantOp> {
public:
  using Op::Op;
  static dravn::StringRef getOperationName() { return "arith.constant"; }
  static void build(OpBuilder &builder, OperationState &state, Type type,
                    int64_t value);
  // Returns a reference rather than a copy; cast, not dyn_cast, means "value" must be present as
  // an IntegerAttr.
  const dravn::APInt &getValue() {
    return state->getAttr("value").cast<IntegerAttr>().getValue();
  }
  OpResult getResult() { return state->getResult(0); }
};

} // namespace zorv::arith

#endif
