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

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(RegistrationThreadsTest, ConcurrentCallsRegisterOneTranslationAndOneOption) {
  ASSERT_EQ(zorv::lookupTranslation("export-smtlib"), nullptr)
      << "registered before the test";
  constexpr int threadCount = 32;
  std::atomic<int> waiting{threadCount};
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i)
    threads.emplace_back([&, i] {
      --waiting;
      while (waiting.load() > 0)
        std::this_thread::yield();
      if (i % 4 == 3) {
        // Readers racing with the registration.
        (void)zorv::getRegisteredTranslations();
        (void)dravn::cl::getRegisteredOptions();
      }
      zorv::smt::registerExportSMTLIBTranslation();
    });
  for (std::thread &t : threads)
    t.join();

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
