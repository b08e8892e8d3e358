//===- Solver.h - Building a solver scope from Python ---------------------===//
#ifndef ZORV_PYTHON_SOLVER_H
#define ZORV_PYTHON_SOLVER_H

#include "ModuleState.h"

#include <pybind11/pybind11.h>

#include <memory>

namespace zorv::python {

/// The Python handle of one smt.solver operation of a module.
struct Solver {
  std::shared_ptr<ModuleState> module;
  SolverState *state = nullptr;
};

/// A new solver scope at the end of the module's body.
Solver appendSolver(const std::shared_ptr<ModuleState> &module);

void registerSolver(pybind11::module_ &m);

} // namespace zorv::python

#endif
