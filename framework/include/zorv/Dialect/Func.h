//===- Func.h - The minimal func dialect ----------------------------------===//
#ifndef ZORV_DIALECT_FUNC_H
#define ZORV_DIALECT_FUNC_H

#include "zorv/IR/Builders.h"
#include "zorv/IR/Dialect.h"
#include "zorv/IR/OpDefinition.h"

namespace zorv::func {

// Represents functions and their returns as operations, where a function keeps its name in an
// attribute and its body in its first region. FuncOp::build leaves one empty block, which the
// caller then fills and closes with a ReturnOp.
class FuncDialect : public Dialect {
public:
  explicit FuncDialect(ZORVContext *context);
  static dravn::StringRef getDialectNamespace() { return "func"; }
};

/// `func.func [name = "f"] { ... }`.
class FuncOp : public Op<FuncOp> {
public:
  using Op::Op;
  static dravn::StringRef getOperationName() { return "func.func"; }
  /// A function with one empty body block.
  static void build(OpBuilder &builder, OperationState &state,
                    dravn::StringRef name);
  dravn::StringRef getSymName() {
    return state->getAttr("name").cast<StringAttr>().getValue();
  }
  // Region 0 is the body.
  Region &getBody() { return state->getRegion(0); }
};

/// `func.return(%v...)`.
class ReturnOp : public Op<ReturnOp> {
public:
  using Op::Op;
  static dravn::StringRef getOperationName() { return "func.return"; }
  // With the default empty range the return carries no values.
  static void build(OpBuilder &builder, OperationState &state,
                    ValueRange operands = {});
};

} // namespace zorv::func

#endif
