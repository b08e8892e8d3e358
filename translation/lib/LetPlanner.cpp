//===- LetPlanner.cpp - Which values of an expression get a name, and when ===//
#include "LetPlanner.h"

#include "OperatorForms.h"

#include "zorv/IR/Diagnostics.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::success;

LogicalResult LetPlanner::reportCycle(Operation *user) {
  return user->emitError(
      "uses a value whose definition depends on this operation");
}

LogicalResult LetPlanner::reportRemoved(Operation *user) {
  return user->emitError(
      "uses a declaration that an earlier reset or pop removed");
}

LogicalResult LetPlanner::reportOutsideScope(Operation *user) {
  return user->emitError("uses a value defined outside the solver scope");
}

LogicalResult LetPlanner::reportUnwritable(Value value, Operation *user) {
  Operation *def = value.getDefiningOp();
  const Block *block =
      def ? def->getBlock() : BlockArgument(value.getImpl()).getOwner();
  if (!facts.blocks.contains(block))
    return reportOutsideScope(user);
  return reportNoTerm(value, user);
}

/// Reports a value that has no text and cannot be given one; the block of
/// the value is in the scope.
LogicalResult LetPlanner::reportNoTerm(Value value, Operation *user) {
  Operation *def = value.getDefiningOp();
  if (!def)
    return user->emitError() << "uses block argument " << value.getIndex()
                                  << ", which no enclosing quantifier binds";
  if (hasNoTerm(def)) {
    if (isUnsupported(def))
      return def->emitError("operation not supported for SMTLIB emission");
    return user->emitError("uses a value before its definition");
  }
  return success();
}
