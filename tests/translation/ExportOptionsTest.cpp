//===- ExportOptionsTest.cpp - The options of exportSMTLIB ----------------===//
//
// The host tool always asks for a closing reset and never nests lets, so
// those two options are covered here, through the C++ interface.
//
//===----------------------------------------------------------------------===//
#include "ExportTestSupport.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

// Pins down the SMT-LIB text that exportSMTLIB writes under different emission options, along with
// a few rules of the call itself, such as leaving the caller's stream unflushed and failing on a
// null operation. A test fills the solver scope that the base fixture has opened, exports the
// module and compares the whole output, blanks and closing parentheses included. One built module
// may be exported several times, which lets a test hold the input fixed while it changes the
// options.
class ExportOptionsTest : public ExportTest {
protected:
  /// The worked example: a has two uses, b and r one each.
  void buildSharedSum() {
    Value x = declare(bv(8), "x");
    Value y = declare(bv(8), "y");
    Value a = builder.create<BVAddOp>(loc, x, y).getResult();
    // Using a for both operands gives it two uses, so it keeps its let even when single-use values
    // are inlined.
    Value b = builder.create<BVMulOp>(loc, a, a).getResult();
    Value r = builder.create<EqOp>(loc, ValueRange{b, x}).getResult();
    assertValue(r);
  }

  void buildQuantifier() {
    Value q = builder
                  .create<ForallOp>(
                      loc, TypeRange{intType(), intType()},
                      [&](OpBuilder &inner, ValueRange vars) {
                        // The two bound variables become the operands of the equality directly,
                        // giving (= x y) under the names passed below.
                        return inner.create<EqOp>(loc, vars).getResult();
                      },
                      dravn::ArrayRef<QuantifierPatternBuilder>{},
                      std::vector<dravn::StringRef>{"x", "y"})
                  .getResult();
    assertValue(q);
  }

  // What buildSharedSum puts ahead of its assertion. The declarations follow the order of the
  // declare calls, so swapping those changes this text.
  static constexpr const char *header =
      "; solver scope 0\n(declare-const x (_ BitVec 8))\n"
      "(declare-const y (_ BitVec 8))\n";
};

std::string blanks(size_t n) { return std::string(n, ' '); }

// The first let starts at column 8, after "(assert ". Flat output keeps later lines there, while
// nesting adds the five characters of "(let " per level: 8 + 5 = 13, then 18, then 23 for the
// body.
TEST_F(ExportOptionsTest, NestedLetsMoveFiveColumnsEach) {
  buildSharedSum();
  Result flat = exportModule(options(false, false, false));
  EXPECT_EQ(flat.text, std::string(header) +
                           "(assert (let ((tmp (bvadd x y)))\n" + blanks(8) +
                           "(let ((tmp_0 (bvmul tmp tmp)))\n" + blanks(8) +
                           "(let ((tmp_1 (= tmp_0 x)))\n" + blanks(8) +
                           "tmp_1))))\n");

  Result nested = exportModule(options(false, true, false));
  ASSERT_TRUE(nested.succeeded);
  EXPECT_EQ(nested.text, std::string(header) +
                             "(assert (let ((tmp (bvadd x y)))\n" + blanks(13) +
                             "(let ((tmp_0 (bvmul tmp tmp)))\n" + blanks(18) +
                             "(let ((tmp_1 (= tmp_0 x)))\n" + blanks(23) +
                             "tmp_1))))\n");

  // The sum stays let-bound because of its two uses; the product and the equality fold into the
  // body. One let is left, so the body sits at 8 + 5 = 13.
  Result inlined = exportModule(options(true, true, false));
  EXPECT_EQ(inlined.text, std::string(header) +
                              "(assert (let ((tmp (bvadd x y)))\n" +
                              blanks(13) + "(= (bvmul tmp tmp) x)))\n");
}

// The forall starts at column 19, which is 8 for "(assert " plus 11 for "(let ((tmp ", and its
// body lines up with it. Inside, "(let ((tmp_0 " takes 13 more columns, so that let's body is at
// 19 + 13 = 32. The outer body is back at 8 + 5 = 13.
TEST_F(ExportOptionsTest, NestedLetsInsideAQuantifier) {
  buildQuantifier();
  Result result = exportModule(options(false, true, false));
  ASSERT_TRUE(result.succeeded);
  EXPECT_EQ(result.text, "; solver scope 0\n"
                         "(assert (let ((tmp (forall ((x Int) (y Int))\n" +
                             blanks(19) + "(let ((tmp_0 (= x y)))\n" +
                             blanks(32) + "tmp_0))))\n" + blanks(13) +
                             "tmp))\n");
}

TEST_F(ExportOptionsTest, ResetAfterEveryScopeOrNone) {
  for (int i = 0; i < 2; ++i) {
    // Puts the builder back at the end of each round, so the move into the second scope does not
    // outlast the loop.
    OpBuilder::InsertionGuard guard(builder);
    if (i == 1) {
      builder.setInsertionPointToEnd(module.getBody());
      // Only the handle is replaced: the first scope stays in the module and is exported as scope
      // 0.
      solver = builder.create<SolverOp>(loc);
      builder.setInsertionPointToEnd(solver.getBody());
    }
    declare(intType(), "x");
    assertValue(builder.create<BoolConstantOp>(loc, true).getResult());
    builder.create<CheckOp>(loc);
    // A reset in the body is a statement and is written either way.
    if (i == 1)
      builder.create<ResetOp>(loc);
  }

  const std::string scope0 =
      "; solver scope 0\n(declare-const x Int)\n(assert true)\n(check-sat)\n";
  // Both scopes declare a plain x, as names start afresh in each scope. The reset here comes from
  // the ResetOp in the body, so with the option on a second one follows it.
  const std::string scope1 = "; solver scope 1\n(declare-const x Int)\n"
                             "(assert true)\n(check-sat)\n(reset)\n";
  Result withReset = exportModule(options(false, false, true));
  EXPECT_EQ(withReset.text, scope0 + "(reset)\n" + scope1 + "(reset)\n");
  Result withoutReset = exportModule(options(false, false, false));
  EXPECT_EQ(withoutReset.text, scope0 + scope1);
}

TEST_F(ExportOptionsTest, DefaultsMatchTheHostTool) {
  SMTEmissionOptions defaults;
  EXPECT_FALSE(defaults.inlineSingleUseValues);
  EXPECT_FALSE(defaults.nestLetIndentation);
  EXPECT_TRUE(defaults.emitResetAfterScope);
}

// 4294967295 is the largest 32-bit unsigned value and would read as -1 if printed as signed. A
// count of 0 is still written, not dropped.
TEST_F(ExportOptionsTest, CountsAreUnsigned) {
  builder.create<PushOp>(loc, 4294967295u);
  builder.create<PopOp>(loc, 4294967295u);
  builder.create<PushOp>(loc, 1);
  builder.create<PushOp>(loc, 0);
  Result result = exportModule(options(false, false, false));
  EXPECT_EQ(result.text, "; solver scope 0\n(push 4294967295)\n"
                         "(pop 4294967295)\n(push 1)\n(push 0)\n");
}

// Names must restart with each call: had the first export's tmp stayed taken, the second would
// number its lets differently.
TEST_F(ExportOptionsTest, CallsShareNothing) {
  buildSharedSum();
  Result first = exportModule(options(false, false, true));
  Result second = exportModule(options(false, false, true));
  EXPECT_EQ(first.text, second.text);
}

/// A buffered stream, to see whether the export flushes it.
class BufferedStream : public dravn::raw_ostream {
public:
  std::string received;

private:
  // Bytes arrive here when the base class empties its buffer, so received shows what has really
  // left the stream.
  void write_impl(const char *data, size_t size) override {
    received.append(data, size);
  }
  uint64_t current_pos() const override { return received.size(); }
};

TEST_F(ExportOptionsTest, TheCallersStreamIsNotFlushed) {
  buildSharedSum();
  BufferedStream os;
  ASSERT_TRUE(dravn::succeeded(exportSMTLIB(module, os, {})));
  // The text is short enough to stay in the buffer. An empty received together with a non-empty
  // buffer shows that the export wrote something and left flushing to the caller.
  EXPECT_EQ(os.received, "");
  EXPECT_GT(os.GetNumBytesInBuffer(), 0u);
  os.flush();
  EXPECT_EQ(os.received.substr(0, 17), "; solver scope 0\n");
}

TEST_F(ExportOptionsTest, NoOperationIsNoModule) {
  std::string text;
  dravn::raw_string_ostream os(text);
  // A null operation gives a failure result, and not even a scope comment is written.
  EXPECT_TRUE(dravn::failed(exportSMTLIB(nullptr, os, {})));
  EXPECT_EQ(text, "");
}

} // namespace
