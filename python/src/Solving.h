//===- Solving.h - zorv.solve: a module's checks answered by real solvers -===//
#ifndef ZORV_PYTHON_SOLVING_H
#define ZORV_PYTHON_SOLVING_H

#include "ModuleBindings.h"

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace zorv::python {

/// Module._solve: verifies the module, runs every solver scope against the
/// named solvers without the GIL (Ctrl-C stops them) and returns the list
/// of zorv.CheckResult.
pybind11::list solveModule(const Module &module,
                           const std::vector<std::string> &solvers, bool model,
                           std::optional<double> timeout, bool crossCheck);

} // namespace zorv::python

#endif
