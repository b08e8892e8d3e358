//===- Solvers.h - Running z3 and cvc5 on a script and reading them -------===//
#ifndef SOLVERCHECK_SOLVERS_H
#define SOLVERCHECK_SOLVERS_H

#include "Oracle.h"

#include <string>
#include <vector>

namespace solvercheck {

enum class Solver { Z3, CVC5 };
const char *toString(Solver solver);

struct SolverPaths {
  std::string z3 = "z3";
  std::string cvc5 = "cvc5";
  /// Per check-sat; an exhausted query answers unknown.
  unsigned queryTimeoutMs = 2000;
  /// Address space of one solver run; several run at once.
  unsigned memoryLimitMB = 4096;
};

struct SolverRun {
  /// One per check-sat the solver answered, in order.
  std::vector<Answer> answers;
  /// The first line of every error the solver printed, and abnormal ends.
  std::vector<std::string> errors;
  bool timedOut = false;
  /// Set when the solver gave up on a script it read: a limit of the solver
  /// or a fault inside it, not a fault of the script. Its answers are then
  /// not used.
  std::string limitation;
  std::string output;
};

/// Runs `solver` on the script in `file` (cvc5 incrementally). `checks` is
/// the number of check-sat commands, which bounds the time allowed.
SolverRun runSolver(Solver solver, const SolverPaths &paths,
                    const std::string &file, unsigned checks);

/// The tokens of an SMT-LIB script: parentheses, symbols (quoted ones
/// whole), literals; comments and blanks dropped.
std::vector<std::string> tokenizeScript(const std::string &script);
/// How many (check-sat) commands the tokens hold.
unsigned countCheckSats(const std::vector<std::string> &tokens);

/// An error message with positions, numbers and file names taken out, so
/// that the same fault gives the same text in a smaller program.
std::string normalizeMessage(const std::string &message);

} // namespace solvercheck

#endif
