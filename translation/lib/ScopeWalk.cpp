//===- ScopeWalk.cpp - The post-order walk of a solver scope's body ------===//
#include "ScopeWalk.h"

#include "dravn/SmallVector.h"

using namespace zorv;
using namespace zorv::smt::detail;

namespace {

/// The solver scope that `solver` holds and nothing else, if any.
Operation *onlyNestedSolver(Operation *solver) {
  if (solver->getNumRegions() != 1)
    return nullptr;
  Block *body = solver->getRegion(0).getFirstBlock();
  if (!body || !body->hasOneOp() || !isSolverScope(&body->front()))
    return nullptr;
  return &body->front();
}

} // namespace

Operation *NestedScopeChains::chainEnd(Operation *solver) {
  dravn::SmallVector<Operation *, 8> path;
  Operation *end = solver;
  while (true) {
    if (auto known = ends.find(end); known != ends.end()) {
      end = known->second;
      break;
    }
    Operation *inner = onlyNestedSolver(end);
    if (!inner)
      break;
    path.push_back(end);
    end = inner;
  }
  for (Operation *op : path)
    ends[op] = end;
  return end;
}
