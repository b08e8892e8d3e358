//===- ExportRegistration.cpp - The export as a translation of the tool --===//
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/Tools/Translation.h"

#include "SolverLimits.h"

#include "dravn/CommandLine.h"
#include "dravn/raw_ostream.h"

using namespace zorv;
using namespace zorv::smt;

// Registers the SMT-LIB export as a translation whose callback copies two command-line flags into
// the emission options and exports without an observer. Flags and registration are function-local
// statics: the first call creates them, later calls add nothing, and the callback reads the flags
// without capturing them.
void smt::registerExportSMTLIBTranslation() {
  static dravn::cl::opt<bool> inlineSingleUseValues(
      "smtlibexport-inline-single-use-values",
      dravn::cl::desc("Inline expressions that are used only once rather than "
                      "generating a let-binding"),
      dravn::cl::init(false));
  static dravn::cl::opt<bool> shareAcrossAssertions(
      "smtlibexport-share-across-assertions",
      dravn::cl::desc("Write each value used by more than one assertion once, "
                      "as a define-fun of no arguments"),
      dravn::cl::init(false));
  static TranslateFromZORVRegistration toSMTLIB(
      "export-smtlib", "export SMT-LIB",
      [](Operation *op, dravn::raw_ostream &output) {
        SMTEmissionOptions options;
        // With the flag on, a value with one use is written in place; one with two uses still gets
        // a let.
        options.inlineSingleUseValues = inlineSingleUseValues;
        options.nestLetIndentation = false;
        // Names start afresh in each solver scope, so two scopes may declare the same one; the
        // reset between them keeps the script valid.
        options.emitResetAfterScope = true;
        options.shareAcrossAssertions = shareAcrossAssertions;
        return exportSMTLIB(op, output, options);
      },
      [](DialectRegistry &registry) {
        registry.insert<func::FuncDialect, arith::ArithDialect, SMTDialect>();
      },
      detail::noteSolverLimits);
}
