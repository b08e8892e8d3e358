//===- SolveSession.cpp - An export run against solvers as it is written -===//
#include "SolveSession.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/ZORVContext.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace zorv::smt::detail {

namespace {

/// Text waiting beyond this is sent on without waiting for a command end.
constexpr size_t dispatchThreshold = size_t(64) << 10;
/// A solver may fall this far behind in reading before the export waits.
constexpr size_t maxQueuedInput = size_t(64) << 20;

// Feeds an export to solvers while it is still being written. ScriptStream hands each piece of
// text to appendText, which gathers it in scopeText, and dispatch sends on whatever lies past
// dispatched. Meanwhile the exporter's callbacks keep a log of the commands in force, as ranges of
// scopeText, from which restart can bring a fresh process to the same state. Since log entries are
// offsets into scopeText, the stream has to be flushed before its size is taken, and the text and
// the log are cleared together when a scope begins.
bool onPath(const std::string &program) {
  if (program.find('/') != std::string::npos)
    return access(program.c_str(), X_OK) == 0;
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t from = 0;
  // The bound includes dirs.size() so that an empty last entry is seen: for "/bin:" the second
  // round starts at 5, the length, and gives an empty name, which means the current directory.
  while (from <= dirs.size()) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos)
      to = dirs.size();
    std::string dir = dirs.substr(from, to - from);
    if (dir.empty())
      dir = ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0)
      return true;
    from = to + 1;
  }
  return false;
}

std::string missingMessage(const SolverProfile &profile) {
  std::string message = "solver '" + profile.command.front() + "' not found";
  if (!profile.package.empty())
    message += " (install the Debian package " + profile.package + ")";
  return message;
}

} // namespace

// Used both for seats and for processes started ahead by startSolvers, so the two are launched
// with equal arguments for equal options.
std::vector<std::string> solverArguments(const SolverProfile &profile,
                                         const SolveOptions &options) {
  std::vector<std::string> argv = profile.command;
  if (options.timeoutSeconds)
    for (std::string &a : profile.timeoutArguments(*options.timeoutSeconds))
      argv.push_back(a);
  if (options.model)
    for (std::string &a : profile.modelArguments())
      argv.push_back(a);
  return argv;
}

void ScriptStream::write_impl(const char *data, size_t size) {
  position += size;
  session.appendText(data, size);
}

SolveSession::SolveSession(const SolveOptions &options, ZORVContext *context,
                           SolveResult &result)
    : options(options), context(context), result(result), script(*this) {}

// solve calls finish itself before this runs, so finish has to bear being called twice.
SolveSession::~SolveSession() { finish(); }

// Works in three passes: look up all profiles, make the seats, then start processes. A misspelt
// name or a missing program is thus reported before any process has been started here.
dravn::LogicalResult SolveSession::prepare() {
  std::vector<SolverProfile> profiles;
  for (const std::string &name : options.solvers) {
    std::optional<SolverProfile> profile = findSolverProfile(name);
    if (!profile) {
      report(nullptr, true,
             "unknown solver '" + name + "' (known: " + builtinSolverNames() +
                 "; --solver-command runs any other)");
      return dravn::failure();
    }
    profiles.push_back(*profile);
  }
  if (!options.solverCommand.empty()) {
    std::string error;
    std::optional<SolverProfile> profile =
        customSolverProfile(options.solverCommand, error);
    if (!profile) {
      report(nullptr, true, error);
      return dravn::failure();
    }
    profiles.push_back(*profile);
  }
  if (profiles.empty()) {
    report(nullptr, true, "no solver to run");
    return dravn::failure();
  }
  for (SolverProfile &profile : profiles) {
    // A custom command can yield a profile with the name of a built-in one, so this catches more
    // than a name listed twice.
    for (const auto &seat : seats)
      if (seat->name() == profile.name) {
        report(nullptr, true, "solver '" + profile.name + "' named twice");
        return dravn::failure();
      }
    if (!onPath(profile.command.front())) {
      report(nullptr, true, missingMessage(profile));
      return dravn::failure();
    }
    std::vector<std::string> argv = solverArguments(profile, options);
    seats.push_back(
        std::make_unique<SolverSeat>(profile, std::move(argv), options.pool));
  }
  for (auto &seat : seats) {
    // Solvers that are not interactive get no process at this point.
    if (!seat->getProfile().interactive)
      continue;
    std::string error;
    bool notFound = false;
    if (!seat->start(error, notFound)) {
      report(nullptr, true,
             notFound ? missingMessage(seat->getProfile()) : error);
      return dravn::failure();
    }
  }
  return dravn::success();
}

void SolveSession::finish() {
  // Flushing can still pass text to the solvers through write_impl, so it comes before they are
  // retired.
  script.flush();
  // All are signalled before any is waited for, so that they exit at once.
  for (auto &seat : seats)
    seat->retire();
  for (auto &seat : seats)
    seat->stop();
}

// Dropped seats are left out of all sending, but finish still stops them as it walks seats itself.
std::vector<SolverSeat *> SolveSession::activeSeats() {
  std::vector<SolverSeat *> active;
  for (auto &seat : seats)
    if (!seat->dropped)
      active.push_back(seat.get());
  return active;
}

void SolveSession::appendText(const char *data, size_t size) {
  // Counts the newlines in the piece. The count runs on across scopes, which lets linesWritten + 1
  // serve as the script line of whatever is written next.
  for (const char *p = data, *end = data + size;
       (p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))));
       ++p)
    ++linesWritten;
  scopeText.append(data, size);
  // Only the unsent part is measured, as scopeText keeps the whole scope for replay.
  if (scopeText.size() - dispatched >= dispatchThreshold)
    dispatch();
}

void SolveSession::dispatch() {
  if (dispatched < scopeText.size()) {
    std::string_view text(scopeText.data() + dispatched,
                          scopeText.size() - dispatched);
    for (SolverSeat *seat : activeSeats())
      if (seat->getProfile().interactive)
        seat->sendScript(text, dispatchedLine);
    dispatchedLine +=
        uint64_t(std::count(text.begin(), text.end(), '\n'));
    dispatched = scopeText.size();
  }
  // Move the pipes along without waiting.
  std::vector<SolverProcess *> processes;
  for (SolverSeat *seat : activeSeats())
    if (seat->process())
      processes.push_back(seat->process());
  auto allWritten = [&] {
    // A process whose input is broken or whose output has closed counts as done, since its queue
    // may never drain.
    for (SolverProcess *p : processes)
      if (p->hasQueuedInput() && !p->inputBroken() && !p->outputClosed())
        return false;
    return true;
  };
  pumpProcesses(processes, Clock::now(), allWritten);
  // A solver that falls far behind in reading holds the export up until it
  // catches up; one that stops reading altogether is stopped.
  for (SolverSeat *seat : activeSeats()) {
    SolverProcess *process = seat->process();
    if (!process || process->queuedInputBytes() <= maxQueuedInput)
      continue;
    auto caughtUp = [&] {
      // The wait begins above 64 MiB but ends only at 32 MiB, so that a slow solver does not stop
      // the export again at every small piece.
      return process->queuedInputBytes() <= maxQueuedInput / 2 ||
             process->inputBroken() || process->outputClosed();
    };
    auto deadline = Clock::now() +
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(options.responseSeconds));
    if (pumpProcesses({process}, deadline, caughtUp) == PumpResult::Deadline) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", options.responseSeconds);
      seat->stopReason = seat->name() + " stopped reading its input (for " +
                         limit + " s)";
      seat->stop();
    }
  }
}

// The option goes out as a query and enters neither scopeText nor the log. It therefore shifts no
// script line, and restart has to send it again by itself.
void SolveSession::sendModelOption(SolverSeat &seat) {
  if (options.model && seat.getProfile().modelOption &&
      seat.getProfile().interactive)
    seat.sendQuery("(set-option :produce-models true)\n", nullptr);
}

std::string SolveSession::commandText(const SolverSeat &seat,
                                      const LogEntry &entry) const {
  // A push is rebuilt from its count rather than copied, because applyPop may have lowered it
  // since: after (push 3) and (pop 1) the replay needs (push 2).
  if (entry.kind == LogEntry::Kind::Push)
    return seat.getProfile().interactive
               ? "(push " + std::to_string(entry.pushCount) + ")\n"
               : std::string();
  std::string_view command(scopeText.data() + entry.begin,
                           entry.end - entry.begin);
  if (!seat.getProfile().declareConstAsFun ||
      command.substr(0, 15) != "(declare-const ")
    return std::string(command);
  // (declare-const x S) -> (declare-fun x () S): the symbol ends at the
  // first blank outside |quotes|.
  size_t at = 15;
  // For (declare-const |a b| Int) the search starts at 15, finds the closing bar at 19 and sets at
  // to 20, which gives (declare-fun |a b| () Int). A plain search for a blank would cut the symbol
  // in two.
  if (at < command.size() && command[at] == '|')
    at = command.find('|', at + 1) + 1;
  else
    at = command.find(' ', at);
  if (at == std::string_view::npos || at > command.size())
    return std::string(command);
  return "(declare-fun " + std::string(command.substr(15, at - 15)) + " ()" +
         std::string(command.substr(at));
}

// Brings a new process to the state of the current scope by replaying the log. Checks are skipped,
// as they add nothing to that state, and popped commands are no longer in the log. If the process
// cannot start, the seat's answer is marked as faulted with the reason.
bool SolveSession::restart(SolverSeat &seat) {
  std::string error;
  bool notFound = false;
  if (!seat.start(error, notFound)) {
    seat.answer.state = SeatAnswer::State::Faulted;
    seat.answer.fault = notFound ? missingMessage(seat.getProfile()) : error;
    return false;
  }
  sendModelOption(seat);
  // Replayed commands keep their own script lines, so errors in them are
  // traced back like those of the live stream.
  for (const LogEntry &entry : log)
    if (entry.kind != LogEntry::Kind::Check)
      seat.sendScript(commandText(seat, entry), entry.line);
  return true;
}

// An entry's end is known only when the next command or scope boundary comes, so each of those
// calls this first. The flush makes scopeText hold everything written so far before its size is
// used.
void SolveSession::closeLastEntry() {
  script.flush();
  if (entryOpen)
    log.back().end = scopeText.size();
  entryOpen = false;
}

// Takes count levels off the end of the log. With the entries A, (push 2), B, a pop of 1 drops B,
// lowers the push to 1 and stops; a pop of 2 drops B and the push and leaves A.
void SolveSession::applyPop(uint64_t count) {
  while (count > 0 && !log.empty()) {
    LogEntry &last = log.back();
    if (last.kind != LogEntry::Kind::Push) {
      log.pop_back();
      continue;
    }
    if (last.pushCount > count) {
      last.pushCount -= count;
      return;
    }
    count -= last.pushCount;
    log.pop_back();
  }
  // What was declared or asserted before the first push stays.
}

dravn::LogicalResult SolveSession::beginScope(SolverOp, unsigned number) {
  closeLastEntry();
  // Text written since the last dispatch must go out before scopeText is cleared, or the solvers
  // would never see it.
  dispatch();
  scopeText.clear();
  dispatched = 0;
  dispatchedLine = linesWritten + 1;
  log.clear();
  scopeNumber = number;
  for (SolverSeat *seat : activeSeats())
    sendModelOption(*seat);
  return dravn::success();
}

dravn::LogicalResult SolveSession::endScope(SolverOp scope) {
  closeLastEntry();
  dispatch();
  // A scope that ends with a check has had everything confirmed by its
  // answer; otherwise the solvers are asked to confirm the rest.
  if (!unconfirmed)
    return dravn::success();
  unconfirmed = false;
  return syncSeats(scope);
}

// Runs before the text of op is written, so the entry starts at the present end of scopeText and
// is empty until closeLastEntry sets its end.
void SolveSession::beforeCommand(Operation *op) {
  closeLastEntry();
  unconfirmed = true;
  // At a command's end, a large piece of script held back for a solver is
  // handed on, so that it reads while the export goes on.
  for (auto &seat : seats)
    if (seat->heldBytes() + (scopeText.size() - dispatched) >= SolverSeat::largeHeldText) {
      dispatch();
      for (auto &each : seats)
        each->deliverLarge();
      break;
    }
  // The option cannot be sent when the reset itself is announced, as the reset's text is not
  // written yet and would undo it. By the next command that text is in scopeText, and dispatch
  // sends it ahead of the option.
  if (modelOptionPending) {
    dispatch();
    for (SolverSeat *seat : activeSeats())
      sendModelOption(*seat);
    modelOptionPending = false;
  }
  uint64_t line = linesWritten + 1;
  commandLines.emplace_back(line, op);
  LogEntry entry{op, LogEntry::Kind::Command, scopeText.size(),
                 scopeText.size(), line, 0, {}};
  if (auto push = dyn_cast<PushOp>(op)) {
    entry.kind = LogEntry::Kind::Push;
    entry.pushCount = push.getCount();
  } else if (auto pop = dyn_cast<PopOp>(op)) {
    // A pop changes the log instead of joining it, so a replay never enters levels that are
    // already gone. Returning with entryOpen still false keeps the pop's text out of the entry
    // before it.
    applyPop(pop.getCount());
    return;
  } else if (isa<ResetOp>(op)) {
    // A reset wipes the solver's state, so nothing before it may be replayed.
    log.clear();
    modelOptionPending = true;
    return;
  } else if (isa<CheckOp>(op)) {
    entry.kind = LogEntry::Kind::Check;
  } else if (isa<AssertOp>(op)) {
    entry.kind = LogEntry::Kind::Assertion;
  }
  log.push_back(std::move(entry));
  entryOpen = true;
}

// Refines the entry that beforeCommand has just made for the same operation; if the last entry
// belongs to another one, the log is left as it is.
void SolveSession::declared(DeclareFunOp declaration, dravn::StringRef symbol) {
  Operation *op = declaration;
  if (!log.empty() && log.back().op == op) {
    log.back().kind = LogEntry::Kind::Declaration;
    log.back().symbol = symbol.str();
  }
}

// Gives name:line:column, such as in.ir:3:5, or "?" when there is no operation or its location is
// unknown.
std::string SolveSession::locationOf(Operation *op) const {
  if (!op)
    return "?";
  Location loc = op->getLoc();
  if (loc.isUnknown())
    return "?";
  const SourceBuffer *buffer = context->getSourceBuffer(loc.bufferId);
  return (buffer ? buffer->name : std::string("<unknown>")) + ":" +
         std::to_string(loc.line) + ":" + std::to_string(loc.column);
}

void SolveSession::report(Operation *op, bool error,
                          const std::string &message) {
  // Setup errors from prepare belong to no operation and come with a null op, which is reported at
  // an unknown location.
  Location loc = op ? op->getLoc() : Location::unknown();
  InFlightDiagnostic diagnostic(context, loc,
                                error ? DiagnosticSeverity::Error
                                      : DiagnosticSeverity::Warning);
  diagnostic << message;
}

} // namespace zorv::smt::detail
