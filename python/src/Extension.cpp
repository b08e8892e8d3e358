//===- Extension.cpp - The compiled part of the Python package zorv -------===//
#include "Diagnostics.h"
#include "ModuleBindings.h"
#include "Solver.h"
#include "Sorts.h"
#include "Terms.h"

#include <pybind11/pybind11.h>

PYBIND11_MODULE(_zorv, m) {
  m.doc() = "The compiled core of zorv: the IR, the builder, the export.";
  zorv::python::registerExceptions(m);
  zorv::python::registerSorts(m);
  zorv::python::registerTerms(m);
  zorv::python::registerSolver(m);
  zorv::python::registerModule(m);
}
