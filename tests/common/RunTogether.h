//===- RunTogether.h - Threads that start their work at the same moment ---===//
//
// Tests of concurrent calls want the calls to overlap, not to run one after
// the other as threads happen to start: every thread waits at a common
// start line until all of them are there.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TESTS_SUPPORT_RUNTOGETHER_H
#define ZORV_TESTS_SUPPORT_RUNTOGETHER_H

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace zorv::test {

/// Runs `work(i)` for i in [0, threadCount) on as many threads, released
/// together, and waits for all of them.
inline void runTogether(int threadCount, const std::function<void(int)> &work) {
  std::atomic<int> waiting{threadCount};
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i)
    threads.emplace_back([&, i] {
      --waiting;
      while (waiting.load() > 0)
        std::this_thread::yield();
      work(i);
    });
  for (std::thread &thread : threads)
    thread.join();
}

} // namespace zorv::test

#endif // ZORV_TESTS_SUPPORT_RUNTOGETHER_H
