//===- ModuleState.cpp - What a Python module object owns -----------------===//
#include "ModuleState.h"

#include "Diagnostics.h"
#include "Sorts.h"
#include "zorv/IR/BuiltinOps.h"

using namespace zorv;
using namespace zorv::python;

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

void ModuleState::close() {
  if (closed)
    return;
  closed = true;
  importedSorts.clear();
  exportedSorts.clear();
  // The operation lives in the context's arena: release it first.
  topOp.reset();
  ownedContext.reset();
}
