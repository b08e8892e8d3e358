//===- ModuleBindings.h - zorv.Module, parsing and the export -------------===//
#ifndef ZORV_PYTHON_MODULEBINDINGS_H
#define ZORV_PYTHON_MODULEBINDINGS_H

#include "ModuleState.h"
#include "Terms.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace zorv::python {

/// The Python handle of a module.
struct Module {
  std::shared_ptr<ModuleState> state;
};

/// Runs `work` on the module's IR without the GIL, beside other readers.
/// Raises zorv.Error when the module was closed.
template <typename Work> void readWithoutGIL(ModuleState &state, Work &&work) {
  requireOpen(state);
  bool closed = false;
  {
    pybind11::gil_scoped_release unlocked;
    std::shared_lock<std::shared_mutex> lock(state.mutex);
    closed = state.isClosed();
    if (!closed)
      work();
  }
  if (closed)
    requireOpen(state);
}

/// A zorv.Module object for `state` (one more handle of the same module).
pybind11::object makeModuleHandle(const std::shared_ptr<ModuleState> &state);

void registerModule(pybind11::module_ &m);

} // namespace zorv::python

#endif
