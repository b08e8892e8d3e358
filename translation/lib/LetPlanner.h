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
  /// The block of the root's user, if any: an operation of the scope that
  /// is being written.
  const Block *rootUserBlock() const {
    return rootUser ? rootUser->getBlock() : nullptr;
  }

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

  /// Where walking a worklist stopped.
  enum class Step {
    /// A value that cannot be written; reported.
    Failed,
    /// The worklist is empty: every value on it is bound.
    Done,
    /// Every operand of the top is bound: the top is to be bound now.
    Ready,
  };
  /// Walks `worklist`, dropping the values found bound and putting the
  /// next unbound operand of each value above it, until the value at the
  /// top is ready to be bound; its number and operation go to `id` and
  /// `def`.
  [[gnu::always_inline]] Step planNext(Worklist &worklist,
                                       ValueBindings &bindings,
                                       ValueBindings::Id &id,
                                       Operation *&def);

  /// How the value at the top, once Ready, is to be bound.
  BindingKind bindingOf(const Worklist &worklist, Value value) const {
    return worklist.isTopInPlaceRoot() ||
                   (options.inlineSingleUseValues && value.hasOneUse())
               ? BindingKind::InPlace
               : BindingKind::Let;
  }

  /// Takes the top, numbered `id`, off the worklist once it is bound. The
  /// number comes from planNext: reading it back from the list would wait
  /// on the list's header, its item and then the slot, one after another.
  void finishTop(Worklist &worklist, ValueBindings &bindings,
                 ValueBindings::Id id) {
    assert(worklist.top().id() == id && "the top is the value just bound");
    bindings.setInProgress(id, false);
    worklist.pop();
  }

private:
  /// Whether `value` can be given a text; reports why not on `user`.
  /// `def` is the value's operation, or null for a block argument;
  /// `userBlock`, when not null, the block of an operation that uses the
  /// value and was found writable: a value defined in the same block lies
  /// in the scope too.
  bool isWritable(Value value, Operation *def,
                  const Block *userBlock = nullptr) const {
    if (userBlock && def && def->getBlock() == userBlock)
      return !hasNoTerm(def);
    const Block *block =
        def ? def->getBlock() : BlockArgument(value.getImpl()).getOwner();
    return facts.blocks.contains(block) && def && !hasNoTerm(def);
  }
  [[gnu::noinline]] LogicalResult reportUnwritable(Value value,
                                                   Operation *user);
  /// Starts loading the numbers of the operands of `def`, which is
  /// expanded next: their words are mostly not in the cache yet.
  static void prefetchOperandsOf(Operation *def,
                                 const ValueBindings &bindings) {
    if (!def)
      return;
    for (unsigned j = 0, n = def->getNumOperands(); j < n && j < 4; ++j)
      bindings.prefetch(def->getOperand(j));
  }
  static LogicalResult reportCycle(Operation *user);
  static LogicalResult reportRemoved(Operation *user);
  static LogicalResult reportOutsideScope(Operation *user);
  static LogicalResult reportNoTerm(Value value, Operation *user);

  const SMTEmissionOptions &options;
  const ScopeFacts &facts;
};

// The planner's walk runs through every value of every expression: it is
// inline, so that the term writer's loop holds it, and it goes from one
// value to the next without leaving the loop.
inline LetPlanner::Step LetPlanner::planNext(Worklist &worklist,
                                             ValueBindings &bindings,
                                             ValueBindings::Id &readyId,
                                             Operation *&readyDef) {
  // The block of the operation that uses the top and is known to lie in
  // the scope: the root's user, or a value found writable that put the top
  // on the worklist.
  const Block *userBlock = nullptr;
  while (!worklist.empty()) {
    ValueBindings::Id id = worklist.top().id();
    Operation *def;
    if (worklist.top().isExpanded()) {
      def = bindings.valueOf(id).getDefiningOp();
    } else {
      SlotText text = bindings.slotText(id);
      // A let name is bound before its term is printed, so a term that
      // reaches its own value finds it bound.
      if (text.isInProgress()) {
        (void)reportCycle(worklist.userOfTop(bindings));
        return Step::Failed;
      }
      if (text.isBound()) {
        if (text.isRemoved()) {
          (void)reportRemoved(worklist.userOfTop(bindings));
          return Step::Failed;
        }
        worklist.pop();
        continue;
      }
      Value value = bindings.valueOf(id);
      def = value.getDefiningOp();
      // A top that is new to the walk when the walk starts is the root.
      if (worklist.size() == 1)
        userBlock = worklist.rootUserBlock();
      // The top is new to the walk from here on: neither bound nor in
      // progress, numbered, its operation `def`.
    expand:
      if (!isWritable(value, def, userBlock)) {
        (void)reportUnwritable(value, worklist.userOfTop(bindings));
        return Step::Failed;
      }
      // Every operand is numbered and checked before any is visited; the
      // last unbound one is visited first. Nothing is bound meanwhile, so
      // no operand needs a second look yet.
      bindings.setInProgress(id, true);
      unsigned count = def->getNumOperands();
      unsigned unbound = 0;
      for (unsigned i = 0; i < count; ++i) {
        Value operand = def->getOperand(i);
        // The operand's own operands are read when it is queued: its
        // operand list lies just after its header, a line or two past its
        // number.
        if (Operation *operandDef = operand.getDefiningOp())
          __builtin_prefetch(operandDef->getOpOperands().data());
        SlotText operandText = bindings.slotText(bindings.numberOf(operand));
        if (operandText.isInProgress()) {
          (void)reportCycle(def);
          return Step::Failed;
        }
        if (operandText.isRemoved()) {
          (void)reportRemoved(def);
          return Step::Failed;
        }
        if (!operandText.isBound())
          unbound = i + 1;
      }
      worklist.top().markExpanded();
      if (unbound) {
        // Operands are numbered by now, so this finds the number at once.
        Value operand = def->getOperand(unbound - 1);
        ValueBindings::Id operandId = bindings.numberOf(operand);
        bindings.setOperandsLeft(id, unbound - 1);
        userBlock = def->getBlock();
        id = operandId;
        value = operand;
        def = operand.getDefiningOp();
        prefetchOperandsOf(def, bindings);
        worklist.push(WorkItem(id));
        goto expand;
      }
      readyId = id;
      readyDef = def;
      return Step::Ready;
    }
    // Back at a value whose operand was visited: the operands bound since
    // (by an earlier operand's expression) are passed over, and the next
    // unbound one, numbered by the expansion, is visited.
    uint32_t left = bindings.operandsLeft(id);
    bool queued = false;
    while (left) {
      unsigned index = --left;
      Value operand = def->getOperand(index);
      ValueBindings::Id operandId = bindings.numberOf(operand);
      SlotText operandText = bindings.slotText(operandId);
      if (operandText.isBound() && !operandText.isRemoved())
        continue;
      bindings.setOperandsLeft(id, left);
      Operation *operandDef = operand.getDefiningOp();
      prefetchOperandsOf(operandDef, bindings);
      worklist.push(WorkItem(operandId));
      userBlock = def->getBlock();
      queued = true;
      break;
    }
    if (queued)
      continue;
    readyId = id;
    readyDef = def;
    return Step::Ready;
  }
  return Step::Done;
}

} // namespace zorv::smt::detail

#endif
