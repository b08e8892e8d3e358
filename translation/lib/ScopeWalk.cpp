//===- ScopeWalk.cpp - The post-order walk of a solver scope's body ------===//
#include "ScopeWalk.h"

#include "zorv/Dialect/SMT/SMTOps.h"

#include "dravn/SmallVector.h"

using namespace zorv;
using namespace zorv::smt::detail;

namespace {

bool isSolver(Operation *op) { return isa<smt::SolverOp>(op); }

/// The solver scope that `solver` holds and nothing else, if any.
Operation *onlyNestedSolver(Operation *solver) {
  if (solver->getNumRegions() != 1)
    return nullptr;
  Block *body = solver->getRegion(0).getFirstBlock();
  if (!body || !body->hasOneOp() || !isSolver(&body->front()))
    return nullptr;
  return &body->front();
}

/// An operation whose nested operations are being walked.
struct Frame {
  Operation *op;
  unsigned nextRegion = 0;
  Block *block = nullptr;
  Operation *nextOp = nullptr;

  /// The next operation directly inside `op`, or null after the last.
  Operation *nextChild() {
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
    return child;
  }
};

} // namespace

Operation *NestedScopeChains::chainEnd(Operation *solver) {
  dravn::SmallVector<Operation *, 8> path;
  Operation *end = solver;
  while (true) {
    if (auto known = ends.find(end); known != ends.end()) {
      end = known->second;
      break;
    }
    Operation *inner = onlyNestedSolver(end);
    if (!inner)
      break;
    path.push_back(end);
    end = inner;
  }
  for (Operation *op : path)
    ends[op] = end;
  return end;
}

WalkResult smt::detail::walkScopeBody(
    Block *body, const std::function<WalkResult(Operation *)> &visit,
    NestedScopeChains &chains) {
  // Iterative: the body may nest as deep as the input does.
  std::vector<Frame> stack;
  auto enter = [&](Operation *op) {
    stack.push_back({isSolver(op) ? chains.chainEnd(op) : op});
  };
  for (Operation *top = body->getFirstOp(); top; top = top->getNextNode()) {
    enter(top);
    while (!stack.empty()) {
      if (Operation *child = stack.back().nextChild()) {
        enter(child);
        continue;
      }
      Operation *done = stack.back().op;
      stack.pop_back();
      if (visit(done).wasInterrupted())
        return WalkResult::interrupt();
    }
  }
  return WalkResult::advance();
}
