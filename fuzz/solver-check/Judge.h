//===- Judge.h - One program through the export and both solvers ----------===//
//
// Prints the program as textual IR, exports it with the host tool with
// single-use inlining off and on and with values shared across assertions,
// runs z3 and cvc5 on the three scripts and
// compares: every script must be read by both solvers, every definite answer
// must match the evaluator where it has a verdict, and no two definite
// answers to one check may differ. Where the library export is linked in,
// the in-process export must give the tool's bytes, and nested let
// indentation must change nothing but blanks.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_JUDGE_H
#define SOLVERCHECK_JUDGE_H

#include "Generator.h"
#include "Solvers.h"

#include "zorv/IR/Operation.h"

#include <string>
#include <vector>

namespace solvercheck {

struct JudgeOptions {
  std::string tool;
  SolverPaths solvers;
  /// Folder for the program and its scripts.
  std::string workDir;
  /// Return after the first failure (the reducer needs no more).
  bool stopAtFirstFailure = false;
  /// Compare the tool with the export linked into this program. Off when
  /// the tool comes from another build.
  bool compareWithLibrary = true;
};

struct Failure {
  /// The class of fault, such as "z3 rejected a script".
  std::string kind;
  /// The kind and the normalized message: what a smaller program must
  /// still show.
  std::string signature;
  /// Everything a reader needs to see the fault.
  std::string detail;
};

struct Tally {
  unsigned programs = 0;
  unsigned rejectionCases = 0;
  unsigned scripts = 0;
  unsigned scriptsAccepted = 0;
  unsigned checks = 0;
  /// Definite answers compared with the evaluator's verdict.
  unsigned oracleAnswers = 0;
  /// Definite answers compared with other definite answers.
  unsigned comparedAnswers = 0;
  unsigned unknownAnswers = 0;
  unsigned expectedRejections = 0;
  unsigned refusedDoubtful = 0;
  /// Doubtful cases the export wrote and both solvers read.
  unsigned doubtfulWritten = 0;
  unsigned disagreements = 0;
  unsigned wrongAnswers = 0;
  unsigned rejectedScripts = 0;
  unsigned exportFaults = 0;
  /// Solver runs that gave up on a script they read (see Solvers.cpp).
  unsigned solverLimits = 0;

  void add(const Tally &other);
};

struct Verdict {
  Tally tally;
  std::vector<Failure> failures;
  /// Why solver runs gave up, for the report; not failures.
  std::vector<std::string> notes;
};

/// `module` is the program; `text` its printed form.
Verdict judgeProgram(zorv::Operation *module, const std::string &text,
                     Expectation expectation, const std::string &marker,
                     const JudgeOptions &options);

/// Writes `module` in the textual IR.
std::string printProgram(zorv::Operation *module);

} // namespace solvercheck

#endif
