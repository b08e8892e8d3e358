//===- Verifier.h - Checking operations against their definitions ---------===//
#ifndef ZORV_IR_VERIFIER_H
#define ZORV_IR_VERIFIER_H

#include "dravn/LogicalResult.h"

namespace zorv {
class Operation;

/// Verifies `op` and everything nested in it, each registered operation
/// against its dialect's definition. Reports the first error found (in
/// pre-order) as a diagnostic and fails.
dravn::LogicalResult verify(Operation *op);
} // namespace zorv

#endif
