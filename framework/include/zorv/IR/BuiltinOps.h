//===- BuiltinOps.h - The builtin dialect and its module operation --------===//
#ifndef ZORV_IR_BUILTINOPS_H
#define ZORV_IR_BUILTINOPS_H

#include "zorv/IR/Builders.h"
#include "zorv/IR/Dialect.h"
#include "zorv/IR/OpDefinition.h"

namespace zorv {

class BuiltinDialect : public Dialect {
public:
  explicit BuiltinDialect(ZORVContext *context);
  static dravn::StringRef getDialectNamespace() { return "builtin"; }
};

/// `module { ... }`: the usual top-level operation, one region with one
/// block.
class ModuleOp : public Op<ModuleOp> {
public:
  using Op::Op;
  static dravn::StringRef getOperationName() { return "module"; }
  /// Creates a module with an empty body block.
  static void build(OpBuilder &builder, OperationState &state);
  /// A detached module with an empty body, owned by the caller.
  static ModuleOp create(ZORVContext *context,
                         Location location = Location::unknown());

  Region &getBodyRegion() { return state->getRegion(0); }
  Block *getBody() { return state->getRegion(0).getFirstBlock(); }
};

} // namespace zorv

#endif
