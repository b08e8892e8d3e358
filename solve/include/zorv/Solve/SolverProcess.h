//===- SolverProcess.h - A solver as a child process behind pipes ---------===//
//
// Starts a solver with posix_spawn in a process group of its own, writes
// its input and reads its output without blocking, and always reaps it:
// destroying the object kills the group and waits for the child. Several
// processes are driven at once by one poll loop, each wait with a deadline.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_SOLVERPROCESS_H
#define ZORV_SOLVE_SOLVERPROCESS_H

#include "zorv/Solve/ResponseReader.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zorv::smt {

using Clock = std::chrono::steady_clock;

class SolverProcess;
/// Why a pump ended.
enum class PumpResult { Ready, Deadline, Interrupted };
PumpResult pumpProcesses(const std::vector<SolverProcess *> &processes,
                         std::optional<Clock::time_point> deadline,
                         const std::function<bool()> &ready);

class SolverProcess {
public:
  /// Starts `argv` (argv[0] searched on PATH). On failure returns null and
  /// sets `error`; `notFound` tells a missing program from other faults.
  static std::unique_ptr<SolverProcess>
  start(const std::vector<std::string> &argv, std::string &error,
        bool &notFound);
  ~SolverProcess();
  SolverProcess(const SolverProcess &) = delete;
  SolverProcess &operator=(const SolverProcess &) = delete;

  /// Appends `text` to what is still to be written to the solver's input.
  void queue(std::string_view text);
  bool hasQueuedInput() const { return written < input.size(); }
  size_t queuedInputBytes() const { return input.size() - written; }
  /// Closes the input once everything queued is written.
  void closeInputWhenWritten() { closeAfterInput = true; }

  ResponseReader &output() { return reader; }
  /// The end of the error stream (at most a few KiB), for messages.
  const std::string &errorText() const { return errors; }
  /// The solver closed its output: it ended or is about to.
  bool outputClosed() const { return outFd < 0; }
  /// Whether a write failed because the solver stopped reading.
  bool inputBroken() const { return broken; }

  /// Kills the process group and reaps the child (idempotent).
  void kill();
  /// Waits up to `grace` for the child to end by itself, then kills it;
  /// returns how it ended ("exited with status 3", "ended by signal 11
  /// (Segmentation fault)").
  std::string finish(std::chrono::milliseconds grace);
  /// Whether it ended by a signal that it did not get from us.
  bool crashed() const { return termSignal != 0 && !killedByUs; }
  int exitCode() const { return exitStatus; }

private:
  friend PumpResult pumpProcesses(const std::vector<SolverProcess *> &,
                                  std::optional<Clock::time_point>,
                                  const std::function<bool()> &);
  SolverProcess() = default;
  bool writeSome();
  bool readSome(int fd);
  void reap(bool block);

  pid_t pid = -1;
  int inFd = -1, outFd = -1, errFd = -1;
  std::string input;
  size_t written = 0;
  bool closeAfterInput = false;
  bool broken = false;
  ResponseReader reader;
  std::string errors;
  bool reaped = false, killedByUs = false;
  int exitStatus = -1, termSignal = 0;
};

/// Writes queued input to every process and reads their output until
/// `ready()` holds, `deadline` passes or an interrupt is requested. A
/// process whose output closes wakes the loop too, so `ready` can notice.
PumpResult pumpProcesses(const std::vector<SolverProcess *> &processes,
                         std::optional<Clock::time_point> deadline,
                         const std::function<bool()> &ready);

/// Kills every solver process that is running (async-signal-safe, for a
/// SIGINT handler) and makes every pump return Interrupted until
/// clearSolverInterrupt().
void interruptSolverProcesses();
void clearSolverInterrupt();
bool solverInterruptRequested();

} // namespace zorv::smt

#endif
