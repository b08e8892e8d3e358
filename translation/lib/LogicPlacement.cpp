//===- LogicPlacement.cpp - Where set-logic may stand --------------------===//
#include "LogicPlacement.h"

#include "SMTLIBSymbols.h"

#include "zorv/IR/Diagnostics.h"
#include "zorv/Target/SMTLIB/ExportObserver.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::success;

// Operations that write nothing, such as constants, are passed over, so a set_logic behind them is
// still found; a second one in the range fails in write, because the first has set logicSet.
LogicalResult LogicPlacement::hoist(Block::iterator from, Block::iterator end,
                                    raw_indented_ostream &out,
                                    ScopeCheck *check) {
  for (; from != end; ++from) {
    Operation *op = &*from;
    if (writesCommand(op))
      break;
    auto setLogic = dyn_cast<SetLogicOp>(op);
    if (!setLogic)
      continue;
    if (check && failed(check->checkOperation(op)))
      return failure();
    if (failed(write(setLogic, out)))
      return failure();
    // Without this entry, writeInPlace would meet the operation again and report its logic as
    // already set.
    hoisted.insert(op);
  }
  return success();
}

LogicalResult LogicPlacement::writeInPlace(SetLogicOp op,
                                           raw_indented_ostream &out) {
  if (hoisted.contains(op.getOperation()))
    return success();
  // With a logic already set, this test lets the operation through to write, whose error names the
  // duplicate instead of the position.
  if (commandWritten && !logicSet)
    return op.emitError(
        "logic must be set before the other commands of its solver scope, "
        "or right after a reset");
  return write(op, out);
}

bool LogicPlacement::writesCommand(Operation *op) {
  // An operation with regions counts whatever its regions hold, since a command may be nested
  // there.
  return op->getNumRegions() != 0 || isa<DeclareFunOp>(op) ||
         isa<AssertOp>(op) || isa<CheckOp>(op) || isa<PushOp>(op) ||
         isa<PopOp>(op) || isa<ResetOp>(op);
}

LogicalResult LogicPlacement::write(SetLogicOp op, raw_indented_ostream &out) {
  // The name goes out below without quoting, so it must be valid as it stands.
  if (!isSimpleSymbol(op.getLogic()))
    return op.emitError("logic must be an SMT-LIB simple symbol");
  if (logicSet)
    return op.emitError("logic is already set");
  // Told only after both checks, the observer hears of no rejected set-logic.
  if (observer)
    observer->beforeCommand(op);
  out << "(set-logic " << op.getLogic() << ")\n";
  logicSet = true;
  return success();
}
