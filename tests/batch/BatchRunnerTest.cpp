//===- BatchRunnerTest.cpp - Order, concurrency and stops of the pool -----===//
#include "zorv/Batch/BatchRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using zorv::batch::BatchOptions;
using zorv::batch::JobReport;
using zorv::batch::runBatch;

// Reports delivered in input order, with each input's own text and status.
struct Delivered {
  std::vector<size_t> order;
  std::vector<std::string> outputs;
  // Overwritten by each delivery, so it holds the thread of the last one.
  std::thread::id thread;

  std::function<void(size_t, JobReport &)> sink() {
    // The callback holds a pointer to this object, which must therefore outlive the runBatch call.
    // It appends without a lock, which works only because reports are delivered one at a time.
    return [this](size_t index, JobReport &report) {
      order.push_back(index);
      outputs.push_back(report.output);
      thread = std::this_thread::get_id();
    };
  }
};

TEST(BatchRunnerTest, DeliversInInputOrderWhenJobsFinishInReverse) {
  // Job i may finish only after job i + 1 has: with a thread per input the
  // jobs complete last to first, and the reports must still come out first
  // to last.
  for (unsigned count : {2u, 5u, 12u}) {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<bool> finished(count + 1, false);
    // The extra last entry is a sentinel: job count - 1 waits on it and can finish at once, which
    // starts the chain. With count 2, job 1 passes on finished[2], and then job 0 on finished[1].
    finished[count] = true;
    auto job = [&](size_t i) {
      std::unique_lock<std::mutex> lock(mutex);
      // Indexing a vector<bool> gives a proxy object; the cast makes the predicate return a plain
      // value.
      cv.wait(lock, [&] { return bool(finished[i + 1]); });
      finished[i] = true;
      // All waiting jobs share one condition variable, but each waits for a different entry.
      // Waking just one could pick a job whose entry is still false, and the chain would stall.
      cv.notify_all();
      return JobReport{"out" + std::to_string(i), "", 0};
    };
    Delivered delivered;
    BatchOptions options;
    // Every job needs a thread of its own. With fewer, the first jobs would hold all threads while
    // waiting for a later job that could not start.
    options.jobs = count;
    auto summary = runBatch(count, job, delivered.sink(), options);
    ASSERT_EQ(delivered.order.size(), count);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(delivered.order[i], i);
      EXPECT_EQ(delivered.outputs[i], "out" + std::to_string(i));
    }
    // Reports come out on the thread that called runBatch, not on a pool thread.
    EXPECT_EQ(delivered.thread, std::this_thread::get_id());
    EXPECT_EQ(summary.delivered, count);
    EXPECT_FALSE(summary.interrupted);
  }
}

TEST(BatchRunnerTest, RunsEveryInputOnceAndNeverMoreThanJobsAtOnce) {
  for (unsigned jobs : {1u, 3u, 8u}) {
    constexpr size_t count = 400;
    std::vector<std::atomic<int>> runs(count);
    std::atomic<int> running{0}, mostAtOnce{0};
    auto job = [&](size_t i) {
      int now = ++running;
      int seen = mostAtOnce.load();
      // Raises the maximum without a lock. A failed exchange reloads seen: with now 3 and seen 2,
      // if another job stores 4 first, seen becomes 4 and the loop ends without lowering the
      // maximum.
      while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
      }
      // Eight of the 400 jobs (0, 50, up to 350) sleep briefly, so that others overtake them and
      // the threads do not run in step.
      if (i % 50 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++runs[i];
      --running;
      return JobReport{};
    };
    Delivered delivered;
    BatchOptions options;
    options.jobs = jobs;
    runBatch(count, job, delivered.sink(), options);
    for (size_t i = 0; i < count; ++i)
      ASSERT_EQ(runs[i].load(), 1) << "input " << i << " with " << jobs;
    // Only the upper bound is checked here; how many jobs really overlap depends on scheduling.
    EXPECT_LE(mostAtOnce.load(), int(jobs));
    EXPECT_EQ(delivered.order.size(), count);
  }
}

TEST(BatchRunnerTest, AllJobsOverlapWhenThePoolIsWideEnough) {
  // Each job waits until all four run: the batch can only finish when the
  // pool really runs four at once.
  constexpr unsigned jobs = 4;
  std::atomic<unsigned> arrived{0};
  auto job = [&](size_t) {
    ++arrived;
    // A pool that ran fewer than four at once would hang here rather than fail an expectation.
    while (arrived.load() < jobs)
      std::this_thread::yield();
    return JobReport{};
  };
  Delivered delivered;
  BatchOptions options;
  options.jobs = jobs;
  EXPECT_EQ(runBatch(jobs, job, delivered.sink(), options).delivered, jobs);
}

TEST(BatchRunnerTest, FailingInputsAreCountedAndTheRestGoOn) {
  auto job = [](size_t i) {
    // Of the inputs 0 to 9, this fails 1, 4 and 7, hence the three failures expected below.
    if (i % 3 == 1)
      return JobReport{"", "input " + std::to_string(i) + " failed\n", 1};
    return JobReport{"ok\n", "", 0};
  };
  std::vector<int> statuses;
  BatchOptions options;
  options.jobs = 4;
  auto summary = runBatch(
      10, job,
      [&](size_t, JobReport &report) { statuses.push_back(report.status); },
      options);
  // A failed input still counts as delivered.
  EXPECT_EQ(summary.delivered, 10u);
  EXPECT_EQ(summary.failed, 3u);
  EXPECT_EQ(statuses, (std::vector<int>{0, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
}

TEST(BatchRunnerTest, StopDeliversAPrefixAndStartsNothingNew) {
  std::atomic<bool> stop{false};
  std::atomic<size_t> started{0};
  auto job = [&](size_t i) {
    ++started;
    // The stop is raised from inside a job, while the batch is running and the other thread may be
    // busy.
    if (i == 5)
      stop = true;
    return JobReport{};
  };
  Delivered delivered;
  BatchOptions options;
  options.jobs = 2;
  options.stopRequested = [&] { return stop.load(); };
  auto summary = runBatch(1000, job, delivered.sink(), options);
  EXPECT_TRUE(summary.interrupted);
  // Input 5 itself and whatever the other thread had taken finish; nothing
  // after them starts.
  EXPECT_GE(summary.delivered, 6u);
  // Inputs 0 to 5 make six starts; the bound leaves room for two more out of the 1000.
  EXPECT_LE(started.load(), 8u);
  // Index i at position i means that the delivered reports have no gap and begin at input 0.
  for (size_t i = 0; i < delivered.order.size(); ++i)
    EXPECT_EQ(delivered.order[i], i);
}

TEST(BatchRunnerTest, EmptyBatchRunsNothing) {
  Delivered delivered;
  auto summary = runBatch(
      0, [](size_t) { return JobReport{}; }, delivered.sink(), BatchOptions());
  EXPECT_EQ(summary.delivered, 0u);
  EXPECT_FALSE(summary.interrupted);
}

TEST(BatchRunnerTest, DefaultPoolIsTheCoresOfThisProcess) {
  EXPECT_GE(zorv::batch::availableCores(), 1u);
  // hardware_concurrency may return 0 when the count is unknown, hence the lower limit of 1.
  EXPECT_LE(zorv::batch::availableCores(),
            std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace
