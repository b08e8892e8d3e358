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

#include "zorv/Solve/SolverProcess.h"
#include "zorv/Solve/SolverProfile.h"

#include <memory>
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
  SolverSeat(SolverProfile profile, std::vector<std::string> argv)
      : profile(std::move(profile)), argv(std::move(argv)) {}

  const std::string &name() const { return profile.name; }
  const SolverProfile &getProfile() const { return profile; }
  SolverProcess *process() { return running.get(); }

  /// Starts a fresh process; false with `error` set when it cannot.
  bool start(std::string &error, bool &notFound);
  void stop() { running.reset(); }

  /// Sends script text that starts at `scriptLine`.
  void sendScript(std::string_view text, uint64_t scriptLine);
  /// Sends text of our own (a query) made for `op` (null: for no
  /// operation in particular).
  void sendQuery(std::string_view text, Operation *op);

  /// The operation that line `line` of this process's input came from.
  Operation *operationAtLine(uint64_t line, const CommandLines &commands) const;
  /// The operation the error message `message` points at, if it has a line.
  Operation *operationOfError(const std::string &message,
                              const CommandLines &commands) const;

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

  SolverProfile profile;
  std::vector<std::string> argv;
  std::unique_ptr<SolverProcess> running;
  std::vector<Segment> segments;
  uint64_t linesSent = 0;
  /// The script line that continues the last segment, if it was script.
  uint64_t nextScriptLine = 0;
};

} // namespace zorv::smt::detail

#endif
