//===- ImportAPITest.cpp - The C++ entry points of the SMT-LIB import -----===//
#include "DiagnosticCapture.h"

#include "zorv/zorv.h"
#include "zorv/Tools/Translation.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

std::string exported(Operation *op) {
  std::string text;
  dravn::raw_string_ostream os(text);
  smt::SMTEmissionOptions options;
  EXPECT_TRUE(dravn::succeeded(smt::exportSMTLIB(op, os, options)));
  os.flush();
  return text;
}

TEST(ImportAPI, ImportsAScriptThatExportsBack) {
  ZORVContext context;
  const char *script = "; solver scope 0\n"
                       "(declare-const x (_ BitVec 8))\n"
                       "(assert (let ((tmp (bvadd x #x01)))\n"
                       "        (let ((tmp_0 (bvult tmp x)))\n"
                       "        tmp_0)))\n"
                       "(check-sat)\n"
                       "(reset)\n";
  OwningOpRef<Operation *> module = smt::importSMTLIB(script, context);
  ASSERT_TRUE(module);
  Block *body = module.get()->getRegion(0).getFirstBlock();
  ASSERT_EQ(body->getNumOps(), 1u);
  EXPECT_TRUE(isa<smt::SolverOp>(body->getFirstOp()));
  EXPECT_EQ(exported(module.get()), script);
}

TEST(ImportAPI, ReportsOneLocatedErrorAndReturnsNull) {
  ZORVContext context;
  test::DiagnosticCapture capture(context);
  smt::ImportSMTLIBOptions options;
  options.bufferName = "query.smt2";
  OwningOpRef<Operation *> module = smt::importSMTLIB(
      "(declare-const x Int)\n(assert (> x 1.5))\n(assert (> y 1.5))\n",
      context, options);
  EXPECT_FALSE(module);
  ASSERT_EQ(capture.diagnostics.size(), 1u);
  const Diagnostic &d = capture.diagnostics[0];
  EXPECT_EQ(d.message, "unsupported theory: reals (decimal '1.5')");
  EXPECT_EQ(d.location.line, 2u);
  EXPECT_EQ(d.location.column, 14u);
  EXPECT_EQ(context.getSourceBuffer(d.location.bufferId)->name, "query.smt2");
}

TEST(ImportAPI, NotesDroppedCommandsOnlyWhenAsked) {
  const char *script = "(set-info :status sat)\n(check-sat)\n(get-model)\n";
  for (bool notes : {false, true}) {
    ZORVContext context;
    test::DiagnosticCapture capture(context);
    smt::ImportSMTLIBOptions options;
    options.noteDroppedCommands = notes;
    EXPECT_TRUE(smt::importSMTLIB(script, context, options));
    ASSERT_EQ(capture.diagnostics.size(), notes ? 2u : 0u);
    for (const Diagnostic &d : capture.diagnostics)
      EXPECT_EQ(d.severity, DiagnosticSeverity::Note);
  }
}

// Thousands of names: each symbol is found again after it has moved from
// the table of new symbols into the large one, and lets still shadow them.
TEST(ImportAPI, FindsEachOfThousandsOfSymbols) {
  const int count = 5000;
  std::string declarations, all;
  for (int i = 0; i < count; ++i) {
    declarations += "(declare-const v" + std::to_string(i) + " Int)\n";
    all += " v" + std::to_string(count - 1 - i);
  }
  std::string script = declarations + "(assert (distinct" + all + "))\n" +
                       "(assert (let ((v5 v7)) (distinct v5 v1000)))\n";
  ZORVContext context;
  OwningOpRef<Operation *> module = smt::importSMTLIB(script, context);
  ASSERT_TRUE(module);
  Operation *solver = module.get()->getRegion(0).getFirstBlock()->getFirstOp();
  std::vector<std::string> used;
  for (Operation *op = solver->getRegion(0).getFirstBlock()->getFirstOp(); op;
       op = op->getNextNode()) {
    if (!isa<smt::AssertOp>(op))
      continue;
    Operation *distinct = op->getOperand(0).getDefiningOp();
    for (unsigned i = 0; i < distinct->getNumOperands(); ++i)
      used.push_back(distinct->getOperand(i)
                         .getDefiningOp()
                         ->getAttr("name_prefix")
                         .cast<StringAttr>()
                         .getValue()
                         .str());
  }
  ASSERT_EQ(used.size(), size_t(count + 2));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(used[i], "v" + std::to_string(count - 1 - i));
  EXPECT_EQ(used[count], "v7");
  EXPECT_EQ(used[count + 1], "v1000");

  ZORVContext again;
  test::DiagnosticCapture capture(again);
  EXPECT_FALSE(smt::importSMTLIB(declarations + "(declare-const v4321 Bool)\n",
                                 again));
  ASSERT_EQ(capture.diagnostics.size(), 1u);
  EXPECT_EQ(capture.diagnostics[0].message, "'v4321' is already declared");
  EXPECT_EQ(capture.diagnostics[0].location.line, unsigned(count + 1));
}

TEST(ImportAPI, RegistersOneTranslationIntoTheIR) {
  smt::registerImportSMTLIBTranslation();
  smt::registerImportSMTLIBTranslation();
  int found = 0;
  for (const Translation *t : getRegisteredTranslations())
    found += t->name == "import-smtlib";
  EXPECT_EQ(found, 1);
  const Translation *t = lookupTranslation("import-smtlib");
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->readsIR());
  DialectRegistry registry;
  t->registerDialects(registry);
  ZORVContext context(registry);
  uint32_t id = context.addSourceBuffer("in.smt2", "(declare-const b Bool)\n"
                                                   "(assert b)\n(check-sat)\n");
  OwningOpRef<Operation *> module = t->translateToIR(id, context, false);
  ASSERT_TRUE(module);
  EXPECT_EQ(exported(module.get()),
            "; solver scope 0\n(declare-const b Bool)\n(assert b)\n"
            "(check-sat)\n(reset)\n");
}

} // namespace
