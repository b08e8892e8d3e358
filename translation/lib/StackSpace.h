//===- StackSpace.h - How much of the thread's stack is left -------------===//
//
// The quantifier printer recurses once per level of quantifier nesting. Its
// depth limit keeps it far from the end of an ordinary stack, but a thread
// may have been given much less; this tells it when to stop before the
// stack runs out.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_STACKSPACE_H
#define ZORV_TARGET_SMTLIB_STACKSPACE_H

#include <cstddef>
#include <cstdint>

namespace zorv::smt::detail {

class StackSpace {
public:
  /// Whether fewer than `reserve` bytes of stack lie below the caller's
  /// frame. Always false where the stack's bounds cannot be found. The
  /// object must be used on one thread only: the first call finds that
  /// thread's stack, which for the main thread means reading the process's
  /// memory map.
  bool isBelow(size_t reserve);

private:
  bool known = false;
  /// The lowest address of the stack, or 0 when unknown.
  uintptr_t low = 0;
};

} // namespace zorv::smt::detail

#endif
