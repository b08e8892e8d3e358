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
  Step examineTop(Worklist &worklist, ValueBindings &bindings);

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
  LogicalResult checkWritable(const WorkItem &item);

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

} // namespace zorv::smt::detail

#endif
