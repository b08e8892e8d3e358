//===- ConcurrentExportTest.cpp - One module exported by many threads -----===//
//
// Exporting only reads the IR, so several threads may export one module at
// once. Reading a use list can still write to it: erasing an operation may
// leave its operand slots in the lists of the values it used, and the first
// reader to pass one unlinks it. Here operations are erased first so that
// such slots exist, then threads export the module together; every script
// must equal the one a single thread writes. Under ThreadSanitizer the test
// also shows that those first reads do not race.
//
//===----------------------------------------------------------------------===//
#include "zorv/IR/Operation.h"
#include "zorv/IR/Visitors.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/raw_ostream.h"

#include "RunTogether.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zorv;

namespace {

// `smt.int.mul` appears only as dead code: the test erases every one,
// oldest first, which leaves their slots behind in the use lists of %x, %y
// and %s, ahead of the uses that stay.
const char *const program = R"(
smt.solver {
  %x = smt.declare_fun [name_prefix = "x"] : int
  %y = smt.declare_fun [name_prefix = "y"] : int
  %d0 = smt.int.mul(%x, %y) : int
  %d1 = smt.int.mul(%x, %x) : int
  %s = smt.int.add(%x, %y) : int
  %d2 = smt.int.mul(%s, %y) : int
  %t = smt.int.add(%s, %x) : int
  %u = smt.int.add(%t, %t) : int
  %d3 = smt.int.mul(%t, %s) : int
  %c = smt.int.cmp(%u, %y) [pred = lt] : bool
  smt.assert(%c)
  %f = smt.declare_fun : func<(int) -> int>
  %q = smt.forall [bound_var_names = ["k"]] {
  ^bb0(%k: int):
    %a = smt.apply_func(%f, %k) : int
    %d4 = smt.int.mul(%a, %k) : int
    %b = smt.int.add(%a, %s) : int
    %e = smt.eq(%b, %a) : bool
    smt.yield(%e)
  } : bool
  smt.assert(%q)
  smt.check {
    smt.yield
  } {
    smt.yield
  } {
    smt.yield
  }
}
)";

std::string exportModule(Operation *module, bool inlineSingleUse) {
  std::string text;
  dravn::raw_string_ostream os(text);
  smt::SMTEmissionOptions options;
  options.inlineSingleUseValues = inlineSingleUse;
  if (dravn::failed(smt::exportSMTLIB(module, os, options)))
    return "(export failed)";
  os.flush();
  return text;
}

TEST(ConcurrentExportTest, ThreadsExportingOneModuleWriteTheSameScript) {
  for (bool inlineSingleUse : {false, true}) {
    SCOPED_TRACE(inlineSingleUse ? "inlining on" : "inlining off");
    ZORVContext context;
    OwningOpRef<Operation *> module = parseSourceString(program, context);
    ASSERT_TRUE(module);

    // The script the module stands for, before anything is erased: dead code
    // is never written, so erasing it must not change the text.
    std::string expected = exportModule(module.get(), inlineSingleUse);
    ASSERT_NE(expected, "(export failed)");

    std::vector<Operation *> deadCode;
    walk(module.get(), [&](Operation *op) {
      if (op->getName().getStringRef() == "smt.int.mul")
        deadCode.push_back(op);
    });
    ASSERT_EQ(deadCode.size(), 5u);
    for (Operation *op : deadCode)
      op->erase();

    constexpr int threadCount = 8;
    std::vector<std::string> scripts(threadCount);
    // All start together, so that the first reads of the use lists meet.
    zorv::test::runTogether(threadCount, [&](int i) {
      scripts[i] = exportModule(module.get(), inlineSingleUse);
    });
    for (const std::string &script : scripts)
      EXPECT_EQ(script, expected);
  }
}

} // namespace
