//===- ScopeWalk.h - The post-order walk of a solver scope's body --------===//
//
// Both passes of a solver scope visit every operation nested in its body in
// post-order. A solver scope nested in the body has been exported on its
// own before, so visiting it again changes nothing; only what lies inside
// it is written once more. The walk therefore steps over chains of solver
// scopes that hold nothing but the next one, which keeps deep nesting
// linear instead of walking the whole chain again for every scope in it.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_SCOPEWALK_H
#define ZORV_TARGET_SMTLIB_SCOPEWALK_H

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/Visitors.h"

#include "dravn/DenseMap.h"
#include "dravn/SmallVector.h"

#include <cstdint>
#include <vector>

namespace zorv::smt::detail {

/// Remembers, for the solver scopes seen nested, the innermost scope of the
/// chain each one opens. Shared by all scopes of one export.
class NestedScopeChains {
public:
  /// The first solver scope below `solver`, itself included, that holds
  /// anything but one other solver scope.
  Operation *chainEnd(Operation *solver);

private:
  dravn::DenseMap<Operation *, Operation *> ends;
};

/// An operation whose nested operations are being walked.
struct WalkFrame {
  Operation *op;
  unsigned nextRegion = 0;
  Block *block = nullptr;
  Operation *nextOp = nullptr;
  /// Whether the frame walks a check's chosen block, after the check was
  /// visited: the check is not visited again when the frame ends.
  bool chosen = false;

  /// The next operation directly inside `op`, or null after the last.
  /// A walk keeps the frame it is in as locals, in registers (a frame in
  /// memory would have its fields stored and loaded again at every step),
  /// and stores only the frames around it.
  [[gnu::always_inline]] static Operation *
  nextChild(Operation *op, unsigned &nextRegion, Block *&block,
            Operation *&nextOp) {
    while (!nextOp) {
      if (block)
        block = block->getNextNode();
      while (!block) {
        if (nextRegion == op->getNumRegions())
          return nullptr;
        block = op->getRegion(nextRegion++).getFirstBlock();
      }
      nextOp = block->getFirstOp();
    }
    Operation *child = nextOp;
    nextOp = child->getNextNode();
    // Operations lie in their arena in about the order of the walk, each
    // a line or two after the last: loading a page ahead keeps the walk,
    // which touches every operation of a large program, off memory.
    __builtin_prefetch(
        reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(child) + 4096));
    return child;
  }
};

inline bool isSolverScope(Operation *op) { return isa<SolverOp>(op); }

/// The walk of both functions below. When `Observed`, the regions of an
/// smt.check are not walked with it; after each visit, `enterChosen()` names
/// the block that goes on in place of the operation just visited, or null,
/// and `leaveChosen()` is called once that block is done.
template <bool Observed, typename Visit, typename EnterChosen,
          typename LeaveChosen>
WalkResult walkScopeOperations(Block *body, Visit &&visit,
                               EnterChosen &&enterChosen,
                               LeaveChosen &&leaveChosen,
                               NestedScopeChains &chains) {
  // Iterative: the body may nest as deep as the input does. Most bodies
  // nest a few levels (a check's regions, a quantifier), which the frames
  // around the current one hold without an allocation per scope. The
  // body's own operations are walked by a loop of their own, without a
  // frame: most of a large scope's operations stand there.
  Operation *op = nullptr;
  unsigned nextRegion = 0;
  Block *block = nullptr;
  Operation *nextOp = nullptr;
  bool chosen = false;
  bool inFrame = false;
  dravn::SmallVector<WalkFrame, 8> around;
  auto open = [&](WalkFrame frame) {
    if (inFrame)
      around.push_back({op, nextRegion, block, nextOp, chosen});
    inFrame = true;
    op = frame.op;
    nextRegion = frame.nextRegion;
    block = frame.block;
    nextOp = frame.nextOp;
    chosen = frame.chosen;
  };
  auto enter = [&](Operation *entered) {
    if constexpr (Observed)
      if (isa<CheckOp>(entered)) {
        // No region of it is walked now: the frame ends at once.
        open({entered, entered->getNumRegions()});
        return;
      }
    open({isSolverScope(entered) ? chains.chainEnd(entered) : entered});
  };
  // Visits `done`, whose regions are done, and goes on in the block chosen
  // in its place, if any.
  auto finish = [&](Operation *done) {
    if (visit(done).wasInterrupted())
      return false;
    if constexpr (Observed)
      if (Block *chosenBlock = enterChosen())
        open({done, done->getNumRegions(), chosenBlock,
              chosenBlock->getFirstOp(), /*chosen=*/true});
    return true;
  };
  for (Operation *top = body->getFirstOp(); top; top = top->getNextNode()) {
    // A page ahead, as nextChild loads: a large scope's first pass is the
    // first to touch most of its operations.
    __builtin_prefetch(reinterpret_cast<const void *>(
        reinterpret_cast<uintptr_t>(top) + 4096));
    if (!top->getNumRegions()) {
      if (!finish(top))
        return WalkResult::interrupt();
      // The block chosen in its place, if any, is walked now.
      if (!inFrame)
        continue;
    } else {
      enter(top);
    }
    while (inFrame) {
      if (Operation *child =
              WalkFrame::nextChild(op, nextRegion, block, nextOp)) {
        // Most operations have no regions: they are done as soon as they
        // are met.
        if (!child->getNumRegions()) {
          if (!finish(child))
            return WalkResult::interrupt();
          continue;
        }
        enter(child);
        continue;
      }
      Operation *done = op;
      bool doneChosen = chosen;
      if (around.empty()) {
        inFrame = false;
      } else {
        const WalkFrame &outer = around.back();
        op = outer.op;
        nextRegion = outer.nextRegion;
        block = outer.block;
        nextOp = outer.nextOp;
        chosen = outer.chosen;
        around.pop_back();
      }
      if constexpr (Observed)
        if (doneChosen) {
          leaveChosen();
          continue;
        }
      (void)doneChosen;
      if (!finish(done))
        return WalkResult::interrupt();
    }
  }
  return WalkResult::advance();
}

/// Walks the operations of `body` in post-order, as zorv::walk over each of
/// them in turn would, but passes over nested solver scopes that hold only
/// the next scope of their chain: neither they nor their bodies are
/// visited, and the chain's innermost scope is walked in their place.
/// Every nested solver scope must have been exported successfully before.
/// `visit` takes an Operation * and returns a WalkResult.
template <typename Visit>
WalkResult walkScopeBody(Block *body, Visit &&visit,
                         NestedScopeChains &chains) {
  auto none = [] { return static_cast<Block *>(nullptr); };
  return walkScopeOperations<false>(body, visit, none, [] {}, chains);
}

/// Walks `body` as walkScopeBody does, but the regions of an smt.check are
/// not walked with it. After each visit, `enterChosen()` names the block
/// that goes on in place of the operation just visited (the block of the
/// region its answer chose), or null; that block is walked next, as if it
/// stood there, and `leaveChosen()` is called once it is done.
template <typename Visit, typename EnterChosen, typename LeaveChosen>
WalkResult walkObservedScopeBody(Block *body, Visit &&visit,
                                 EnterChosen &&enterChosen,
                                 LeaveChosen &&leaveChosen,
                                 NestedScopeChains &chains) {
  return walkScopeOperations<true>(body, visit, enterChosen, leaveChosen,
                                   chains);
}

/// Calls `visit` (taking an Operation *, returning a WalkResult) on every
/// solver scope under `root` in the order of a post-order zorv::walk: each
/// after the scopes nested in it. Operations without regions hold no scope
/// and are not walked into (a solver scope without one is still visited).
///
/// A program has most of its operations inside its scopes, and most
/// programs have no scope nested in another. Once as many scopes were met
/// as the context holds, none is left anywhere: the scopes still open are
/// visited at once, innermost first, and the rest of the program is not
/// walked. (Scopes of other programs in the same context, or made and not
/// inserted, only let the walk go on to the end.)
template <typename Visit>
WalkResult walkSolverScopes(Operation *root, Visit &&visit) {
  uint64_t met = 0, held = 0;
  // Whether `scope`, just met, is the last one the context holds.
  auto isLastScope = [&](Operation *scope) {
    if (!met++)
      held = scope->getName().getNumLiveOperations();
    return met == held;
  };
  // As in walkScopeOperations, the current frame is kept in locals.
  Operation *op = root;
  unsigned nextRegion = 0;
  Block *block = nullptr;
  Operation *nextOp = nullptr;
  std::vector<WalkFrame> around;
  bool allMet = isSolverScope(root) && isLastScope(root);
  while (true) {
    // With every scope met, what is left open holds no other scope.
    if (Operation *child =
            allMet ? nullptr
                   : WalkFrame::nextChild(op, nextRegion, block, nextOp)) {
      if (child->getNumRegions()) {
        around.push_back({op, nextRegion, block, nextOp});
        op = child;
        nextRegion = 0;
        block = nullptr;
        nextOp = nullptr;
        allMet = isSolverScope(child) && isLastScope(child);
      } else if (isSolverScope(child)) {
        allMet = isLastScope(child);
        if (visit(child).wasInterrupted())
          return WalkResult::interrupt();
      }
      continue;
    }
    if (isSolverScope(op) && visit(op).wasInterrupted())
      return WalkResult::interrupt();
    if (around.empty())
      return WalkResult::advance();
    const WalkFrame &outer = around.back();
    op = outer.op;
    nextRegion = outer.nextRegion;
    block = outer.block;
    nextOp = outer.nextOp;
    around.pop_back();
  }
}

} // namespace zorv::smt::detail

#endif
