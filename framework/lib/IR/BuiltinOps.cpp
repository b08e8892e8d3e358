//===- BuiltinOps.cpp - The builtin dialect and its module operation ------===//
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/ZORVContext.h"

using namespace zorv;
using dravn::LogicalResult;
using dravn::success;

namespace {
// Defines the builtin dialect and its module operation, a plain container with one region holding
// one block without arguments. The dialect constructor registers the operation with this verifier,
// and `ModuleOp::build` makes the matching shape. The checks run in order: the region count is
// settled before region 0 is read, and the single block before `front()` is used, so an empty
// region is reported instead of dereferenced.
LogicalResult verifyModule(Operation *op) {
  if (op->getNumOperands() || op->getNumResults() || op->getNumRegions() != 1 ||
      !op->getAttrDictionary().empty())
    return op->emitOpError(
        "expected no operands, results or attributes and one region");
  if (!op->getRegion(0).hasOneBlock())
    return op->emitOpError("body must have exactly one block");
  if (op->getRegion(0).front().getNumArguments())
    return op->emitOpError("body must have no arguments");
  return success();
}

} // namespace

BuiltinDialect::BuiltinDialect(ZORVContext *context)
    : Dialect(getDialectNamespace(), context,
              dravn::TypeID::get<BuiltinDialect>()) {
  OperationNameInfo info;
  info.name = ModuleOp::getOperationName();
  info.dialect = this;
  info.typeID = dravn::TypeID::get<ModuleOp>();
  info.verify = verifyModule;
  context->registerOperation(info);
}

void ModuleOp::build(OpBuilder &builder, OperationState &state) {
  // The empty block is added at once because the verifier rejects a region without one.
  state.addRegion().push_back(Block::create(builder.getContext(), {}));
}

ModuleOp ModuleOp::create(ZORVContext *context, Location location) {
  OpBuilder builder(context);
  return builder.create<ModuleOp>(location);
}

