//===- RegistrationTest.cpp - The translation as the host tool sees it ----===//
#include "ExportTestSupport.h"

#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Tools/Translation.h"

#include "dravn/CommandLine.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

// Checks what registering the export leaves in the process-wide lists of options and translations,
// which dialects it asks for, and that translating obeys the option. The tests call the
// registration themselves, so they do not depend on their order, but this needs repeated calls to
// be harmless. The option is shared too, so a test that sets it has to put it back.
constexpr const char *optionName = "smtlibexport-inline-single-use-values";

TEST(RegistrationTest, OneOptionAndOneTranslationHoweverOftenCalled) {
  registerExportSMTLIBTranslation();
  registerExportSMTLIBTranslation();

  int options = 0;
  // Counts matches over the whole list, since a lookup by name would not reveal a duplicate.
  for (dravn::cl::Option *option : dravn::cl::getRegisteredOptions())
    options += option->getArgName() == optionName;
  EXPECT_EQ(options, 1);
  dravn::cl::Option *option = dravn::cl::findOption(optionName);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->getDescription(), "Inline expressions that are used only "
                                      "once rather than generating a "
                                      "let-binding");
  auto *flag = dynamic_cast<dravn::cl::opt<bool> *>(option);
  ASSERT_NE(flag, nullptr);
  // Asks for the default, not the current value, which another test may change.
  EXPECT_FALSE(flag->getDefault());

  int translations = 0;
  for (const Translation *t : getRegisteredTranslations())
    translations += t->name == "export-smtlib";
  EXPECT_EQ(translations, 1);
  const Translation *translation = lookupTranslation("export-smtlib");
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->description, "export SMT-LIB");
}

TEST(RegistrationTest, LoadsFuncArithAndSMTInThatOrder) {
  registerExportSMTLIBTranslation();
  // Starts empty, so the three entries all come from the translation.
  DialectRegistry registry;
  lookupTranslation("export-smtlib")->registerDialects(registry);
  const auto &entries = registry.getEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "func");
  EXPECT_EQ(entries[0].typeID, dravn::TypeID::get<func::FuncDialect>());
  EXPECT_EQ(entries[1].name, "arith");
  EXPECT_EQ(entries[1].typeID, dravn::TypeID::get<arith::ArithDialect>());
  EXPECT_EQ(entries[2].name, "smt");
  EXPECT_EQ(entries[2].typeID, dravn::TypeID::get<SMTDialect>());

  ZORVContext context(registry);
  Dialect *smt = context.getLoadedDialect("smt");
  ASSERT_NE(smt, nullptr);
  EXPECT_EQ(smt->getTypeID(), dravn::TypeID::get<SMTDialect>());
  // Running the constructor on a context that already has the dialect must return the loaded
  // instance, not make a second one.
  EXPECT_EQ(entries[2].constructor(&context), smt);
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F in the same suite.
class TranslateFunctionTest : public ExportTest {};

// Translates one module three times with the option off, on and off again. The negation has a
// single use, so it moves from a let into the assertion and back, which a value cached at
// registration would not show.
TEST_F(TranslateFunctionTest, ReadsTheOptionAtEveryCall) {
  registerExportSMTLIBTranslation();
  Value x = declare(boolType(), "x");
  assertValue(builder.create<NotOp>(loc, x).getResult());
  const Translation *translation = lookupTranslation("export-smtlib");
  auto translate = [&] {
    std::string text;
    dravn::raw_string_ostream os(text);
    EXPECT_TRUE(dravn::succeeded(translation->translate(module, os)));
    return text;
  };

  const std::string header = "; solver scope 0\n(declare-const x Bool)\n";
  EXPECT_EQ(translate(), header + "(assert (let ((tmp (not x)))\n"
                                  "        tmp))\n(reset)\n");
  dravn::cl::Option *option = dravn::cl::findOption(optionName);
  *static_cast<dravn::cl::opt<bool> *>(option) = true;
  EXPECT_EQ(translate(), header + "(assert (not x))\n(reset)\n");
  // Returns the option to its default of false, both for the last check and for tests that run
  // later in this process.
  option->reset();
  EXPECT_EQ(translate(), header + "(assert (let ((tmp (not x)))\n"
                                  "        tmp))\n(reset)\n");
}

} // namespace
