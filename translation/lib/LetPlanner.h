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

#include <cassert>
#include <cstdint>
#include <cstring>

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
  WorkItem() = default;
  explicit WorkItem(ValueBindings::Id id) : word(id) {
    assert(id < expandedBit && "too many values for the worklist");
  }
  ValueBindings::Id id() const { return word & ~expandedBit; }
  bool isExpanded() const { return word & expandedBit; }
  void markExpanded() { word |= expandedBit; }

private:
  static constexpr uint32_t expandedBit = 1u << 31;
  uint32_t word = 0;
};
static_assert(sizeof(WorkItem) == 4, "the worklist of a deep DAG is long");

/// The values of one expression on their way to be bound, its root first.
/// A stack of its own rather than a vector: the planner's walk keeps the
/// end in a register, and a vector's fields would be loaded again after
/// each store the walk makes to a slot.
class Worklist {
public:
  Worklist() = default;
  Worklist(const Worklist &) = delete;
  Worklist &operator=(const Worklist &) = delete;
  ~Worklist() {
    if (first != inlineItems)
      dravn::LargeArrayAllocator<WorkItem>().deallocate(first, capacity());
  }

  /// Drops what a failed expression left and puts the value numbered
  /// `rootId`, used by `user`, alone on the list. When `rootInPlace`, the
  /// root is written in place whatever its uses: the body of a define-fun.
  void start(ValueBindings::Id rootId, Operation *user,
             bool rootInPlace = false) {
    // The storage stays for the next expression.
    last = first;
    push(WorkItem(rootId));
    rootUser = user;
    this->rootInPlace = rootInPlace;
  }
  /// Makes room for `n` items, as deep as an expression of `n` values goes.
  /// Pages of the room that the walk does not reach are never touched.
  void reserve(size_t n) {
    if (n > capacity())
      growTo(n);
  }

  bool empty() const { return last == first; }
  size_t size() const { return size_t(last - first); }
  WorkItem &top() { return last[-1]; }
  void push(WorkItem item) {
    if (last == limit)
      growTo(2 * capacity());
    *last++ = item;
  }
  void pop() { --last; }
  /// The operation that uses the value at the top: where to report it.
  Operation *userOfTop(const ValueBindings &bindings) const {
    return size() > 1 ? bindings.valueOf(last[-2].id()).getDefiningOp()
                      : rootUser;
  }
  /// Whether the top is the root and written in place.
  bool isTopInPlaceRoot() const { return size() == 1 && rootInPlace; }
  /// The block of the root's user, if any: an operation of the scope that
  /// is being written.
  const Block *rootUserBlock() const {
    return rootUser ? rootUser->getBlock() : nullptr;
  }

private:
  friend class LetPlanner;
  size_t capacity() const { return size_t(limit - first); }
  [[gnu::noinline]] void growTo(size_t n) {
    WorkItem *larger = dravn::LargeArrayAllocator<WorkItem>().allocate(n);
    size_t count = size();
    std::memcpy(static_cast<void *>(larger), first, count * sizeof(WorkItem));
    if (first != inlineItems)
      dravn::LargeArrayAllocator<WorkItem>().deallocate(first, capacity());
    first = larger;
    last = larger + count;
    limit = larger + n;
  }

  /// Most expressions of a quantifier's body are a few values deep.
  static constexpr size_t inlineCount = 8;
  WorkItem inlineItems[inlineCount];
  /// The items are [first, last); the room ends at limit.
  WorkItem *first = inlineItems, *last = inlineItems,
           *limit = inlineItems + inlineCount;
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
  // The list's end is kept here while the walk runs and stored back
  // whenever the walk stops.
  WorkItem *last = worklist.last;
  auto push = [&](ValueBindings::Id id) {
    if (last == worklist.limit) [[unlikely]] {
      worklist.last = last;
      worklist.growTo(2 * worklist.capacity());
      last = worklist.last;
    }
    *last++ = WorkItem(id);
  };
  auto stop = [&](Step step) {
    worklist.last = last;
    return step;
  };
  // The block of the operation that uses the top and is known to lie in
  // the scope: the root's user, or a value found writable that put the top
  // on the worklist.
  const Block *userBlock = nullptr;
  while (last != worklist.first) {
    WorkItem item = last[-1];
    ValueBindings::Id id = item.id();
    Value value;
    Operation *def;
    if (item.isExpanded()) {
      // Back at a value whose operand was visited: the operands bound since
      // (by an earlier operand's expression) are passed over, and the next
      // unbound one, numbered by the expansion, is visited.
      def = bindings.valueOf(id).getDefiningOp();
      uint32_t left = bindings.operandsLeft(id);
      SlotText operandText;
      ValueBindings::Id operandId;
      Value operand;
      do {
        if (!left) {
          readyId = id;
          readyDef = def;
          return stop(Step::Ready);
        }
        operand = def->getOperand(--left);
        operandId = bindings.numberAndSlot(operand, operandText);
      } while (operandText.isBound() && !operandText.isRemoved());
      bindings.setOperandsLeft(id, left);
      push(operandId);
      userBlock = def->getBlock();
      // A removed declaration is reported by the look at the top; nothing
      // else than an unbound operand reaches the expansion directly.
      if (operandText.isBound() || operandText.isInProgress())
        continue;
      id = operandId;
      value = operand;
      def = operand.getDefiningOp();
      prefetchOperandsOf(def, bindings);
    } else {
      SlotText text = bindings.slotText(id);
      // A let name is bound before its term is printed, so a term that
      // reaches its own value finds it bound.
      if (text.isInProgress()) {
        worklist.last = last;
        (void)reportCycle(worklist.userOfTop(bindings));
        return Step::Failed;
      }
      if (text.isBound()) {
        if (text.isRemoved()) {
          worklist.last = last;
          (void)reportRemoved(worklist.userOfTop(bindings));
          return Step::Failed;
        }
        --last;
        continue;
      }
      value = bindings.valueOf(id);
      def = value.getDefiningOp();
      // A top that is new to the walk when the walk starts is the root.
      if (last - worklist.first == 1)
        userBlock = worklist.rootUserBlock();
    }
    // The top is new to the walk from here on: neither bound nor in
    // progress, numbered `id`, its operation `def`. Each expansion goes
    // down to the value's last unbound operand, until a value has none.
    while (true) {
      if (!isWritable(value, def, userBlock)) {
        worklist.last = last;
        (void)reportUnwritable(value, worklist.userOfTop(bindings));
        return Step::Failed;
      }
      // Every operand is numbered and checked before any is visited; the
      // last unbound one is visited first. Nothing is bound meanwhile, so
      // no operand needs a second look yet.
      bindings.setInProgress(id, true);
      unsigned count = def->getNumOperands();
      unsigned unbound = 0;
      ValueBindings::Id unboundId = 0;
      for (unsigned i = 0; i < count; ++i) {
        Value operand = def->getOperand(i);
        // The operand's own operands are read when it is queued: its
        // operand list lies just after its header, a line or two past its
        // number.
        if (Operation *operandDef = operand.getDefiningOp())
          __builtin_prefetch(operandDef->getOpOperands().data());
        SlotText operandText;
        ValueBindings::Id operandId =
            bindings.numberAndSlot(operand, operandText);
        if (operandText.isInProgress()) {
          worklist.last = last;
          (void)reportCycle(def);
          return Step::Failed;
        }
        if (operandText.isRemoved()) {
          worklist.last = last;
          (void)reportRemoved(def);
          return Step::Failed;
        }
        if (!operandText.isBound()) {
          unbound = i + 1;
          unboundId = operandId;
        }
      }
      last[-1].markExpanded();
      if (!unbound) {
        readyId = id;
        readyDef = def;
        return stop(Step::Ready);
      }
      Value operand = def->getOperand(unbound - 1);
      bindings.setOperandsLeft(id, unbound - 1);
      userBlock = def->getBlock();
      id = unboundId;
      value = operand;
      def = operand.getDefiningOp();
      prefetchOperandsOf(def, bindings);
      push(id);
    }
  }
  return stop(Step::Done);
}

} // namespace zorv::smt::detail

#endif
