//===- Visitors.cpp - The iterative walk ----------------------------------===//
#include "zorv/IR/Visitors.h"
#include "zorv/IR/Operation.h"

#include <vector>

using namespace zorv;

namespace {
/// Where the walk stands inside one operation: the region and block being
/// walked and the operation to take next.
struct Frame {
  Operation *op;
  unsigned regionIndex;
  Block *block;
  Operation *nextOp;
};

/// Moves `frame` to the next nested operation to walk, or returns null when
/// the operation has none left. The operation after the returned one is
/// taken now, before the returned one is walked.
Operation *advance(Frame &frame) {
  while (true) {
    if (frame.nextOp) {
      Operation *op = frame.nextOp;
      frame.nextOp = op->getNextNode();
      return op;
    }
    if (frame.block)
      frame.block = frame.block->getNextNode();
    else if (frame.regionIndex < frame.op->getNumRegions())
      frame.block = frame.op->getRegion(frame.regionIndex).getFirstBlock();
    if (frame.block) {
      frame.nextOp = frame.block->getFirstOp();
      continue;
    }
    // This region is done (or was empty): go to the next one.
    if (frame.regionIndex >= frame.op->getNumRegions())
      return nullptr;
    ++frame.regionIndex;
    if (frame.regionIndex >= frame.op->getNumRegions())
      return nullptr;
  }
}
} // namespace

WalkResult
detail::walk(Operation *root,
             const std::function<WalkResult(Operation *)> &callback,
             WalkOrder order) {
  std::vector<Frame> stack;
  auto enter = [&](Operation *op) -> WalkResult {
    if (order == WalkOrder::PreOrder) {
      WalkResult result = callback(op);
      if (result.wasInterrupted())
        return result;
      if (result.wasSkipped())
        return WalkResult::advance();
    }
    stack.push_back(Frame{op, 0, nullptr, nullptr});
    return WalkResult::advance();
  };
  if (enter(root).wasInterrupted())
    return WalkResult::interrupt();
  while (!stack.empty()) {
    if (Operation *nested = advance(stack.back())) {
      if (enter(nested).wasInterrupted())
        return WalkResult::interrupt();
      continue;
    }
    Operation *done = stack.back().op;
    stack.pop_back();
    if (order == WalkOrder::PostOrder &&
        callback(done).wasInterrupted())
      return WalkResult::interrupt();
  }
  return WalkResult::advance();
}
