//===- LetPlanner.cpp - Which values of an expression get a name, and when ===//
#include "LetPlanner.h"

#include "OperatorForms.h"

#include "zorv/IR/Diagnostics.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::success;

namespace {

LogicalResult reportCycle(Operation *user) {
  return user->emitError(
      "uses a value whose definition depends on this operation");
}

LogicalResult reportRemoved(Operation *user) {
  return user->emitError(
      "uses a declaration that an earlier reset or pop removed");
}

} // namespace

/// Reports a value that has no text and cannot be given one.
LogicalResult LetPlanner::checkWritable(const WorkItem &item) {
  Value value = item.value;
  const Block *block = value.getParentBlock();
  if (!block || (block != lastBlockInScope && !facts.blocks.contains(block)))
    return item.user->emitError("uses a value defined outside the solver scope");
  lastBlockInScope = block;
  Operation *def = value.getDefiningOp();
  if (!def)
    return item.user->emitError() << "uses block argument "
                                  << value.getIndex()
                                  << ", which no enclosing quantifier binds";
  if (hasNoTerm(def)) {
    if (isUnsupported(def))
      return def->emitError("operation not supported for SMTLIB emission");
    return item.user->emitError("uses a value before its definition");
  }
  return success();
}

LetPlanner::Step LetPlanner::examineTop(Worklist &worklist,
                                        ValueBindings &bindings) {
  WorkItem &item = worklist.back();
  if (item.expanded)
    return Step::Ready;
  ValueBindings::Id id =
      item.numbered ? item.id : bindings.numberOf(item.value);
  // A let name is bound before its term is printed, so a term that reaches
  // its own value finds it bound.
  if (bindings.isInProgress(id)) {
    (void)reportCycle(item.user);
    return Step::Failed;
  }
  if (const ValueText *text = bindings.lookup(id)) {
    if (text->removed) {
      (void)reportRemoved(item.user);
      return Step::Failed;
    }
    worklist.pop_back();
    return Step::Dropped;
  }
  if (failed(checkWritable(item)))
    return Step::Failed;
  item.expanded = true;
  item.numbered = true;
  item.id = id;
  item.firstOperand = uint32_t(operandIds.size());
  bindings.setInProgress(id, true);
  Operation *def = item.value.getDefiningOp();
  bool queued = false;
  // `item` is not used below: queuing may move the worklist.
  for (unsigned i = 0, e = def->getNumOperands(); i < e; ++i) {
    Value operand = def->getOperand(i);
    ValueBindings::Id operandId = bindings.numberOf(operand);
    operandIds.push_back(operandId);
    if (bindings.isInProgress(operandId)) {
      (void)reportCycle(def);
      return Step::Failed;
    }
    if (const ValueText *text = bindings.lookup(operandId)) {
      if (text->removed) {
        (void)reportRemoved(def);
        return Step::Failed;
      }
      continue;
    }
    // The operand is expanded soon, and the numbers of its own operands
    // are then looked up: their slots are mostly not in the cache yet.
    if (Operation *operandDef = operand.getDefiningOp())
      for (unsigned j = 0, n = operandDef->getNumOperands(); j < n && j < 4;
           ++j)
        bindings.prefetch(operandDef->getOperand(j));
    worklist.push_back({operand, def, false, true, operandId});
    queued = true;
  }
  return queued ? Step::Queued : Step::Ready;
}
