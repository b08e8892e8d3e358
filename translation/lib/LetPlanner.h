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

#include "dravn/LargeArrayAllocator.h"

#include "absl/container/inlined_vector.h"

#include <cassert>
#include <cstdint>

namespace zorv::smt::detail {

using dravn::LogicalResult;

/// One value of an expression waiting to be bound, by its number in the
/// bindings, which lead back to the value, and whether its operands have
/// been looked at. Operands are visited one at a time, the last first, so
/// every item but the first was put on the worklist by the item just below
/// it, which is the operation that uses it. How many operands an expanded
/// value still has to visit is kept in its slot of the bindings.
class WorkItem {
public:
  explicit WorkItem(ValueBindings::Id id) : word(id) {
    assert(id < expandedBit && "too many values for the worklist");
  }
  ValueBindings::Id id() const { return word & ~expandedBit; }
  bool isExpanded() const { return word & expandedBit; }
  void markExpanded() { word |= expandedBit; }

private:
  static constexpr uint32_t expandedBit = 1u << 31;
  uint32_t word;
};
static_assert(sizeof(WorkItem) == 4, "the worklist of a deep DAG is long");

/// The values of one expression on their way to be bound, its root first.
class Worklist {
public:
  /// Drops what a failed expression left and puts the value numbered
  /// `rootId`, used by `user`, alone on the list. When `rootInPlace`, the
  /// root is written in place whatever its uses: the body of a define-fun.
  void start(ValueBindings::Id rootId, Operation *user,
             bool rootInPlace = false) {
    // Erasing keeps the storage, which clear would free.
    items.erase(items.begin(), items.end());
    items.push_back(WorkItem(rootId));
    rootUser = user;
    this->rootInPlace = rootInPlace;
  }
  /// Makes room for `n` items, as deep as an expression of `n` values goes.
  void reserve(size_t n) { items.reserve(n); }

  bool empty() const { return items.empty(); }
  size_t size() const { return items.size(); }
  WorkItem &top() { return items.back(); }
  void push(WorkItem item) { items.push_back(item); }
  void pop() { items.pop_back(); }
  /// The operation that uses the value at the top: where to report it.
  Operation *userOfTop(const ValueBindings &bindings) const {
    return items.size() > 1
               ? bindings.valueOf(items[items.size() - 2].id()).getDefiningOp()
               : rootUser;
  }
  /// Whether the top is the root and written in place.
  bool isTopInPlaceRoot() const { return items.size() == 1 && rootInPlace; }

private:
  absl::InlinedVector<WorkItem, 8, dravn::LargeArrayAllocator<WorkItem>> items;
  Operation *rootUser = nullptr;
  bool rootInPlace = false;
};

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
  /// Looks at the top of `worklist`: drops it when it is bound, puts its
  /// next unbound operand above it, or finds it ready to be bound.
  Step planTop(Worklist &worklist, ValueBindings &bindings);

  /// How the value at the top, once Ready, is to be bound.
  BindingKind bindingOf(const Worklist &worklist, Value value) const {
    return worklist.isTopInPlaceRoot() ||
                   (options.inlineSingleUseValues && value.hasOneUse())
               ? BindingKind::InPlace
               : BindingKind::Let;
  }

  /// Takes the top off the worklist once it is bound.
  void finishTop(Worklist &worklist, ValueBindings &bindings) {
    bindings.setInProgress(worklist.top().id(), false);
    worklist.pop();
  }

private:
  /// Whether `value` can be given a text; reports why not on `user`.
  LogicalResult checkWritable(Value value, Operation *user) {
    if (!facts.blocks.contains(value.getParentBlock()))
      return reportOutsideScope(user);
    Operation *def = value.getDefiningOp();
    if (!def || hasNoTerm(def))
      return reportUnwritable(value, user);
    return dravn::success();
  }
  /// Looks at every operand of the top, which is expanded now: numbers
  /// them, and reports a cycle or a removed declaration among them.
  LogicalResult expand(WorkItem &item, Operation *def,
                       ValueBindings &bindings);
  static LogicalResult reportCycle(Operation *user);
  static LogicalResult reportRemoved(Operation *user);
  static LogicalResult reportOutsideScope(Operation *user);
  static LogicalResult reportUnwritable(Value value, Operation *user);

  const SMTEmissionOptions &options;
  const ScopeFacts &facts;
};

// The planner's step runs once or twice per value of every expression: it
// is inline, so that the term writer's loop holds it.
inline LogicalResult LetPlanner::expand(WorkItem &item, Operation *def,
                                        ValueBindings &bindings) {
  ValueBindings::Id id = item.id();
  bindings.setInProgress(id, true);
  unsigned count = def->getNumOperands();
  for (unsigned i = 0; i < count; ++i) {
    Value operand = def->getOperand(i);
    // The operand's own operands are read when it is queued: its operand
    // list lies just after its header, a line or two past its number.
    if (Operation *operandDef = operand.getDefiningOp())
      __builtin_prefetch(operandDef->getOpOperands().data());
    ValueBindings::Id operandId = bindings.numberOf(operand);
    if (bindings.isInProgress(operandId))
      return reportCycle(def);
    if (bindings.isBoundAndRemoved(operandId))
      return reportRemoved(def);
  }
  item.markExpanded();
  bindings.setOperandsLeft(id, count);
  return dravn::success();
}

inline LetPlanner::Step LetPlanner::planTop(Worklist &worklist,
                                            ValueBindings &bindings) {
  WorkItem &item = worklist.top();
  ValueBindings::Id id = item.id();
  Operation *def;
  if (!item.isExpanded()) {
    // A let name is bound before its term is printed, so a term that
    // reaches its own value finds it bound.
    if (bindings.isInProgress(id)) {
      (void)reportCycle(worklist.userOfTop(bindings));
      return Step::Failed;
    }
    if (bindings.isBound(id)) {
      if (bindings.isBoundAndRemoved(id)) {
        (void)reportRemoved(worklist.userOfTop(bindings));
        return Step::Failed;
      }
      worklist.pop();
      return Step::Dropped;
    }
    Value value = bindings.valueOf(id);
    if (failed(checkWritable(value, worklist.userOfTop(bindings))))
      return Step::Failed;
    def = value.getDefiningOp();
    if (failed(expand(item, def, bindings)))
      return Step::Failed;
  } else {
    def = bindings.valueOf(id).getDefiningOp();
  }
  // The operands bound since the expansion (by an earlier operand's
  // expression) are passed over; the next unbound one goes on top. Each
  // was numbered by the expansion.
  uint32_t left = bindings.operandsLeft(id);
  while (left) {
    unsigned index = --left;
    Value operand = def->getOperand(index);
    ValueBindings::Id operandId = bindings.numberOf(operand);
    if (bindings.isBound(operandId) && !bindings.isBoundAndRemoved(operandId))
      continue;
    bindings.setOperandsLeft(id, left);
    // The operand is expanded next, and the numbers of its own operands
    // are then looked up: their words are mostly not in the cache yet.
    if (Operation *operandDef = operand.getDefiningOp())
      for (unsigned j = 0, n = operandDef->getNumOperands(); j < n && j < 4;
           ++j)
        bindings.prefetch(operandDef->getOperand(j));
    // `item` is not used below: pushing may move the worklist.
    worklist.push(WorkItem(operandId));
    return Step::Queued;
  }
  return Step::Ready;
}

} // namespace zorv::smt::detail

#endif
