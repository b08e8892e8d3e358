//===- RegisterAllDialects.cpp - The dialects a default context knows -----===//
#include "zorv/Dialect/Arith.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/ZORVContext.h"

using namespace zorv;

namespace {
DialectRegistry allDialects() {
  DialectRegistry registry;
  // The builtin dialect is not listed because the constructor that takes a registry loads it
  // itself; a new default dialect is added to this list.
  registry.insert<func::FuncDialect, arith::ArithDialect, smt::SMTDialect>();
  return registry;
}
} // namespace

ZORVContext::ZORVContext() : ZORVContext(allDialects()) {}
