//===- CommandWriter.h - The commands of one solver scope ----------------===//
//
// The second pass over a solver scope: each statement becomes its command
// (declare-const or declare-fun, assert, check-sat, push, pop, reset,
// set-logic), constants become the literals that stand for them, and an
// assertion's expression goes to the term writer. With an observer, every
// command is announced to it first, and a check's answer picks the region
// whose statements are written next, in place of the check.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_COMMANDWRITER_H
#define ZORV_TARGET_SMTLIB_COMMANDWRITER_H

#include "ExportBuffer.h"
#include "LetPlanner.h"
#include "LogicPlacement.h"
#include "OperatorForms.h"
#include "SMTLIBSymbols.h"
#include "ScopeCheck.h"
#include "SortWriter.h"
#include "TermWriter.h"
#include "ValueBindings.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/Support/IndentedOstream.h"
#include "zorv/Support/Namespace.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"
#include "dravn/Allocator.h"
#include "dravn/SmallVector.h"
#include "dravn/StackSpace.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorv::smt {
class ExportObserver;
}

namespace zorv::smt::detail {

using dravn::LogicalResult;

/// What the declarations of one scope leave for those of the next: a
/// program of many small scopes declares the same few names and sorts in
/// each.
struct DeclarationMemory {
  SortTexts sorts;
  SoundPrefixes prefixes;
};

class CommandWriter
    : public SMTOpVisitor<CommandWriter, LogicalResult, raw_indented_ostream &,
                          ValueBindings &> {
public:
  /// `terms` writes the scope's terms; it serves every scope of the
  /// export, and starts this one.
  CommandWriter(const SMTEmissionOptions &options, Namespace &names,
                const ScopeFacts &facts, Block *body, LogicPlacement &logic,
                TermWriter &terms, Worklist &worklist,
                DeclarationMemory &declared, ExportBuffer &sink,
                ExportObserver *observer)
      : options(options), names(names), terms(terms), facts(facts),
        body(body), logic(logic), sink(sink), observer(observer),
        worklist(worklist), declared(declared) {
    terms.startScope();
  }

  using SMTOpVisitor::visitSMTOp;
  LogicalResult visitSMTOp(BoolConstantOp op, raw_indented_ostream &,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(IntConstantOp op, raw_indented_ostream &,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(BVConstantOp op, raw_indented_ostream &,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(DeclareFunOp op, raw_indented_ostream &out,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(AssertOp op, raw_indented_ostream &out,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(ResetOp op, raw_indented_ostream &out,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(PushOp op, raw_indented_ostream &out,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(PopOp op, raw_indented_ostream &out,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(CheckOp op, raw_indented_ostream &out,
                           ValueBindings &bindings);
  LogicalResult visitSMTOp(SetLogicOp op, raw_indented_ostream &out,
                           ValueBindings &);
  LogicalResult visitUnhandledSMTOp(Operation *op, raw_indented_ostream &,
                                    ValueBindings &);
  LogicalResult visitInvalidSMTOp(Operation *op, raw_indented_ostream &,
                                  ValueBindings &) {
    return op->emitOpError("unknown SMT node");
  }

  /// Whether the statement pass does anything with an operation of
  /// `opcode`: writes its command, binds the text that names it, or
  /// rejects it. It passes every other operation by.
  static bool actsOn(SMTOpcode opcode);

  /// With an observer: the block of the region that the last check's answer
  /// chose, whose statements go on in its place; null if there is none.
  /// Opens the block's scope of the bindings, which leaveChosenBlock closes.
  Block *enterChosenBlock(ValueBindings &bindings);
  void leaveChosenBlock() {
    chosenScopes.pop_back();
    chosenBlocks.pop_back();
  }

private:
  /// Marks the declarations made at push level `level` or above as removed,
  /// and forgets the shared values defined there: a later use defines them
  /// again.
  void removeDeclarationsFrom(uint64_t level, ValueBindings &bindings);
  /// Writes a define-fun for every shared value that `assertion` needs and
  /// the solver does not have yet, each after those it uses.
  LogicalResult defineSharedValues(AssertOp assertion,
                                   raw_indented_ostream &out,
                                   ValueBindings &bindings);
  LogicalResult writeDefinition(Value value, Operation *user,
                                raw_indented_ostream &out,
                                ValueBindings &bindings);
  /// Writes the command of `op` that holds one term (an assertion, a
  /// definition): `writeHead`, the lets and the text of `term`, and the
  /// closing parentheses. Its lets vanish with it.
  struct TermRoot {
    Value value;
    Operation *user;
    /// Written in place whatever its uses: the body of a define-fun.
    bool inPlace;
  };
  template <typename WriteHead>
  LogicalResult writeTermCommand(Operation *op, TermRoot term,
                                 raw_indented_ostream &out,
                                 ValueBindings &bindings, WriteHead writeHead);
  /// Tells the observer, if any, that `op` writes a command now.
  void announce(Operation *op) {
    if (observer)
      announceToObserver(op);
  }
  void announceToObserver(Operation *op);
  /// Writes `line`, which holds visible text and ends in its only line
  /// feed, through `out`, or straight to the buffer when the stream would
  /// pass it on unchanged.
  void writeLine(raw_indented_ostream &out, dravn::StringRef line);
  /// Writes the declaration of `symbol`, a function's or a constant's,
  /// whose sort is `sort` when known, straight into the buffer when the
  /// stream would pass the line on unchanged; whether it did.
  /// (Inline: its one caller writes a line of a few dozen bytes.)
  [[gnu::always_inline]] bool writeDeclarationInPlace(raw_indented_ostream &out,
                                                      bool function,
                                                      dravn::StringRef symbol,
                                                      dravn::StringRef sort);
  LogicalResult checkRegions(CheckOp op);

  const SMTEmissionOptions &options;
  Namespace &names;
  TermWriter &terms;
  /// Where the terms written in place of one command are kept.
  dravn::BumpPtrAllocator ropes;
  const ScopeFacts &facts;
  Block *body;
  LogicPlacement &logic;
  ExportBuffer &sink;
  ExportObserver *observer;
  /// Shared by the assertions of every scope of the export.
  Worklist &worklist;
  /// Shared by the declarations of every scope of the export.
  DeclarationMemory &declared;
  /// The levels pushed and not popped yet.
  uint64_t pushDepth = 0;
  /// The declarations still in the solver, with the push level they were
  /// made at, oldest first. A program of many small scopes has a few each,
  /// held in place.
  dravn::SmallVector<std::pair<uint64_t, Value>, 8> declarations;
  /// With shareAcrossAssertions: the values to define once, found at the
  /// first assertion, and those defined, with their push levels.
  std::optional<dravn::DenseSet<Value>> sharedValues;
  std::vector<std::pair<uint64_t, Value>> definitions;
  /// The region the last check's answer chose, until it is entered.
  Region *chosenRegion = nullptr;
  /// The chosen blocks being written, innermost last, each with its scope
  /// of the bindings.
  std::vector<Block *> chosenBlocks;
  std::vector<std::unique_ptr<ValueBindings::Scope>> chosenScopes;
};

namespace statement_pass {
using Visitor = SMTOpVisitor<CommandWriter, LogicalResult,
                             raw_indented_ostream &, ValueBindings &>;
/// The class whose visitSMTOp takes `OpClass`: the command writer, or the
/// visitor whose default passes the op to visitUnhandledSMTOp.
template <typename OpClass, typename Class>
Class visitOwner(LogicalResult (Class::*)(OpClass, raw_indented_ostream &,
                                          ValueBindings &));
template <typename OpClass>
constexpr bool hasOwnVisit =
    std::is_same_v<decltype(visitOwner<OpClass>(&CommandWriter::visitSMTOp)),
                   CommandWriter>;

/// By opcode: a visit of its own, or an op the unhandled visit rejects.
inline constexpr bool actsOn[] = {
#define ZORV_SMT_ACTS_ON(CLASS, NAME, FAMILY, OPERANDS, MIN, MAX, RESULT,      \
                         ATTRS, MIN_REGIONS, MAX_REGIONS, OWN, SHAPE, SMTLIB)  \
  hasOwnVisit<CLASS> || Shape::SHAPE == Shape::Unsupported,
    ZORV_SMT_OPS(ZORV_SMT_ACTS_ON)
#undef ZORV_SMT_ACTS_ON
};
static_assert(std::size(actsOn) == size_t(SMTOpcode::NumOpcodes));
static_assert(actsOn[size_t(SMTOpcode::AssertOp)] &&
                  !actsOn[size_t(SMTOpcode::BVAddOp)],
              "the table follows the visits");
} // namespace statement_pass

inline bool CommandWriter::actsOn(SMTOpcode opcode) {
  return statement_pass::actsOn[size_t(opcode)];
}

} // namespace zorv::smt::detail

#endif
