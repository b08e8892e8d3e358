//===- CommandLineTest.cpp - Boolean options and their registry -----------===//
#include "dravn/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace dravn;

namespace {

// Checks that a Boolean option is registered just as long as it lives, that the registry keeps the
// order of registration, and that reset restores the initial value. Options register on
// construction and leave on destruction, so the tests steer the registry through object lifetimes.
// Lookups go by name through findOption or by address through the list of registered options.
bool isRegistered(const cl::Option *option) {
  std::vector<cl::Option *> all = cl::getRegisteredOptions();
  return std::find(all.begin(), all.end(), option) != all.end();
}

TEST(CommandLine, OptionRegistersForItsLifetime) {
  EXPECT_EQ(cl::findOption("fw-test-flag"), nullptr);
  {
    // The inner block ends the option's life before the last check, which expects the name to be
    // gone.
    cl::opt<bool> flag("fw-test-flag", cl::desc("a flag for the test"),
                       cl::init(false));
    EXPECT_EQ(cl::findOption("fw-test-flag"), &flag);
    EXPECT_TRUE(isRegistered(&flag));
    EXPECT_EQ(flag.getArgName(), "fw-test-flag");
    EXPECT_EQ(flag.getDescription(), "a flag for the test");
    EXPECT_FALSE(flag.getValue());
  }
  EXPECT_EQ(cl::findOption("fw-test-flag"), nullptr);
}

TEST(CommandLine, RegistryKeepsRegistrationOrder) {
  // Held by pointer so that the middle option can be destroyed first; plain locals would go in
  // reverse order.
  auto first = std::make_unique<cl::opt<bool>>("fw-order-a", cl::desc("a"),
                                               cl::init(false));
  auto second = std::make_unique<cl::opt<bool>>("fw-order-b", cl::desc("b"),
                                                cl::init(true));
  auto third = std::make_unique<cl::opt<bool>>("fw-order-c", cl::desc("c"),
                                               cl::init(false));
  // Taken while all three are registered, and compared relatively, so other options in the process
  // do not matter.
  size_t sizeBefore = cl::getRegisteredOptions().size();
  auto position = [](const cl::Option *option) {
    std::vector<cl::Option *> all = cl::getRegisteredOptions();
    return std::find(all.begin(), all.end(), option) - all.begin();
  };
  EXPECT_LT(position(first.get()), position(second.get()));
  EXPECT_LT(position(second.get()), position(third.get()));
  // Leaving out of order removes only the one that left.
  second.reset();
  EXPECT_EQ(cl::findOption("fw-order-b"), nullptr);
  EXPECT_EQ(cl::getRegisteredOptions().size(), sizeBefore - 1);
  EXPECT_EQ(cl::findOption("fw-order-a"), first.get());
  EXPECT_EQ(cl::findOption("fw-order-c"), third.get());
}

TEST(CommandLine, InitialValueAndReset) {
  cl::opt<bool> flag("fw-reset", cl::desc("d"), cl::init(true));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(flag.getDefault());
  // Assignment changes the value but not the default, which is still true for reset to restore.
  flag = false;
  EXPECT_FALSE(flag);
  flag.reset();
  EXPECT_TRUE(flag.getValue());
}

} // namespace
