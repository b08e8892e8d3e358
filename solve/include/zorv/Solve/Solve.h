//===- Solve.h - Running a program's solver scopes against real solvers ---===//
//
// zorv::smt::solve exports a module and runs every solver scope against
// solver processes at the same time, command by command: each check-sat is
// answered before the export goes on, and the answer picks the region of
// the smt.check that runs next. With a portfolio the first definite answer
// of each check wins; with a cross-check all solvers must agree. Models are
// read back as typed values under the IR's own names and checked against
// the scope's assertions.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_SOLVE_H
#define ZORV_SOLVE_SOLVE_H

#include "zorv/Solve/GroundValue.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include <optional>
#include <string>
#include <vector>

namespace zorv {
class Operation;
}

namespace zorv::smt {

class SolverPool;

struct SolveOptions {
  /// The built-in solvers to run (z3, cvc5, boolector); several make a
  /// portfolio. Empty with a `solverCommand` runs that command alone.
  std::vector<std::string> solvers = {"z3"};
  /// Any other SMT-LIB solver that reads commands on its standard input
  /// and answers each one, run without a shell; joins the portfolio.
  std::string solverCommand;
  /// After every sat, read the values of the scope's declarations.
  bool model = false;
  /// Time limit of each check; an exhausted check answers unknown.
  std::optional<double> timeoutSeconds;
  /// Wait for every solver of the portfolio and fail when two definite
  /// answers differ.
  bool crossCheck = false;
  /// How long a solver may take to answer anything but a check-sat
  /// (model queries, the end of a scope) before it counts as hung.
  double responseSeconds = 30;
  /// How the script is written (the reset after each scope is always on).
  SMTEmissionOptions emission;
  /// Where solvers started ahead (startSolvers) are taken from, and where
  /// those still running at the end go, killed but not yet reaped; null:
  /// every solver is started by solve and reaped before it returns.
  SolverPool *pool = nullptr;
};

/// One value of a model.
struct ModelEntry {
  /// The declaration's name prefix ("" when it has none) and its source
  /// location ("file:line:col").
  std::string name;
  std::string location;
  /// The SMT-LIB literal of the value: true, 5, (- 5), #b0101, #x0f, array
  /// and function terms.
  std::string text;
  /// The typed value; none when the solver's term has no finite form here
  /// (then `text` is the solver's own term).
  std::optional<GroundValue> value;
};

/// The answer of one check-sat.
struct CheckRecord {
  /// The solver scope, numbered as in the script's "; solver scope N".
  unsigned scope = 0;
  std::string location;
  /// "sat", "unsat" or "unknown".
  std::string result;
  /// Why the answer is unknown: "timeout", or what the solver said.
  std::string reason;
  /// The solver whose answer counts.
  std::string solver;
  double seconds = 0;
  /// Every solver's answer, in portfolio order (with a cross-check, or
  /// those that answered before the winner).
  std::vector<std::pair<std::string, std::string>> answers;
  bool hasModel = false;
  std::vector<ModelEntry> model;
  /// How many asserted formulas the model was checked against, and how
  /// many of them could be evaluated (quantifiers cannot).
  unsigned assertionsChecked = 0, assertionsUndecided = 0;
};

enum class SolveStatus {
  /// Every check was answered.
  Answered = 0,
  /// An error was reported (a diagnostic through the module's context).
  Error = 1,
  /// With a cross-check, two solvers gave different definite answers.
  Disagreement = 3,
};

struct SolveResult {
  SolveStatus status = SolveStatus::Answered;
  std::vector<CheckRecord> checks;
};

/// Solves every solver scope of `module` (verified) as described above.
/// Errors and warnings are reported as diagnostics through the module's
/// context, located at the operation concerned where there is one. Every
/// child process is reaped before it returns, except those handed to
/// `options.pool`, which are killed and reaped with it.
SolveResult solve(Operation *module, const SolveOptions &options);

/// Starts, into `options.pool`, the solver processes that solve will begin
/// with, so that they start up while the program is still being read. It
/// reports nothing: a solver that cannot be started here is reported by
/// solve as usual, and the pool stops those that are never taken.
void startSolvers(const SolveOptions &options);

/// The JSON document of `result`: {"checks": [{"scope": N, "location":
/// "file:line:col", "result": ..., "solver": NAME, "seconds": S, "model":
/// {NAME: VALUE, ...}}]}. A name that two declarations of one model share
/// is followed by "@" and the declaration's location.
std::string formatSolveResultJSON(const SolveResult &result);
/// `text` as a JSON string literal, quotes included.
std::string formatJSONString(const std::string &text);
/// The readable report: one line per check, its model below it.
std::string formatSolveResultText(const SolveResult &result);

} // namespace zorv::smt

#endif
