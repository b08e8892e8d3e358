//===- Judge.cpp - One program through the export and both solvers --------===//
#include "Judge.h"

#include "Process.h"

#include "dravn/raw_ostream.h"
#include "zorv/IR/ZORVContext.h"

#if __has_include("zorv/Target/SMTLIB/ExportSMTLIB.h")
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"
// Runs one program through the export tool in three variants, checks the scripts against the
// library export, and compares the solvers' answers with the evaluator, with one another and, if
// the import is built in, with those after a round trip. judgeProgram drives these stages in
// order; later ones rely on earlier ones having passed, so a failure generally returns at once
// with the Verdict built so far. The helpers before it read diagnostics and shorten texts for
// reports. The variant number indexes names, flags, files and runs alike, so all of them must keep
// the same order.
#define SOLVERCHECK_HAVE_EXPORT 1
#endif
#if __has_include("zorv/Target/SMTLIB/ImportSMTLIB.h")
#include "zorv/Target/SMTLIB/ImportSMTLIB.h"
// Set only if the import header exists; without it the round trip at the end is left out.
#define SOLVERCHECK_HAVE_IMPORT 1
#endif

#include <algorithm>
#include <fstream>
#include <sstream>

namespace solvercheck {

#ifdef SOLVERCHECK_HAVE_IMPORT
namespace {
/// `script` read back by the import and exported again as the tool writes
/// it without inlining; false with the reason when either step fails.
bool roundTrip(const std::string &script, std::string &trip,
               std::string &why) {
  // A context of its own keeps the imported operations and their diagnostics apart from the
  // program being judged. It is declared before the module, so the module is destroyed first.
  zorv::ZORVContext context;
  context.setDiagnosticHandler(
      [&](const zorv::Diagnostic &d) { why += d.message + "\n"; });
  zorv::OwningOpRef<zorv::Operation *> module =
      zorv::smt::importSMTLIB(script, context);
  if (!module)
    return false;
  zorv::smt::SMTEmissionOptions emission;
  emission.emitResetAfterScope = true;
  dravn::raw_string_ostream os(trip);
  bool ok = dravn::succeeded(zorv::smt::exportSMTLIB(module.get(), os, emission));
  os.flush();
  return ok;
}
} // namespace
#endif

// Sums counter by counter. A counter added to Tally needs a line here, or merged totals miss it.
void Tally::add(const Tally &o) {
  programs += o.programs;
  rejectionCases += o.rejectionCases;
  scripts += o.scripts;
  scriptsAccepted += o.scriptsAccepted;
  checks += o.checks;
  oracleAnswers += o.oracleAnswers;
  comparedAnswers += o.comparedAnswers;
  unknownAnswers += o.unknownAnswers;
  expectedRejections += o.expectedRejections;
  refusedDoubtful += o.refusedDoubtful;
  doubtfulWritten += o.doubtfulWritten;
  disagreements += o.disagreements;
  wrongAnswers += o.wrongAnswers;
  rejectedScripts += o.rejectedScripts;
  exportFaults += o.exportFaults;
  solverLimits += o.solverLimits;
}

std::string printProgram(zorv::Operation *module) {
  std::string text;
  dravn::raw_string_ostream os(text);
  module->print(os);
  return text;
}

namespace {

// This bare name is both the tool's argument and the prefix that firstDiagnostic looks for, so the
// two must stay the same.
const char *const kProgramFile = "program.zorv";

void writeFile(const std::string &path, const std::string &data) {
  // Binary mode keeps the bytes as they are, and the temporary stream closes the file at the end
  // of the statement, before another process reads it.
  std::ofstream(path, std::ios::binary) << data;
}

// Counts from 1, as diagnostics do. Zero or a number past the end gives an empty string.
std::string lineOf(const std::string &text, unsigned number) {
  std::istringstream in(text);
  std::string line;
  for (unsigned i = 1; std::getline(in, line); ++i)
    if (i == number)
      return line;
  return "";
}

/// The first diagnostic of the tool: its line number and message.
bool firstDiagnostic(const std::string &err, unsigned &line,
                     std::string &message) {
  std::string prefix = std::string(kProgramFile) + ":";
  size_t at = err.find(prefix);
  if (at == std::string::npos)
    return false;
  // The number follows the file name directly, as in program.zorv:12:, and strtoul stops at the
  // colon. Without digits it gives 0, which the final return turns into a failure.
  line = unsigned(std::strtoul(err.c_str() + at + prefix.size(), nullptr, 10));
  size_t error = err.find("error: ", at);
  if (error == std::string::npos)
    return false;
  size_t end = err.find('\n', error);
  message = err.substr(error + 7, end == std::string::npos ? std::string::npos
                                                           : end - error - 7);
  return line != 0;
}

std::string excerpt(const std::string &text, size_t limit = 6000) {
  if (text.size() <= limit)
    return text;
  return text.substr(0, limit) + "\n... (" + std::to_string(text.size() - limit) +
         " more bytes)\n";
}

/// The exports each program is judged in: as the tool writes it by
/// default, with single-use values inlined, and with values shared across
/// assertions.
constexpr int kVariants = 3;
const char *variantName(int v) {
  static const char *const names[kVariants] = {"inlining off", "inlining on",
                                               "sharing on"};
  return names[v];
}
// Null stands for no extra flag. Entry v belongs to the same variant as name v, and the library
// comparison sets its options for 1 and 2 to match.
const char *const kVariantFlags[kVariants] = {
    nullptr, "--smtlibexport-inline-single-use-values",
    "--smtlibexport-share-across-assertions"};

/// The variant whose name `who` holds.
int variantIn(const std::string &who) {
  // Variant 0 is not searched for but is the fallback: `z3 with sharing on` gives 2, and a text
  // that names neither other variant gives 0.
  for (int v = 1; v < kVariants; ++v)
    if (who.find(variantName(v)) != std::string::npos)
      return v;
  return 0;
}

/// Where two texts first differ: the line number and a few lines of each.
std::string firstDifference(const std::string &a, const std::string &b) {
  std::istringstream x(a), y(b);
  std::vector<std::string> left, right;
  for (std::string line; std::getline(x, line);)
    left.push_back(line);
  for (std::string line; std::getline(y, line);)
    right.push_back(line);
  size_t i = 0;
  while (i < left.size() && i < right.size() && left[i] == right[i])
    ++i;
  std::string out = "first difference at line " + std::to_string(i + 1) + "\n";
  for (const auto *side : {&left, &right}) {
    out += side == &left ? "  first:\n" : "  second:\n";
    for (size_t k = i >= 3 ? i - 3 : 0; k < std::min(side->size(), i + 4); ++k)
      out += "    " + (*side)[k] + "\n";
  }
  return out;
}

} // namespace

Verdict judgeProgram(zorv::Operation *module, const std::string &text,
                     Expectation expectation, const std::string &marker,
                     const JudgeOptions &options) {
  Verdict verdict;
  Tally &tally = verdict.tally;
  tally.programs = 1;
  tally.rejectionCases = expectation == Expectation::Accept ? 0 : 1;
  auto fail = [&](const std::string &kind, const std::string &message,
                  const std::string &detail) {
    verdict.failures.push_back(
        {kind, kind + ": " + normalizeMessage(message), detail});
  };

  writeFile(options.workDir + "/" + kProgramFile, text);
  ProcessResult exported[kVariants];
  for (int v = 0; v < kVariants; ++v) {
    std::vector<std::string> argv = {options.tool, "--export-smtlib"};
    if (kVariantFlags[v])
      argv.push_back(kVariantFlags[v]);
    argv.push_back(kProgramFile);
    exported[v] = runProcess(argv, options.workDir, 120);
  }
  for (int v = 0; v < kVariants; ++v) {
    const ProcessResult &r = exported[v];
    // Exit statuses 0 and 1 are the tool's ordinary ends. A failed start, time-out, signal or
    // other status is a fault, whatever the program was expected to do.
    if (r.startFailed || r.timedOut || r.signal ||
        (r.exitCode != 0 && r.exitCode != 1)) {
      ++tally.exportFaults;
      std::string how = r.startFailed ? "could not start the tool"
                        : r.timedOut  ? "timed out"
                        : r.signal    ? "died of signal " + std::to_string(r.signal)
                                      : "exit status " + std::to_string(r.exitCode);
      fail("export crashed", how,
           std::string("zorv-translate (") + variantName(v) + ") " + how + "\n" +
               excerpt(r.err, 3000));
      return verdict;
    }
  }

  unsigned lines[kVariants] = {};
  std::string messages[kVariants];
  bool refused[kVariants];
  // A refusal needs both exit status 1 and a diagnostic with a line number. Status 1 alone leaves
  // `refused` false; for a program that need not be refused, the exit-code test below then reports
  // it.
  for (int v = 0; v < kVariants; ++v)
    refused[v] = exported[v].exitCode == 1 &&
                 firstDiagnostic(exported[v].err, lines[v], messages[v]);

  if (expectation == Expectation::Reject) {
    for (int v = 0; v < kVariants; ++v) {
      if (!refused[v]) {
        ++tally.exportFaults;
        fail("export accepted a program it must refuse", "",
             std::string("with ") + variantName(v) +
                 " the export succeeded; it must refuse the operation whose "
                 "line holds '" + marker + "'.\nstandard error:\n" +
                 excerpt(exported[v].err, 2000) + "script:\n" +
                 excerpt(exported[v].out));
        return verdict;
      }
      // Refusing is not enough: the source line that the diagnostic names must hold the marker, so
      // a refusal for an unrelated reason elsewhere in the program does not pass.
      if (lineOf(text, lines[v]).find(marker) == std::string::npos) {
        ++tally.exportFaults;
        fail("export refused at the wrong operation", messages[v],
             std::string("with ") + variantName(v) + " the diagnostic is on line " +
                 std::to_string(lines[v]) + " ('" + lineOf(text, lines[v]) +
                 "'), expected the operation whose line holds '" + marker +
                 "'.\n" + excerpt(exported[v].err, 2000));
        return verdict;
      }
    }
    ++tally.expectedRejections;
    return verdict;
  }

  // Only a refusal by all variants settles a doubtful program here. If some variant writes it, it
  // is held to the rules of an accepted one, and the next loop reports a variant that refused.
  if (expectation == Expectation::AcceptOrReject &&
      std::all_of(refused, refused + kVariants, [](bool r) { return r; })) {
    ++tally.refusedDoubtful;
    return verdict;
  }
  for (int v = 0; v < kVariants; ++v) {
    // Text on standard error counts as a fault even with exit status 0, so a mere warning fails
    // the program.
    if (exported[v].exitCode != 0 || !exported[v].err.empty()) {
      ++tally.exportFaults;
      std::string message = refused[v] ? messages[v] : exported[v].err;
      // Tells a general refusal from one that a single option brings about: if just variant 1
      // refuses, the kind ends in `with inlining on only`.
      bool othersRefused = false;
      for (int w = 0; w < kVariants; ++w)
        othersRefused |= w != v && refused[w];
      fail(othersRefused ? "export refused a program"
                          : "export refused a program with " +
                                std::string(variantName(v)) + " only",
           message,
           std::string("with ") + variantName(v) + ":\n" +
               excerpt(exported[v].err, 3000));
      return verdict;
    }
  }

  std::string scripts[kVariants] = {exported[0].out, exported[1].out,
                                    exported[2].out};
  std::string files[kVariants] = {options.workDir + "/inline-off.smt2",
                                  options.workDir + "/inline-on.smt2",
                                  options.workDir + "/sharing-on.smt2"};
  for (int v = 0; v < kVariants; ++v)
    writeFile(files[v], scripts[v]);

#ifdef SOLVERCHECK_HAVE_EXPORT
  // The library must give the tool's bytes, and nesting let indentation
  // may change blanks only.
  zorv::ZORVContext *context = module->getContext();
  std::string diagnostics;
  // The handler captures a local string, so the previous one must be put back before this function
  // returns. That is why the failures below use break, after which the outer loop ends on its
  // empty-failures test.
  auto previous = context->setDiagnosticHandler(
      [&](const zorv::Diagnostic &d) { diagnostics += d.message + "\n"; });
  for (int v = 0;
       v < kVariants && verdict.failures.empty() && options.compareWithLibrary;
       ++v) {
    for (bool nest : {false, true}) {
      zorv::smt::SMTEmissionOptions emission;
      emission.inlineSingleUseValues = v == 1;
      emission.shareAcrossAssertions = v == 2;
      emission.nestLetIndentation = nest;
      emission.emitResetAfterScope = true;
      std::string out;
      dravn::raw_string_ostream os(out);
      bool ok = dravn::succeeded(zorv::smt::exportSMTLIB(module, os, emission));
      if (!ok) {
        ++tally.exportFaults;
        fail("library export refused what the tool wrote", diagnostics,
             std::string("nestLetIndentation ") + (nest ? "on" : "off") + ", " +
                 variantName(v) + ": " + diagnostics);
        break;
      }
      if (!nest && out != scripts[v]) {
        ++tally.exportFaults;
        fail("library and tool exports differ", "",
             std::string(variantName(v)) + ", first the library, then the tool: " +
                 firstDifference(out, scripts[v]));
        break;
      }
      if (nest && tokenizeScript(out) != tokenizeScript(scripts[v])) {
        ++tally.exportFaults;
        fail("nested let indentation changes more than blanks", "",
             std::string(variantName(v)) + ", first nested, then flat:\n" +
                 excerpt(out) + "\n" + excerpt(scripts[v]));
        break;
      }
    }
  }
  context->setDiagnosticHandler(previous);
  if (!verdict.failures.empty())
    return verdict;
#endif

  // One entry per check, empty where the evaluator gives no answer; those checks are settled later
  // by comparing the solvers.
  std::vector<std::optional<Answer>> expected = expectedAnswers(module);
  unsigned checks = unsigned(expected.size());
  tally.checks = checks;
  for (int v = 0; v < kVariants; ++v) {
    // Answers are matched to checks by position alone, so a missing or extra check-sat would shift
    // them. The counts must agree before any solver runs.
    unsigned inScript = countCheckSats(tokenizeScript(scripts[v]));
    if (inScript != checks) {
      ++tally.exportFaults;
      fail("script and program differ in their checks", "",
           std::string(variantName(v)) + ": the program has " +
               std::to_string(checks) + " checks, the script " +
               std::to_string(inScript) + " check-sat commands\n" +
               excerpt(scripts[v]));
      return verdict;
    }
  }

  // answers[variant][solver]
  SolverRun runs[kVariants][2];
  bool usable[kVariants][2];
  for (int v = 0; v < kVariants; ++v) {
    ++tally.scripts;
    bool accepted = true;
    for (int s = 0; s < 2; ++s) {
      Solver solver = s ? Solver::CVC5 : Solver::Z3;
      runs[v][s] = runSolver(solver, options.solvers, files[v], checks);
      usable[v][s] = runs[v][s].errors.empty() && runs[v][s].limitation.empty();
      // A solver limit is not a fault of the script: it is noted, the run is kept out of the
      // comparisons, and the script can still count as accepted.
      if (!runs[v][s].limitation.empty() && runs[v][s].errors.empty()) {
        ++tally.solverLimits;
        verdict.notes.push_back(runs[v][s].limitation + " (" + variantName(v) + ")");
        continue;
      }
      if (!usable[v][s]) {
        accepted = false;
        // `errors` has an entry here, since a run that is unusable only for its limitation has
        // already moved on.
        fail(std::string(toString(solver)) + " rejected a script",
             runs[v][s].errors.front(),
             std::string(toString(solver)) + " on the script with " +
                 variantName(v) + ":\n" + excerpt(runs[v][s].output, 3000) +
                 "\nscript:\n" + excerpt(scripts[v]));
        if (options.stopAtFirstFailure)
          return verdict;
      } else if (runs[v][s].answers.size() > checks) {
        accepted = false;
        usable[v][s] = false;
        fail(std::string(toString(solver)) + " gave more answers than checks", "",
             excerpt(runs[v][s].output, 3000));
      }
    }
    if (accepted)
      ++tally.scriptsAccepted;
    else
      ++tally.rejectedScripts;
  }

  for (unsigned i = 0; i < checks; ++i) {
    std::vector<std::pair<std::string, Answer>> definite;
    for (int v = 0; v < kVariants; ++v)
      for (int s = 0; s < 2; ++s) {
        if (!usable[v][s])
          continue;
        const std::vector<Answer> &a = runs[v][s].answers;
        // A run may give fewer answers than there are checks; the missing ones count as unknown.
        Answer answer = i < a.size() ? a[i] : Answer::Unknown;
        if (answer == Answer::Unknown) {
          ++tally.unknownAnswers;
          continue;
        }
        definite.emplace_back(std::string(s ? "cvc5" : "z3") + " with " +
                                  variantName(v),
                              answer);
      }
    std::string listing;
    for (auto &[who, answer] : definite)
      listing += "  " + who + ": " + toString(answer) + "\n";
    // Where the evaluator has an answer, each definite solver answer is held against it. If all
    // match it they also match one another, so the comparison below is skipped.
    if (expected[i]) {
      tally.oracleAnswers += unsigned(definite.size());
      for (auto &[who, answer] : definite) {
        if (answer != *expected[i]) {
          ++tally.wrongAnswers;
          int variant = variantIn(who);
          fail("wrong answer from " + who.substr(0, who.find(' ')), "",
               "check " + std::to_string(i + 1) + " of " + std::to_string(checks) +
                   ": the evaluator says " + toString(*expected[i]) + "\n" +
                   listing + "script (" + variantName(variant) + "):\n" +
                   excerpt(scripts[variant]));
          return verdict;
        }
      }
      continue;
    }
    if (definite.size() < 2)
      continue;
    tally.comparedAnswers += unsigned(definite.size());
    bool sat = false, unsat = false;
    // Sets one flag per kind of answer seen. Both set means a contradiction, be it between solvers
    // or between variants of one solver.
    for (auto &[who, answer] : definite)
      (answer == Answer::Sat ? sat : unsat) = true;
    if (sat && unsat) {
      ++tally.disagreements;
      // Same solver, different scripts: the export changed the meaning.
      int changedBy = 0;
      for (int v = 1; v < kVariants; ++v)
        for (int s = 0; s < 2; ++s) {
          if (!usable[0][s] || !usable[v][s])
            continue;
          const auto &a0 = runs[0][s].answers, &av = runs[v][s].answers;
          if (i < a0.size() && i < av.size() && a0[i] != Answer::Unknown &&
              av[i] != Answer::Unknown && a0[i] != av[i])
            changedBy = v;
        }
      int shown = changedBy ? changedBy : 1;
      fail(changedBy ? std::string(variantName(changedBy)) + " changes an answer"
                     : std::string("z3 and cvc5 disagree"),
           "",
           "check " + std::to_string(i + 1) + " of " + std::to_string(checks) +
               ":\n" + listing + "script (inlining off):\n" + excerpt(scripts[0]) +
               "script (" + variantName(shown) + "):\n" + excerpt(scripts[shown]));
      return verdict;
    }
  }
#ifdef SOLVERCHECK_HAVE_IMPORT
  // The script read back by the import and exported again: the same
  // script, or one that each solver answers as it answered the original
  // (docs/import.md lists where the IR cannot come back the same).
  if (verdict.failures.empty()) {
    // Only the default script makes the trip, so its runs are the baseline for the answers below.
    std::string trip, why;
    if (!roundTrip(scripts[0], trip, why)) {
      ++tally.exportFaults;
      fail("the round trip through the import failed", why,
           why + "script:\n" + excerpt(scripts[0]));
      return verdict;
    }
    // Identical text needs no new solver runs.
    if (trip != scripts[0]) {
      std::string tripFile = options.workDir + "/round-trip.smt2";
      writeFile(tripFile, trip);
      for (int s = 0; s < 2; ++s) {
        if (!usable[0][s])
          continue;
        Solver solver = s ? Solver::CVC5 : Solver::Z3;
        SolverRun again = runSolver(solver, options.solvers, tripFile, checks);
        // A limit met on the new script proves nothing against it, so this solver is passed over.
        if (!again.limitation.empty())
          continue;
        if (!again.errors.empty()) {
          ++tally.exportFaults;
          fail(std::string(toString(solver)) + " rejected the round-tripped script",
               again.errors.front(), excerpt(trip, 3000));
          return verdict;
        }
        const std::vector<Answer> &before = runs[0][s].answers;
        // Compares up to the end of the shorter list and skips pairs with an unknown, since only a
        // change between two definite answers speaks against the import.
        for (size_t i = 0; i < before.size() && i < again.answers.size(); ++i)
          if (before[i] != Answer::Unknown && again.answers[i] != Answer::Unknown &&
              before[i] != again.answers[i]) {
            ++tally.exportFaults;
            fail("the round trip through the import changes an answer", "",
                 std::string(toString(solver)) + ", check " +
                     std::to_string(i + 1) + ": " + toString(before[i]) +
                     " before, " + toString(again.answers[i]) + " after\n" +
                     "script:\n" + excerpt(scripts[0]) + "round trip:\n" +
                     excerpt(trip));
            return verdict;
          }
      }
    }
  }
#endif
  // A rejected script does not always end the function at once, so a written program counts here
  // only if no failure was collected.
  if (expectation == Expectation::AcceptOrReject && verdict.failures.empty())
    ++tally.doubtfulWritten;
  return verdict;
}

} // namespace solvercheck
