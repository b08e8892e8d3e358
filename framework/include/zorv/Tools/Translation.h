//===- Translation.h - The registry of translations out of the IR ---------===//
#ifndef ZORV_TOOLS_TRANSLATION_H
#define ZORV_TOOLS_TRANSLATION_H

#include "dravn/LogicalResult.h"
#include "dravn/StringRef.h"
#include "zorv/IR/Dialect.h"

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

/// A registered translation, as the host tool sees it.
struct Translation {
  std::string name;
  std::string description;
  TranslateFromZORVFunction translate;
  DialectRegistrationFunction registerDialects;
  /// Empty when the translation knows of no limits.
  NoteLimitsFunction noteLimits;
};

/// Registers "print-ir", which writes the parsed IR back as text: useful to
/// see what the parser built. Safe to call more than once.
void registerPrintIRTranslation();

/// Every registered translation, sorted by name.
std::vector<const Translation *> getRegisteredTranslations();
const Translation *lookupTranslation(dravn::StringRef name);

} // namespace zorv

#endif
