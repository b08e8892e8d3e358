//===- Visitors.h - Walking nested operations -----------------------------===//
//
// The walk is iterative: its depth in the C++ stack does not grow with the
// nesting depth of the IR.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IR_VISITORS_H
#define ZORV_IR_VISITORS_H

#include <functional>
#include <type_traits>

namespace zorv {

class Operation;

class WalkResult {
  enum class Kind { Interrupt, Advance, Skip };

public:
  static WalkResult interrupt() { return WalkResult(Kind::Interrupt); }
  static WalkResult advance() { return WalkResult(Kind::Advance); }
  /// Pre-order only: do not walk into this operation's regions.
  static WalkResult skip() { return WalkResult(Kind::Skip); }
  bool wasInterrupted() const { return kind == Kind::Interrupt; }
  bool wasSkipped() const { return kind == Kind::Skip; }
  bool operator==(const WalkResult &) const = default;

private:
  explicit WalkResult(Kind kind) : kind(kind) {}
  Kind kind;
};

enum class WalkOrder { PreOrder, PostOrder };

namespace detail {
/// Walks `op` and everything nested in it: regions, blocks and operations
/// in order. Post-order visits nested operations before their parent; the
/// operation after the current one in its block is taken before the current
/// one is walked, so a callback may erase the operation it is given. The
/// first interrupt ends the walk and is returned.
WalkResult walk(Operation *op,
                const std::function<WalkResult(Operation *)> &callback,
                WalkOrder order = WalkOrder::PostOrder);
} // namespace detail

/// Walks with a callback returning WalkResult or nothing.
template <typename Callback>
WalkResult walk(Operation *op, Callback &&callback,
                WalkOrder order = WalkOrder::PostOrder) {
  if constexpr (std::is_same_v<std::invoke_result_t<Callback, Operation *>,
                               void>) {
    return detail::walk(
        op,
        [&](Operation *nested) {
          callback(nested);
          return WalkResult::advance();
        },
        order);
  } else {
    return detail::walk(op, callback, order);
  }
}

} // namespace zorv

#endif
