//===- OracleTest.cpp - The oracle's verdicts on a small scope ------------===//
#include "Oracle.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"

#include <gtest/gtest.h>

using namespace solvercheck;

namespace {

// The oracle on a small scope built in IR: a symbol fixed by an equation,
// the checks that follow and the frames that end.
TEST(Oracle, ForcedValuesDecideChecks) {
  using namespace zorv;
  using namespace zorv::smt;
  ZORVContext context;
  ModuleOp module = ModuleOp::create(&context);
  OpBuilder top = OpBuilder::atBlockEnd(module.getBody());
  auto solver = top.create<SolverOp>(Location::unknown());
  OpBuilder b = OpBuilder::atBlockEnd(solver.getBody());
  Location loc = Location::unknown();
  Type intType = IntType::get(&context);
  Value x = b.create<DeclareFunOp>(loc, intType, dravn::StringRef("x")).getResult();
  Value five = b.create<IntConstantOp>(loc, int64_t(5)).getResult();
  Value two = b.create<IntConstantOp>(loc, int64_t(2)).getResult();
  b.create<CheckOp>(loc); // nothing asserted: sat
  b.create<AssertOp>(loc, b.create<EqOp>(loc, ValueRange{x, five}).getResult());
  Value mod = b.create<IntModOp>(loc, x, two).getResult();
  Value isOne = b.create<EqOp>(loc, ValueRange{mod, two}).getResult();
  b.create<PushOp>(loc, 1u);
  b.create<AssertOp>(loc, isOne); // 5 mod 2 = 1, not 2
  b.create<CheckOp>(loc);
  b.create<PopOp>(loc, 1u);
  b.create<CheckOp>(loc);
  Value y = b.create<DeclareFunOp>(loc, intType, dravn::StringRef("y")).getResult();
  b.create<AssertOp>(loc, b.create<IntCmpOp>(loc, IntPredicate::lt, y, x).getResult());
  b.create<CheckOp>(loc); // y is free: no verdict
  std::vector<std::optional<Answer>> answers = expectedAnswers(module.getOperation());
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], Answer::Sat);
  EXPECT_EQ(answers[1], Answer::Unsat);
  EXPECT_EQ(answers[2], Answer::Sat);
  EXPECT_EQ(answers[3], std::nullopt);
  module.getOperation()->erase();
}

} // namespace
