//===- BuilderTest.cpp - Every op built in C++, its types and accessors ---===//
#include "DiagnosticCapture.h"
#include "SMTTest.h"

#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/IR/Verifier.h"
#include "zorv/IR/Visitors.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

// Builds SMT, func and arith operations through the C++ builder, then checks their result types,
// accessors and verification. The fixture puts a solver in a fresh module and leaves the builder
// at the end of the solver's body, so whatever a test creates lands there until it moves the
// insertion point. Values made early in a test become operands of later operations, so creation
// order matters. Verifier messages are gathered by a DiagnosticCapture, which has to exist before
// verify is called.
class BuilderTest : public SMTTest {
protected:
  Location loc{0, 1, 1};

  // Runs before each test. The module must come first, since the solver is inserted into its body,
  // and the solver before the last line, which moves the builder into it.
  void SetUp() override {
    module = ModuleOp::create(&context);
    builder.setInsertionPointToEnd(module.getBody());
    solver = builder.create<SolverOp>(loc);
    builder.setInsertionPointToEnd(solver.getBody());
  }

  // Handles filled in by SetUp. Tests use the module to verify everything at once or to build
  // outside the solver.
  ModuleOp module;
  SolverOp solver;
};

// The operations all stay in one solver so that a single verify of the module covers them. The op
// handles are kept beside their values because the accessors are checked at the end, after
// verification.
TEST_F(BuilderTest, EveryOpWithItsInferredResultType) {
  auto tOp = builder.create<BoolConstantOp>(loc, true);
  auto iOp = builder.create<IntConstantOp>(loc, -5);
  // This number has 30 digits and does not fit in 64 bits, so it goes through APInt instead of the
  // plain integer overload.
  auto bigOp = builder.create<IntConstantOp>(
      loc, *dravn::APInt::fromDecimal("123456789012345678901234567890"));
  // The two constants cover both ways to build: from a value and a width, and from a finished
  // attribute.
  auto c8Op = builder.create<BVConstantOp>(loc, 0x2a, 8);
  auto c4Op = builder.create<BVConstantOp>(
      loc, BitVectorAttr::get(&context, uint64_t(3), 4));
  auto xOp = builder.create<DeclareFunOp>(loc, bv(8), dravn::StringRef("x"));
  auto anonymousOp = builder.create<DeclareFunOp>(loc, intType());
  auto fOp = builder.create<DeclareFunOp>(
      loc, func({intType(), bv(8)}, boolType()), dravn::StringRef("f"));
  auto memOp = builder.create<DeclareFunOp>(loc, array(bv(8), intType()));
  Value t = tOp.getResult(), i = iOp.getResult(), big = bigOp.getResult(),
        c8 = c8Op.getResult(), c4 = c4Op.getResult(), x = xOp.getResult(),
        anonymous = anonymousOp.getResult(), f = fOp.getResult(),
        mem = memOp.getResult();

  EXPECT_EQ(t.getType(), boolType());
  EXPECT_EQ(i.getType(), intType());
  EXPECT_EQ(big.getType(), intType());
  EXPECT_EQ(c8.getType(), bv(8));
  EXPECT_EQ(c4.getType(), bv(4));
  EXPECT_EQ(x.getType(), bv(8));
  EXPECT_EQ(f.getType(), func({intType(), bv(8)}, boolType()));

  // Bit-vector terms: the result has the operands' type.
  std::vector<Value> bvTerms = {
      builder.create<BVNegOp>(loc, x).getResult(),
      builder.create<BVNotOp>(loc, x).getResult(),
      builder.create<BVAddOp>(loc, x, c8).getResult(),
      builder.create<BVMulOp>(loc, x, c8).getResult(),
      builder.create<BVURemOp>(loc, x, c8).getResult(),
      builder.create<BVSRemOp>(loc, x, c8).getResult(),
      builder.create<BVSModOp>(loc, x, c8).getResult(),
      builder.create<BVShlOp>(loc, x, c8).getResult(),
      builder.create<BVLShrOp>(loc, x, c8).getResult(),
      builder.create<BVAShrOp>(loc, x, c8).getResult(),
      builder.create<BVUDivOp>(loc, x, c8).getResult(),
      builder.create<BVSDivOp>(loc, x, c8).getResult(),
      builder.create<BVAndOp>(loc, x, c8).getResult(),
      builder.create<BVOrOp>(loc, x, c8).getResult(),
      builder.create<BVXOrOp>(loc, x, c8).getResult(),
      builder.create<IteOp>(loc, t, x, c8).getResult(),
  };
  // The operation's name goes into the failure message, because the loop alone would not tell
  // which term has the wrong type.
  for (Value v : bvTerms)
    EXPECT_EQ(v.getType(), bv(8)) << v.getDefiningOp()->getName().getStringRef().str();

  // Concatenation adds the widths: 8 + 4 = 12.
  EXPECT_EQ(builder.create<ConcatOp>(loc, x, c4).getType(), bv(12));
  // Takes 4 bits starting at bit 2 of x, that is bits 2 to 5. The width is given by the result
  // type, not by a count.
  EXPECT_EQ(builder.create<ExtractOp>(loc, bv(4), 2, x).getType(), bv(4));
  // Three copies of 8 bits make 24.
  EXPECT_EQ(builder.create<RepeatOp>(loc, 3, x).getType(), bv(24));
  // An int operand has no width, so the caller must give the result type.
  EXPECT_EQ(builder.create<Int2BVOp>(loc, bv(16), i).getType(), bv(16));

  // Addition and multiplication take a list of operands, the other arithmetic operations exactly
  // two. The array select gets its int type from the range of mem, and the last term calls a
  // function with no arguments.
  std::vector<Value> intTerms = {
      builder.create<IntAddOp>(loc, ValueRange{i, i, big}).getResult(),
      builder.create<IntMulOp>(loc, ValueRange{i, big}).getResult(),
      builder.create<IntSubOp>(loc, i, big).getResult(),
      builder.create<IntDivOp>(loc, i, big).getResult(),
      builder.create<IntModOp>(loc, i, big).getResult(),
      builder.create<BV2IntOp>(loc, x, true).getResult(),
      builder.create<ArraySelectOp>(loc, mem, x).getResult(),
      builder
          .create<ApplyFuncOp>(
              loc,
              builder.create<DeclareFunOp>(loc, func({}, intType())).getResult())
          .getResult(),
  };
  for (Value v : intTerms)
    EXPECT_EQ(v.getType(), intType()) << v.getDefiningOp()->getName().getStringRef().str();

  // The lists try different lengths, down to a conjunction of one operand. The call of f is bool
  // because that is the range of its function type.
  std::vector<Value> boolTerms = {
      builder.create<NotOp>(loc, t).getResult(),
      builder.create<AndOp>(loc, ValueRange{t}).getResult(),
      builder.create<OrOp>(loc, ValueRange{t, t}).getResult(),
      builder.create<XOrOp>(loc, ValueRange{t, t, t}).getResult(),
      builder.create<ImpliesOp>(loc, t, t).getResult(),
      builder.create<EqOp>(loc, ValueRange{x, c8}).getResult(),
      builder.create<DistinctOp>(loc, ValueRange{i, big, anonymous}).getResult(),
      builder.create<BVCmpOp>(loc, BVCmpPredicate::ult, x, c8).getResult(),
      builder.create<IntCmpOp>(loc, IntPredicate::ge, i, big).getResult(),
      builder.create<ApplyFuncOp>(loc, f, ValueRange{i, x}).getResult(),
  };
  for (Value v : boolTerms)
    EXPECT_EQ(v.getType(), boolType()) << v.getDefiningOp()->getName().getStringRef().str();

  auto store = builder.create<ArrayStoreOp>(loc, mem, x, i);
  EXPECT_EQ(store.getType(), array(bv(8), intType()));
  // The value i fixes only the range type of the array, so the domain has to come from the type
  // passed in.
  auto broadcast =
      builder.create<ArrayBroadcastOp>(loc, array(bv(8), intType()), i);
  EXPECT_EQ(broadcast.getType(), array(bv(8), intType()));

  // The callbacks receive the bound variables in the order of the type list: vars[0] is int and
  // vars[1] is bv<8>. This is also the order of f's parameters, which lets the pattern apply f to
  // them directly. The last two arguments are the weight and the no-pattern flag.
  auto forall = builder.create<ForallOp>(
      loc, TypeRange({intType(), bv(8)}),
      [&](OpBuilder &b, ValueRange vars) {
        Value sum = b.create<IntAddOp>(loc, ValueRange{vars[0], i}).getResult();
        return b.create<IntCmpOp>(loc, IntPredicate::gt, sum, vars[0])
            .getResult();
      },
      std::vector<QuantifierPatternBuilder>{
          [&](OpBuilder &b, ValueRange vars) {
            // A pattern builder returns a vector, so one pattern may hold several terms.
            return std::vector<Value>{
                b.create<ApplyFuncOp>(loc, f, ValueRange{vars[0], vars[1]})
                    .getResult()};
          }},
      std::vector<dravn::StringRef>{"a", "b"}, 7, false);
  // The counterpart of the forall above: no names, no patterns, weight 0 and the no-pattern flag
  // set.
  auto exists = builder.create<ExistsOp>(
      loc, TypeRange({boolType()}),
      [&](OpBuilder &b, ValueRange vars) {
        return b.create<NotOp>(loc, vars[0]).getResult();
      },
      dravn::ArrayRef<QuantifierPatternBuilder>(), dravn::ArrayRef<dravn::StringRef>(),
      0, /*noPattern=*/true);
  EXPECT_EQ(forall.getType(), boolType());
  EXPECT_EQ(exists.getType(), boolType());

  builder.create<AssertOp>(loc, forall.getResult());
  builder.create<ResetOp>(loc);
  builder.create<PushOp>(loc, 1);
  // 4294967295 is 2^32 - 1, the largest 32-bit count. Reading it as signed would make it -1.
  builder.create<PopOp>(loc, 4294967295u);
  auto check = builder.create<CheckOp>(loc);
  builder.create<SetLogicOp>(loc, "QF_BV");
  builder.create<YieldOp>(loc, ValueRange{t, x});

  // The capture is in place before verify so that a failure can show the first message. The test
  // for an empty list guards the index into it.
  DiagnosticCapture capture(context);
  EXPECT_TRUE(dravn::succeeded(verify(module))) << (capture.messages().empty()
                                                        ? std::string()
                                                        : capture.messages()[0]);

  // Accessors read back what the builders stored.
  EXPECT_TRUE(tOp.getValue());
  // The second argument asks for signed output; without it the minus sign would be lost.
  EXPECT_EQ(iOp.getValue().toString(10, true), "-5");
  EXPECT_EQ(bigOp.getValue().toString(10, true),
            "123456789012345678901234567890");
  EXPECT_EQ(c8Op.getValue().getValueAsString(), "#x2a");
  EXPECT_EQ(c4Op.getValue().getValueAsString(), "#x3");
  EXPECT_EQ(xOp.getNamePrefix(), std::optional<dravn::StringRef>("x"));
  // A missing prefix reads as nullopt, which differs from an empty string.
  EXPECT_EQ(anonymousOp.getNamePrefix(), std::nullopt);
  EXPECT_EQ(forall.getWeight(), 7u);
  EXPECT_FALSE(forall.getNoPattern());
  // This has to be a hard assertion, since the next lines use the names and would work on a null
  // attribute.
  ASSERT_TRUE(forall.getBoundVarNames());
  EXPECT_EQ(forall.getBoundVarNames().size(), 2u);
  EXPECT_EQ(forall.getBoundVarNames()[1].cast<StringAttr>().getValue(), "b");
  EXPECT_EQ(forall.getPatterns().size(), 1u);
  EXPECT_EQ(forall.getBody().front().getNumArguments(), 2u);
  EXPECT_EQ(exists.getWeight(), 0u);
  EXPECT_TRUE(exists.getNoPattern());
  // With no names given the attribute is absent, not an empty array.
  EXPECT_FALSE(exists.getBoundVarNames());
  EXPECT_TRUE(exists.getPatterns().empty());
  // The check was created from a location alone, so its builder must have made the three regions,
  // each with one block that ends in a yield.
  for (Region *r : {&check.getSatRegion(), &check.getUnknownRegion(),
                    &check.getUnsatRegion()}) {
    ASSERT_TRUE(r->hasOneBlock());
    EXPECT_TRUE(isa<YieldOp>(r->front().getTerminator()));
  }
  EXPECT_EQ(solver.getBody()->getNumArguments(), 0u);
}

// Reads operands and attributes back one by one. Where it can, it picks operands of different
// types, so that swapped accessors show up.
TEST_F(BuilderTest, OpAccessors) {
  Value x = builder.create<DeclareFunOp>(loc, bv(8)).getResult();
  Value i = builder.create<IntConstantOp>(loc, 3).getResult();
  Value f = builder.create<DeclareFunOp>(loc, func({intType(), intType()}, bv(8)))
                .getResult();
  // The same value is passed twice on purpose: repeated operands still count separately.
  auto apply = builder.create<ApplyFuncOp>(loc, f, ValueRange{i, i});
  EXPECT_EQ(apply.getFunc(), f);
  EXPECT_EQ(apply.getArgs().size(), 2u);
  EXPECT_EQ(apply.getArgs()[1], i);
  // Operands are addressed in groups given as start and length. Group 0 is the function, at index
  // 0 with length 1; group 1 holds the arguments, from index 1 with length 2.
  EXPECT_EQ(apply.getODSOperandIndexAndLength(0), std::make_pair(0u, 1u));
  EXPECT_EQ(apply.getODSOperandIndexAndLength(1), std::make_pair(1u, 2u));
  auto nullary = builder.create<ApplyFuncOp>(
      loc, builder.create<DeclareFunOp>(loc, func({}, intType())).getResult());
  // An empty group keeps its start: the arguments begin at 1 with length 0.
  EXPECT_EQ(nullary.getODSOperandIndexAndLength(1), std::make_pair(1u, 0u));
  EXPECT_TRUE(nullary.getArgs().empty());

  EXPECT_EQ(builder.create<PushOp>(loc, 4294967295u).getCount(), 4294967295u);
  EXPECT_EQ(builder.create<PopOp>(loc, 0).getCount(), 0u);
  EXPECT_EQ(builder.create<RepeatOp>(loc, 5, x).getCount(), 5u);
  // Bit 7 is the top bit of the 8-bit x, so a 1-bit extract just fits: 7 + 1 = 8.
  auto extract = builder.create<ExtractOp>(loc, bv(1), 7, x);
  EXPECT_EQ(extract.getLowBit(), 7u);
  EXPECT_EQ(extract.getInput(), x);
  EXPECT_EQ(builder.create<SetLogicOp>(loc, "ALL").getLogic(), "ALL");
  EXPECT_FALSE(builder.create<BoolConstantOp>(loc, false).getValue());
  // Without the third argument the conversion is unsigned.
  EXPECT_FALSE(builder.create<BV2IntOp>(loc, x).getIsSigned());
  for (unsigned p = 0; p < 8; ++p) {
    auto cmp = builder.create<BVCmpOp>(loc, BVCmpPredicate(p), x, x);
    EXPECT_EQ(cmp.getPred(), BVCmpPredicate(p));
    EXPECT_EQ(cmp.getLhs(), x);
  }
  for (unsigned p = 0; p < 4; ++p)
    EXPECT_EQ(builder.create<IntCmpOp>(loc, IntPredicate(p), i, i).getPred(),
              IntPredicate(p));
  // The predicate of smt.int.cmp may also be given as its number.
  auto numbered = builder.create<IntCmpOp>(loc, IntPredicate::lt, i, i);
  // Number 2 stands for gt, as the order is lt, le, gt, ge from 0.
  NamedAttribute pred[] = {{StringAttr::get(&context, "pred"),
                            IntegerAttr::get(&context, int64_t(2))}};
  // Replaces the attributes the builder stored, so getPred has to decode the plain integer in
  // place of the predicate name.
  numbered->setAttrs(DictionaryAttr::get(&context, pred));
  EXPECT_EQ(numbered.getPred(), IntPredicate::gt);

  Value cond = builder.create<BoolConstantOp>(loc, true).getResult();
  auto ite = builder.create<IteOp>(loc, cond, x, x);
  EXPECT_EQ(ite.getCond(), cond);
  EXPECT_EQ(ite.getThenValue(), x);
  Value mem =
      builder.create<DeclareFunOp>(loc, array(intType(), bv(8))).getResult();
  // The index is int and the stored value bv<8>, so mixing up the two accessors would be noticed.
  auto store = builder.create<ArrayStoreOp>(loc, mem, i, x);
  EXPECT_EQ(store.getArray(), mem);
  EXPECT_EQ(store.getIndex(), i);
  EXPECT_EQ(store.getValue(), x);
}

TEST_F(BuilderTest, WidthsThatOverflowAreLeftToTheVerifier) {
  // The builders must not overflow while computing a result width; the
  // verifier then names the problem.
  Value huge = builder.create<DeclareFunOp>(loc, bv(int64_t(1) << 62)).getResult();
  // The largest int64_t, 2^63 - 1; one more bit already overflows.
  Value widest =
      builder.create<DeclareFunOp>(loc, bv(9223372036854775807)).getResult();
  Value bit = builder.create<DeclareFunOp>(loc, bv(1)).getResult();
  // 4 * 2^62 is 2^64, beyond the range of int64_t.
  auto repeat = builder.create<RepeatOp>(loc, 4, huge);
  auto concat = builder.create<ConcatOp>(loc, widest, bit);
  for (Operation *op : {repeat.getOperation(), concat.getOperation()}) {
    // A fresh capture for each operation keeps the messages of the first out of the comparison for
    // the second.
    DiagnosticCapture capture(context);
    // Verifies the single operation, not the module, so exactly one message is expected.
    EXPECT_TRUE(dravn::failed(verify(op)));
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"'" + op->getName().getStringRef().str() +
                                       "' op result width overflows"});
  }
}

TEST_F(BuilderTest, SolverWithInputsAndResults) {
  Value a = builder.create<DeclareFunOp>(loc, intType()).getResult();
  Value b = builder.create<DeclareFunOp>(loc, bv(4)).getResult();
  builder.setInsertionPointToEnd(module.getBody());
  // The result types and the inputs are separate: the types describe what the solver returns,
  // while each input also adds a body argument of its own type.
  auto inner = builder.create<SolverOp>(loc, TypeRange({boolType()}),
                                        ValueRange{a, b});
  // The builder leaves the insertion point where it was.
  EXPECT_EQ(builder.getInsertionBlock(), module.getBody());
  Block *body = inner.getBody();
  ASSERT_EQ(body->getNumArguments(), 2u);
  EXPECT_EQ(body->getArgument(0).getType(), intType());
  EXPECT_EQ(body->getArgument(1).getType(), bv(4));
  EXPECT_EQ(inner.getInputs().size(), 2u);
  EXPECT_EQ(inner->getNumResults(), 1u);
  // Restores the insertion point at the end of the test, after the move into the solver's body.
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToEnd(body);
  // The constant is created while the arguments are evaluated, so it precedes the yield in the
  // block. Its bool matches the solver's one result type.
  builder.create<YieldOp>(
      loc, ValueRange{builder.create<BoolConstantOp>(loc, true).getResult()});
  EXPECT_TRUE(dravn::succeeded(verify(inner)));
}

TEST_F(BuilderTest, FuncAndArithOps) {
  // Moves out of the fixture's solver, so the function becomes a direct child of the module.
  builder.setInsertionPointToEnd(module.getBody());
  auto fn = builder.create<func::FuncOp>(loc, "step");
  EXPECT_EQ(fn.getSymName(), "step");
  // The builder supplies the entry block; the next line needs it to exist.
  ASSERT_TRUE(fn.getBody().hasOneBlock());
  builder.setInsertionPointToEnd(&fn.getBody().front());
  auto c = builder.create<arith::ConstantOp>(loc, IntegerType::get(&context, 32),
                                             int64_t(-7));
  EXPECT_EQ(c.getValue().toString(10, true), "-7");
  EXPECT_EQ(c.getResult().getType(), IntegerType::get(&context, 32));
  // The return must be created last, as it terminates the block.
  builder.create<func::ReturnOp>(loc, ValueRange{c.getResult()});
  DiagnosticCapture capture(context);
  EXPECT_TRUE(dravn::succeeded(verify(module)));
  // Stricter than success alone: no diagnostic of any kind may have been reported.
  EXPECT_TRUE(capture.diagnostics.empty());
  // An operation must point to the same dialect object that the context has registered under that
  // name.
  EXPECT_EQ(fn->getDialect(), context.getLoadedDialect("func"));
  EXPECT_EQ(c->getDialect(), context.getLoadedDialect("arith"));
}

} // namespace
