//===- RegistrationThreadsTest.cpp - Registering from many threads at once ===//
//
// A binary of its own: the registration happens once per process, so this
// must be the first call of it. Threads wait at a common start line, then
// all register at once while others read the registries.
//
//===----------------------------------------------------------------------===//
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"
#include "zorv/Tools/Translation.h"

#include "dravn/CommandLine.h"

#include "RunTogether.h"

#include <gtest/gtest.h>


namespace {

TEST(RegistrationThreadsTest, ConcurrentCallsRegisterOneTranslationAndOneOption) {
  ASSERT_EQ(zorv::lookupTranslation("export-smtlib"), nullptr)
      << "registered before the test";
  constexpr int threadCount = 32;
  zorv::test::runTogether(threadCount, [](int i) {
    if (i % 4 == 3) {
      // Readers racing with the registration.
      (void)zorv::getRegisteredTranslations();
      (void)dravn::cl::getRegisteredOptions();
    }
    zorv::smt::registerExportSMTLIBTranslation();
  });

  int translations = 0, options = 0;
  for (const zorv::Translation *t : zorv::getRegisteredTranslations())
    translations += t->name == "export-smtlib";
  for (dravn::cl::Option *o : dravn::cl::getRegisteredOptions())
    options += o->getArgName() == "smtlibexport-inline-single-use-values";
  EXPECT_EQ(translations, 1);
  EXPECT_EQ(options, 1);
  const zorv::Translation *translation = zorv::lookupTranslation("export-smtlib");
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->description, "export SMT-LIB");
}

} // namespace
