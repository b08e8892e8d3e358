//===- Verifier.cpp - Checking every operation against its definition -----===//
#include "zorv/IR/Verifier.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/Visitors.h"

using namespace zorv;

// Runs the verify hook of each operation's definition over the tree under root, parents before the
// operations nested in them, and fails at the first hook that fails; an operation without a hook
// passes.
dravn::LogicalResult zorv::verify(Operation *root) {
  WalkResult result = walk(
      root,
      [](Operation *op) {
        auto verifyFn = op->getName().getInfo()->verify;
        if (verifyFn && dravn::failed(verifyFn(op)))
          return WalkResult::interrupt();
        return WalkResult::advance();
      },
      WalkOrder::PreOrder);
  return dravn::success(!result.wasInterrupted());
}
