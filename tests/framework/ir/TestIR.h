//===- TestIR.h - Building IR of unregistered operations for tests --------===//
#ifndef ZORV_TESTS_FRAMEWORK_IR_TESTIR_H
#define ZORV_TESTS_FRAMEWORK_IR_TESTIR_H

#include "zorv/IR/Builders.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/ZORVContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorv::test {

/// A context that knows only the builtin dialect, and helpers that create
/// operations of any name, shape and nesting.
class IRTest : public ::testing::Test {
protected:
  ZORVContext context{DialectRegistry()};
  OpBuilder builder{&context};

  Type i32() { return IntegerType::get(&context, 32); }

  /// A detached operation named `name`, with one empty block in each of
  /// its `numRegions` regions.
  Operation *make(dravn::StringRef name, std::vector<Value> operands = {},
                  std::vector<Type> results = {}, unsigned numRegions = 0,
                  Location location = Location::unknown()) {
    OperationState state(location, name, &context);
    state.addOperands(ValueRange(operands.data(), operands.size()));
    for (Type t : results)
      state.addType(t);
    for (unsigned i = 0; i < numRegions; ++i)
      state.addRegion().push_back(Block::create(&context, {}));
    OpBuilder detached(&context);
    return detached.create(state);
  }

  /// Appends `op` to `block` and returns it.
  static Operation *append(Block &block, Operation *op) {
    block.push_back(op);
    return op;
  }
};

} // namespace zorv::test

#endif
