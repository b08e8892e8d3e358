//===- ModuleBindings.h - zorv.Module, parsing and the export -------------===//
#ifndef ZORV_PYTHON_MODULEBINDINGS_H
#define ZORV_PYTHON_MODULEBINDINGS_H

#include "ModuleState.h"

#include <pybind11/pybind11.h>

#include <memory>

namespace zorv::python {

/// The Python handle of a module.
struct Module {
  std::shared_ptr<ModuleState> state;
};

/// A zorv.Module object for `state` (one more handle of the same module).
pybind11::object makeModuleHandle(const std::shared_ptr<ModuleState> &state);

void registerModule(pybind11::module_ &m);

} // namespace zorv::python

#endif
