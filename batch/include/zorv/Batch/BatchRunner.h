//===- BatchRunner.h - Many independent jobs on a pool of threads ---------===//
//
// Runs one job per input on a pool of threads and hands the reports back in
// input order, however the jobs finish. A job never sees another job's
// state, so one failing input does not stop the others.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_BATCH_BATCHRUNNER_H
#define ZORV_BATCH_BATCHRUNNER_H

#include <cstddef>
#include <functional>
#include <string>

namespace zorv::batch {

class ProgressLine;

/// What one job produced: its text for standard output, its text for
/// standard error, and its exit status (0 for success).
struct JobReport {
  std::string output;
  std::string diagnostics;
  int status = 0;
};

struct BatchOptions {
  /// Jobs that run at once; 0 means one per core this process may use.
  unsigned jobs = 0;
  /// Redrawn as jobs finish, and cleared around every delivery; may be null.
  ProgressLine *progress = nullptr;
  /// Asked before each job starts (on the worker threads, so it must be
  /// safe to call from any thread); once it says true, no further job
  /// starts, and the jobs already running finish and are delivered up to
  /// the first input that never ran.
  std::function<bool()> stopRequested;
};

struct BatchSummary {
  /// Inputs whose report was delivered.
  size_t delivered = 0;
  /// Delivered inputs with a non-zero status.
  size_t failed = 0;
  /// The stop flag cut the batch short.
  bool interrupted = false;
};

/// Runs `job(i)` for every i in [0, count) on up to `options.jobs` threads.
/// `deliver(i, report)` is called on the calling thread, for i in increasing
/// order, as soon as reports 0..i are all there; the report may be moved
/// from. Returns once every report is delivered (or the batch stopped).
BatchSummary runBatch(size_t count, const std::function<JobReport(size_t)> &job,
                      const std::function<void(size_t, JobReport &)> &deliver,
                      const BatchOptions &options);

/// The number of cores this process may run on (its CPU affinity), at
/// least 1.
unsigned availableCores();

} // namespace zorv::batch

#endif
