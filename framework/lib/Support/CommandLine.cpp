//===- CommandLine.cpp - Process-wide option registry ---------------------===//
#include "dravn/CommandLine.h"

#include <algorithm>
#include <mutex>

using namespace dravn;
using namespace dravn::cl;

namespace {
struct Registry {
  std::mutex mutex;
  std::vector<Option *> options;
};
// Built on first use, so options with static storage can register from any source file, whatever
// the order of initialization.
Registry &registry() {
  // Never destroyed: options with static storage leave it at exit, in any
  // order relative to this object.
  static Registry *instance = new Registry();
  return *instance;
}
} // namespace

Option::Option(StringRef argName, StringRef description)
    : argName(argName.str()), description(description.str()) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The registry holds a bare pointer and owns nothing; the destructor takes it out again.
  r.options.push_back(this);
}

Option::~Option() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.options.erase(std::remove(r.options.begin(), r.options.end(), this),
                  r.options.end());
}

std::vector<Option *> cl::getRegisteredOptions() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The list is copied under the lock, so callers can walk it without holding it; the options
  // themselves are not copied.
  return r.options;
}

Option *cl::findOption(StringRef argName) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Of several options with the same name, the one registered first is found.
  for (Option *option : r.options)
    if (option->getArgName() == argName.str())
      return option;
  return nullptr;
}
