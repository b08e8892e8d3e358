//===- LargeInputTest.cpp - Long chains and deep nesting ------------------===//
#include "ExportTestSupport.h"
#include "RunOnThread.h"

#include <functional>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

/// The export runs on its caller's thread, and threads other than the main
/// one often have little stack: 1 MiB here.
void onSmallStack(const std::function<void()> &work) {
  runOnThreadWithStack(size_t(1) << 20, work);
}

class LargeInputTest : public ExportTest {
protected:
  /// Asserts not(not(...not(x))) with `length` negations, each used once.
  void buildChain(size_t length) {
    Value v = declare(boolType(), "x");
    for (size_t i = 0; i < length; ++i)
      v = builder.create<NotOp>(loc, v).getResult();
    assertValue(v);
  }

  /// Nests `depth` quantifiers, each the body of the one around it. Built
  /// inside out, so that building does not recurse either.
  Value buildNestedQuantifiers(size_t depth) {
    OpBuilder detached(&context);
    Operation *inner = nullptr;
    for (size_t level = 0; level < depth; ++level) {
      Block *body = Block::create(&context, {boolType()});
      Value yielded = body->getArgument(0);
      if (inner) {
        body->push_back(inner);
        yielded = inner->getResult(0);
      }
      detached.setInsertionPointToEnd(body);
      detached.create<YieldOp>(loc, ValueRange{yielded});
      OperationState state(loc, ForallOp::getOperationName(), &context);
      state.addType(boolType());
      state.addRegion().push_back(body);
      OpBuilder free(&context);
      inner = free.create(state);
    }
    builder.getInsertionBlock()->push_back(inner);
    return inner->getResult(0);
  }
};

TEST_F(LargeInputTest, AMillionInlinedOperationsInOneTerm) {
  const size_t length = 1000000;
  buildChain(length);
  Result result = exportModule(options(true, false, true));
  ASSERT_TRUE(result.succeeded);
  std::string expected = "; solver scope 0\n(declare-const x Bool)\n(assert ";
  for (size_t i = 0; i < length; ++i)
    expected += "(not ";
  expected += "x";
  expected.append(length, ')');
  expected += ")\n(reset)\n";
  EXPECT_EQ(result.text, expected);
}

/// forall x. (not (not ... (not x))) with `length` negations, each used
/// once.
Value buildQuantifiedChain(OpBuilder &builder, Location loc,
                           ZORVContext &context, size_t length) {
  Type boolean = BoolType::get(&context);
  Block *body = Block::create(&context, {boolean});
  OpBuilder inside(&context);
  inside.setInsertionPointToEnd(body);
  Value v = body->getArgument(0);
  for (size_t i = 0; i < length; ++i)
    v = inside.create<NotOp>(loc, v).getResult();
  inside.create<YieldOp>(loc, ValueRange{v});
  OperationState state(loc, ForallOp::getOperationName(), &context);
  state.addType(boolean);
  state.addRegion().push_back(body);
  Operation *forall = builder.create(state);
  return forall->getResult(0);
}

TEST_F(LargeInputTest, AQuantifierWrittenInPlaceLongerThanTheBuffer) {
  // The first quantifier's text passes the export's 64 KiB buffer, the
  // second's fits it: each assertion has its own quantifier's text only.
  const size_t length = 20000;
  assertValue(buildQuantifiedChain(builder, loc, context, length));
  assertValue(buildQuantifiedChain(builder, loc, context, 2));
  Result result = exportModule(options(true, false, true));
  ASSERT_TRUE(result.succeeded);
  std::string expected = "; solver scope 0\n(assert (forall ((tmp Bool))\n";
  expected += "        ";
  for (size_t i = 0; i < length; ++i)
    expected += "(not ";
  expected += "tmp";
  expected.append(length, ')');
  expected += "))\n(assert (forall ((tmp_0 Bool))\n";
  expected += "        (not (not tmp_0))))\n(reset)\n";
  EXPECT_EQ(result.text, expected);
}

TEST_F(LargeInputTest, ALongChainOfLets) {
  const size_t length = 100000;
  buildChain(length);
  Result result = exportModule(options(false, false, false));
  ASSERT_TRUE(result.succeeded);
  size_t lines = 0;
  for (char c : result.text)
    lines += c == '\n';
  // The comment, the declaration, one line per let and the body line.
  EXPECT_EQ(lines, 2 + length + 1);
  std::string last = "        tmp_" + std::to_string(length - 2) + ")";
  EXPECT_NE(result.text.find(last + std::string(length, ')') + "\n"),
            std::string::npos);
}

TEST_F(LargeInputTest, DeeplyNestedQuantifiersFailCleanly) {
  assertValue(buildNestedQuantifiers(10000));
  // Inlined, each quantifier is printed inside the one around it before
  // anything is written, so the error comes at the deepest point of the
  // recursion.
  for (bool inlineSingleUse : {false, true}) {
    Result result;
    onSmallStack(
        [&] { result = exportModule(options(inlineSingleUse, false, true)); });
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.errors,
              std::vector<std::string>{
                  "quantifiers nested more than 1000 deep are not supported"});
  }
}

TEST_F(LargeInputTest, QuantifiersNestedUpToTheLimit) {
  // Let-bound, as inlined quantifiers nested this deep would be indented by
  // the sum of the columns of all levels around them: a gigabyte of blanks.
  const size_t depth = 1000;
  assertValue(buildNestedQuantifiers(depth));
  Result result;
  onSmallStack([&] { result = exportModule(options(false, false, true)); });
  EXPECT_TRUE(result.succeeded);
  EXPECT_TRUE(result.errors.empty());
  size_t quantifiers = 0;
  for (size_t at = result.text.find("(forall ("); at != std::string::npos;
       at = result.text.find("(forall (", at + 1))
    ++quantifiers;
  EXPECT_EQ(quantifiers, depth);
}

TEST_F(LargeInputTest, StatementsAmongTerms) {
  // A few statements among many terms, or as many as there are terms: the
  // statement pass goes over a list of them or walks the scope, and writes
  // the same commands in the same order either way.
  struct Layout {
    size_t statements, termsBetween;
  };
  for (Layout layout : {Layout{10, 2}, Layout{3000, 20}, Layout{3000, 2}}) {
    SCOPED_TRACE(testing::Message() << layout.statements << " statements, "
                                    << layout.termsBetween << " terms each");
    module = ModuleOp::create(&context);
    builder.setInsertionPointToEnd(module.getBody());
    solver = builder.create<SolverOp>(loc);
    builder.setInsertionPointToEnd(solver.getBody());
    Value x = declare(intType(), "x");
    std::string expected = "; solver scope 0\n(declare-const x Int)\n";
    for (size_t i = 0; i < layout.statements; ++i) {
      Value constant =
          builder.create<IntConstantOp>(loc, int64_t(i)).getResult();
      // Terms between the statements, unused.
      Value term = x;
      for (size_t k = 0; k < layout.termsBetween; ++k)
        term = builder.create<EqOp>(loc, ValueRange{x, x}).getResult();
      (void)term;
      assertValue(
          builder.create<EqOp>(loc, ValueRange{x, constant}).getResult());
      expected += "(assert (= x " + std::to_string(i) + "))\n";
      if (i % 1000 == 999) {
        builder.create<PushOp>(loc, 1);
        expected += "(push 1)\n";
      }
    }
    Result result = exportModule(options(true, false, false));
    ASSERT_TRUE(result.succeeded);
    EXPECT_EQ(result.text, expected);
  }
}

} // namespace
