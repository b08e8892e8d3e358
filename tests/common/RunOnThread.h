//===- RunOnThread.h - Running test code on a thread of a given stack -----===//
//
// The library runs on its caller's thread, and threads other than the main
// one often have far less stack than it. Tests of deep input run their work
// on such a thread, so that a recursion as deep as the input shows as a
// crash here instead of passing on the main thread's large stack.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TESTS_SUPPORT_RUNONTHREAD_H
#define ZORV_TESTS_SUPPORT_RUNONTHREAD_H

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace zorv::test {

/// Runs `work` on a new thread with `stackBytes` of stack and waits for it.
inline void runOnThreadWithStack(size_t stackBytes,
                                 const std::function<void()> &work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
  pthread_t thread;
  auto run = [](void *argument) -> void * {
    (*static_cast<const std::function<void()> *>(argument))();
    return nullptr;
  };
  int created = pthread_create(&thread, &attributes, run,
                               const_cast<std::function<void()> *>(&work));
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
}

} // namespace zorv::test

#endif // ZORV_TESTS_SUPPORT_RUNONTHREAD_H
