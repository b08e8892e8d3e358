//===- StackSpace.h - How much of the thread's stack is left -------------===//
//
// Every recursion over input (nested types and attribute arrays in the
// parser, nested quantifiers in the export) asks this before it goes one
// level deeper, so that a thread with a small stack ends in a clear error
// instead of a crash. Depth limits keep the recursions far from the end of
// an ordinary stack; this covers the threads and processes given less.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_STACKSPACE_H
#define DRAVN_STACKSPACE_H

#include <cstddef>
#include <cstdint>

namespace dravn {

/// Whether the code is built with AddressSanitizer, whose frames are
/// several times larger than ordinary ones.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool stackFramesAreSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool stackFramesAreSanitized = true;
#else
inline constexpr bool stackFramesAreSanitized = false;
#endif
#else
inline constexpr bool stackFramesAreSanitized = false;
#endif

/// The stack a recursive step must find left before it goes one level
/// deeper: room for the frames down to its next check and for reporting an
/// error on the way out.
inline constexpr size_t recursionStackReserve =
    stackFramesAreSanitized ? size_t(128) << 10 : size_t(32) << 10;

class StackSpace {
public:
  /// Whether fewer than `reserve` bytes of stack lie below the caller's
  /// frame. Always false where the stack's bounds cannot be found. The
  /// object must be used on one thread only: the first call finds that
  /// thread's stack, which for the main thread means reading the process's
  /// memory map.
  bool isBelow(size_t reserve = recursionStackReserve);

  /// The bytes of stack below the caller's frame, or SIZE_MAX where the
  /// stack's bounds cannot be found.
  size_t remaining();

private:
  bool known = false;
  /// The lowest address of the stack, or 0 when unknown.
  uintptr_t low = 0;
};

} // namespace dravn

#endif
