//===- Process.h - Running a program with a time limit --------------------===//
#ifndef SOLVERCHECK_PROCESS_H
#define SOLVERCHECK_PROCESS_H

#include <string>
#include <vector>

namespace solvercheck {

struct ProcessResult {
  /// Exit status, or -1 when the process ended by a signal.
  int exitCode = -1;
  int signal = 0;
  bool timedOut = false;
  bool startFailed = false;
  std::string out, err;
};

/// Runs `argv` in `workDir` and collects both output streams. After
/// `timeoutSeconds` the process (and everything it started) is killed; with
/// `memoryLimitMB`, its address space is limited to that much.
ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::string &workDir, double timeoutSeconds,
                         unsigned memoryLimitMB = 0);

} // namespace solvercheck

#endif
