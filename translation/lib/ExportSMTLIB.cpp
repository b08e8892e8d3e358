//===- ExportSMTLIB.cpp - Writing SMT dialect programs as SMT-LIB 2 ------===//
//
// The driver of the export. Each solver scope is written in two passes over
// its body: the scope check rejects what cannot be written and declares the
// uninterpreted sorts, then the command writer writes the statements.
//
//===----------------------------------------------------------------------===//
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "CommandWriter.h"
#include "ExportBuffer.h"
#include "LogicPlacement.h"
#include "ScopeCheck.h"
#include "ScopeWalk.h"
#include "TermWriter.h"
#include "ValueBindings.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Diagnostics.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/Visitors.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Support/DecimalWord.h"
#include "zorv/Support/IndentedOstream.h"
#include "zorv/Support/Namespace.h"
#include "zorv/Target/SMTLIB/ExportObserver.h"

#include "dravn/OutOfMemory.h"
#include "dravn/StackSpace.h"
#include "dravn/raw_ostream.h"

#include <cstring>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::LogicalResult;
using dravn::success;

namespace {

/// What the solver scopes of one export call share.
struct ExportState {
  NestedScopeChains chains;
  dravn::StackSpace stack;
  /// The worklist of every assertion, reserved for the largest scope.
  Worklist worklist;
  /// What each scope learns and keeps while it is written; the storage
  /// serves every scope.
  ScopeFacts facts;
  TypeTables types;
  ValueBindings bindings;
  DeclarationMemory declared;
  /// The names of one scope at a time.
  Namespace names;
  /// The export's buffer in front of the caller's stream, which the
  /// indenting stream of the export wraps.
  ExportBuffer &sink;
  ExportObserver *observer;
};

/// The second pass: every statement of the scope's body, in order: those
/// the first pass listed, or those a walk of the body meets.
LogicalResult writeStatements(Block *body, CommandWriter &commands,
                              raw_indented_ostream &stream,
                              ValueBindings &bindings, ExportState &shared) {
  if (shared.facts.listsStatements) {
    const dravn::LargeVector<Operation *> &statements = shared.facts.statements;
    for (size_t i = 0, end = statements.size(); i < end; ++i) {
      // The slot of the value that the next statement binds is far from
      // the last one.
      if (i + 1 < end)
        if (Operation *next = statements[i + 1]; next->getNumResults())
          bindings.prefetch(next->getResult(0));
      if (failed(commands.dispatchSMTOpVisitor(statements[i], stream,
                                                bindings)))
        return failure();
    }
    return success();
  }
  auto visit = [&](Operation *nested) {
    // Most operations are terms, which the statement pass passes by
    // before anything of them but their name is loaded. The walk still
    // meets each: in a scope larger than the caches, it loads the terms
    // just ahead of the assertions that write them.
    if (std::optional<SMTOpcode> opcode = getSMTOpcode(nested);
        opcode && !CommandWriter::actsOn(*opcode))
      return WalkResult::advance();
    // Most operations of a scope bind their result when visited, and the
    // slot it lands in is far from the last one.
    if (Operation *next = nested->getNextNode())
      if (next->getNumResults())
        bindings.prefetch(next->getResult(0));
    return failed(commands.dispatchSMTOpVisitor(nested, stream, bindings))
               ? WalkResult::interrupt()
               : WalkResult::advance();
  };
  if (!shared.observer)
    return failure(walkScopeBody(body, visit, shared.chains).wasInterrupted());
  return failure(walkObservedScopeBody(
                     body, visit,
                     [&] { return commands.enterChosenBlock(bindings); },
                     [&] { commands.leaveChosenBlock(); }, shared.chains)
                     .wasInterrupted());
}

/// Writes everything of one solver scope after its comment line.
LogicalResult writeSolverScope(SolverOp solver,
                               const SMTEmissionOptions &options,
                               raw_indented_ostream &stream,
                               ExportState &shared, TermWriter &terms) {
  Operation *solverOp = solver;
  if (solverOp->getNumOperands() || solverOp->getNumResults())
    return solver.emitError(
        "solver scopes with inputs or results are not supported");

  ScopeFacts &facts = shared.facts;
  ScopeCheck check(stream, facts, shared.types, shared.observer);
  // With an observer, a check's answer chooses the blocks the statement
  // pass walks next.
  facts.listsStatements = !shared.observer;
  if (failed(check.checkSolverScope(solverOp)))
    return failure();
  Block *body = solver.getBody();
  facts.blocks.insert(body);

  // set-logic must be a script's first command, so the set_logic
  // operations that open the body come before the sort declarations.
  LogicPlacement logic(shared.observer);
  if (failed(logic.hoist(body->begin(), body->end(), stream, &check)))
    return failure();

  if (walkScopeBody(
          body, [&](Operation *nested) { return check.visit(nested); },
          shared.chains)
          .wasInterrupted())
    return failure();
  if (!facts.sorts.empty())
    logic.noteCommand();

  ValueBindings &bindings = shared.bindings;
  bindings.clear();
  bindings.reserve(facts.valueCount);
  ValueBindings::Scope solverScope(bindings);
  Namespace &names = shared.names;
  names.clear();
  names.reserve("");
  // An expression is at most as deep as the scope has values, and pages
  // of the reserve that the expressions do not reach are never touched.
  shared.worklist.reserve(facts.valueCount + 1);
  CommandWriter commands(options, names, facts, body, logic, terms,
                         shared.worklist, shared.declared, shared.sink,
                         shared.observer);
  shared.sink.expectItems(bindings.bindingsMade(), facts.valueCount);
  LogicalResult written =
      writeStatements(body, commands, stream, bindings, shared);
  shared.sink.endItems();
  if (failed(written))
    return failure();

  if (shared.observer && failed(shared.observer->endScope(solver)))
    return failure();
  if (options.emitResetAfterScope) {
    if (shared.observer)
      shared.observer->beforeCommand(solver);
    stream.writeVisible("(reset)\n");
  }
  return success();
}

/// The comment line's head, padded to 16 bytes, which are copied as one.
constexpr char scopeCommentHead[17] = "; solver scope  ";
constexpr size_t scopeCommentHeadSize = 15;

/// Writes the comment line that opens solver scope `number`, in one piece
/// into the buffer where the stream would pass it on unchanged.
void writeScopeComment(raw_indented_ostream &stream, ExportBuffer &buffer,
                       uint32_t number) {
  // The head, the digits as one word and the line feed; the room holds the
  // whole word and the head's padding, which what follows overwrites.
  char *at = decimalWordsInOrder && number < decimalWordLimit &&
                     stream.isAtUnindentedLineStart()
                 ? buffer.room(scopeCommentHeadSize + 8 + 1)
                 : nullptr;
  if (!at) {
    stream << dravn::StringRef(scopeCommentHead, scopeCommentHeadSize) << number
           << "\n";
    return;
  }
  unsigned length;
  uint64_t digits = decimalWord(number, length);
  std::memcpy(at, scopeCommentHead, 16);
  std::memcpy(at + scopeCommentHeadSize, &digits, 8);
  char *end = at + scopeCommentHeadSize + length;
  *end = '\n';
  buffer.commit(end + 1);
}

LogicalResult writeModule(Operation *module, dravn::raw_ostream &os,
                          const SMTEmissionOptions &options,
                          ExportObserver *observer) {
  if (!module)
    return failure();
  if (module->getNumRegions() != 1)
    return module->emitError("must have exactly one region");
  if (!module->getRegion(0).hasOneBlock())
    return module->emitError("op region must have exactly one block");

  WalkResult result = WalkResult::advance();
  // Both live outside the guarded call, whose frames are not unwound when
  // memory runs out: the buffer is flushed on every way out.
  ExportBuffer buffer(os, /*buffered=*/!observer);
  FlushBeforeDiagnostics flushFirst(buffer);
  struct ScratchClaim {
    ZORVContext *context;
    bool held = context->tryClaimValueScratch();
    ~ScratchClaim() {
      if (held)
        context->releaseValueScratch();
    }
  } scratch{module->getContext()};
  if (!dravn::runUnlessOutOfMemory([&] {
        raw_indented_ostream stream(buffer);
        ExportState shared{{},
                           {},
                           {},
                           {},
                           {},
                           ValueBindings(scratch.held),
                           {},
                           {},
                           buffer,
                           observer};
        // Built once: its storage serves every scope.
        TermWriter terms(options, shared.names, shared.facts, shared.stack);
        uint32_t scopeNumber = 0;
        result = walkSolverScopes(module, [&](Operation *op) {
          auto solver = cast<SolverOp>(op);
          if (observer && failed(observer->beginScope(solver, scopeNumber)))
            return WalkResult::interrupt();
          writeScopeComment(stream, buffer, scopeNumber);
          if (failed(writeSolverScope(solver, options, stream, shared, terms)))
            return WalkResult::interrupt();
          ++scopeNumber;
          return WalkResult::advance();
        });
      })) {
    // The scope that ran out of memory did not end its plan.
    buffer.endItems();
    module->getContext()->emitError(Location::unknown())
        << "out of memory while exporting SMT-LIB";
    return failure();
  }
  return failure(result.wasInterrupted());
}

} // namespace

LogicalResult smt::exportSMTLIB(Operation *module, dravn::raw_ostream &os,
                                const SMTEmissionOptions &options) {
  return writeModule(module, os, options, nullptr);
}

LogicalResult smt::exportSMTLIB(Operation *module, dravn::raw_ostream &os,
                                const SMTEmissionOptions &options,
                                ExportObserver &observer) {
  return writeModule(module, os, options, &observer);
}

ExportObserver::~ExportObserver() = default;
LogicalResult ExportObserver::beginScope(SolverOp, unsigned) {
  return success();
}
LogicalResult ExportObserver::endScope(SolverOp) { return success(); }
void ExportObserver::beforeCommand(Operation *) {}
void ExportObserver::declared(DeclareFunOp, dravn::StringRef) {}
