//===- SolverLimits.cpp - Valid scripts that known solvers cannot take ---===//
#include "SolverLimits.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/Dialect/SMT/SMTTypes.h"
#include "zorv/IR/Diagnostics.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/Visitors.h"

#include "dravn/DenseMap.h"
#include "dravn/SmallVector.h"

using namespace zorv;
using namespace zorv::smt;

namespace {

// One object serves one walk: its two sets keep growing across operations, so a type or an
// over-wide width met again later gives no second note. Pushes have no such set, and each one at
// or over the limit is noted.
class LimitNotes {
public:
  // Checks the types of the op's results and of the arguments of its regions' blocks. Operand
  // types need no look of their own where the defining result or block argument is walked too.
  void noteTypesOf(Operation *op) {
    for (unsigned i = 0; i < op->getNumResults(); ++i)
      noteType(op->getResult(i).getType(), op);
    for (unsigned r = 0; r < op->getNumRegions(); ++r)
      for (Block &block : op->getRegion(r))
        for (unsigned i = 0; i < block.getNumArguments(); ++i)
          noteType(block.getArgument(i).getType(), op);
  }

  void notePush(Operation *op) {
    auto push = dyn_cast<PushOp>(op);
    if (!push || push.getCount() < smt::detail::slowPushCount)
      return;
    note(op) << "z3 and cvc5 open the " << push.getCount()
             << " scopes of this push one by one, in time and memory that "
                "grow with the count";
  }

private:
  InFlightDiagnostic note(Operation *op) {
    return InFlightDiagnostic(op->getContext(), op->getLoc(),
                              DiagnosticSeverity::Note);
  }

  /// Looks at every type inside `type`, without recursion: types built in
  /// C++ nest to any depth.
  void noteType(Type type, Operation *op) {
    // Null types stop here, before their nested types could be asked for.
    if (!type || !seen.insert(type).second)
      return;
    dravn::SmallVector<Type, 8> pending{type};
    while (!pending.empty()) {
      Type t = pending.back();
      pending.pop_back();
      if (auto bv = t.dyn_cast<BitVectorType>();
          bv && bv.getWidth() > smt::detail::z3WidestBitVector &&
          notedWidths.insert(bv.getWidth()).second)
        note(op) << "z3 rejects bit-vectors wider than "
                 << smt::detail::z3WidestBitVector << " bits; this one has "
                 << bv.getWidth();
      // A type is marked when it is queued, not when it is popped, so an array with the same
      // domain and range type queues that type once.
      for (Type nested : t.getNestedTypes())
        if (seen.insert(nested).second)
          pending.push_back(nested);
    }
  }

  dravn::DenseSet<Type> seen;
  dravn::DenseSet<int64_t> notedWidths;
};

} // namespace

void smt::detail::noteSolverLimits(Operation *top) {
  LimitNotes notes;
  walk(top, [&](Operation *op) {
    notes.noteTypesOf(op);
    notes.notePush(op);
  });
}
