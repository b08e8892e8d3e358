//===- ModuleBindings.h - zorv.Module, parsing and the export -------------===//
#ifndef ZORV_PYTHON_MODULEBINDINGS_H
#define ZORV_PYTHON_MODULEBINDINGS_H

#include <pybind11/pybind11.h>

namespace zorv::python {
void registerModule(pybind11::module_ &m);
}

#endif
