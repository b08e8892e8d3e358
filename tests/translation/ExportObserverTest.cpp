// The export driven by an observer that answers each check from a script:
// the region of each answer is written in place of its check (nested checks
// too), the observer hears of every command in order and sees the whole
// text up to each check-sat, and the plain export still refuses statements
// in check regions.
#include "ExportTestSupport.h"

#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportObserver.h"

#include <deque>

namespace zorv::test {
namespace {

using smt::CheckAnswer;

/// Answers the checks in turn from `answers` and records what it is told.
class ScriptedObserver : public smt::ExportObserver {
public:
  ScriptedObserver(std::deque<CheckAnswer> answers, const std::string &output)
      : answers(std::move(answers)), output(output) {}

  dravn::LogicalResult beginScope(smt::SolverOp, unsigned number) override {
    events.push_back("begin " + std::to_string(number));
    return dravn::success();
  }
  dravn::LogicalResult endScope(smt::SolverOp) override {
    events.push_back("end");
    return dravn::success();
  }
  void beforeCommand(Operation *op) override {
    events.push_back(op->getName().getStringRef().str());
  }
  void declared(smt::DeclareFunOp, dravn::StringRef symbol) override {
    events.push_back("declared " + symbol.str());
  }
  dravn::FailureOr<CheckAnswer> checked(smt::CheckOp check) override {
    textAtChecks.push_back(output);
    if (answers.empty()) {
      check.emitError("no answer left");
      return dravn::failure();
    }
    CheckAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<CheckAnswer> answers;
  const std::string &output;
  std::vector<std::string> events;
  std::vector<std::string> textAtChecks;
};

class ExportObserverTest : public ::testing::Test {
protected:
  ExportObserverTest() {
    context.setDiagnosticHandler(
        [this](const Diagnostic &d) { errors.push_back(d.message); });
  }

  /// Exports `text` with an observer answering `answers`.
  bool exportObserved(const char *text, std::deque<CheckAnswer> answers) {
    top = parseSourceString(text, context);
    EXPECT_TRUE(top) << (errors.empty() ? "" : errors.front());
    output.clear();
    observer = std::make_unique<ScriptedObserver>(std::move(answers), output);
    dravn::raw_string_ostream os(output);
    smt::SMTEmissionOptions options;
    return dravn::succeeded(
        smt::exportSMTLIB(top.get(), os, options, *observer));
  }

  ZORVContext context;
  OwningOpRef<Operation *> top;
  std::string output;
  std::unique_ptr<ScriptedObserver> observer;
  std::vector<std::string> errors;
};

// The sat region asserts and checks again; its nested check's unsat region
// pops; the unknown region resets; the unsat region declares and asserts.
constexpr const char *branchingScope = R"(
smt.solver {
  %x = smt.declare_fun [name_prefix = "x"] : int
  %zero = smt.int.constant [value = 0] : int
  smt.push [count = 1]
  smt.check {
    %positive = smt.int.cmp(%x, %zero) [pred = gt] : bool
    smt.assert(%positive)
    smt.check { smt.yield } { smt.yield } {
      smt.pop [count = 1]
      smt.yield
    }
    smt.yield
  } {
    smt.reset
    smt.yield
  } {
    %y = smt.declare_fun [name_prefix = "y"] : int
    %same = smt.eq(%x, %y) : bool
    smt.assert(%same)
    smt.yield
  }
  %last = smt.eq(%x, %zero) : bool
  smt.assert(%last)
}
)";

TEST_F(ExportObserverTest, WritesTheRegionOfEachAnswerInPlaceOfItsCheck) {
  const char *declarations = "; solver scope 0\n"
                             "(declare-const x Int)\n"
                             "(push 1)\n"
                             "(check-sat)\n";
  const char *lastAssertion = "(assert (let ((tmp_0 (= x 0)))\n"
                              "        tmp_0))\n"
                              "(reset)\n";
  struct Case {
    std::deque<CheckAnswer> answers;
    std::string middle;
  };
  const Case cases[] = {
      {{CheckAnswer::Sat, CheckAnswer::Unsat},
       "(assert (let ((tmp (> x 0)))\n"
       "        tmp))\n"
       "(check-sat)\n"
       "(pop 1)\n"},
      {{CheckAnswer::Sat, CheckAnswer::Sat},
       "(assert (let ((tmp (> x 0)))\n"
       "        tmp))\n"
       "(check-sat)\n"},
      {{CheckAnswer::Unsat},
       "(declare-const y Int)\n"
       "(assert (let ((tmp (= x y)))\n"
       "        tmp))\n"},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(exportObserved(branchingScope, c.answers))
        << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(output, std::string(declarations) + c.middle + lastAssertion);
    EXPECT_TRUE(observer->answers.empty());
  }
}

TEST_F(ExportObserverTest, TellsOfEveryCommandAndShowsTheTextAtEachCheck) {
  ASSERT_TRUE(
      exportObserved(branchingScope, {CheckAnswer::Sat, CheckAnswer::Unsat}));
  EXPECT_EQ(observer->events,
            (std::vector<std::string>{"begin 0", "smt.declare_fun",
                                      "declared x", "smt.push", "smt.check",
                                      "smt.assert", "smt.check", "smt.pop",
                                      "smt.assert", "end", "smt.solver"}));
  ASSERT_EQ(observer->textAtChecks.size(), 2u);
  // Each check sees everything up to and including its own "(check-sat)".
  for (const std::string &text : observer->textAtChecks) {
    EXPECT_EQ(text.substr(text.size() - 12), "(check-sat)\n");
    EXPECT_EQ(output.compare(0, text.size(), text), 0);
  }
  EXPECT_LT(observer->textAtChecks[0].size(), observer->textAtChecks[1].size());
}

// A reset inside the chosen region removes the declarations made before the
// check, and they stay removed once the region ends.
TEST_F(ExportObserverTest, AResetInTheChosenRegionOutlivesIt) {
  EXPECT_FALSE(exportObserved(branchingScope, {CheckAnswer::Unknown}));
  EXPECT_EQ(output, "; solver scope 0\n(declare-const x Int)\n(push 1)\n"
                    "(check-sat)\n(reset)\n(assert ");
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "uses a declaration that an earlier reset or pop "
                        "removed"}));
}

// After a reset in the chosen region, a set_logic that follows it comes
// before the sorts the reset declares again, as after a reset in the body.
TEST_F(ExportObserverTest, ASetLogicAfterAResetInTheChosenRegionComesFirst) {
  ASSERT_TRUE(exportObserved(R"(
smt.solver {
  %s = smt.declare_fun [name_prefix = "s"] : sort<S>
  smt.check {
    smt.reset
    smt.set_logic [logic = "QF_UF"]
    %t = smt.declare_fun [name_prefix = "t"] : sort<S>
    smt.yield
  } { smt.yield } { smt.yield }
}
)",
                             {CheckAnswer::Sat}))
      << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(output, "; solver scope 0\n(declare-sort S 0)\n"
                    "(declare-const s S)\n(check-sat)\n(reset)\n"
                    "(set-logic QF_UF)\n(declare-sort S 0)\n"
                    "(declare-const t S)\n(reset)\n");
}

TEST_F(ExportObserverTest, AFailedOrUnknownAnswerStopsTheExport) {
  EXPECT_FALSE(exportObserved(branchingScope, {}));
  EXPECT_EQ(errors, (std::vector<std::string>{"no answer left"}));
  EXPECT_EQ(output.substr(output.size() - 12), "(check-sat)\n");

  errors.clear();
  EXPECT_FALSE(exportObserved(branchingScope, {CheckAnswer(3)}));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "the observer's answer 3 names no region of the "
                        "check"}));
  EXPECT_EQ(output.substr(output.size() - 12), "(check-sat)\n");
}

TEST_F(ExportObserverTest, WithoutAnObserverCheckRegionsMustStillBeEmpty) {
  top = parseSourceString(branchingScope, context);
  ASSERT_TRUE(top);
  std::string text;
  dravn::raw_string_ostream os(text);
  EXPECT_TRUE(dravn::failed(smt::exportSMTLIB(top.get(), os, {})));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "'unsat' region must be empty");
}

} // namespace

// Values of the chosen region are visible inside it only: an assertion after
// the check that uses one (which only the builder can make) finds it unbound.
TEST_F(ExportTest, ValuesOfTheChosenRegionEndWithIt) {
  auto check = builder.create<smt::CheckOp>(loc);
  Block &sat = check.getSatRegion().front();
  sat.getTerminator()->erase();
  OpBuilder inner(&context);
  inner.setInsertionPointToEnd(&sat);
  Value inside = inner.create<smt::BoolConstantOp>(loc, true).getResult();
  inner.create<smt::AssertOp>(loc, inside);
  inner.create<smt::YieldOp>(loc);
  assertValue(inside);

  struct AlwaysSat : smt::ExportObserver {
    dravn::FailureOr<CheckAnswer> checked(smt::CheckOp) override {
      return CheckAnswer::Sat;
    }
  } observer;
  std::string text;
  dravn::raw_string_ostream os(text);
  diagnostics.clear();
  EXPECT_TRUE(dravn::failed(
      smt::exportSMTLIB(module.getOperation(), os, {}, observer)));
  EXPECT_EQ(text, "; solver scope 0\n(check-sat)\n(assert true)\n(assert ");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "uses a value before its definition");
}

} // namespace zorv::test
