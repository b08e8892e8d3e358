//===- BatchRunner.cpp - Many independent jobs on a pool of threads -------===//
#include "zorv/Batch/BatchRunner.h"

#include "zorv/Batch/ProgressLine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace zorv::batch {

unsigned availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can be smaller than the machine: a process pinned to 2 of 16 cores gets 2.
  // If the call fails, `hardware_concurrency` may itself answer 0, hence the lower bound of 1.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0)
      return unsigned(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The reports of one batch, filled by the workers in any order and taken
// out by the delivering thread in input order. Everything but `next` is
// guarded by `mutex`.
struct ReportSlots {
  explicit ReportSlots(size_t count) : reports(count), ready(count, 0) {}

  std::vector<JobReport> reports;
  std::vector<unsigned char> ready;
  size_t finished = 0;
  unsigned liveWorkers = 0;
  // Relaxed order is enough, since the counter just hands out distinct indices; the reports
  // themselves pass through `mutex`. It runs past `count` as workers find no input left.
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable changed;
};

bool stopRequested(const BatchOptions &options) {
  return options.stopRequested && options.stopRequested();
}

void runWorker(ReportSlots &slots, size_t count,
               const std::function<JobReport(size_t)> &job,
               const BatchOptions &options) {
  // The stop is asked before an index is taken, so a taken index is run and published. The inputs
  // that ran thus form a gapless prefix.
  while (!stopRequested(options)) {
    size_t index = slots.next.fetch_add(1, std::memory_order_relaxed);
    if (index >= count)
      break;
    JobReport report = job(index);
    std::lock_guard<std::mutex> lock(slots.mutex);
    slots.reports[index] = std::move(report);
    slots.ready[index] = 1;
    ++slots.finished;
    slots.changed.notify_one();
  }
  std::lock_guard<std::mutex> lock(slots.mutex);
  --slots.liveWorkers;
  slots.changed.notify_one();
}

} // namespace

BatchSummary runBatch(size_t count, const std::function<JobReport(size_t)> &job,
                      const std::function<void(size_t, JobReport &)> &deliver,
                      const BatchOptions &options) {
  BatchSummary summary;
  if (count == 0)
    return summary;
  unsigned threadCount = options.jobs ? options.jobs : availableCores();
  threadCount = unsigned(std::min<size_t>(threadCount, count));

  ReportSlots slots(count);
  // Set before any thread starts: a quick worker decrements it on leaving, and the loop below
  // reads zero as "no more reports will come".
  slots.liveWorkers = threadCount;
  std::vector<std::thread> workers;
  workers.reserve(threadCount);
  for (unsigned t = 0; t < threadCount; ++t)
    workers.emplace_back(runWorker, std::ref(slots), count, std::cref(job),
                         std::cref(options));

  ProgressLine *progress = options.progress;
  // The timed wait lets the progress line's rate and time left move on
  // while a long job holds up everything else.
  constexpr auto redrawInterval = std::chrono::milliseconds(100);
  size_t nextToDeliver = 0;
  std::unique_lock<std::mutex> lock(slots.mutex);
  while (nextToDeliver < count) {
    if (!slots.ready[nextToDeliver]) {
      // A worker publishes its report before it leaves, both under the mutex, so an empty slot
      // with no live worker can never fill.
      if (slots.liveWorkers == 0)
        break; // stopped: this input never ran
      slots.changed.wait_for(lock, redrawInterval);
    }
    while (nextToDeliver < count && slots.ready[nextToDeliver]) {
      JobReport report = std::move(slots.reports[nextToDeliver]);
      slots.reports[nextToDeliver] = JobReport();
      size_t finished = slots.finished;
      // Delivery and drawing run unlocked, so slow output does not keep workers from publishing.
      lock.unlock();
      if (progress)
        progress->clear();
      deliver(nextToDeliver, report);
      ++summary.delivered;
      // `status` is a plain int, so moving from the report leaves it readable.
      if (report.status != 0)
        ++summary.failed;
      if (progress)
        progress->update(finished, count, /*force=*/true);
      lock.lock();
      ++nextToDeliver;
    }
    if (progress) {
      size_t finished = slots.finished;
      lock.unlock();
      progress->update(finished, count);
      lock.lock();
    }
  }
  // Leaving workers need the mutex to count themselves out; joining with it held would deadlock.
  lock.unlock();
  for (std::thread &worker : workers)
    worker.join();
  if (progress)
    progress->clear();
  summary.interrupted = summary.delivered < count;
  return summary;
}

} // namespace zorv::batch
