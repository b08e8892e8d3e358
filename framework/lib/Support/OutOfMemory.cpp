//===- OutOfMemory.cpp - Turning a failed allocation into a failure ------===//
//
// The one source of the library built with exceptions: it catches what a
// failed allocation throws through the code it calls.
//
//===----------------------------------------------------------------------===//
#include "dravn/OutOfMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

/// Freed when an allocation fails, so that the failure can still be
/// reported; taken again by the next guarded call.
constexpr size_t reserveBytes = size_t(256) << 10;
std::atomic<void *> reserve{nullptr};

void takeReserve() {
  if (reserve.load(std::memory_order_relaxed))
    return;
  void *block = std::malloc(reserveBytes);
  void *expected = nullptr;
  if (block && !reserve.compare_exchange_strong(expected, block))
    std::free(block);
}

void releaseReserve() { std::free(reserve.exchange(nullptr)); }

} // namespace

bool dravn::detail::runUnlessOutOfMemory(void (*call)(void *), void *body) {
  takeReserve();
  try {
    call(body);
    return true;
  } catch (const std::bad_alloc &) {
    releaseReserve();
    return false;
  }
}

void dravn::detail::failAllocation() { throw std::bad_alloc(); }
