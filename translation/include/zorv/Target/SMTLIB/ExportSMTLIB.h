//===- ExportSMTLIB.h - Writing SMT dialect programs as SMT-LIB 2 --------===//
//
// Every solver scope (smt.solver) of a module becomes one stretch of an
// SMT-LIB 2 script: its sort declarations, its statements in order and, if
// asked, a closing (reset).
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_EXPORTSMTLIB_H
#define ZORV_TARGET_SMTLIB_EXPORTSMTLIB_H

#include "dravn/LogicalResult.h"

namespace dravn {
class raw_ostream;
}

namespace zorv {
class Operation;
}

namespace zorv::smt {

/// How one export call writes its script.
struct SMTEmissionOptions {
  /// A value with exactly one use is written in place instead of being
  /// bound with a let.
  bool inlineSingleUseValues = false;
  /// Each let body is indented 5 columns further than the let before it.
  bool nestLetIndentation = false;
  /// Every solver scope ends with "(reset)".
  bool emitResetAfterScope = true;
  /// A value that more than one assertion uses is written once, as a
  /// define-fun of no arguments before the first assertion that needs it,
  /// and the assertions use its name. Without it, every assertion writes
  /// the whole term of every value it uses.
  bool shareAcrossAssertions = false;
};

/// Writes every solver scope nested in `module` (an operation with one
/// region of one block) to `os`. On the first error, reports a diagnostic
/// on the operation at fault and fails; the text written before it stays
/// on `os`. `os` is not flushed.
dravn::LogicalResult exportSMTLIB(Operation *module, dravn::raw_ostream &os,
                                  const SMTEmissionOptions &options = {});

/// Registers the translation "export-smtlib" and its command-line options
/// "smtlibexport-inline-single-use-values" and
/// "smtlibexport-share-across-assertions" with the host tool. Only the
/// first call has an effect.
void registerExportSMTLIBTranslation();

} // namespace zorv::smt

#endif
