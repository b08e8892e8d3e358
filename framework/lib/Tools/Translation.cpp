//===- Translation.cpp - The registry of translations ---------------------===//
#include "zorv/Tools/Translation.h"
#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/raw_ostream.h"

#include <algorithm>
#include <memory>
#include <mutex>

using namespace zorv;

namespace {
// Keeps one process-wide table of named translations. The constructors of the registration objects
// fill it through add, and the two query functions read it, all under the same mutex. Each
// translation sits behind its own unique_ptr and is not removed, so the raw pointers handed out
// stay valid while the vector grows.
struct Registry {
  std::mutex mutex;
  std::vector<std::unique_ptr<Translation>> translations;
};
Registry &registry() {
  // Built on the first call, so registrations made by static constructors in other sources find it
  // ready in whatever order they run.
  static Registry instance;
  return instance;
}
} // namespace

namespace {
void add(Translation translation) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto &existing : r.translations)
    if (existing->name == translation.name)
      return; // first registration of a name wins
  r.translations.push_back(
      std::make_unique<Translation>(std::move(translation)));
}
} // namespace

TranslateFromZORVRegistration::TranslateFromZORVRegistration(
    dravn::StringRef name, dravn::StringRef description,
    const TranslateFromZORVFunction &function,
    const DialectRegistrationFunction &dialects,
    const NoteLimitsFunction &noteLimits) {
  // The last field, the function for the opposite direction, stays empty; which of the two is set
  // tells the direction.
  add(Translation{name.str(), description.str(), function, dialects,
                  noteLimits, {}});
}

TranslateToZORVRegistration::TranslateToZORVRegistration(
    dravn::StringRef name, dravn::StringRef description,
    const TranslateToZORVFunction &function,
    const DialectRegistrationFunction &dialects) {
  add(Translation{name.str(), description.str(), {}, dialects, {}, function});
}

std::vector<const Translation *> zorv::getRegisteredTranslations() {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<const Translation *> result;
  for (auto &t : r.translations)
    result.push_back(t.get());
  // Sorting by name makes the result independent of the order of registration.
  std::sort(result.begin(), result.end(),
            [](const Translation *a, const Translation *b) {
              return a->name < b->name;
            });
  return result;
}

const Translation *zorv::lookupTranslation(dravn::StringRef name) {
  Registry &r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto &t : r.translations)
    if (t->name == std::string_view(name))
      return t.get();
  return nullptr;
}

void zorv::registerPrintIRTranslation() {
  // Being a local static, it registers once however often this function is called.
  static TranslateFromZORVRegistration printIR(
      "print-ir", "print the parsed IR",
      [](Operation *op, dravn::raw_ostream &os) {
        op->print(os);
        return dravn::success();
      },
      [](DialectRegistry &registry) {
        registry.insert<func::FuncDialect, arith::ArithDialect,
                        smt::SMTDialect>();
      });
}
