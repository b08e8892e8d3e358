//===- Terms.h - Terms of a solver scope being built ----------------------===//
//
// A `zorv.Term` is a value of a solver scope: a declaration, a constant, the
// result of an operation or a bound variable of a quantifier. Operations made
// from terms go to the innermost open block of their scope; each is verified
// as it is made, so a mistake raises at the Python line that made it.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_PYTHON_TERMS_H
#define ZORV_PYTHON_TERMS_H

#include "ModuleState.h"

#include "zorv/IR/Builders.h"
#include "zorv/IR/Value.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

namespace zorv::python {

struct Term {
  std::shared_ptr<ModuleState> module;
  SolverState *solver = nullptr;
  Value value;

  Type type() const { return value.getType(); }
};

/// Raises zorv.Error unless the module is open.
void requireOpen(const ModuleState &module);

/// Holds a module for changing it: the module is open and no export or
/// printing reads it meanwhile. Waits for the lock without the GIL, so that
/// an export writing to a Python file can go on.
class BuildGuard {
public:
  explicit BuildGuard(ModuleState &module);
  ~BuildGuard();
  BuildGuard(const BuildGuard &) = delete;
  BuildGuard &operator=(const BuildGuard &) = delete;

private:
  ModuleState &module;
};

/// Makes operations at the insertion point of one solver scope. Live only
/// inside a BuildGuard.
class TermMaker {
public:
  /// Makes operations at the end of `block`, by default the innermost open
  /// block of the scope.
  TermMaker(const std::shared_ptr<ModuleState> &module, SolverState *solver,
            Block *block = nullptr)
      : module(module), solver(solver), builder(&module->context()) {
    builder.setInsertionPointToEnd(block ? block : solver->insertionBlock());
  }
  explicit TermMaker(const Term &anchor)
      : TermMaker(anchor.module, anchor.solver) {}

  ZORVContext *context() { return builder.getContext(); }
  /// The module's copy of the type of a zorv.Sort.
  Type imported(Type sortType) { return module->importSort(sortType); }
  OpBuilder &opBuilder() { return builder; }

  /// The value of `operand` for use at the insertion point: a term of this
  /// scope that is still in scope, or a Python bool or int made a constant
  /// of `sort` (or of Bool / Int when `sort` is null).
  Value operand(pybind11::handle operand, Type sort);
  /// The value of `term`, checked as operand() checks terms.
  Value use(const Term &term);
  /// Whether `object` is something operand() takes.
  static bool isOperand(pybind11::handle object);
  /// A constant of `sort` with the value of a Python bool or int.
  Value constant(pybind11::handle value, Type sort);

  /// Verifies a just-made operation; erases it and raises zorv.SortError
  /// with the verifier's message when it is wrong.
  Operation *check(Operation *op);
  /// check() and the term of the operation's one result.
  Term result(Operation *op);
  template <typename OpTy> Term result(OpTy op) {
    return result(op.getOperation());
  }

  template <typename OpTy, typename... Args> Term make(Args &&...args) {
    return result(builder.create<OpTy>(location, std::forward<Args>(args)...));
  }
  /// Creates a statement (no result) at the insertion point and checks it.
  template <typename OpTy, typename... Args> void statement(Args &&...args) {
    check(builder.create<OpTy>(location, std::forward<Args>(args)...)
              .getOperation());
  }

  /// From here on, operations get the place of the Python line that is
  /// calling (statements and declarations do; terms made by operators stay
  /// unlocated, which costs nothing per operation).
  void locateAtPythonCaller() { location = module->pythonCaller(); }

  Term wrap(Value value) const { return Term{module, solver, value}; }

private:
  std::shared_ptr<ModuleState> module;
  SolverState *solver;
  OpBuilder builder;
  Location location = Location::unknown();
};

/// The Python spelling of a term's sort, for messages.
std::string sortName(Type type);

void registerTerms(pybind11::module_ &m);

} // namespace zorv::python

#endif
