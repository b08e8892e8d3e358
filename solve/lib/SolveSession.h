//===- SolveSession.h - An export run against solvers as it is written ---===//
//
// The session watches the export command by command. Script text is kept
// for the current solver scope and streamed to every interactive solver;
// a log of the commands in force (pushes and pops applied) lets a solver
// that was stopped be started again where the script goes on, and gives
// batch solvers their script per check. Each check is answered by the
// portfolio before the export continues.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_LIB_SOLVESESSION_H
#define ZORV_SOLVE_LIB_SOLVESESSION_H

#include "SolverSeat.h"

#include "zorv/Solve/Solve.h"
#include "zorv/Target/SMTLIB/ExportObserver.h"

#include "dravn/raw_ostream.h"

#include <memory>
#include <string>
#include <vector>

namespace zorv {
class ZORVContext;
}

namespace zorv::smt::detail {

/// One command of the current scope that is still in force.
struct LogEntry {
  enum class Kind { Command, Declaration, Assertion, Push, Check };
  Operation *op;
  Kind kind;
  /// Its text in the scope's text, and the script line it starts at.
  size_t begin, end;
  uint64_t line;
  /// The levels a push opens (after later pops, what is left of them).
  uint64_t pushCount = 0;
  /// The SMT-LIB symbol of a declaration.
  std::string symbol;
};

class SolveSession;

/// The command line that runs `profile` with `options`.
std::vector<std::string> solverArguments(const SolverProfile &profile,
                                         const SolveOptions &options);

/// The export's output: counts lines and hands the text to the session.
class ScriptStream final : public dravn::raw_ostream {
public:
  explicit ScriptStream(SolveSession &session) : session(session) {
    SetBufferSize(size_t(64) << 10);
  }
  ~ScriptStream() override { flush(); }

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return position; }
  SolveSession &session;
  uint64_t position = 0;
};

class SolveSession final : public ExportObserver {
public:
  SolveSession(const SolveOptions &options, ZORVContext *context,
               SolveResult &result);
  ~SolveSession() override;

  /// Sets up the portfolio; fails (reported) for an unknown or missing
  /// solver.
  dravn::LogicalResult prepare();
  dravn::raw_ostream &stream() { return script; }
  /// Sends what is left and stops every solver.
  void finish();

  dravn::LogicalResult beginScope(SolverOp scope, unsigned number) override;
  dravn::LogicalResult endScope(SolverOp scope) override;
  void beforeCommand(Operation *op) override;
  void declared(DeclareFunOp declaration, dravn::StringRef symbol) override;
  dravn::FailureOr<CheckAnswer> checked(CheckOp check) override;

private:
  friend class ScriptStream;
  void appendText(const char *data, size_t size);
  void closeLastEntry();
  void applyPop(uint64_t count);
  /// Streams the scope's text written since the last call to every
  /// interactive solver, and moves their pipes along.
  void dispatch();
  void sendModelOption(SolverSeat &seat);
  /// Starts `seat` again and replays the commands in force.
  bool restart(SolverSeat &seat);
  /// The text of a command in force, as `seat` reads it.
  std::string commandText(const SolverSeat &seat, const LogEntry &entry) const;
  std::vector<SolverSeat *> activeSeats();

  // A check (CheckRound.cpp).
  void collectAnswer(SolverSeat &seat, Operation *check);
  dravn::LogicalResult reportFaults(const std::vector<SolverSeat *> &seats);
  dravn::LogicalResult syncSeats(Operation *at);
  // Models (ModelQuery.cpp).
  dravn::LogicalResult readModel(SolverSeat &seat, CheckOp check,
                                 CheckRecord &record);
  dravn::LogicalResult checkModel(SolverSeat &seat, CheckRecord &record,
                                  const std::vector<Operation *> &declarations);
  bool query(SolverSeat &seat, const std::string &text, Operation *op,
             std::optional<SExpr> &response);

  void report(Operation *op, bool error, const std::string &message);
  std::string locationOf(Operation *op) const;

  const SolveOptions &options;
  ZORVContext *context;
  SolveResult &result;
  ScriptStream script;
  std::vector<std::unique_ptr<SolverSeat>> seats;

  /// The scope's text so far, and how much of it the solvers have.
  std::string scopeText;
  size_t dispatched = 0;
  uint64_t dispatchedLine = 1;
  /// Lines written by the whole export so far.
  uint64_t linesWritten = 0;
  CommandLines commandLines;
  std::vector<LogEntry> log;
  bool entryOpen = false;
  unsigned scopeNumber = 0;
  bool modelOptionPending = false;
  /// Commands were sent since the last answer was read: errors in them
  /// may still be on their way.
  bool unconfirmed = false;
};

} // namespace zorv::smt::detail

#endif
