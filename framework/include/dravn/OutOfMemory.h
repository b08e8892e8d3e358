//===- OutOfMemory.h - Turning a failed allocation into a failure --------===//
//
// The library is built without exceptions, but the standard library still
// throws when an allocation fails. The library's entry points run their
// work through `runUnlessOutOfMemory`, so that a caller gets a reported
// failure instead of an uncaught exception that ends the process.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_OUTOFMEMORY_H
#define DRAVN_OUTOFMEMORY_H

#include <type_traits>

namespace dravn {

namespace detail {
bool runUnlessOutOfMemory(void (*call)(void *), void *body);
/// Fails as operator new fails when memory runs out (std::bad_alloc), for
/// allocators that take memory from the system themselves.
[[noreturn]] void failAllocation();
} // namespace detail

/// Runs `body()`. When an allocation fails inside it, `body` ends at once
/// and the result is false; a block of memory kept in reserve for this is
/// released first, so that the caller can still build and report its
/// message. The frames of `body` run no destructors on the way out (they
/// are built without exceptions): whatever they owned stays allocated, so
/// after a failure only the objects the caller owns are to be used again,
/// and those only to be destroyed.
template <typename Body> bool runUnlessOutOfMemory(Body &&body) {
  using BodyType = std::remove_reference_t<Body>;
  return detail::runUnlessOutOfMemory(
      [](void *erased) { (*static_cast<BodyType *>(erased))(); }, &body);
}

} // namespace dravn

#endif
