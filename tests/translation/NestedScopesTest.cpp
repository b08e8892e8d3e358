//===- NestedScopesTest.cpp - Solver scopes inside solver scopes ----------===//
//
// A scope nested in another is written on its own first and then once more
// inside every scope around it. Deep chains of such scopes must cost work
// in proportion to what is written, not to the square of the depth.
//
//===----------------------------------------------------------------------===//
#include "ExportTestSupport.h"
#include "ScopeWalk.h"

#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

class NestedScopesTest : public ExportTest {
protected:
  /// Opens a solver scope at the builder's position and moves the builder
  /// into it.
  SolverOp openSolver() {
    SolverOp inner = builder.create<SolverOp>(loc);
    builder.setInsertionPointToEnd(inner.getBody());
    return inner;
  }

  /// Nests `depth` scopes in the test's scope, the innermost holding a
  /// reset; outermost first.
  std::vector<SolverOp> buildChain(size_t depth) {
    std::vector<SolverOp> chain{solver};
    for (size_t i = 0; i < depth; ++i)
      chain.push_back(openSolver());
    builder.create<ResetOp>(loc);
    return chain;
  }
};

TEST_F(NestedScopesTest, InnerScopesAreWrittenAgainInsideOuterOnes) {
  Value a = declare(boolType(), "a");
  Block *outerBody = builder.getInsertionBlock();
  openSolver();
  SolverOp middle = openSolver();
  openSolver();
  Value b = declare(sort("S"), "b");
  Value c = declare(sort("S"), "a");
  assertValue(builder.create<EqOp>(loc, ValueRange{b, c}).getResult());
  builder.setInsertionPointToEnd(middle->getBlock());
  builder.create<CheckOp>(loc);
  builder.setInsertionPointToEnd(outerBody);
  assertValue(a);

  Result result = exportModule(options(false, false, true));
  ASSERT_TRUE(result.succeeded);
  const std::string inner = "(declare-sort S 0)\n"
                            "(declare-const b S)\n"
                            "(declare-const a S)\n"
                            "(assert (let ((tmp (= b a)))\n"
                            "        tmp))\n";
  EXPECT_EQ(result.text, "; solver scope 0\n" + inner + "(reset)\n" +
                             "; solver scope 1\n" + inner + "(reset)\n" +
                             "; solver scope 2\n" + inner +
                             "(check-sat)\n(reset)\n"
                             "; solver scope 3\n"
                             "(declare-sort S 0)\n"
                             "(declare-const a Bool)\n"
                             "(declare-const b S)\n"
                             "(declare-const a_0 S)\n"
                             "(assert (let ((tmp (= b a_0)))\n"
                             "        tmp))\n"
                             "(check-sat)\n"
                             "(assert a)\n"
                             "(reset)\n");
}

// The export stops looking for scopes once it has met as many as the
// context holds; scopes elsewhere in the context must not make it stop
// before the nested ones of the program it writes.
TEST_F(NestedScopesTest, ScopesElsewhereInTheContextHideNoNestedScope) {
  assertValue(declare(boolType(), "a"));
  openSolver();
  assertValue(declare(boolType(), "b"));
  const std::string expected = "; solver scope 0\n"
                               "(declare-const b Bool)\n"
                               "(assert b)\n"
                               "; solver scope 1\n"
                               "(declare-const a Bool)\n"
                               "(assert a)\n"
                               "(declare-const b Bool)\n"
                               "(assert b)\n";
  ASSERT_EQ(exportModule(options(false, false, false)).text, expected);

  OpBuilder elsewhere(&context);
  ModuleOp other = ModuleOp::create(&context);
  elsewhere.setInsertionPointToEnd(other.getBody());
  elsewhere.create<SolverOp>(loc);
  EXPECT_EQ(exportModule(options(false, false, false)).text, expected);
  SolverOp detached = OpBuilder(&context).create<SolverOp>(loc);
  EXPECT_EQ(exportModule(options(false, false, false)).text, expected);
  other->erase();
  detached->erase();
  EXPECT_EQ(exportModule(options(false, false, false)).text, expected);
  EXPECT_EQ(
      OperationName(SolverOp::getOperationName(), &context).getNumLiveOperations(),
      2u);
}

TEST_F(NestedScopesTest, AChainOfScopesIsWalkedInLinearTime) {
  const size_t depth = 3000;
  std::vector<SolverOp> chain = buildChain(depth);
  smt::detail::NestedScopeChains chains;
  size_t visits = 0;
  // Innermost first, as the export takes them.
  for (size_t i = chain.size(); i-- > 0;)
    (void)smt::detail::walkScopeBody(
        chain[i].getBody(),
        [&](Operation *) {
          ++visits;
          return WalkResult::advance();
        },
        chains);
  // The innermost scope visits its reset; every other scope the reset and
  // the innermost scope, which stands for the whole chain below it.
  EXPECT_EQ(visits, 1 + 2 * depth);
}

TEST_F(NestedScopesTest, ADeepChainOfScopesIsExported) {
  // Walking the chain again for every scope in it would take minutes here.
  const size_t depth = 100000;
  buildChain(depth);
  Result result = exportModule(options(false, false, true));
  ASSERT_TRUE(result.succeeded);
  std::string expected = "; solver scope 0\n(reset)\n(reset)\n";
  for (size_t i = 1; i <= depth; ++i)
    expected += "; solver scope " + std::to_string(i) + "\n(reset)\n(reset)\n";
  EXPECT_EQ(result.text, expected);
}

} // namespace
