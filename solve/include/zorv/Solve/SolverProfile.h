//===- SolverProfile.h - How to run and talk to each solver ---------------===//
//
// A profile says how a solver is started, how it is given a time limit per
// check, whether it answers commands as they come (interactive) or reads a
// whole script per check, and which Debian package provides it.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_SOLVERPROFILE_H
#define ZORV_SOLVE_SOLVERPROFILE_H

#include <optional>
#include <string>
#include <vector>

namespace zorv::smt {

struct SolverProfile {
  /// The name in reports: "z3", "cvc5", "boolector", or the program of a
  /// custom command.
  std::string name;
  /// The Debian package to install when the program is missing (empty for
  /// a custom command).
  std::string package;
  std::vector<std::string> command;
  /// Answers each check-sat as it arrives and keeps its assertion stack;
  /// otherwise the solver gets the assertions in force and one check-sat
  /// in a process of its own, and prints its model after the answer.
  bool interactive = true;
  /// Needs "(set-option :produce-models true)" sent at the start of every
  /// scope and after every reset to answer get-value.
  bool modelOption = false;
  /// Reads only declare-fun, so each declare-const is rewritten.
  bool declareConstAsFun = false;
  /// Answers (get-info :reason-unknown) after an unknown.
  bool reasonUnknown = false;
  /// Reads (include "PATH") and reads files much faster than its standard
  /// input: large script text is handed over in files.
  bool includeFiles = false;
  /// Added to the line numbers of its error messages: cvc5 counts the
  /// lines of an interactive input from 0.
  unsigned errorLineOffset = 0;
  /// The arguments that set a time limit per check, or none.
  std::vector<std::string> timeoutArguments(double seconds) const;
  /// The arguments that make it produce models.
  std::vector<std::string> modelArguments() const;

  enum class Kind { Z3, CVC5, Boolector, Custom } kind = Kind::Custom;
};

/// The built-in profile named `name` (z3, cvc5, boolector).
std::optional<SolverProfile> findSolverProfile(const std::string &name);
/// A profile for `commandLine`, split at blanks (with '...' and "..."
/// quoting) and run without a shell. Nothing on an empty or unbalanced
/// command line.
std::optional<SolverProfile> customSolverProfile(const std::string &commandLine,
                                                 std::string &error);
/// The names of the built-in profiles, for messages.
const char *builtinSolverNames();

/// The line number a solver's error message points at ("line 3 column 5",
/// "<stdin>:3.5:", "<stdin>:3:"), if any.
std::optional<unsigned long> errorLineOf(const std::string &message);

} // namespace zorv::smt

#endif
