//===- CommandWriter.cpp - The commands of one solver scope --------------===//
#include "CommandWriter.h"

#include "LineText.h"
#include "LiteralText.h"
#include "OperatorForms.h"
#include "SharePlanner.h"
#include "SMTLIBSymbols.h"
#include "SortWriter.h"

#include "zorv/IR/Diagnostics.h"
#include "zorv/Support/ShortBytes.h"
#include "zorv/Target/SMTLIB/ExportObserver.h"

#include "dravn/raw_ostream.h"

#include <cstring>
#include <iterator>
#include <string>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::StringRef;
using dravn::success;

namespace {

/// The heads of a constant's and a function's declaration, padded with
/// blanks to 16 characters.
constexpr char declarationHeads[2][17] = {"(declare-const  ",
                                          "(declare-fun    "};

StringRef declarationHeadOf(bool function) {
  return StringRef(declarationHeads[function], function ? 13 : 15);
}

} // namespace

void CommandWriter::writeLine(raw_indented_ostream &out, StringRef line) {
  // At the start of an unindented line the stream would pass the line on
  // unchanged, and be at the start of the next one after it.
  if (out.isAtUnindentedLineStart())
    sink.write(line.data(), line.size());
  else
    out.write(line.data(), line.size());
}

inline bool CommandWriter::writeDeclarationInPlace(raw_indented_ostream &out,
                                                   bool function,
                                                   StringRef symbol,
                                                   StringRef sort) {
  if (sort.empty() || !out.isAtUnindentedLineStart())
    return false;
  size_t headSize = declarationHeadOf(function).size();
  char *at = sink.room(headSize + symbol.size() + sort.size() + 3);
  if (!at)
    return false;
  // The head in one move of its padded 16 bytes: the line is longer, and
  // what follows the head overwrites the padding.
  static_assert(sizeof(declarationHeads[0]) == 17, "a head and its padding");
  std::memcpy(at, declarationHeads[function], 16);
  at = copyShort(at + headSize, symbol.data(), symbol.size());
  *at++ = ' ';
  at = copyShort(at, sort.data(), sort.size());
  *at++ = ')';
  *at++ = '\n';
  sink.commit(at);
  return true;
}

void CommandWriter::announceToObserver(Operation *op) {
  observer->beforeCommand(op);
}

LogicalResult CommandWriter::visitSMTOp(BoolConstantOp op,
                                        raw_indented_ostream &,
                                        ValueBindings &bindings) {
  bindings.insert(op.getResult(), ValueText{op.getValue() ? "true" : "false"});
  return success();
}

LogicalResult CommandWriter::visitSMTOp(IntConstantOp op,
                                        raw_indented_ostream &,
                                        ValueBindings &bindings) {
  StringRef text = integerLiteral(
      op.getValue(), [&](size_t size) { return bindings.allocateText(size); });
  bindings.insertPlain(bindings.numberOf(op.getResult()), text);
  return success();
}

LogicalResult CommandWriter::visitSMTOp(BVConstantOp op, raw_indented_ostream &,
                                        ValueBindings &bindings) {
  StringRef text = bitVectorLiteral(
      op.getValue(), [&](size_t size) { return bindings.allocateText(size); });
  bindings.insertPlain(bindings.numberOf(op.getResult()), text);
  return success();
}

LogicalResult CommandWriter::visitSMTOp(DeclareFunOp op,
                                        raw_indented_ostream &out,
                                        ValueBindings &bindings) {
  std::optional<StringRef> prefix = op.getNamePrefix();
  StringRef base = prefix ? *prefix : "tmp";
  const SoundPrefixes::Entry *known = declared.prefixes.find(base);
  if (!known) {
    if (failed(checkSymbolName(op, base, "name prefix")))
      return failure();
    known = declared.prefixes.add(base);
  }
  StringRef name = newSymbolName(names, base, known->reserved);
  // The namespace keeps a name as long as the scope's bindings live; only
  // a quoted one is a text of its own.
  bool simple =
      name.size() == base.size() ? known->simple : isSimpleSymbol(name);
  StringRef symbol = simple ? name : bindings.keep(formatSymbol(name));
  bindings.insertPlain(bindings.numberOf(op.getResult()), symbol);
  declarations.emplace_back(pushDepth, op.getResult());

  announce(op);
  Type type = op.getType();
  bool function = type.isa<SMTFuncType>();
  if (!writeDeclarationInPlace(out, function, symbol,
                               declared.sorts.textOf(type))) {
    auto writeDeclaration = [&](dravn::raw_ostream &os) {
      os << declarationHeadOf(function) << symbol << " ";
      writeSort(type, os);
      os << ")\n";
    };
    // A declaration too long for the line goes through the stream itself.
    LineText<256> line;
    writeDeclaration(line);
    if (!line.overflowed())
      writeLine(out, line.text());
    else
      writeDeclaration(out);
  }
  logic.noteCommand();
  if (observer)
    observer->declared(op, symbol);
  return success();
}

template <typename WriteHead>
LogicalResult CommandWriter::writeTermCommand(Operation *op, TermRoot term,
                                              raw_indented_ostream &out,
                                              ValueBindings &bindings,
                                              WriteHead writeHead) {
  // Terms written in place live until the command is written; the arena
  // outlives the command's bindings, which refer to them, and keeps its
  // first slab for the next command.
  terms.setRopeArena(&ropes);
  struct ArenaReset {
    TermWriter &terms;
    dravn::BumpPtrAllocator &ropes;
    ~ArenaReset() {
      terms.setRopeArena(nullptr);
      ropes.reset();
    }
  } arenaReset{terms, ropes};
  // Whatever the command binds ends with it, and so do the numbers of the
  // values it meets first: a scope of many commands needs slots only for
  // its statements' values and the largest command.
  ValueBindings::Scope commandScope(bindings, /*numbersEnd=*/true);

  worklist.start(bindings.numberOf(term.value), term.user,
                 term.inPlace);
  TermContext context{out, bindings, /*indentWidth=*/8, /*openLetCount=*/0};
  context.sink = &sink;
  logic.noteCommand();
  announce(op);
  writeHead();
  if (failed(terms.writeExpression(worklist, context)))
    return failure();
  terms.writeValueAndClose(term.value, size_t(context.openLetCount) + 1,
                           context, "\n");
  out.indentTo(0);
  return success();
}

LogicalResult CommandWriter::visitSMTOp(AssertOp op, raw_indented_ostream &out,
                                        ValueBindings &bindings) {
  if (options.shareAcrossAssertions &&
      failed(defineSharedValues(op, out, bindings)))
    return failure();
  return writeTermCommand(op, {op.getInput(), op, false}, out, bindings,
                          [&] { out.writeVisible("(assert "); });
}

LogicalResult CommandWriter::visitSMTOp(ResetOp op, raw_indented_ostream &out,
                                        ValueBindings &bindings) {
  announce(op);
  out.writeVisible("(reset)\n");
  pushDepth = 0;
  removeDeclarationsFrom(0, bindings);
  logic.noteReset();
  // What follows the reset starts afresh: a set_logic right after it, then
  // the sort declarations, which the reset has forgotten.
  // Statements stand in the body and, with an observer, in the chosen
  // blocks; what a reset nested anywhere else is followed by is no script.
  Operation *operation = op;
  Block *block = operation->getBlock();
  bool statements = block == body ||
                    (!chosenBlocks.empty() && block == chosenBlocks.back());
  if (statements && failed(logic.hoist(std::next(Block::iterator(operation)),
                                       block->end(), out, nullptr)))
    return failure();
  for (const auto &[identifier, arity] : facts.sorts) {
    announce(op);
    writeSortDeclaration(out, identifier, arity);
  }
  if (!facts.sorts.empty())
    logic.noteCommand();
  return success();
}

LogicalResult CommandWriter::visitSMTOp(PushOp op, raw_indented_ostream &out,
                                        ValueBindings &) {
  announce(op);
  out << "(push " << op.getCount() << ")\n";
  pushDepth += op.getCount();
  logic.noteCommand();
  return success();
}

LogicalResult CommandWriter::visitSMTOp(PopOp op, raw_indented_ostream &out,
                                        ValueBindings &bindings) {
  if (op.getCount() > pushDepth)
    return op.emitError() << "pop count " << op.getCount()
                          << " exceeds the push depth " << pushDepth;
  announce(op);
  out << "(pop " << op.getCount() << ")\n";
  pushDepth -= op.getCount();
  removeDeclarationsFrom(pushDepth + 1, bindings);
  logic.noteCommand();
  return success();
}

/// What SMT-LIB needs of a check: every region has a block, and without an
/// observer, nothing in it (the script cannot branch on the answer).
LogicalResult CommandWriter::checkRegions(CheckOp op) {
  Operation *operation = op;
  if (operation->getNumResults())
    return op.emitError("must not have any result values");
  static const char *const regionNames[] = {"sat", "unknown", "unsat"};
  for (unsigned r = 0; r < 3; ++r) {
    Region &region = operation->getRegion(r);
    if (region.empty())
      return op.emitError()
             << "'" << regionNames[r] << "' region must have a block";
    if (!observer && !region.front().hasOneOp())
      return op.emitError()
             << "'" << regionNames[r] << "' region must be empty";
  }
  return success();
}

LogicalResult CommandWriter::visitSMTOp(CheckOp op, raw_indented_ostream &out,
                                        ValueBindings &) {
  if (failed(checkRegions(op)))
    return failure();
  announce(op);
  writeLine(out, "(check-sat)\n");
  logic.noteCommand();
  if (!observer)
    return success();
  // The observer reads the answer from a solver that must have the whole
  // script so far.
  sink.flushThrough();
  dravn::FailureOr<CheckAnswer> answer = observer->checked(op);
  if (failed(answer))
    return failure();
  auto region = unsigned(*answer);
  if (region >= op.getOperation()->getNumRegions())
    return op.emitError() << "the observer's answer " << region
                          << " names no region of the check";
  chosenRegion = &op.getOperation()->getRegion(region);
  return success();
}

LogicalResult CommandWriter::visitSMTOp(SetLogicOp op,
                                        raw_indented_ostream &out,
                                        ValueBindings &) {
  return logic.writeInPlace(op, out);
}

LogicalResult CommandWriter::visitUnhandledSMTOp(Operation *op,
                                                 raw_indented_ostream &,
                                                 ValueBindings &) {
  if (isUnsupported(op))
    return op->emitError("operation not supported for SMTLIB emission");
  return success();
}

Block *CommandWriter::enterChosenBlock(ValueBindings &bindings) {
  Region *region = chosenRegion;
  chosenRegion = nullptr;
  if (!region)
    return nullptr;
  chosenScopes.push_back(std::make_unique<ValueBindings::Scope>(bindings));
  chosenBlocks.push_back(&region->front());
  return chosenBlocks.back();
}

void CommandWriter::removeDeclarationsFrom(uint64_t level,
                                           ValueBindings &bindings) {
  while (!declarations.empty() && declarations.back().first >= level) {
    bindings.markRemoved(declarations.back().second);
    declarations.pop_back();
  }
  while (!definitions.empty() && definitions.back().first >= level) {
    bindings.forget(definitions.back().second);
    definitions.pop_back();
  }
}

LogicalResult CommandWriter::defineSharedValues(AssertOp assertion,
                                                raw_indented_ostream &out,
                                                ValueBindings &bindings) {
  if (!sharedValues)
    sharedValues = findSharedValues(body);
  if (sharedValues->empty())
    return success();
  // The values this assertion reaches that have no text yet, each after
  // its operands; a walk with its own stack, as expressions are deep. What
  // is bound (declarations, constants, earlier definitions) ends the walk.
  Value root = assertion.getInput();
  auto needsText = [&](Value value) {
    return canBeShared(value) && !bindings.lookup(value);
  };
  if (!needsText(root))
    return success();
  dravn::DenseSet<Value> seen{root};
  std::vector<std::pair<Value, unsigned>> stack{{root, 0}};
  while (!stack.empty()) {
    auto &[value, next] = stack.back();
    Operation *def = value.getDefiningOp();
    if (next < def->getNumOperands()) {
      Value operand = def->getOperand(next++);
      if (needsText(operand) && seen.insert(operand).second)
        stack.push_back({operand, 0});
      continue;
    }
    Value done = value;
    stack.pop_back();
    if (sharedValues->contains(done) &&
        failed(writeDefinition(done, assertion, out, bindings)))
      return failure();
  }
  return success();
}

LogicalResult CommandWriter::writeDefinition(Value value, Operation *user,
                                             raw_indented_ostream &out,
                                             ValueBindings &bindings) {
  StringRef name = names.newName("tmp");
  // The body is the value's own term, not a let of it.
  TermRoot term{value, user, /*inPlace=*/true};
  if (failed(writeTermCommand(user, term, out, bindings, [&] {
        out << "(define-fun " << name << " () ";
        writeSort(value.getType(), out);
        out << " ";
      })))
    return failure();
  // In the scope of the solver's statements, now that the definition's
  // own bindings are gone.
  bindings.insert(value, ValueText{name});
  definitions.emplace_back(pushDepth, value);
  return success();
}
