//===- Verifier.cpp - Checking every operation against its definition -----===//
#include "zorv/IR/Verifier.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/Visitors.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/OutOfMemory.h"

using namespace zorv;

// Runs the verify hook of each operation under root, outer operations before the ones nested in
// them, and stops at the first failure; running out of memory on the way is reported as an error
// and counts as a failure too.
dravn::LogicalResult zorv::verify(Operation *root) {
  WalkResult result = WalkResult::advance();
  if (!dravn::runUnlessOutOfMemory([&] {
        result = walk(
            root,
            [](Operation *op) {
              // An operation name without a hook passes unchecked.
              auto verifyFn = op->getName().getInfo()->verify;
              if (verifyFn && dravn::failed(verifyFn(op)))
                return WalkResult::interrupt();
              return WalkResult::advance();
            },
            WalkOrder::PreOrder);
      })) {
    root->getContext()->emitError(Location::unknown())
        << "out of memory while verifying";
    return dravn::failure();
  }
  return dravn::success(!result.wasInterrupted());
}
