//===- ExportTestSupport.h - Building solver scopes and exporting them ----===//
#ifndef ZORV_TESTS_EXPORT_EXPORTTESTSUPPORT_H
#define ZORV_TESTS_EXPORT_EXPORTTESTSUPPORT_H

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorv::test {

/// A module holding one solver scope, with the builder inside the scope.
class ExportTest : public ::testing::Test {
protected:
  // Saves the handler it replaces and collects diagnostics in the fixture instead. The builder
  // must enter the module before the solver is created, and then enter the solver, so that what a
  // test builds next lands inside the scope.
  ExportTest() {
    previousHandler = context.setDiagnosticHandler(
        [this](const Diagnostic &d) { diagnostics.push_back(d); });
    module = ModuleOp::create(&context);
    builder.setInsertionPointToEnd(module.getBody());
    solver = builder.create<smt::SolverOp>(loc);
    builder.setInsertionPointToEnd(solver.getBody());
  }
  ~ExportTest() override {
    // The installed handler captures this fixture, and diagnostics is destroyed before context, so
    // the old handler has to return before any member goes away.
    context.setDiagnosticHandler(std::move(previousHandler));
  }

  Type boolType() { return smt::BoolType::get(&context); }
  Type intType() { return smt::IntType::get(&context); }
  Type bv(int64_t width) { return smt::BitVectorType::get(&context, width); }
  Type func(std::vector<Type> domain, Type range) {
    return smt::SMTFuncType::get(&context, domain, range);
  }
  Type sort(dravn::StringRef id, std::vector<Type> params = {}) {
    return smt::SortType::get(&context, id, params);
  }

  // The prefix is a wish, not a final name: the export adds a suffix when it is taken, so a second
  // "a" in one scope is written a_0.
  Value declare(Type type, dravn::StringRef prefix) {
    return builder.create<smt::DeclareFunOp>(loc, type, prefix).getResult();
  }
  void assertValue(Value value) { builder.create<smt::AssertOp>(loc, value); }

  /// Exports `top` (the module by default); the result, the text and the
  /// messages of the diagnostics reported.
  struct Result {
    bool succeeded;
    std::string text;
    std::vector<std::string> errors;
  };
  Result exportModule(const smt::SMTEmissionOptions &options,
                      Operation *top = nullptr) {
    // Drops what earlier exports or the building of the module reported, so errors holds this
    // call's messages only.
    diagnostics.clear();
    Result result;
    dravn::raw_string_ostream os(result.text);
    result.succeeded = dravn::succeeded(
        smt::exportSMTLIB(top ? top : module.getOperation(), os, options));
    for (const Diagnostic &d : diagnostics)
      result.errors.push_back(d.message);
    return result;
  }

  // Three bools in a row are easy to swap at a call; the order is inline, nest, reset.
  static smt::SMTEmissionOptions options(bool inlineSingleUse, bool nestLets,
                                         bool resetAfterScope) {
    smt::SMTEmissionOptions o;
    o.inlineSingleUseValues = inlineSingleUse;
    o.nestLetIndentation = nestLets;
    o.emitResetAfterScope = resetAfterScope;
    return o;
  }

  // Declared first because builder takes its address, and because members are destroyed in reverse
  // order, so it outlives the members below.
  ZORVContext context;
  OpBuilder builder{&context};
  Location loc{0, 1, 1};
  ModuleOp module;
  smt::SolverOp solver;
  std::vector<Diagnostic> diagnostics;

private:
  ZORVContext::DiagnosticHandler previousHandler;
};

} // namespace zorv::test

#endif
