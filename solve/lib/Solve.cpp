//===- Solve.cpp - Running a program's solver scopes against real solvers -===//
#include "zorv/Solve/Solve.h"

#include "SolveSession.h"

#include "zorv/IR/Operation.h"

namespace zorv::smt {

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
  if (failed(exported) && result.status != SolveStatus::Disagreement)
    result.status = SolveStatus::Error;
  return result;
}

} // namespace zorv::smt
