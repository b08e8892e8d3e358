//===- ModuleState.cpp - What a Python module object owns -----------------===//
#include "ModuleState.h"

#include "Diagnostics.h"
#include "Sorts.h"
#include "zorv/IR/BuiltinOps.h"

#include <Python.h>

#include <fstream>
#include <sstream>

using namespace zorv;
using namespace zorv::python;

// Ties a context, its top operation and the tables made from them to one lifetime. createEmpty()
// or a parser supplies the operation for a context from makeContext(), and adopt() joins the two.
// Builder states, sort copies and source buffers are made on first use and then reused, until
// close() takes the IR down.
std::unique_ptr<ZORVContext> ModuleState::makeContext() {
  auto context = std::make_unique<ZORVContext>();
  installDiagnosticCapture(*context);
  return context;
}

std::shared_ptr<ModuleState> ModuleState::createEmpty() {
  std::unique_ptr<ZORVContext> context = makeContext();
  Operation *module = ModuleOp::create(context.get()).getOperation();
  return adopt(std::move(context), OwningOpRef<Operation *>(module));
}

std::shared_ptr<ModuleState>
ModuleState::adopt(std::unique_ptr<ZORVContext> context,
                   OwningOpRef<Operation *> top) {
  std::shared_ptr<ModuleState> state(new ModuleState());
  state->ownedContext = std::move(context);
  state->topOp = std::move(top);
  return state;
}

SolverState *ModuleState::solverFor(Operation *solverOp) {
  std::unique_ptr<SolverState> &solver = solvers[solverOp];
  if (!solver) {
    solver = std::make_unique<SolverState>();
    solver->op = solverOp;
    solver->openBlocks.push_back(solverOp->getRegion(0).getFirstBlock());
  }
  return solver.get();
}

Type ModuleState::importSort(Type sort) {
  Type &copy = importedSorts[sort.getImpl()];
  if (!copy)
    copy = translateType(sort, context());
  return copy;
}

Type ModuleState::exportSort(Type type) {
  Type &copy = exportedSorts[type.getImpl()];
  if (!copy)
    copy = translateType(type, sortContext());
  return copy;
}

Location ModuleState::pythonCaller() {
  PyFrameObject *frame = PyEval_GetFrame();
  if (!frame)
    return Location::unknown();
  PyCodeObject *code = PyFrame_GetCode(frame);
  int line = 0, column = 0, endLine = 0, endColumn = 0;
  bool located = PyCode_Addr2Location(code, PyFrame_GetLasti(frame), &line,
                                      &column, &endLine, &endColumn) &&
                 line > 0;
  // The pointer outlives the release of `code` below, because the running frame still holds the
  // code object and its filename.
  const char *file = located ? PyUnicode_AsUTF8(code->co_filename) : nullptr;
  Py_DECREF(code);
  if (!file) {
    // A filename that cannot be encoded leaves a Python error set, which must not surface in a
    // later call.
    PyErr_Clear();
    return Location::unknown();
  }
  // The 0 only holds the slot until the buffer is added below; each file is read once per module.
  auto [slot, added] = pythonBuffers.try_emplace(file, 0);
  if (added) {
    // A file Python cannot name by path ("<stdin>") has no text to show.
    std::ifstream source(file, std::ios::binary);
    std::ostringstream text;
    if (source)
      text << source.rdbuf();
    slot->second = context().addSourceBuffer(file, text.str());
  }
  // Python counts columns from 0 and the location from 1: column 4 becomes 5, and an unknown
  // column (-1) becomes 1.
  return Location{slot->second, uint32_t(line),
                  uint32_t(column >= 0 ? column + 1 : 1)};
}

void ModuleState::close() {
  if (closed)
    return;
  // The `solvers` table is left alone, since Solver handles and a live OpenBlock still point into
  // it.
  closed = true;
  importedSorts.clear();
  exportedSorts.clear();
  pythonBuffers.clear();
  // The operation lives in the context's arena: release it first.
  topOp.reset();
  ownedContext.reset();
}
