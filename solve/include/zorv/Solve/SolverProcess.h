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
  /// Whether anything is still to be written, to the input or the stream.
  bool hasQueuedInput() const {
    return input.pending() > 0 || stream.pending() > 0;
  }
  size_t queuedInputBytes() const { return input.pending() + stream.pending(); }
  /// Closes the input once everything queued is written.
  void closeInputWhenWritten() { input.closeWhenWritten = true; }

  /// A second input: the write end `fd` of a pipe that the solver reads
  /// through an include command, so that a long command streams to it
  /// while it is still being written. The pump writes it as the solver
  /// reads, like the input. The caller keeps a read end open until the
  /// solver is done with the pipe, so writing it never raises SIGPIPE.
  void attachStream(int fd);
  void queueStream(std::string_view text);
  /// Closes the stream once everything queued for it is written: the
  /// solver reads to its end and goes on with its input.
  void endStreamWhenWritten() { stream.closeWhenWritten = true; }
  /// Closes the stream at once, whatever is still queued for it.
  void dropStream();
  bool streaming() const { return stream.fd >= 0; }

  ResponseReader &output() { return reader; }
  /// The end of the error stream (at most a few KiB), for messages.
  const std::string &errorText() const { return errors; }
  /// The solver closed its output: it ended or is about to.
  bool outputClosed() const { return outFd < 0; }
  /// Whether a write failed because the solver stopped reading.
  bool inputBroken() const { return broken; }

  /// Kills the process group and reaps the child (idempotent).
  void kill();
  /// Kills the process group without waiting for it; the destructor (or
  /// kill) reaps the child.
  void signalKill();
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
  /// Text on its way into one of the solver's inputs.
  struct Outlet {
    int fd = -1;
    std::string text;
    size_t written = 0;
    bool closeWhenWritten = false;
    size_t pending() const { return text.size() - written; }
    void append(std::string_view more);
    void close();
  };
  SolverProcess() = default;
  bool writeSome(Outlet &outlet);
  bool readSome(int fd);
  void reap(bool block);

  pid_t pid = -1;
  int outFd = -1, errFd = -1;
  Outlet input, stream;
  /// The size of the stream's pipe.
  size_t streamCapacity = 0;
  bool broken = false;
  ResponseReader reader;
  std::string errors;
  bool reaped = false, killedByUs = false;
  int exitStatus = -1, termSignal = 0;
};

/// Solver processes that outlive one run: started ahead of it, so that
/// their start-up overlaps the reading of the program, and, when the run
/// ends, killed at once but reaped only when the pool goes, so that the
/// caller can report and free the program while they exit. Whatever it
/// still holds is killed and reaped by its destructor.
class SolverPool {
public:
  SolverPool() = default;
  ~SolverPool();
  SolverPool(const SolverPool &) = delete;
  SolverPool &operator=(const SolverPool &) = delete;

  /// Starts `argv` now, for a later take; false if it cannot be started.
  bool startAhead(const std::vector<std::string> &argv);
  /// A process started ahead with exactly this command line, if any.
  std::unique_ptr<SolverProcess> take(const std::vector<std::string> &argv);
  /// Kills `process` now; it is reaped with the pool.
  void retire(std::unique_ptr<SolverProcess> process);

private:
  std::vector<std::pair<std::vector<std::string>,
                        std::unique_ptr<SolverProcess>>>
      ahead;
  std::vector<std::unique_ptr<SolverProcess>> retired;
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
