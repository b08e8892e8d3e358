//===- SolverSeat.h - One solver of a portfolio and what it was sent ------===//
//
// A seat runs one solver profile: it starts (and restarts) the process,
// sends it script text and queries, and remembers which line of its input
// came from which line of the script, so that an error the solver reports
// by line is traced back to the command, and so to the IR operation.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_LIB_SOLVERSEAT_H
#define ZORV_SOLVE_LIB_SOLVERSEAT_H

#include "ScriptSpool.h"

#include "zorv/Solve/SolverProcess.h"
#include "zorv/Solve/SolverProfile.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {
class Operation;
}

namespace zorv::smt::detail {

/// Script line (from 1) -> the operation whose command starts there, in
/// increasing line order.
using CommandLines = std::vector<std::pair<uint64_t, Operation *>>;

/// How one check went for one seat.
struct SeatAnswer {
  enum class State { Waiting, Answered, TimedOut, Faulted } state =
      State::Waiting;
  /// sat, unsat or unknown.
  std::string result;
  /// What went wrong, and the operation it concerns (if known).
  std::string fault;
  Operation *faultOp = nullptr;
  Clock::time_point arrival;
  /// A batch solver's whole output after its answer (its model).
  std::string rest;
};

class SolverSeat {
public:
  SolverSeat(SolverProfile profile, std::vector<std::string> argv,
             SolverPool *pool)
      : profile(std::move(profile)), argv(std::move(argv)), pool(pool) {}

  const std::string &name() const { return profile.name; }
  const SolverProfile &getProfile() const { return profile; }
  SolverProcess *process() { return running.get(); }

  /// Starts a fresh process; false with `error` set when it cannot.
  bool start(std::string &error, bool &notFound);
  void stop();
  /// Kills the process now; it is reaped with the pool if there is one,
  /// else by stop.
  void retire();

  /// Sends script text that starts at `scriptLine`.
  void sendScript(std::string_view text, uint64_t scriptLine);
  /// Sends text of our own (a query) made for `op` (null: for no
  /// operation in particular), and with it any script text held back.
  void sendQuery(std::string_view text, Operation *op);

  /// With a spool, script text is held back until enough has gathered to
  /// open a stream, which then carries the text on as it comes, commands
  /// cut anywhere, until the next query or delivery. Held text is handed
  /// on by `deliver` always, by `deliverLarge` only once enough has
  /// gathered that the solver can start reading while the export goes on.
  /// Both must be called where the text sent so far ends with a whole
  /// command; `deliver` also ends the stream.
  void deliver();
  void deliverLarge();
  /// Held text of this size is large: handed on at the next command's end,
  /// so that the solver reads the script while the export goes on.
  static constexpr size_t largeHeldText = size_t(1) << 20;
  /// The solver has answered: what it was sent before has been read.
  void answered();
  size_t heldBytes() const { return held.size(); }

  /// The operation that line `line` of this process's input came from.
  Operation *operationAtLine(uint64_t line, const CommandLines &commands) const;
  /// The line of the process's input (as it would read without a spool)
  /// that the error message `message` points at, if it names one.
  std::optional<uint64_t> lineOfError(const std::string &message) const;
  /// The operation the error message `message` points at, if it has a line.
  Operation *operationOfError(const std::string &message,
                              const CommandLines &commands) const;
  /// `message` as the user reads it: without the spool's file names.
  std::string errorText(const std::string &message) const;

  /// Left the portfolio after a fault; it is not restarted.
  bool dropped = false;
  /// Why it was stopped while the script was being sent, if it was.
  std::string stopReason;
  SeatAnswer answer;

private:
  struct Segment {
    /// The first line of the process's input that the segment covers.
    uint64_t firstLine;
    /// The script line it starts at, or the operation a query was made for.
    uint64_t scriptLine;
    bool query;
    Operation *queryFor;
  };
  void send(std::string_view text, uint64_t scriptLine, bool query,
            Operation *queryFor);
  /// Moves the held text into a new stream, if a pipe can be had.
  void startStream();
  /// The stream closes once its text is written.
  void endStream();

  /// Text to the process's input: straight into the pipe, or, when it is
  /// large and a spool is there, through a file.
  void transmit(std::string_view text, uint64_t firstLine);

  SolverProfile profile;
  std::vector<std::string> argv;
  SolverPool *pool;
  std::unique_ptr<SolverProcess> running;
  std::vector<Segment> segments;
  /// Lines of the input as it would read without a spool.
  uint64_t linesSent = 0;
  std::optional<ScriptSpool> spool;
  /// Script text held back for the spool, and the line it starts at.
  std::string held;
  uint64_t heldLine = 0;
  /// Script text goes into the process's stream as it comes.
  bool streamOpen = false;
  /// Lines sent through the pipe itself: (first pipe line, the input line
  /// it carries, or 0 for an include command).
  std::vector<std::pair<uint64_t, uint64_t>> pipeRuns;
  uint64_t pipeLines = 0;
  /// The script line that continues the last segment, if it was script.
  uint64_t nextScriptLine = 0;
};

} // namespace zorv::smt::detail

#endif
