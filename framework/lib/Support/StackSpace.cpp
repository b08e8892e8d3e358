//===- StackSpace.cpp - How much of the thread's stack is left -----------===//
#include "dravn/StackSpace.h"

#include <pthread.h>

using namespace dravn;

namespace {

/// The lowest address of the calling thread's stack, or 0. For the main
/// thread the size is its resource limit (ulimit -s), as it may grow to it.
uintptr_t findStackBottom() {
#if defined(__GLIBC__)
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0)
    return 0;
  void *address = nullptr;
  size_t size = 0;
  int found = pthread_attr_getstack(&attributes, &address, &size);
  pthread_attr_destroy(&attributes);
  return found == 0 ? reinterpret_cast<uintptr_t>(address) : 0;
#else
  return 0;
#endif
}

} // namespace

size_t StackSpace::remaining() {
  if (!known) {
    low = findStackBottom();
    known = true;
  }
  if (!low)
    return SIZE_MAX;
  // The stack grows down, towards `low`.
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here < low ? 0 : here - low;
}

bool StackSpace::isBelow(size_t reserve) { return remaining() < reserve; }
