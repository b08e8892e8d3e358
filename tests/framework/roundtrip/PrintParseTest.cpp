//===- PrintParseTest.cpp - What the printer writes, the parser reads -----===//
//
// IR built in C++ (so it holds what no hand-written file might: every byte in
// strings, sort identifiers that are keywords, extreme widths and numbers)
// is printed, parsed back and printed again; the two texts must agree.
//
//===----------------------------------------------------------------------===//
#include "DiagnosticCapture.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"

#include "dravn/APInt.h"
#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

// Builds modules through the C++ builders and checks that printing, parsing and printing again
// gives the same text. Most tests call moduleWithSolver(), which leaves the shared builder at the
// end of a solver body, add operations through that builder, and finish with expectRoundTrip().
// The tests that need operations outside a solver create the module and set the insertion point
// themselves. Since the comparison is between two texts, the operations need to be well formed but
// need not make a meaningful problem.
class PrintParseTest : public ::testing::Test {
protected:
  ZORVContext context;
  OpBuilder builder{&context};
  Location loc;

  Type boolType() { return BoolType::get(&context); }
  Type intType() { return IntType::get(&context); }
  Type bv(int64_t w) { return BitVectorType::get(&context, w); }
  Type sort(dravn::StringRef id, std::vector<Type> params = {}) {
    return SortType::get(&context, id, params);
  }

  static std::string print(Operation *op) {
    std::string text;
    dravn::raw_string_ostream os(text);
    op->print(os);
    return text;
  }

  /// Prints `op`, parses the text, and expects the reprint to be the same.
  void expectRoundTrip(Operation *op, bool allowUnregistered = false) {
    std::string first = print(op);
    // Has to exist before parsing starts, so that the parser's diagnostics are there for the
    // failure message below.
    DiagnosticCapture capture(context);
    ParserConfig config;
    config.allowUnregistered = allowUnregistered;
    OwningOpRef<Operation *> parsed =
        parseSourceString(first, context, config, "printed.zorv");
    // A failed ASSERT returns from this helper, so the null result is not printed below. The
    // message shows the first diagnostic and the text that could not be parsed.
    ASSERT_TRUE(parsed) << (capture.diagnostics.empty()
                                ? std::string("no diagnostic")
                                : capture.diagnostics[0].message)
                        << "\n" << first;
    EXPECT_EQ(print(parsed.get()), first);
  }

  // Hands the solver's block back through body and leaves the builder at its end. Later create()
  // calls in a test therefore land inside the solver, not at module level.
  ModuleOp moduleWithSolver(Block *&body) {
    ModuleOp module = ModuleOp::create(&context);
    builder.setInsertionPointToEnd(module.getBody());
    body = builder.create<SolverOp>(loc).getBody();
    builder.setInsertionPointToEnd(body);
    return module;
  }
};

TEST_F(PrintParseTest, EveryByteInStrings) {
  std::string all;
  // The counter is an int because it must reach 256 to end the loop, which an 8-bit char cannot.
  for (int c = 0; c < 256; ++c)
    all += char(c);
  Block *body;
  ModuleOp module = moduleWithSolver(body);
  // The same 256 bytes are used as a logic name and as a function name, so both places have to
  // escape quotes, backslashes, control characters and the zero byte.
  builder.create<SetLogicOp>(loc, all);
  builder.create<DeclareFunOp>(loc, intType(), dravn::StringRef(all));
  builder.create<DeclareFunOp>(loc, intType(), dravn::StringRef(""));
  expectRoundTrip(module);
}

TEST_F(PrintParseTest, SortIdentifiersOfAnyText) {
  Block *body;
  ModuleOp module = moduleWithSolver(body);
  const char *ids[] = {"Elem", "bool", "int", "bv", "array", "func", "sort",
                       "true", "false", "module", "smt.x", "a$b_c.d",
                       "has space", "1st", "", "q\"uote", "back\\slash",
                       "semi;colon", "|piped|"};
  // Each identifier is used as a sort and as that sort's own parameter, so both positions in the
  // syntax are covered.
  for (const char *id : ids)
    builder.create<DeclareFunOp>(loc, sort(id, {sort(id)}));
  // Puts keyword-like sorts inside array and function types as well, where the parser is already
  // in the middle of another type.
  builder.create<DeclareFunOp>(
      loc, sort("Pair", {ArrayType::get(&context, bv(1), sort("true")),
                         SMTFuncType::get(&context, {sort("func")}, intType())}));
  expectRoundTrip(module);
}

TEST_F(PrintParseTest, ExtremeWidthsAndNumbers) {
  Block *body;
  ModuleOp module = moduleWithSolver(body);
  // The widths lie on and next to multiples of 4 and 64, such as 3, 4, 5 and 63, 64, 65, where
  // digits or machine words are only partly filled. 1000 and 1001 need many words.
  for (unsigned width : {1u, 3u, 4u, 5u, 63u, 64u, 65u, 1000u, 1001u}) {
    // The signed -1 is sign-extended, so all bits are set even at widths above 64.
    dravn::APInt allOnes(width, uint64_t(-1), /*isSigned=*/true);
    builder.create<BVConstantOp>(loc, BitVectorAttr::get(&context, allOnes, width));
    builder.create<BVConstantOp>(loc, BitVectorAttr::get(&context, uint64_t(1), width));
    builder.create<BVConstantOp>(loc, BitVectorAttr::get(&context, uint64_t(0), width));
  }
  // 9223372036854775808 is one more than the largest int64_t and -9223372036854775809 is one less
  // than the smallest, so these are built from decimal text and not from integers.
  for (const char *n : {"0", "-1", "9223372036854775808", "-9223372036854775809",
                        "123456789012345678901234567890123456789012345678901234567890"})
    builder.create<IntConstantOp>(loc, *dravn::APInt::fromDecimal(n));
  // The largest int64_t, the type in which bv() takes a width. The push count below is likewise
  // the largest 32-bit unsigned value.
  builder.create<DeclareFunOp>(loc, bv(9223372036854775807));
  builder.create<PushOp>(loc, 4294967295u);
  builder.create<PopOp>(loc, 0);
  expectRoundTrip(module);
}

TEST_F(PrintParseTest, EveryOpWithRegionsAndArguments) {
  Block *body;
  ModuleOp module = moduleWithSolver(body);
  // Takes the result value out of any typed operation, so that it can serve as an operand later.
  auto v = [](auto op) { return op.getResult(); };
  Value t = v(builder.create<BoolConstantOp>(loc, false));
  Value i = v(builder.create<IntConstantOp>(loc, 7));
  Value x = v(builder.create<DeclareFunOp>(loc, bv(8), dravn::StringRef("x")));
  Value f = v(builder.create<DeclareFunOp>(
      loc, SMTFuncType::get(&context, {intType()}, intType())));
  Value m = v(builder.create<DeclareFunOp>(loc, ArrayType::get(&context, intType(), bv(8))));
  Value sum = v(builder.create<BVAddOp>(loc, x, x));
  v(builder.create<ConcatOp>(loc, sum, x));
  // Three bits from position 5 of an 8-bit value are bits 5 to 7, which just reaches the top.
  v(builder.create<ExtractOp>(loc, bv(3), 5, x));
  v(builder.create<RepeatOp>(loc, 2, x));
  // Casts 0 to 7 to the enum so that each predicate's spelling is printed and parsed; the next
  // loop does so for integers with 0 to 3.
  for (unsigned p = 0; p < 8; ++p)
    builder.create<BVCmpOp>(loc, BVCmpPredicate(p), x, sum);
  for (unsigned p = 0; p < 4; ++p)
    builder.create<IntCmpOp>(loc, IntPredicate(p), i, i);
  builder.create<BV2IntOp>(loc, x, true);
  builder.create<Int2BVOp>(loc, bv(5), i);
  builder.create<IteOp>(loc, t, x, sum);
  builder.create<ArrayStoreOp>(loc, m, i, x);
  builder.create<ArraySelectOp>(loc, m, i);
  builder.create<ArrayBroadcastOp>(loc, ArrayType::get(&context, intType(), bv(8)), x);
  builder.create<XOrOp>(loc, ValueRange{t, t, t});
  builder.create<DistinctOp>(loc, ValueRange{x, sum, x});
  // The body callback returns the quantified condition. Of the two pattern callbacks, the first
  // returns two terms and the second one, so lists of both lengths are printed. One bound variable
  // name has a space and the other is empty.
  auto forall = builder.create<ForallOp>(
      loc, TypeRange({intType(), bv(8)}),
      [&](OpBuilder &b, ValueRange vars) {
        Value fx = b.create<ApplyFuncOp>(loc, f, ValueRange{vars[0]}).getResult();
        return b.create<EqOp>(loc, ValueRange{fx, i}).getResult();
      },
      std::vector<QuantifierPatternBuilder>{
          [&](OpBuilder &b, ValueRange vars) {
            return std::vector<Value>{
                b.create<ApplyFuncOp>(loc, f, ValueRange{vars[0]}).getResult(),
                b.create<BVNotOp>(loc, vars[1]).getResult()};
          },
          [&](OpBuilder &b, ValueRange vars) {
            return std::vector<Value>{
                b.create<ApplyFuncOp>(loc, f, ValueRange{vars[0]}).getResult()};
          }},
      std::vector<dravn::StringRef>{"with space", ""}, 4294967295u, true);
  builder.create<AssertOp>(loc, forall.getResult());
  // Values defined before a region are used inside it, at depth.
  auto check = builder.create<CheckOp>(loc, TypeRange({boolType(), intType()}));
  {
    // A separate builder leaves the insertion point of the shared one in the solver body, so the
    // reset created afterwards follows the check and does not land in its region.
    OpBuilder inner(&context);
    Block &sat = check.getSatRegion().front();
    // The region already comes with a terminator. It is erased first, so that the new yield, which
    // passes a bool and an int to match the check's two result types, becomes the last operation.
    sat.getTerminator()->erase();
    inner.setInsertionPointToEnd(&sat);
    inner.create<AssertOp>(loc, t);
    inner.create<YieldOp>(loc, ValueRange{t, i});
  }
  builder.create<ResetOp>(loc);

  // Inputs of a solver come from outside it.
  builder.setInsertionPointToEnd(module.getBody());
  Value outerInt = v(builder.create<DeclareFunOp>(loc, intType()));
  Value outerBV = v(builder.create<DeclareFunOp>(loc, bv(8)));
  auto withInputs = builder.create<SolverOp>(loc, TypeRange({intType()}),
                                             ValueRange{outerInt, outerBV});
  builder.setInsertionPointToEnd(withInputs.getBody());
  // Body argument 0 stands for outerInt, the first input, so the yielded type matches the solver's
  // single int result.
  builder.create<YieldOp>(loc, ValueRange{withInputs.getBody()->getArgument(0)});
  expectRoundTrip(module);
}

TEST_F(PrintParseTest, UnregisteredOperationsWithBlocks) {
  ModuleOp module = ModuleOp::create(&context);
  builder.setInsertionPointToEnd(module.getBody());
  Value x = builder.create<DeclareFunOp>(loc, bv(4)).getResult();
  OperationState state(loc, "test.op", &context);
  // The unregistered operation combines a repeated operand, several kinds of attributes, two
  // results and three regions. They hold no block, two blocks and one block.
  state.addOperands({x, x});
  state.addAttribute("tag", StringAttr::get(&context, "t"));
  state.addAttribute("n", IntegerAttr::get(&context, int64_t(-3)));
  state.addAttribute("flags", ArrayAttr::get(&context, {}));
  state.addAttribute("lit", BitVectorAttr::get(&context, 5, 3));
  state.addAttribute("mode", IdentifierAttr::get(&context, "fast"));
  state.addType(boolType());
  state.addType(IntegerType::get(&context, 7));
  state.addRegion(); // {}
  std::vector<Block *> &blocks = state.addRegion();
  blocks.push_back(Block::create(&context, {})); // empty first block
  blocks.push_back(Block::create(&context, {bv(4), intType()}));
  state.addRegion().push_back(Block::create(&context, {}));
  Operation *op = builder.create(state);
  OpBuilder inner(&context);
  Block &second = op->getRegion(1).back();
  inner.setInsertionPointToEnd(&second);
  OperationState use(loc, "test.use", &context);
  // Mixes an argument of its own block with x from outside the region, so both kinds of name must
  // resolve after parsing.
  use.addOperands({second.getArgument(0), x});
  inner.create(use);
  inner.setInsertionPointToEnd(&op->getRegion(2).front());
  inner.create(OperationState(loc, "test.inner", &context));
  // A name without a dialect prefix before a dot has to survive as well.
  builder.create(OperationState(loc, "noprefix", &context));
  expectRoundTrip(module, /*allowUnregistered=*/true);
}

TEST_F(PrintParseTest, NestingPastTheIndentationLimit) {
  // Deeper than the printer indents; values defined at the top are used at
  // the bottom, and the deepest scope has block arguments.
  ModuleOp module = ModuleOp::create(&context);
  builder.setInsertionPointToEnd(module.getBody());
  Value x = builder.create<DeclareFunOp>(loc, boolType()).getResult();
  // Each round creates a solver in the current body and moves the builder into it, which gives 100
  // nested levels.
  for (int i = 0; i < 100; ++i)
    builder.setInsertionPointToEnd(builder.create<SolverOp>(loc).getBody());
  // Level 101 receives x as an input, so the same value is reachable there as a block argument and
  // directly by its outer name. The operations below use both.
  Block *body = builder.create<SolverOp>(loc, TypeRange{}, ValueRange{x}).getBody();
  builder.setInsertionPointToEnd(body);
  Value notX = builder.create<NotOp>(loc, body->getArgument(0)).getResult();
  builder.create<AssertOp>(loc, builder.create<AndOp>(loc, ValueRange{notX, x}).getResult());
  expectRoundTrip(module);
}

} // namespace
