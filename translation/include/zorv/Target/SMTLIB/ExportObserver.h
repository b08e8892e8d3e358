//===- ExportObserver.h - Watching an export command by command ----------===//
//
// For a caller that runs the script while it is written, such as a solver
// behind a pipe: the export tells an observer of every command before it is
// written, and asks it for the answer of every check-sat, whose region of
// the smt.check then goes on in place of the check.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_EXPORTOBSERVER_H
#define ZORV_TARGET_SMTLIB_EXPORTOBSERVER_H

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/LogicalResult.h"
#include "dravn/StringRef.h"

namespace dravn {
class raw_ostream;
}

namespace zorv::smt {

/// The answer of one check-sat, which picks the region of an smt.check that
/// goes on: 0 = sat, 1 = unknown, 2 = unsat (the order of the op's regions).
enum class CheckAnswer : unsigned { Sat = 0, Unknown = 1, Unsat = 2 };

/// Watches an export command by command, for a caller that runs the script
/// while it is written (a solver behind a pipe). Every call is made on the
/// exporter's thread, in the order of the script.
class ExportObserver {
public:
  virtual ~ExportObserver();
  /// Solver scope `number` (counted as in the "; solver scope N" line)
  /// begins: nothing of it, its comment line included, is written yet.
  /// Failure stops the export.
  virtual dravn::LogicalResult beginScope(SolverOp scope, unsigned number);
  /// The scope's commands are all written (before its closing reset, if
  /// any). Failure stops the export.
  virtual dravn::LogicalResult endScope(SolverOp scope);
  /// The text of the command of `op` (declare-fun/const, assert, check-sat,
  /// push, pop, reset, set-logic, and declare-sort for the op whose type
  /// needs the sort) is about to be written. The sorts that a reset
  /// declares again are told with the reset, a scope's closing reset with
  /// the scope.
  virtual void beforeCommand(Operation *op);
  /// `declaration` is written under the SMT-LIB symbol `symbol`, as the
  /// script spells it (between bars when it needs quoting).
  virtual void declared(DeclareFunOp declaration, dravn::StringRef symbol);
  /// "(check-sat)" of `check` is written and everything written so far has
  /// reached the output stream. Returns the answer, whose region's
  /// operations the export then writes as statements in place of the check
  /// (recursively: checks inside call this again); failure stops the export
  /// (the observer has reported why).
  virtual dravn::FailureOr<CheckAnswer> checked(CheckOp check) = 0;
};

/// Writes `module` as exportSMTLIB does, telling `observer` of every
/// command. With an observer, smt.check regions may hold statements: only
/// the region of the observer's answer is written, in order. Values defined
/// in that region are visible only inside it; the region's trailing
/// smt.yield is not a statement.
dravn::LogicalResult exportSMTLIB(Operation *module, dravn::raw_ostream &os,
                                  const SMTEmissionOptions &options,
                                  ExportObserver &observer);

} // namespace zorv::smt

#endif
