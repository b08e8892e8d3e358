//===- QuantifierWriter.cpp - forall and exists written as SMT-LIB terms -===//
//
// The part of the term writer that writes quantifiers: the bound variables
// with their sorts, the body, and the weight and patterns as annotations.
// Everything bound while a quantifier is written lands in its own scope of
// the bindings, and the lets of the body and of each pattern term close
// with it.
//
//===----------------------------------------------------------------------===//
#include "TermWriter.h"

#include "OperatorForms.h"
#include "SMTLIBSymbols.h"
#include "SortWriter.h"

#include "zorv/IR/Diagnostics.h"

#include "dravn/SmallVector.h"
#include "dravn/Twine.h"

#include <cassert>
#include <cstring>
#include <optional>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::StringRef;
using dravn::success;

namespace {

/// How deeply quantifiers may nest in one expression. Each level costs a
/// few recursive calls, and this bound keeps them far from the end of an
/// ordinary thread stack, sanitizers included.
constexpr unsigned maxQuantifierDepth = 1000;

} // namespace

namespace zorv::smt::detail {

/// What a forall or an exists is written from.
struct QuantifierParts {
  StringRef keyword;
  bool noPattern;
  uint32_t weight;
  ArrayAttr boundVarNames;
  Block *body;
  dravn::MutableArrayRef<Region> patterns;
};

/// A quantifier being written. Everything bound while it is written lands
/// in its scope. The writer keeps one state per level of nesting and
/// reuses it for every quantifier of that level.
struct QuantifierState {
  /// Makes the state that of a new quantifier.
  void open(const QuantifierParts &newParts, raw_indented_ostream &stream,
            ValueBindings &table, unsigned column, RopeBuilder *ropeBuilder,
            ExportBuffer *buffer) {
    parts = newParts;
    scope.emplace(table);
    out = &stream;
    bindings = &table;
    width = column;
    rope = ropeBuilder;
    sink = buffer;
    direct = buffer ? static_cast<dravn::raw_ostream *>(buffer) : ropeBuilder;
    annotated = false;
    patternIndent = 0;
    boundNames.clear();
  }
  /// Closes the quantifier's scopes.
  void close() {
    termScope.reset();
    scope.reset();
  }

  QuantifierParts parts;
  std::optional<ValueBindings::Scope> scope;
  raw_indented_ostream *out = nullptr;
  ValueBindings *bindings = nullptr;
  /// The column at which the quantifier begins.
  unsigned width = 0;
  RopeBuilder *rope = nullptr;
  /// The buffer that `out` wraps, when known.
  ExportBuffer *sink = nullptr;
  /// What `out` writes into, when known: the buffer or the rope.
  dravn::raw_ostream *direct = nullptr;
  bool annotated = false;
  /// The blanks in front of the first ":pattern (" line; each further
  /// pattern starts its line with as many.
  unsigned patternIndent = 0;
  /// The bound variables' names, as written.
  dravn::SmallVector<StringRef, 4> boundNames;
  /// The worklist and context of the body or of the current pattern term.
  Worklist worklist;
  std::optional<TermContext> termContext;
  /// The lets of the body or of a pattern term are closed at its end, so
  /// what it binds must not outlive it: a later term that needs the same
  /// value prints it again.
  std::optional<ValueBindings::Scope> termScope;

  void startTerm(Value root, Operation *user) {
    termScope.reset();
    termScope.emplace(*bindings);
    worklist.start(bindings->numberOf(root), user);
    termContext.emplace(TermContext{*out, *bindings, width + 8, 0, rope});
    termContext->sink = sink;
  }
  void endTerm() { termScope.reset(); }
};

} // namespace zorv::smt::detail

/// The streams that render the outermost quantifier written in place, to
/// be kept as one text: they lead to a buffer, as the script's streams do,
/// so the quantifier's lets and header take the same one-write paths as
/// there. Only the outermost one: a nested quantifier keeps a rope, so that
/// no text is copied once per level of nesting.
struct zorv::smt::detail::FlatQuantifier {
  void start() {
    // What a failed quantifier left in the buffer is dropped with the rest.
    drop();
    text.clear();
    // The quantifier's first line starts with its parenthesis, which the
    // stream writes as it comes either way: with the line under way, the
    // header goes straight to the buffer.
    stream.reset();
    stream.indentTo(0);
  }
  /// The text written, as a rope of one piece allocated in `arena`.
  const Rope *finish(dravn::BumpPtrAllocator &arena) {
    // A text that fits the buffer is taken from it, without a copy into
    // the string first.
    if (text.empty()) {
      const Rope *rope = makeTextRope(buffer.buffered(), arena);
      drop();
      return rope;
    }
    buffer.flush();
    return makeTextRope(text, arena);
  }

  /// Collects what the buffer hands on, unless told to drop it.
  struct TextSink : dravn::raw_ostream {
    explicit TextSink(std::string &text)
        : dravn::raw_ostream(/*unbuffered=*/true), text(text) {}
    void write_impl(const char *data, size_t size) override {
      if (!dropping)
        text.append(data, size);
    }
    uint64_t current_pos() const override { return text.size(); }
    std::string &text;
    bool dropping = false;
  };
  /// Empties the buffer without keeping its text.
  void drop() {
    textSink.dropping = true;
    buffer.flush();
    textSink.dropping = false;
  }

  std::string text;
  TextSink textSink{text};
  ExportBuffer buffer{textSink, /*buffered=*/true};
  raw_indented_ostream stream{buffer};
};

void TermWriter::DeleteFlatQuantifier::operator()(FlatQuantifier *flat) const {
  delete flat;
}

LogicalResult TermWriter::bindFlatQuantifier(ValueBindings::Id id,
                                             Operation *def,
                                             TermContext &context) {
  if (!flatQuantifier)
    flatQuantifier.reset(new FlatQuantifier());
  FlatQuantifier &flat = *flatQuantifier;
  flat.start();
  flatQuantifierInUse = true;
  LogicalResult result =
      writeQuantifier(def, flat.stream, context.bindings, context.indentWidth,
                      /*rope=*/nullptr, &flat.buffer);
  flatQuantifierInUse = false;
  if (succeeded(result))
    context.bindings.insert(id, ValueText{{}, flat.finish(*ropeArena)});
  return result;
}

void TermWriter::DeleteQuantifierState::operator()(
    QuantifierState *state) const {
  delete state;
}

namespace {

template <typename OpTy>
QuantifierParts partsOf(OpTy op, const QuantifierAttributes &attributes) {
  // The scope check verified the quantifier: a body block that binds at
  // least one variable, a name for each variable if names are given, and
  // pattern blocks with no more arguments than the body.
  return {getOperatorForm(OpTy::getOpcode()).name,
          attributes.noPattern,
          attributes.weight,
          attributes.boundVarNames,
          &op.getBody().front(),
          op.getPatterns()};
}

template <typename OpTy>
QuantifierAttributes attributesOf(OpTy op, const void *dictionary) {
  return {dictionary, op.getNoPattern(), op.getWeight(),
          op.getBoundVarNames()};
}

} // namespace

/// The parts of the quantifier `op`. Its attributes are read once per
/// dictionary: dictionaries are uniqued, and most quantifiers of a script
/// share a few.
QuantifierParts TermWriter::getQuantifierParts(Operation *op) {
  const void *dictionary = op->getAttrDictionary().getImpl();
  bool forall = isa<ForallOp>(op);
  if (!dictionary || dictionary != quantifierAttributes.dictionary)
    quantifierAttributes = forall ? attributesOf(ForallOp(op), dictionary)
                                  : attributesOf(ExistsOp(op), dictionary);
  if (forall)
    return partsOf(ForallOp(op), quantifierAttributes);
  return partsOf(ExistsOp(op), quantifierAttributes);
}

LogicalResult TermWriter::writeQuantifier(Operation *op,
                                          raw_indented_ostream &out,
                                          ValueBindings &bindings,
                                          unsigned width, RopeBuilder *rope,
                                          ExportBuffer *sink) {
  QuantifierState *state =
      openQuantifier(op, out, bindings, width, rope, sink);
  if (!state)
    return failure();
  ++quantifierDepth;
  LogicalResult result = writeQuantifierBody(*state);
  --quantifierDepth;
  // The quantifier's scopes close with it; those of nested quantifiers are
  // closed already.
  state->close();
  return result;
}

LogicalResult TermWriter::writeQuantifierBody(QuantifierState &state) {
  if (failed(writeExpression(state.worklist, *state.termContext)))
    return failure();
  closeBody(state);
  for (size_t r = 0; r < state.parts.patterns.size(); ++r) {
    Operation *yield = openPattern(state, r);
    for (unsigned t = 0; t < yield->getNumOperands(); ++t) {
      openTerm(state, yield->getOperand(t), yield);
      if (failed(writeExpression(state.worklist, *state.termContext)))
        return failure();
      closeTerm(state, yield->getOperand(t));
    }
  }
  closeQuantifier(state);
  return success();
}

/// What a quantifier is checked for before any of it is written.
LogicalResult TermWriter::checkQuantifier(Operation *op,
                                          const QuantifierParts &parts) {
  if (parts.noPattern)
    return op->emitError("no-pattern attribute not supported yet");
  if (quantifierDepth >= maxQuantifierDepth)
    return op->emitError() << "quantifiers nested more than "
                           << maxQuantifierDepth << " deep are not supported";
  // The limit holds on an ordinary stack; a thread given less must stop
  // before its stack runs out.
  if (stack.isBelow())
    return op->emitError() << "quantifiers nested " << quantifierDepth + 1
                           << " deep do not fit on this thread's stack";
  if (!parts.boundVarNames)
    return success();
  // The names are those of the dictionary; the first namesChecked of them
  // were found valid for an earlier quantifier.
  unsigned count = parts.body->getNumArguments();
  for (unsigned i = quantifierAttributes.namesChecked; i < count; ++i) {
    StringRef name = parts.boundVarNames[i].cast<StringAttr>().getValue();
    if (!isPlainPrefix(name) &&
        failed(checkSymbolName(op, name,
                               "bound variable name " + dravn::Twine(i))))
      return failure();
  }
  if (quantifierAttributes.dictionary)
    quantifierAttributes.namesChecked =
        std::max(quantifierAttributes.namesChecked, count);
  return success();
}

/// Writes the quantifier up to its body and opens its scope; null after a
/// reported error, when nothing has been written.
QuantifierState *TermWriter::openQuantifier(Operation *op,
                                            raw_indented_ostream &out,
                                            ValueBindings &bindings,
                                            unsigned width, RopeBuilder *rope,
                                            ExportBuffer *sink) {
  QuantifierParts parts = getQuantifierParts(op);
  if (failed(checkQuantifier(op, parts)))
    return nullptr;
  if (quantifierStates.size() == quantifierDepth)
    quantifierStates.emplace_back(new QuantifierState());
  QuantifierState *state = quantifierStates[quantifierDepth].get();
  state->open(parts, out, bindings, width, rope, sink);

  // The header line is gathered and written in one piece; nothing in it
  // but its end is a line feed, so the stream lays it out the same. The
  // names come first, with the line's length; in the middle of a line the
  // line then goes straight into the buffer.
  unsigned count = parts.body->getNumArguments();
  size_t size = 1 + parts.keyword.size() + 2 + count * 4 + 2;
  for (unsigned i = 0; i < count; ++i) {
    BlockArgument arg = parts.body->getArgument(i);
    StringRef prefix =
        parts.boundVarNames
            ? parts.boundVarNames[i].cast<StringAttr>().getValue()
            : StringRef("tmp");
    // A simple symbol is written as the namespace keeps it.
    StringRef name = boundVariableName(prefix);
    if (!isSimpleBoundName(name))
      name = bindings.keep(formatSymbol(name));
    state->boundNames.push_back(name);
    bindings.insertPlain(bindings.numberOf(arg), name);
    size += name.size() + sortTextOf(arg.getType()).size();
  }
  // "(", the keyword, " (", each "(name sort)" with a blank between them,
  // and ")\n".
  size -= count ? 1 : 0;
  char *start = state->sink && !out.isIndentPending() ? state->sink->room(size)
                                                      : nullptr;
  bool inBuffer = start;
  if (!inBuffer) {
    headerText.resize(size);
    start = headerText.data();
  }
  char *at = start;
  auto put = [&](StringRef piece) {
    at = copyShort(at, piece.data(), piece.size());
  };
  put("(");
  put(parts.keyword);
  put(" (");
  for (unsigned i = 0; i < count; ++i) {
    if (i)
      *at++ = ' ';
    *at++ = '(';
    put(state->boundNames[i]);
    *at++ = ' ';
    put(sortTextOf(parts.body->getArgument(i).getType()));
    *at++ = ')';
  }
  put(")\n");
  assert(size_t(at - start) == size && "the header's length was counted");
  // Both ways on, the next line's indentation is set below.
  if (inBuffer)
    state->sink->commit(at);
  else
    writeInLine(headerText, out, state->direct);

  // The body's column is 8 to the right: "(forall " and "(exists " are 8
  // wide.
  state->annotated = parts.weight != 0 || !parts.patterns.empty();
  if (state->annotated) {
    out.indentTo(state->width + 8);
    writeInLine("( ! ", out, state->direct);
  } else {
    out.indentTo(state->width);
  }
  Operation *bodyYield = parts.body->getTerminator();
  state->startTerm(bodyYield->getOperand(0), bodyYield);
  return state;
}

/// A new name for a bound variable of `prefix`. The prefixes repeat (most
/// quantifiers name their variables alike), and what is found of one, all
/// of it a function of its text, is kept for the next.
StringRef TermWriter::boundVariableName(StringRef prefix) {
  if (isPlainPrefix(prefix))
    return names.newNameFromString(prefix);
  StringRef name = newSymbolName(names, prefix);
  // A prefix that solvers reserve is taken anew in each namespace, by
  // newSymbolName, and so never kept.
  if (getSymbolProblem(prefix) == SymbolProblem::None &&
      !isReservedForDeclarations(prefix))
    plainPrefix = {prefix.data(), prefix.size(), isSimpleSymbol(prefix)};
  return name;
}

/// Whether `name`, made from the last prefix seen, is a simple symbol.
bool TermWriter::isSimpleBoundName(StringRef name) const {
  if (name.size() == plainPrefix.size && name.data() != nullptr &&
      plainPrefix.data &&
      equalShort(name.data(), plainPrefix.data, name.size()))
    return plainPrefix.simple;
  // A numbered variant "P_N" of a simple prefix P is simple too: its first
  // character is P's, and no reserved word holds a digit.
  if (plainPrefix.simple && name.size() > plainPrefix.size + 1 &&
      equalShort(name.data(), plainPrefix.data, plainPrefix.size) &&
      name[plainPrefix.size] == '_') {
    bool digits = true;
    for (size_t i = plainPrefix.size + 1; i < name.size() && digits; ++i)
      digits = name[i] >= '0' && name[i] <= '9';
    if (digits)
      return true;
  }
  return isSimpleSymbol(name);
}

/// The sort of `type` as written; a quantifier's bound variables mostly
/// have the sort of the last one.
StringRef TermWriter::sortTextOf(Type type) {
  if (!lastSortText || type != lastSortType) {
    lastSortText.emplace();
    dravn::raw_string_ostream os(*lastSortText);
    writeSort(type, os);
    os.flush();
    lastSortType = type;
  }
  return *lastSortText;
}

void TermWriter::closeBody(QuantifierState &state) {
  Value bodyValue = state.parts.body->getTerminator()->getOperand(0);
  writeValueAndClose(bodyValue, state.termContext->openLetCount,
                     *state.termContext);
  state.endTerm();
  if (state.parts.weight != 0)
    *state.out << " :weight " << state.parts.weight;
  // Each pattern region is a trigger of its own: one ":pattern" attribute
  // per region, each on its own line.
  if (!state.parts.patterns.empty()) {
    state.patternIndent = state.out->getLineIndent();
    // In the middle of a line the stream writes the line feed, the
    // blanks of the indentation and the text, and stays as it was.
    static constexpr StringRef attribute(":pattern (");
    size_t size = 1 + state.patternIndent + attribute.size();
    char *at = state.sink && !state.out->isIndentPending()
                   ? state.sink->room(size)
                   : nullptr;
    if (at) {
      *at = '\n';
      at = fillBlanks(at + 1, state.patternIndent);
      state.sink->commit(copyShort(at, attribute.data(), attribute.size()));
    } else if (state.direct && !state.out->isIndentPending()) {
      headerText.assign("\n");
      headerText.append(state.patternIndent, ' ');
      headerText.append(attribute.data(), attribute.size());
      state.direct->write(headerText.data(), headerText.size());
    } else {
      *state.out << "\n:pattern (";
    }
  }
}

/// Starts the attribute of pattern `index` (the first one's is started by
/// the body), binds the pattern's arguments to the bound variables' names
/// and returns the yield that holds its terms.
Operation *TermWriter::openPattern(QuantifierState &state, size_t index) {
  if (index) {
    *state.out << ")\n";
    state.out->indentTo(state.patternIndent);
    *state.out << ":pattern (";
  }
  Block &pattern = state.parts.patterns[index].front();
  for (unsigned i = 0; i < pattern.getNumArguments(); ++i)
    state.bindings->insertPlain(
        state.bindings->numberOf(pattern.getArgument(i)),
        state.boundNames[i]);
  return pattern.getTerminator();
}

void TermWriter::openTerm(QuantifierState &state, Value term,
                          Operation *yield) {
  // Each term starts with the line indentation at 0.
  state.out->indentTo(0);
  state.startTerm(term, yield);
}

void TermWriter::closeTerm(QuantifierState &state, Value term) {
  writeValueAndClose(term, state.termContext->openLetCount,
                     *state.termContext);
  state.endTerm();
}

void TermWriter::closeQuantifier(QuantifierState &state) {
  // The pattern list's, the annotation's and the quantifier's own.
  size_t count =
      size_t(!state.parts.patterns.empty()) + size_t(state.annotated) + 1;
  char *at = state.sink && !state.out->isIndentPending()
                 ? state.sink->room(count)
                 : nullptr;
  if (at)
    state.sink->commit(fillBytes(at, ')', count));
  else
    writeInLine(StringRef(")))", count), *state.out, state.direct);
}
