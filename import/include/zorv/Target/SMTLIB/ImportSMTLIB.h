//===- ImportSMTLIB.h - Reading SMT-LIB 2 scripts into the SMT dialect ----===//
//
// The other direction of the export: an SMT-LIB 2.6 script becomes a module
// whose `smt.solver` scopes hold its commands, with every term built from
// the SMT dialect's operations. A `reset` ends one solver scope; the next
// command opens another.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_IMPORTSMTLIB_H
#define ZORV_TARGET_SMTLIB_IMPORTSMTLIB_H

#include "dravn/StringRef.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/OwningOpRef.h"

#include <string>

namespace zorv {
class ZORVContext;
}

namespace zorv::smt {

struct ImportSMTLIBOptions {
  /// The name that diagnostics give the source text.
  std::string bufferName = "<string>";
  /// Report every command that has no place in the IR (set-info, get-model,
  /// echo, ...) as a note when it is dropped.
  bool noteDroppedCommands = false;
};

/// Reads the script `source` into a new module of `context` and verifies
/// it. Returns null after reporting the first error to the context's
/// diagnostic handler, located in the source.
OwningOpRef<Operation *> importSMTLIB(dravn::StringRef source,
                                      ZORVContext &context,
                                      const ImportSMTLIBOptions &options = {});

/// The same for a buffer the context already holds (see
/// ZORVContext::addSourceBuffer); the buffer's name is used in diagnostics.
OwningOpRef<Operation *>
importSMTLIBBuffer(uint32_t bufferId, ZORVContext &context,
                   const ImportSMTLIBOptions &options = {});

/// Registers the translation "import-smtlib" (SMT-LIB text in, IR out) for a
/// host tool; its verbose mode notes each dropped command. Safe to call
/// more than once, also from several threads.
void registerImportSMTLIBTranslation();

} // namespace zorv::smt

#endif
