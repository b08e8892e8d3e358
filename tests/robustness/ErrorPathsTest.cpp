//===- ErrorPathsTest.cpp - Failing exports leave nothing behind ----------===//
//
// One process exports input after input that fails in a different place:
// the shape check, the scope check, the sort pass, a declaration, an
// assertion in the middle of its lets, a quantifier body, a pattern. Under
// the sanitizer build, LeakSanitizer reports any per-scope state a failure
// path forgets to destroy; here, every failure must report exactly one
// error, and a good module exported afterwards must come out as if it were
// the first, since no state may survive a call.
//
//===----------------------------------------------------------------------===//
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorv;

namespace {

// Runs a table of broken inputs through the exporter, with and without inlining, and after each
// failure checks that a known good module still yields its exact script. `exportText` gives every
// input a context of its own, collects error messages through the diagnostic handler and returns
// them with the written text. Because the context is new each time, whatever carries over from one
// export to the next must sit in state outside the context, which is what the repeated good export
// would expose.
struct Failure {
  const char *where;
  const char *text;
  // Null where only the number of errors is checked and not the wording, as in the declaration
  // entry.
  const char *message;
  // Set when the operation in the text must itself reach the exporter. Otherwise the parser
  // supplies a module around the text, and a fault in the shape of the outermost operation would
  // never be at the top.
  bool wholeFileIsTopLevel = false;
};

const Failure failures[] = {
    {"top-level shape", "smt.check { smt.yield } { smt.yield } { smt.yield }\n",
     "must have exactly one region", true},
    {"scope with inputs",
     "%b = smt.declare_fun : bool\n"
     "smt.solver(%b) {\n^bb0(%a: bool):\n  smt.assert(%a)\n}\n",
     "solver scopes with inputs or results are not supported"},
    {"sort pass",
     "smt.solver {\n  %a = smt.declare_fun : sort<S>\n"
     "  %b = smt.declare_fun : sort<S[bool]>\n}\n",
     "uninterpreted sorts with same identifier but different arity found"},
    {"declaration", "smt.solver {\n  %a = smt.declare_fun [name_prefix = \"a|b\"] : bool\n}\n",
     nullptr},
    {"assertion in the middle of its lets",
     "smt.solver {\n  %i = smt.declare_fun : int\n  %j = smt.int.add(%i, %i) : int\n"
     "  %b = smt.int2bv(%j) : bv<4>\n  %k = smt.bv.not(%b) : bv<4>\n"
     "  %e = smt.eq(%k, %k) : bool\n  smt.assert(%e)\n}\n",
     "operation not supported for SMTLIB emission"},
    {"quantifier body",
     "smt.solver {\n  %q = smt.forall [bound_var_names = [\"x\"]] {\n"
     "  ^bb0(%x: int):\n    %b = smt.int2bv(%x) : bv<4>\n"
     "    %e = smt.eq(%b, %b) : bool\n    smt.yield(%e)\n  } : bool\n"
     "  smt.assert(%q)\n}\n",
     "operation not supported for SMTLIB emission"},
    {"pattern",
     "smt.solver {\n  %f = smt.declare_fun : func<(int) -> int>\n"
     "  %q = smt.forall {\n  ^bb0(%x: int):\n    %t = smt.constant [value = true] : bool\n"
     "    smt.yield(%t)\n  } {\n  ^bb0(%x: int):\n    %b = smt.int2bv(%x) : bv<4>\n"
     "    %n = smt.bv.not(%b) : bv<4>\n    smt.yield(%n)\n  } : bool\n"
     "  smt.assert(%q)\n}\n",
     "operation not supported for SMTLIB emission"},
    {"second scope after a complete first",
     "smt.solver {\n  %p = smt.declare_fun : bool\n  smt.assert(%p)\n}\n"
     "smt.solver {\n  %q = smt.forall [no_pattern = true] {\n  ^bb0(%x: int):\n"
     "    %t = smt.constant [value = true] : bool\n    smt.yield(%t)\n  } : bool\n"
     "  smt.assert(%q)\n}\n",
     "no-pattern attribute not supported yet"},
};

const char *const goodModule =
    "smt.solver {\n  %x = smt.declare_fun : int\n  %y = smt.int.add(%x, %x) : int\n"
    "  %e = smt.eq(%y, %x) : bool\n  smt.assert(%e)\n}\n";
// The names are part of the check: the unnamed declaration becomes `tmp` and the two lets `tmp_0`
// and `tmp_1`. A table of used names that survived an earlier export would shift these suffixes
// and change the text.
const char *const goodScript = "; solver scope 0\n(declare-const tmp Int)\n"
                               "(assert (let ((tmp_0 (+ tmp tmp)))\n"
                               "        (let ((tmp_1 (= tmp_0 tmp)))\n"
                               "        tmp_1)))\n(reset)\n";

struct Export {
  bool succeeded;
  std::string text;
  std::vector<std::string> errors;
};

Export exportText(const char *text, bool inlineSingleUse, bool wholeFile = false) {
  ZORVContext context;
  Export result;
  context.setDiagnosticHandler([&](const Diagnostic &d) {
    if (d.severity == DiagnosticSeverity::Error)
      result.errors.push_back(d.message);
  });
  ParserConfig config;
  config.implicitModule = !wholeFile;
  OwningOpRef<Operation *> top = parseSourceString(text, context, config, "input.zorv");
  // A parse failure also counts as a failed export, so a marker goes in front of the parser's own
  // messages. A table entry with a typo then shows up in the comparison of `errors[0]` and does
  // not pass for the expected export error.
  if (!top) {
    result.succeeded = false;
    result.errors.insert(result.errors.begin(), "(did not parse)");
    return result;
  }
  smt::SMTEmissionOptions options;
  options.inlineSingleUseValues = inlineSingleUse;
  dravn::raw_string_ostream os(result.text);
  result.succeeded = dravn::succeeded(smt::exportSMTLIB(top.get(), os, options));
  return result;
}

TEST(ErrorPathsTest, EveryFailureReportsOnceAndLeavesNoState) {
  // 3 rounds over 8 failures in 2 modes make 48 failing exports in one process, each followed by a
  // good one. Later rounds repeat a failure after all the others have run.
  for (int round = 0; round < 3; ++round)
    for (const Failure &failure : failures)
      for (bool inlineSingleUse : {false, true}) {
        SCOPED_TRACE(std::string(failure.where) +
                     (inlineSingleUse ? ", inlined" : ", lets"));
        Export result =
            exportText(failure.text, inlineSingleUse, failure.wholeFileIsTopLevel);
        EXPECT_FALSE(result.succeeded);
        // This has to be the ASSERT form: it leaves the test when the count is wrong, so
        // `errors[0]` below is not read from an empty vector.
        ASSERT_EQ(result.errors.size(), 1u) << result.text;
        if (failure.message) {
          EXPECT_EQ(result.errors[0], failure.message);
        }

        // Exported with lets in both modes, because `goodScript` is the let form of the module.
        Export good = exportText(goodModule, false);
        EXPECT_TRUE(good.succeeded);
        EXPECT_EQ(good.text, goodScript);
      }
}

} // namespace
