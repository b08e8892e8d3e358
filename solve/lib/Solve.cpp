//===- Solve.cpp - Running a program's solver scopes against real solvers -===//
#include "zorv/Solve/Solve.h"

#include "SolveSession.h"

#include "zorv/IR/Operation.h"
#include "zorv/Solve/SolverProcess.h"

namespace zorv::smt {

// Runs the SMT-LIB export of a module directly against solvers: the session supplies the stream
// the text is written to and also receives the exporter's callbacks, while the outcome gathers in
// result. prepare must succeed before the export starts, and finish stops the solvers after it.
SolveResult solve(Operation *module, const SolveOptions &options) {
  SolveResult result;
  if (!module) {
    result.status = SolveStatus::Error;
    return result;
  }
  detail::SolveSession session(options, module->getContext(), result);
  if (failed(session.prepare())) {
    result.status = SolveStatus::Error;
    return result;
  }
  // Each scope must leave the solvers empty for the next one.
  SMTEmissionOptions emission = options.emission;
  emission.emitResetAfterScope = true;
  dravn::LogicalResult exported =
      exportSMTLIB(module, session.stream(), emission, session);
  session.finish();
  // A disagreement already recorded is kept even when the export fails.
  if (failed(exported) && result.status != SolveStatus::Disagreement)
    result.status = SolveStatus::Error;
  return result;
}

// Does nothing without a pool. Unknown names and a bad custom command are passed over silently
// here, as prepare reports them.
void startSolvers(const SolveOptions &options) {
  if (!options.pool)
    return;
  std::vector<SolverProfile> profiles;
  for (const std::string &name : options.solvers)
    if (std::optional<SolverProfile> profile = findSolverProfile(name))
      profiles.push_back(*profile);
  std::string error;
  if (!options.solverCommand.empty())
    if (std::optional<SolverProfile> profile =
            customSolverProfile(options.solverCommand, error))
      profiles.push_back(*profile);
  for (const SolverProfile &profile : profiles)
    if (profile.interactive)
      options.pool->startAhead(detail::solverArguments(profile, options));
}

} // namespace zorv::smt
