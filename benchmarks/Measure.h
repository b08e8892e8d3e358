//===- Measure.h - Clocks, memory high-water marks and child processes ----===//
//
// Peak memory is the growth of the resident set over one measured step: the
// kernel's high-water mark is reset right before the step and read right
// after it, so setup work that came before does not count.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_BENCHMARKS_MEASURE_H
#define ZORV_BENCHMARKS_MEASURE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zorv::bench {

/// Seconds on a monotonic clock.
double now();
/// CPU seconds (user and system) used by this process so far. On a shared
/// machine this is steadier than the wall clock: it does not count the time
/// the process waits for a CPU.
double cpuNow();

/// Resident set size of this process now, and its high-water mark, in bytes.
uint64_t currentRSS();
uint64_t peakRSS();
/// Returns freed heap memory to the system and starts a new high-water
/// mark at the current resident set size. Returns that size.
uint64_t startMemoryWindow();

struct ProcessResult {
  bool started = false;
  /// Exit status (0 on success); -1 when killed by a signal.
  int exitStatus = -1;
  double seconds = 0;
  /// CPU seconds of the child, user and system.
  double cpuSeconds = 0;
  /// The child's peak resident set size in bytes.
  uint64_t peakBytes = 0;
};
/// Runs `argv` (no shell) with standard output sent to `stdoutPath` and
/// standard error to /dev/null, and waits for it.
ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::string &stdoutPath = "/dev/null");

/// Runs `body` on a thread with a stack of `stackBytes`, for code that
/// recurses as deep as the formula (the solvers' printers).
void runWithStack(size_t stackBytes, const std::function<void()> &body);

/// Size of a file in bytes, 0 if it cannot be read.
uint64_t fileSize(const std::string &path);
/// Writes `text` to `path`; false on failure.
bool writeFile(const std::string &path, const std::string &text);

} // namespace zorv::bench

#endif
