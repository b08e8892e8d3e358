//===- StackSpace.cpp - How much of the thread's stack is left -----------===//
#include "StackSpace.h"

#include <pthread.h>

using namespace zorv::smt::detail;

namespace {

/// The lowest address of the calling thread's stack, or 0.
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

bool StackSpace::isBelow(size_t reserve) {
  if (!known) {
    low = findStackBottom();
    known = true;
  }
  if (!low)
    return false;
  // The stack grows down, towards `low`.
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here < low || here - low < reserve;
}
