//===- CheckRound.cpp - One check-sat answered by the portfolio -----------===//
#include "SolveSession.h"

#include "zorv/Dialect/SMT/SMTOps.h"

#include <cstdio>
#include <string_view>

namespace zorv::smt::detail {

namespace {

/// A solver that answers unknown after its own time limit may take a
/// moment longer than the limit; only then is it stopped.
Clock::duration timeoutGrace(double seconds) {
  // Half a second plus a tenth of the limit: a limit of 10 s gives 1.5 s of grace, so checked()
  // gives up 11.5 s after its start.
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(0.5 + seconds / 10));
}

// The match is exact, so callers must strip trailing blanks and carriage returns first.
bool isAnswer(std::string_view text) {
  return text == "sat" || text == "unsat" || text == "unknown";
}

// True for sat and unsat only. This is what lets checked() end a round early and what separates a
// winner from a mere unknown.
bool isDefinite(const SeatAnswer &answer) {
  return answer.state == SeatAnswer::State::Answered &&
         answer.result != "unknown";
}

// Makes solver text fit into a one-line message: line breaks and tabs become blanks, and a text of
// 61 characters or more is cut to 60 plus "...".
std::string shorten(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 60))
    out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  if (text.size() > 60)
    out += "...";
  return out;
}

/// The first line of a message, without the solver's own quoting.
std::string firstLine(std::string_view text) {
  // Without a newline `end` is npos, and substr then takes the whole text.
  size_t end = text.find('\n');
  std::string line(text.substr(0, end));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
    line.pop_back();
  return line;
}

} // namespace

// Reads what one seat has written so far and moves its answer out of Waiting once that decides the
// check. It is called repeatedly while output arrives: returning with the state unchanged means
// "not yet". Faults are only recorded here; reportFaults() prints them and drops the seat. `at` is
// the operation blamed when the solver's message points to no other.
void SolveSession::collectAnswer(SolverSeat &seat, Operation *at) {
  SeatAnswer &answer = seat.answer;
  SolverProcess *process = seat.process();
  auto fault = [&](std::string message, Operation *op) {
    answer.state = SeatAnswer::State::Faulted;
    answer.fault = std::move(message);
    answer.faultOp = op ? op : at;
  };
  // For a solver that closed its output without answering: the message joins how the process ended
  // with the first line of its error text, if there is one.
  auto ended = [&] {
    std::string how = process->finish(std::chrono::milliseconds(500));
    std::string message = seat.name() + " " + how;
    std::string errors = firstLine(process->errorText());
    if (!errors.empty())
      message += ": " + shorten(errors);
    fault(message, at);
  };
  // A seat without a process can never answer, so it must fault here; left Waiting, it would hold
  // up the round until the deadline.
  if (!process) {
    fault(seat.stopReason.empty() ? seat.name() + " is not running"
                                  : seat.stopReason,
          at);
    return;
  }

  if (!seat.getProfile().interactive) {
    // A batch solver prints its answer and model, then ends.
    if (!process->outputClosed())
      return;
    std::string_view output = process->output().pending();
    // The first line that is neither blank nor a warning decides the outcome. Everything after an
    // answer line is kept in `rest`.
    size_t from = 0;
    while (from < output.size()) {
      size_t to = output.find('\n', from);
      if (to == std::string_view::npos)
        to = output.size();
      std::string_view line = output.substr(from, to - from);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.remove_suffix(1);
      // When the last line has no newline this lands one past the end. For the output "sat", `to`
      // is 3 and `from` becomes 4, so the substr that fills `rest` clamps it to 3; a start beyond
      // the size would throw.
      from = to + 1;
      if (line.empty() || line.front() == '[')
        continue; // blank lines and the solver's own warnings
      if (isAnswer(line)) {
        answer.state = SeatAnswer::State::Answered;
        answer.result = std::string(line);
        // For a batch solver this is the time its closed output was noticed, not the time it
        // printed the answer, so printing a model counts towards its arrival.
        answer.arrival = Clock::now();
        answer.rest = std::string(output.substr(std::min(from, output.size())));
        process->finish(std::chrono::milliseconds(500));
        return;
      }
      // Text that looks like an error is traced back to the command that caused it through
      // `commandLines`; any other text is blamed on the check itself.
      std::string message(line);
      if (line.find("<stdin>:") != std::string_view::npos ||
          line.find("error") != std::string_view::npos)
        fault(seat.name() + ": " + shorten(message),
              seat.operationOfError(message, commandLines));
      else
        fault(seat.name() + " answered check-sat with '" + shorten(message) +
                  "', not sat, unsat or unknown",
              at);
      process->finish(std::chrono::milliseconds(500));
      return;
    }
    // The output held nothing but blank lines and warnings.
    ended();
    return;
  }

  // Takes one complete expression after another until one settles the check. An acknowledgement is
  // skipped, since several may precede the answer.
  for (;;) {
    std::string error;
    std::optional<SExpr> response = process->output().take(error);
    // No expression is available: malformed text and a closed output are faults, while an
    // incomplete expression just waits for more input with the state still Waiting.
    if (!response) {
      if (!error.empty())
        fault(seat.name() + " wrote malformed output (" + error + ")", at);
      else if (process->outputClosed())
        ended();
      return;
    }
    SExpr::Id root = response->root();
    if (response->kind(root) == SExpr::Kind::Symbol) {
      const std::string &word = response->text(root);
      if (word == "success")
        continue; // a solver that acknowledges every command
      if (isAnswer(word)) {
        answer.state = SeatAnswer::State::Answered;
        answer.result = word;
        answer.arrival = Clock::now();
        seat.answered();
        return;
      }
    }
    // Child 0 is the word "error" itself, child 1 the message.
    if (response->isApplication(root, "error") && response->size(root) == 2) {
      const std::string &message = response->text(response->child(root, 1));
      fault(seat.name() + ": " + firstLine(seat.errorText(message)),
            seat.operationOfError(message, commandLines));
      return;
    }
    // Show the whole line, not just its first word.
    std::string_view rest = process->output().pending();
    std::string line = response->source() +
                       std::string(rest.substr(0, rest.find('\n')));
    fault(seat.name() + " answered check-sat with '" + shorten(line) +
              "', not sat, unsat or unknown",
          at);
    return;
  }
}

// Reports and drops the seats that have faulted since the last call. With three seats and one
// fault, the fault is reported with the note that the others go on, and the result is success;
// only when no seat of the round is healthy does the call fail. Seats that are Waiting or TimedOut
// count as healthy. Dropped seats are skipped, so calling this twice in one check reports no fault
// twice.
dravn::LogicalResult
SolveSession::reportFaults(const std::vector<SolverSeat *> &round) {
  size_t healthy = 0, faulted = 0;
  for (SolverSeat *seat : round)
    if (!seat->dropped)
      ++(seat->answer.state == SeatAnswer::State::Faulted ? faulted : healthy);
  if (faulted == 0)
    return dravn::success();
  for (SolverSeat *seat : round) {
    if (seat->dropped || seat->answer.state != SeatAnswer::State::Faulted)
      continue;
    if (healthy == 0) {
      report(seat->answer.faultOp, true, seat->answer.fault);
    } else {
      report(seat->answer.faultOp, false,
             seat->answer.fault + "; the other solvers go on");
    }
    seat->dropped = true;
    seat->stop();
  }
  // The last solvers of the run failed: nothing can answer the check.
  return dravn::success(healthy > 0);
}

// Runs one check as a race. Pending commands go out first, then the pump runs until the round is
// decided, and the earliest definite answer wins. Faults, disagreement and the model are dealt
// with before the seats are made ready for the next commands. A failure result means the run
// cannot go on, and its cause has been reported by then or by the call that failed.
dravn::FailureOr<CheckAnswer> SolveSession::checked(CheckOp check) {
  Operation *checkOp = check;
  closeLastEntry();
  dispatch();
  std::vector<SolverSeat *> round = activeSeats();
  for (SolverSeat *seat : round)
    if (seat->getProfile().interactive)
      seat->deliver();
  if (round.empty()) {
    report(checkOp, true, "no solver is left to answer this check");
    return dravn::failure();
  }
  // Both the deadline and the reported seconds count from here. Batch solvers are restarted after
  // this point, so their start-up is part of their time.
  auto started = Clock::now();
  for (SolverSeat *seat : round) {
    // Clears the answer of the previous check; otherwise ready() would take the old state for a
    // finished one.
    seat->answer = SeatAnswer();
    if (seat->getProfile().interactive)
      continue;
    if (!restart(*seat))
      continue;
    // A batch solver handles a single check per process. The exit command and the closing of its
    // input let it end, which collectAnswer() needs because it reads batch output only once it is
    // closed.
    seat->sendQuery("(check-sat)\n(exit)\n", checkOp);
    seat->process()->closeInputWhenWritten();
  }
  // Stays empty when no timeout is set, and the pump then has no deadline.
  std::optional<Clock::time_point> deadline;
  if (options.timeoutSeconds)
    deadline = started +
               std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double>(*options.timeoutSeconds)) +
               timeoutGrace(*options.timeoutSeconds);
  std::vector<SolverProcess *> processes;
  for (SolverSeat *seat : round)
    if (seat->process())
      processes.push_back(seat->process());
  // Ends the pump when every seat has settled, or at the first sat or unsat. An unknown never ends
  // the round early, because another solver may still decide it. With crossCheck all seats are
  // awaited so their answers can be compared.
  auto ready = [&] {
    bool definite = false, done = true;
    for (SolverSeat *seat : round) {
      if (seat->answer.state == SeatAnswer::State::Waiting)
        collectAnswer(*seat, checkOp);
      done = done && seat->answer.state != SeatAnswer::State::Waiting;
      definite = definite || isDefinite(seat->answer);
    }
    return done || (definite && !options.crossCheck);
  };
  PumpResult pumped = pumpProcesses(processes, deadline, ready);
  if (pumped == PumpResult::Interrupted) {
    report(checkOp, true, "interrupted");
    return dravn::failure();
  }
  // Only a real deadline turns Waiting into TimedOut. Seats still Waiting after an early win have
  // merely lost the race and are handled further down.
  if (pumped == PumpResult::Deadline)
    for (SolverSeat *seat : round)
      if (seat->answer.state == SeatAnswer::State::Waiting)
        seat->answer.state = SeatAnswer::State::TimedOut;
  if (failed(reportFaults(round)))
    return dravn::failure();

  CheckRecord record;
  record.scope = scopeNumber;
  record.location = locationOf(checkOp);
  SolverSeat *winner = nullptr, *unknown = nullptr;
  for (SolverSeat *seat : round) {
    if (seat->dropped)
      continue;
    const SeatAnswer &answer = seat->answer;
    if (answer.state == SeatAnswer::State::Answered) {
      record.answers.emplace_back(seat->name(), answer.result);
      // `best` names one of the two pointers, so the earliest seat is kept separately for definite
      // answers and for unknowns. With unknown after 1 s and unsat after 3 s, the unsat seat is
      // the winner.
      SolverSeat *&best = isDefinite(answer) ? winner : unknown;
      if (!best || answer.arrival < best->answer.arrival)
        best = seat;
    } else if (answer.state == SeatAnswer::State::TimedOut) {
      record.answers.emplace_back(seat->name(), "timeout");
    }
  }
  if (options.crossCheck && winner) {
    // Comparing with the winner alone is enough, since a definite answer is either sat or unsat.
    for (SolverSeat *seat : round)
      if (!seat->dropped && isDefinite(seat->answer) &&
          seat->answer.result != winner->answer.result) {
        std::string answers;
        for (const auto &[name, answer] : record.answers)
          answers += (answers.empty() ? "" : ", ") + name + " answered " + answer;
        report(checkOp, true, "the solvers disagree on this check: " + answers);
        // The disagreement is recorded before failing, so the result still lists this check with
        // the answers of all seats that gave one.
        result.status = SolveStatus::Disagreement;
        record.result = "disagreement";
        record.solver = answers;
        record.seconds =
            std::chrono::duration<double>(Clock::now() - started).count();
        result.checks.push_back(std::move(record));
        return dravn::failure();
      }
  }

  auto elapsed = [&](Clock::time_point end) {
    return std::chrono::duration<double>(end - started).count();
  };
  if (winner) {
    record.result = winner->answer.result;
    record.solver = winner->name();
    record.seconds = elapsed(winner->answer.arrival);
  } else {
    // Without any unknown answer, the remaining seats all timed out; the first seat of the round
    // then stands in as the solver and the time runs to now.
    record.result = "unknown";
    record.solver = unknown ? unknown->name() : round.front()->name();
    record.seconds = elapsed(unknown ? unknown->answer.arrival : Clock::now());
    // An unknown that arrives close to the limit is taken as running out of time. With a limit of
    // 10 s, one after 9.2 s gets the reason "timeout", while one after 4 s is asked for its
    // reason. A batch solver cannot be asked, because its process has ended.
    bool outOfTime = !unknown || (options.timeoutSeconds &&
                                  record.seconds >= *options.timeoutSeconds * 0.9);
    if (outOfTime) {
      record.reason = "timeout";
    } else if (unknown->getProfile().reasonUnknown &&
               unknown->getProfile().interactive) {
      std::optional<SExpr> reason;
      if (!query(*unknown, "(get-info :reason-unknown)\n", checkOp, reason))
        return dravn::failure();
      // (:reason-unknown "incomplete") or (:reason-unknown incomplete)
      if (reason && reason->isList(reason->root()) &&
          reason->size(reason->root()) == 2)
        record.reason = reason->text(reason->child(reason->root(), 1));
    }
  }

  // The model must be read before the record is moved into the result and before the loop below
  // stops batch seats.
  if (winner && record.result == "sat" && options.model &&
      failed(readModel(*winner, check, record)))
    return dravn::failure();

  // The solvers still at work on this check, or stopped by the deadline,
  // start again where the script goes on; batch solvers are done.
  for (SolverSeat *seat : round) {
    if (seat->dropped)
      continue;
    if (!seat->getProfile().interactive) {
      seat->stop();
      continue;
    }
    // One that has meanwhile failed is reported rather than restarted.
    if (seat->answer.state == SeatAnswer::State::Waiting) {
      // The deadline has already come and the callback never reports ready, so this only gathers
      // output at hand instead of waiting for more. A seat that turns out to have answered by now
      // needs no restart; its late answer is not added to the record.
      pumpProcesses({seat->process()}, Clock::now(), [] { return false; });
      collectAnswer(*seat, checkOp);
    }
    if (seat->answer.state == SeatAnswer::State::Waiting ||
        seat->answer.state == SeatAnswer::State::TimedOut)
      restart(*seat);
  }
  // The first call dropped the earlier faults, so this one sees only those found in the loop
  // above.
  if (failed(reportFaults(round)))
    return dravn::failure();

  unconfirmed = false;
  // Must be worked out before `record` is moved from.
  CheckAnswer answer = record.result == "sat"     ? CheckAnswer::Sat
                       : record.result == "unsat" ? CheckAnswer::Unsat
                                                  : CheckAnswer::Unknown;
  result.checks.push_back(std::move(record));
  return answer;
}

// Confirms that the running interactive solvers have read all commands sent so far, by sending an
// echo and waiting for its text. Batch seats are left out because they keep no session between
// checks.
dravn::LogicalResult SolveSession::syncSeats(Operation *at) {
  std::vector<SolverSeat *> round;
  for (SolverSeat *seat : activeSeats())
    if (seat->getProfile().interactive && seat->process())
      round.push_back(seat);
  std::vector<SolverProcess *> processes;
  for (SolverSeat *seat : round) {
    seat->answer = SeatAnswer();
    seat->sendQuery("(echo \"zorv-sync\")\n", at);
    processes.push_back(seat->process());
  }
  // Everything sent before the echo has been read once it comes back, so
  // errors in the scope's last commands are seen here.
  auto synced = [&](SolverSeat &seat) {
    SolverProcess *process = seat.process();
    for (;;) {
      std::string error;
      std::optional<SExpr> response = process->output().take(error);
      if (!response) {
        if (!error.empty() || process->outputClosed())
          collectAnswer(seat, at); // reports the fault
        return;
      }
      SExpr::Id root = response->root();
      // A solver that answers "unsupported" has reached the echo as well, so this counts as being
      // in step.
      if (response->text(root) == "zorv-sync" ||
          response->isSymbol(root, "unsupported")) {
        seat.answer.state = SeatAnswer::State::Answered;
        seat.answered();
        return;
      }
      if (response->isSymbol(root, "success"))
        continue;
      if (response->isApplication(root, "error") && response->size(root) == 2) {
        const std::string &message = response->text(response->child(root, 1));
        // A solver without echo rejects the echo itself: that, too, says
        // that everything before it was read.
        std::optional<uint64_t> line = seat.lineOfError(message);
        // The echo was sent on behalf of `at`, so an error on a line belonging to `at` is taken as
        // the rejected echo. Errors on other lines come from earlier commands and are faults.
        if (line && seat.operationAtLine(*line, commandLines) == at) {
          seat.answer.state = SeatAnswer::State::Answered;
          seat.answered();
          return;
        }
        seat.answer.state = SeatAnswer::State::Faulted;
        seat.answer.fault = seat.name() + ": " + firstLine(seat.errorText(message));
        Operation *op = seat.operationOfError(message, commandLines);
        seat.answer.faultOp = op ? op : at;
        return;
      }
      seat.answer.state = SeatAnswer::State::Faulted;
      seat.answer.fault = seat.name() + " wrote '" +
                          shorten(response->source()) +
                          "' where no answer was due";
      seat.answer.faultOp = at;
      return;
    }
  };
  // Unlike in a check, one quick seat settles nothing: every seat must be in step.
  auto ready = [&] {
    bool done = true;
    for (SolverSeat *seat : round) {
      if (seat->answer.state == SeatAnswer::State::Waiting)
        synced(*seat);
      done = done && seat->answer.state != SeatAnswer::State::Waiting;
    }
    return done;
  };
  auto deadline = Clock::now() +
                  std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(options.responseSeconds));
  PumpResult pumped = pumpProcesses(processes, deadline, ready);
  if (pumped == PumpResult::Interrupted) {
    report(at, true, "interrupted");
    return dravn::failure();
  }
  // Silence is a fault here rather than a timeout, since an echo needs no solving. The %g format
  // prints a limit of 5 as "5", not "5.000000".
  for (SolverSeat *seat : round)
    if (seat->answer.state == SeatAnswer::State::Waiting) {
      seat->answer.state = SeatAnswer::State::Faulted;
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", options.responseSeconds);
      seat->answer.fault = seat->name() + " stopped responding (no answer in " +
                           limit + " s)";
      seat->answer.faultOp = at;
    }
  return reportFaults(round);
}

} // namespace zorv::smt::detail
