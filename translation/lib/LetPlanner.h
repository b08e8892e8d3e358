//===- LetPlanner.h - Which values of an expression get a name, and when -===//
//
// An expression is a DAG of values. The planner walks it with a worklist,
// operands before their users, and decides for each value whether it is
// bound to a let name or written in place at its single use. It finds the
// values that cannot be written at all (defined outside the scope, unbound
// block arguments, cycles, declarations a pop or reset removed) and reports
// them on the operation that uses them. The term writer asks it for the
// next value to bind and prints; the planner itself writes nothing.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_LETPLANNER_H
#define ZORV_TARGET_SMTLIB_LETPLANNER_H

#include "OperatorForms.h"
#include "ScopeCheck.h"
#include "ValueBindings.h"

#include "zorv/IR/Operation.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/SmallVector.h"

#include <cstdint>
#include <vector>

namespace zorv::smt::detail {

using dravn::LogicalResult;

/// One value waiting to be bound, with the operation that uses it (the
/// place to report a value that cannot be written).
struct WorkItem {
  Value value;
  Operation *user;
  /// Whether its operands have been queued already.
  bool expanded = false;
  /// Whether `id` holds the value's number in the bindings already.
  bool numbered = false;
  ValueBindings::Id id = 0;
  /// Once expanded: where the numbers of its operands begin in the
  /// planner's operand list.
  uint32_t firstOperand = 0;
  /// Written in place whatever its uses: the body of a define-fun.
  bool inPlace = false;
};
using Worklist = dravn::SmallVector<WorkItem, 6>;

/// How a value that is ready gets its text.
enum class BindingKind {
  /// Named by a let, which its users refer to.
  Let,
  /// Its whole term is its text, written in place at its single use.
  InPlace,
};

class LetPlanner {
public:
  LetPlanner(const SMTEmissionOptions &options, const ScopeFacts &facts)
      : options(options), facts(facts) {}

  /// What examining the top of a worklist found.
  enum class Step {
    /// A value that cannot be written; reported.
    Failed,
    /// The top was bound already and is gone from the list.
    Dropped,
    /// Its unbound operands are on the list above it.
    Queued,
    /// Every operand of the top is bound: the top is to be bound now.
    Ready,
  };
  /// Looks at the top of `worklist`: drops it when it is bound, queues its
  /// unbound operands above it, or finds it ready to be bound.
  Step planTop(Worklist &worklist, ValueBindings &bindings);

  /// How the value at the top, once Ready, is to be bound.
  BindingKind bindingOf(const WorkItem &item) const {
    return item.inPlace ||
                   (options.inlineSingleUseValues && item.value.hasOneUse())
               ? BindingKind::InPlace
               : BindingKind::Let;
  }

  /// Takes the top off the worklist once it is bound.
  void finishTop(Worklist &worklist, ValueBindings &bindings) {
    const WorkItem &top = worklist.back();
    bindings.setInProgress(top.id, false);
    operandIds.resize(top.firstOperand);
    worklist.pop_back();
  }

  /// The number of operand `index` of an expanded item, counted from its
  /// firstOperand.
  ValueBindings::Id operandId(uint32_t firstOperand, unsigned index) const {
    return operandIds[firstOperand + index];
  }

private:
  /// Whether the value of `item` can be given a text; reports why not.
  LogicalResult checkWritable(const WorkItem &item) {
    const Block *block = item.value.getParentBlock();
    if (!block || (block != lastBlockInScope && !facts.blocks.contains(block)))
      return reportOutsideScope(item);
    lastBlockInScope = block;
    Operation *def = item.value.getDefiningOp();
    if (!def || hasNoTerm(def))
      return reportUnwritable(item);
    return dravn::success();
  }
  static LogicalResult reportCycle(Operation *user);
  static LogicalResult reportRemoved(Operation *user);
  static LogicalResult reportOutsideScope(const WorkItem &item);
  static LogicalResult reportUnwritable(const WorkItem &item);

  const SMTEmissionOptions &options;
  const ScopeFacts &facts;
  /// The block of the last value found in the scope: most values of an
  /// expression are defined in one block, which then needs no probe.
  const Block *lastBlockInScope = nullptr;
  /// The numbers of the operands of every expanded value on the worklists,
  /// each value's after those of the values below it: a value is bound,
  /// and its numbers dropped, before any value below it.
  std::vector<ValueBindings::Id> operandIds;
};

// The planner's step runs once or twice per value of every expression: it
// is inline, so that the term writer's loop holds it.
inline LetPlanner::Step LetPlanner::planTop(Worklist &worklist,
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

} // namespace zorv::smt::detail

#endif
