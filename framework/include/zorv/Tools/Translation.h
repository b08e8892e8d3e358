//===- Translation.h - The registry of translations out of the IR ---------===//
#ifndef ZORV_TOOLS_TRANSLATION_H
#define ZORV_TOOLS_TRANSLATION_H

#include "dravn/LogicalResult.h"
#include "dravn/StringRef.h"
#include "zorv/IR/Dialect.h"
#include "zorv/IR/OwningOpRef.h"

#include <functional>
#include <string>
#include <vector>

namespace dravn {
class raw_ostream;
}

namespace zorv {

class Operation;

using TranslateFromZORVFunction =
    std::function<dravn::LogicalResult(Operation *, dravn::raw_ostream &)>;
/// Reads the source buffer `bufferId` of the context (see
/// ZORVContext::addSourceBuffer) into a top-level operation, or returns null
/// after reporting the errors. `verbose` asks for notes on what the input
/// holds that the IR cannot keep.
using TranslateToZORVFunction = std::function<OwningOpRef<Operation *>(
    uint32_t bufferId, ZORVContext &, bool verbose)>;
using DialectRegistrationFunction = std::function<void(DialectRegistry &)>;
/// Reports, as note diagnostics, where the input translates fine but the
/// output meets a known limit of the programs that read it. The host tool
/// runs it before the translation when asked to (--verbose).
using NoteLimitsFunction = std::function<void(Operation *)>;

/// One translation from the IR to some output, known to the host tool by
/// name. Constructing it registers it with the process-wide registry.
class TranslateFromZORVRegistration {
public:
  TranslateFromZORVRegistration(dravn::StringRef name,
                                dravn::StringRef description,
                                const TranslateFromZORVFunction &function,
                                const DialectRegistrationFunction &dialects =
                                    [](DialectRegistry &) {},
                                const NoteLimitsFunction &noteLimits = {});
};

/// One translation from some input text into the IR. The host tool reads
/// the input into a source buffer and prints the operation it gets back.
class TranslateToZORVRegistration {
public:
  TranslateToZORVRegistration(dravn::StringRef name,
                              dravn::StringRef description,
                              const TranslateToZORVFunction &function,
                              const DialectRegistrationFunction &dialects =
                                  [](DialectRegistry &) {});
};

/// A registered translation, as the host tool sees it: out of the IR
/// (`translate`) or into it (`translateToIR`); the other one is empty.
struct Translation {
  std::string name;
  std::string description;
  TranslateFromZORVFunction translate;
  DialectRegistrationFunction registerDialects;
  /// Empty when the translation knows of no limits.
  NoteLimitsFunction noteLimits;
  TranslateToZORVFunction translateToIR;

  bool readsIR() const { return bool(translate); }
};

/// Registers "print-ir", which writes the parsed IR back as text: useful to
/// see what the parser built. Safe to call more than once.
void registerPrintIRTranslation();

/// Every registered translation, sorted by name.
std::vector<const Translation *> getRegisteredTranslations();
const Translation *lookupTranslation(dravn::StringRef name);

} // namespace zorv

#endif
