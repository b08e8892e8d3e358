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

#include "zorv/IR/Operation.h"
#include "zorv/IR/Visitors.h"

#include "dravn/DenseMap.h"

#include <functional>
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

/// Walks the operations of `body` in post-order, as zorv::walk over each of
/// them in turn would, but passes over nested solver scopes that hold only
/// the next scope of their chain: neither they nor their bodies are
/// visited, and the chain's innermost scope is walked in their place.
/// Every nested solver scope must have been exported successfully before.
WalkResult walkScopeBody(Block *body,
                         const std::function<WalkResult(Operation *)> &visit,
                         NestedScopeChains &chains);

} // namespace zorv::smt::detail

#endif
