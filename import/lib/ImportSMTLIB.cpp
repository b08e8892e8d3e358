//===- ImportSMTLIB.cpp - Entry points and registration of the import -----===//
#include "zorv/Target/SMTLIB/ImportSMTLIB.h"

#include "ScriptReader.h"

#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Tools/Translation.h"

using namespace zorv;

// Takes a script from text to module. A string first becomes a source buffer of the context; from
// there string and tool input alike go by buffer id to a ScriptReader, whose result is returned
// unchanged. The dialect is loaded before that reader exists, so a caller need not have done it.
OwningOpRef<Operation *>
smt::importSMTLIBBuffer(uint32_t bufferId, ZORVContext &context,
                        const ImportSMTLIBOptions &options) {
  context.getOrLoadDialect<SMTDialect>();
  import::ScriptReader reader(context, bufferId, options);
  return reader.read();
}

OwningOpRef<Operation *> smt::importSMTLIB(dravn::StringRef source,
                                           ZORVContext &context,
                                           const ImportSMTLIBOptions &options) {
  uint32_t id = context.addSourceBuffer(options.bufferName, source.str());
  return importSMTLIBBuffer(id, context, options);
}

void smt::registerImportSMTLIBTranslation() {
  // The registration is a function-local static: the first call constructs it, and later or
  // concurrent calls leave that one in place.
  static TranslateToZORVRegistration fromSMTLIB(
      "import-smtlib", "import SMT-LIB",
      [](uint32_t bufferId, ZORVContext &context, bool verbose) {
        ImportSMTLIBOptions options;
        options.noteDroppedCommands = verbose;
        return importSMTLIBBuffer(bufferId, context, options);
      },
      [](DialectRegistry &registry) {
        registry.insert<func::FuncDialect, arith::ArithDialect, SMTDialect>();
      });
}
