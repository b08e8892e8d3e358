//===- LogicPlacement.h - Where set-logic may stand ----------------------===//
//
// Solvers take set-logic only as the first command of a script, or first
// after a reset, and only once there. A set_logic that opens a scope's body
// (or follows a reset) is written before the sort declarations; one that
// stands anywhere else after a command is an error.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_LOGICPLACEMENT_H
#define ZORV_TARGET_SMTLIB_LOGICPLACEMENT_H

#include "ScopeCheck.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/Support/IndentedOstream.h"

#include "dravn/DenseMap.h"
#include "dravn/LogicalResult.h"

namespace zorv::smt {
class ExportObserver;
}

namespace zorv::smt::detail {

using dravn::LogicalResult;

class LogicPlacement {
public:
  explicit LogicPlacement(ExportObserver *observer) : observer(observer) {}

  /// Writes the set_logic operations among [from, end) that come before the
  /// first operation writing a command; they are skipped later. `check`
  /// checks each before it is read (null when that was done).
  LogicalResult hoist(Block::iterator from, Block::iterator end,
                      raw_indented_ostream &out, ScopeCheck *check);

  /// Writes a set_logic where it stands, if it may stand there.
  LogicalResult writeInPlace(SetLogicOp op, raw_indented_ostream &out);

  void noteCommand() { commandWritten = true; }
  void noteReset() { commandWritten = logicSet = false; }

  /// Whether `op` writes a command in the second pass, or may: set-logic
  /// cannot be moved before it.
  static bool writesCommand(Operation *op);

private:
  LogicalResult write(SetLogicOp op, raw_indented_ostream &out);

  ExportObserver *observer;
  bool commandWritten = false;
  bool logicSet = false;
  dravn::DenseSet<Operation *> hoisted;
};

} // namespace zorv::smt::detail

#endif
