//===- ImportAPITest.cpp - The C++ entry points of the SMT-LIB import -----===//
#include "DiagnosticCapture.h"

#include "zorv/zorv.h"
#include "zorv/Tools/Translation.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Feeds SMT-LIB text to the importer and judges the result in one of three ways: by exporting the
// module back to text, by the diagnostics captured on the way, or by walking the operations built.
// Each test creates its context first, then any capture, then the module, so the module is
// destroyed before the context it was built in, and the capture is in place before importing
// starts. This helper turns a module into text for the tests that compare whole scripts.
std::string exported(Operation *op) {
  std::string text;
  dravn::raw_string_ostream os(text);
  smt::SMTEmissionOptions options;
  // An ASSERT macro needs a function returning void, so a failed export is recorded here and the
  // partial text is still returned.
  EXPECT_TRUE(dravn::succeeded(smt::exportSMTLIB(op, os, options)));
  os.flush();
  return text;
}

TEST(ImportAPI, ImportsAScriptThatExportsBack) {
  ZORVContext context;
  // Spelled exactly as the exporter writes it, with its scope comment, its tmp names and the
  // closing reset, because the test compares the whole text.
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
  // The commands do not become separate operations of the module: one solver operation holds them.
  ASSERT_EQ(body->getNumOps(), 1u);
  EXPECT_TRUE(isa<smt::SolverOp>(body->getFirstOp()));
  EXPECT_EQ(exported(module.get()), script);
}

TEST(ImportAPI, ReportsOneLocatedErrorAndReturnsNull) {
  ZORVContext context;
  test::DiagnosticCapture capture(context);
  smt::ImportSMTLIBOptions options;
  options.bufferName = "query.smt2";
  // The third line has a decimal as well, and an undeclared y, so a single diagnostic shows that
  // importing stops at the first error.
  OwningOpRef<Operation *> module = smt::importSMTLIB(
      "(declare-const x Int)\n(assert (> x 1.5))\n(assert (> y 1.5))\n",
      context, options);
  EXPECT_FALSE(module);
  ASSERT_EQ(capture.diagnostics.size(), 1u);
  const Diagnostic &d = capture.diagnostics[0];
  EXPECT_EQ(d.message, "unsupported theory: reals (decimal '1.5')");
  EXPECT_EQ(d.location.line, 2u);
  // Columns count from 1: in "(assert (> x 1.5))" the decimal starts at the 14th character.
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
    // Only set-info and get-model are dropped, one note each; check-sat is imported and gives
    // none.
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
    // Used in the reverse of the declaration order, so operand i of the first distinct is v(4999 -
    // i).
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
    // The asserted value is the distinct itself, and the name_prefix of the operation defining
    // each operand tells which symbol was found.
    Operation *distinct = op->getOperand(0).getDefiningOp();
    for (unsigned i = 0; i < distinct->getNumOperands(); ++i)
      used.push_back(distinct->getOperand(i)
                         .getDefiningOp()
                         ->getAttr("name_prefix")
                         .cast<StringAttr>()
                         .getValue()
                         .str());
  }
  // 5000 operands from the first assertion and two from the second.
  ASSERT_EQ(used.size(), size_t(count + 2));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(used[i], "v" + std::to_string(count - 1 - i));
  // The let binds v5 to v7, so the operand spelled v5 resolves to v7, while v1000 is not shadowed.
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

// `count` nested lets of fresh names, each adding 1 to the last, around
// `body` (which may use the last name, prefix + (count - 1)).
std::string freshLets(const std::string &prefix, int count,
                      const std::string &body) {
  // With prefix "a" and count 2 this gives (let ((a0 0)) (let ((a1 (+ a0 1))) body)), so name i
  // stands for the number i.
  std::string text, closing;
  for (int i = 0; i < count; ++i) {
    text += "(let ((" + prefix + std::to_string(i) + " " +
            (i ? "(+ " + prefix + std::to_string(i - 1) + " 1)" : "0") +
            ")) ";
    closing += ")";
  }
  return text + body + closing;
}

// New symbols that nothing binds any more are forgotten when the table
// files them; each case makes thousands between a symbol's first spelling
// and its later use, which must still find what the symbol stands for.
TEST(ImportAPI, KeepsSymbolsHeldOrDefinedAcrossThousandsOfNewOnes) {
  // The scripts spell the last name out as a2999, so this count and those names must change
  // together.
  const int many = 3000;
  struct Case {
    const char *what;
    std::string script;
  } cases[] = {
      {"a let's name, while its term makes new symbols",
       "(assert (let ((outer " + freshLets("a", many, "a2999") +
           ")) (= outer 2999)))"},
      {"the name of a constant whose term makes new symbols",
       "(define-fun big () Int " + freshLets("a", many, "a2999") +
           ")\n(assert (= big 2999))"},
      {"the parameters of a function, used after new symbols",
       "(define-fun g ((p Int) (q Int)) Int (+ p q))\n(assert " +
           freshLets("a", many, "(= (g a2999 1) 3000)") + ")\n" +
           "(assert (= (g 1 2) 3))"},
      {"the parameters of a sort definition, used after new symbols",
       "(define-sort A (X Y) (Array X Y))\n(assert " +
           freshLets("a", many, "true") + ")\n" +
           "(declare-const m (A Int Bool))\n(assert (select m 0))"},
      {"a forgotten name, declared and bound again",
       "(assert " + freshLets("a", many, "(= a2999 2999)") + ")\n" +
           "(declare-const a5 Int)\n(assert " +
           freshLets("b", many, "(let ((a5 b7)) (= a5 7))") + ")\n" +
           "(assert (= a5 5))"},
      {"the bound variable of quantifier after quantifier",
       "(declare-fun f (Int) Int)\n" + [&] {
         // Every round binds x anew and adds one fresh name, c0 to c2999, while f stays declared
         // throughout.
         std::string text;
         for (int i = 0; i < many; ++i)
           text += "(assert (forall ((x Int)) (! (let ((c" +
                   std::to_string(i) + " (f x))) (> c" + std::to_string(i) +
                   " x)) :pattern ((f x)))))\n";
         return text;
       }()},
  };
  // Nothing solves the assertions; a name that is lost or resolves to the wrong sort shows up as a
  // failed import, and its message is added to the test's output.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZORVContext context;
    test::DiagnosticCapture capture(context);
    OwningOpRef<Operation *> module = smt::importSMTLIB(c.script, context);
    EXPECT_TRUE(module);
    for (const Diagnostic &d : capture.diagnostics)
      ADD_FAILURE() << d.message;
  }
}

TEST(ImportAPI, RegistersOneTranslationIntoTheIR) {
  smt::registerImportSMTLIBTranslation();
  // The second call must add nothing, which the count below checks.
  smt::registerImportSMTLIBTranslation();
  int found = 0;
  for (const Translation *t : getRegisteredTranslations())
    found += t->name == "import-smtlib";
  EXPECT_EQ(found, 1);
  const Translation *t = lookupTranslation("import-smtlib");
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->readsIR());
  DialectRegistry registry;
  // The registry is filled before the context is constructed from it.
  t->registerDialects(registry);
  ZORVContext context(registry);
  uint32_t id = context.addSourceBuffer("in.smt2", "(declare-const b Bool)\n"
                                                   "(assert b)\n(check-sat)\n");
  OwningOpRef<Operation *> module = t->translateToIR(id, context, false);
  ASSERT_TRUE(module);
  // The input has neither the scope comment nor the reset; the exporter adds both.
  EXPECT_EQ(exported(module.get()),
            "; solver scope 0\n(declare-const b Bool)\n(assert b)\n"
            "(check-sat)\n(reset)\n");
}

} // namespace
