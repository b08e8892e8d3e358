//===- TermWriter.h - Expressions written as SMT-LIB terms ---------------===//
//
// Writes the expression of an assertion, a quantifier body or a pattern
// term. The let planner says which value to bind next and how; the writer
// prints the value's let, or renders its term into a rope that its single
// user then writes in place, in the operator form of the value's op.
// Quantifiers write their bodies and patterns through the same writer.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_TERMWRITER_H
#define ZORV_TARGET_SMTLIB_TERMWRITER_H

#include "ExportBuffer.h"
#include "LetPlanner.h"
#include "Rope.h"
#include "ScopeCheck.h"
#include "ValueBindings.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/Support/IndentedOstream.h"
#include "zorv/Support/Namespace.h"
#include "zorv/Support/ShortBytes.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/Allocator.h"
#include "dravn/SmallVector.h"
#include "dravn/StackSpace.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorv::smt::detail {

using dravn::LogicalResult;

/// Writes `count` closing parentheses in a few large writes: an expression
/// of a million lets closes them all at its end.
void writeClosingParens(dravn::raw_ostream &out, size_t count);

/// Where and how one expression is being written.
struct TermContext {
  /// Where text goes.
  raw_indented_ostream &out;
  /// The texts that stand for values.
  ValueBindings &bindings;
  /// The column at which the expression begins.
  unsigned indentWidth;
  /// Let-bindings opened through this context and not yet closed.
  unsigned openLetCount;
  /// The rope that `out` writes into while a term is rendered to be
  /// written in place; null when `out` leads to the script.
  RopeBuilder *rope = nullptr;
  /// While a term is printed: its operation, whose operands are bound.
  Operation *termOp = nullptr;
  /// The buffer that `out` wraps, when known. `out` is unbuffered, so a
  /// line whose layout is known can go here directly, in one write.
  ExportBuffer *sink = nullptr;
};

/// A term written "(head a b ...)": its head and the operands written
/// after it, by index.
struct Application {
  dravn::StringRef head;
  unsigned firstOperand;
  unsigned operandCount;
};

/// What a quantifier's attribute dictionary says, kept for the next
/// quantifier with the same dictionary.
struct QuantifierAttributes {
  const void *dictionary = nullptr;
  bool noPattern = false;
  uint32_t weight = 0;
  ArrayAttr boundVarNames;
  /// How many of the bound variables' names were found valid.
  unsigned namesChecked = 0;
};

struct InPlaceTerm;
struct FlatQuantifier;
struct QuantifierParts;
struct QuantifierState;

class TermWriter
    : public SMTOpVisitor<TermWriter, LogicalResult, TermContext &> {
public:
  TermWriter(const SMTEmissionOptions &options, Namespace &names,
             const ScopeFacts &facts, dravn::StackSpace &stack);
  ~TermWriter();

  /// Starts a solver scope. The writer serves every scope of an export, and
  /// keeps its storage; what it remembers of terms holds within one scope.
  void startScope() { deferredShapesKept = 0; }

  /// Binds every value on the worklist, writing the let-bindings it needs
  /// to `context.out`. The caller then writes each value's text and closes
  /// `context.openLetCount` lets.
  LogicalResult writeExpression(Worklist &worklist, TermContext &context);

  /// Writes the text of the bound `value`, `parens` closing parentheses
  /// and `tail`, which holds nothing but line feeds.
  void writeValueAndClose(Value value, size_t parens, TermContext &context,
                          dravn::StringRef tail = {});

  /// Where the ropes of terms written in place are allocated; set while an
  /// assertion is written.
  void setRopeArena(dravn::BumpPtrAllocator *arena) { ropeArena = arena; }

  using SMTOpVisitor::visitSMTOp;
  LogicalResult visitSMTOp(ExtractOp op, TermContext &context);
  LogicalResult visitSMTOp(RepeatOp op, TermContext &context);
  LogicalResult visitSMTOp(BVCmpOp op, TermContext &context);
  LogicalResult visitSMTOp(IntCmpOp op, TermContext &context);
  LogicalResult visitSMTOp(ApplyFuncOp op, TermContext &context);
  LogicalResult visitSMTOp(ArrayBroadcastOp op, TermContext &context);
  LogicalResult visitSMTOp(ForallOp op, TermContext &context) {
    return writeQuantifier(op, context.out, context.bindings,
                           context.indentWidth, context.rope, context.sink);
  }
  LogicalResult visitSMTOp(ExistsOp op, TermContext &context) {
    return writeQuantifier(op, context.out, context.bindings,
                           context.indentWidth, context.rope, context.sink);
  }
  /// Every class with a plain form, and the classes without a term.
  LogicalResult visitUnhandledSMTOp(Operation *op, TermContext &context);
  LogicalResult visitInvalidSMTOp(Operation *op, TermContext &) {
    return op->emitOpError("unknown SMT node");
  }

private:
  // Quantifiers write their bodies and patterns through writeExpression, so
  // each level of quantifier nesting puts writeExpression, bindLetAnotherWay or
  // bindInPlace, writeQuantifier and writeQuantifierBody on the stack once
  // more. These functions keep their frames small: the work that needs locals
  // of its own is done by helpers that return before the recursion, what must
  // live across it is on the heap, and the operation dispatch, whose frame has
  // a case for every class, is never on that path.

  void writeText(const std::optional<ValueText> &text, TermContext &context);
  /// writeValueAndClose for a rope of one text that goes straight to the
  /// buffer; false when the stream would change it.
  [[gnu::noinline]] bool writeTextRopeAndClose(const Rope *rope,
                                               size_t parens,
                                               TermContext &context,
                                               dravn::StringRef tail);
  /// Writes the text of operand `index` of the operation whose term is
  /// being printed.
  void writeOperand(unsigned index, TermContext &context) {
    writeText(
        context.bindings.lookup(context.termOp->getOperand(index)),
        context);
  }
  LogicalResult writeBinaryApplication(dravn::StringRef name,
                                       TermContext &context);

  LogicalResult bindInPlace(ValueBindings::Id id, Operation *def,
                            TermContext &context);
  /// The outermost quantifier written in place (QuantifierWriter.cpp).
  /// Out of line: it is on the path of nested quantifiers once only.
  [[gnu::noinline]] LogicalResult
  bindFlatQuantifier(ValueBindings::Id id, Operation *def,
                     TermContext &context);
  /// Whether a let's line goes straight to the buffer: when the line is
  /// mid-way, the stream would write it as it is, and so the blanks of the
  /// next line when that keeps the indentation (writeLetLine).
  static bool isLetLineInPlace(const TermContext &context) {
    return context.sink && !context.out.isIndentPending();
  }
  /// How the let lines written straight into the buffer are laid out, in
  /// one word: the blanks of the line after a let, which the let's line
  /// writes itself when that line keeps the stream's indentation; or that
  /// the line after a let moves the indentation (the stream then writes
  /// its blanks), that let lines are not written in place at all
  /// (isLetLineInPlace), or that the layout is still to be found.
  using LetLineLayout = unsigned;
  static constexpr LetLineLayout letIndentMoves = UINT32_MAX,
                                 letLinesNotInPlace = UINT32_MAX - 1,
                                 letLayoutUnknown = UINT32_MAX - 2;
  LetLineLayout letLineLayout(const TermContext &context) const {
    if (!isLetLineInPlace(context))
      return letLinesNotInPlace;
    bool sameIndent = !options.nestLetIndentation &&
                      context.out.getLineIndent() == context.indentWidth;
    // An indentation as wide as the sentinels is not kept.
    return sameIndent && context.indentWidth < letLayoutUnknown
               ? context.indentWidth
               : letIndentMoves;
  }
  /// Walks `worklist` with the planner and writes the let lines that go
  /// straight into the buffer, until the list is done, a failure was
  /// reported, or the value at the top, numbered `id`, its operation
  /// `def`, is to be bound another way (Ready). It holds the planner's
  /// walk and the let line's path, and returns before a quantifier's body
  /// recurses. An optimized build has it inline in writeExpression, whose
  /// frame then grows by a few words; an unoptimized one keeps every local
  /// of what it inlines apart, and so keeps this loop a call of its own
  /// (it inlines nothing else), off the stack that each level of nesting
  /// takes.
#if defined(__OPTIMIZE__)
  [[gnu::always_inline]]
#endif
  LetPlanner::Step writeLetLines(Worklist &worklist, TermContext &context,
                                 ValueBindings::Id &id, Operation *&def);
  /// Binds the value numbered `id` to a let when writeLetLine cannot or was
  /// not to write its line in place. (A quantifier is no application:
  /// writeLetLine declines it.)
  LogicalResult bindLetAnotherWay(ValueBindings::Id id, Operation *def,
                                  TermContext &context);
  unsigned openLet(ValueBindings::Id id, TermContext &context);
  void closeLet(TermContext &context);
  static void writeInLine(dravn::StringRef text, raw_indented_ostream &out,
                          dravn::raw_ostream *direct);
  void finishLet(TermContext &context);
  std::optional<Application> applicationOf(Operation *def,
                                           const ValueBindings &bindings,
                                           bool *fixedHead = nullptr);
  std::optional<Application>
  specialApplicationOf(Operation *def, SMTOpcode opcode,
                       const ValueBindings &bindings);
  dravn::StringRef comparisonHead(Operation *def, SMTOpcode opcode);
  /// The heads of the last comparisons' terms, by their attribute
  /// dictionaries: these are uniqued, and the few that a script's
  /// comparisons have are met again and again, while finding the predicate
  /// takes a lookup by name and a string comparison for each.
  struct ComparisonHead {
    const void *dictionary = nullptr;
    SMTOpcode opcode{};
    /// Null when the predicate has no head.
    dravn::StringRef head;
  };
  std::array<ComparisonHead, 4> comparisonHeads;
  unsigned nextComparisonHead = 0;
  struct LineOperand;
  /// Where the operand texts of a let written in one piece are gathered:
  /// most lets have at most `inPlace` operands, whose texts are then kept
  /// in the caller's frame, where the line's stores cannot reach them.
  static constexpr unsigned inPlaceLineOperands = 4;
  LineOperand *lineOperandsFor(unsigned count, LineOperand *inPlace) {
    if (count <= inPlaceLineOperands)
      return inPlace;
    if (lineOperands.size() < count)
      lineOperands.resize(count);
    return lineOperands.data();
  }
  // Inline: they are the let line's own path.
  [[gnu::always_inline]] std::optional<size_t>
  gatherPlainOperands(Operation *def, const Application &application,
                      const ValueBindings &bindings, LineOperand *operands);
  template <typename Put>
  [[gnu::always_inline]] void
  putPlainTerm(dravn::StringRef head, const LineOperand *operands,
               unsigned count, const ValueBindings &bindings, Put &&put);
  /// Copies the deferred term of the value numbered `id` to `at`, in a
  /// let's line; returns the end of the copy. Out of line: the line's own
  /// path keeps few values at hand.
  [[gnu::noinline]] char *copyDeferred(char *at, ValueBindings::Id id,
                                       const ValueBindings &bindings);
  bool assemblePlainTerm(Operation *def, const ValueBindings &bindings);
  /// Flattened: the line's short copies, its head and its name are made
  /// in place, without calls.
  [[gnu::flatten]] bool writeLetLine(ValueBindings::Id id, Operation *def,
                                     TermContext &context,
                                     LetLineLayout layout);
  LogicalResult writePlainTerm(Operation *def, TermContext &context,
                               unsigned width);

  // Deferred terms: a value written in place whose term is one line of an
  // application to plain or deferred texts keeps no text at all; its term
  // is written from the IR when its user is written.
  static constexpr uint32_t notDeferred = UINT32_MAX;
  static_assert(ValueText::uncounted < notDeferred, "sizes are capped");
  /// Inline: bindDeferred is its one caller.
  [[gnu::always_inline]] uint32_t
  deferredSizeOf(Operation *def, const Application &application,
                 bool fixedHead, const ValueBindings &bindings);
  /// Out of line: bindInPlace is on the path of nested quantifiers.
  [[gnu::noinline]] bool bindDeferred(ValueBindings::Id id, Operation *def,
                                      ValueBindings &bindings);
  /// Whether a let line may copy the deferred `text` into its own line.
  static bool isShortDeferred(const ValueText &text) {
    return text.deferredSize <= maxCopiedDeferredSize;
  }
  /// With `longWalk`, the walk loads what it reads next further ahead.
  template <typename Put>
  void expandDeferred(ValueBindings::Id id, const ValueBindings &bindings,
                      Put &&put, bool longWalk = false);
  /// The application of each deferred term bound last, by its number
  /// modulo the table's size, and a bit for each entry that holds one. A
  /// term is mostly written soon after it is bound (a quantifier's body, a
  /// let's line), and is then written from the head and operand range found
  /// when it was bound, instead of finding them from its operation again.
  /// The value confirms an entry: a term's head depends on its operation
  /// and on the name of an applied function, which stays the same within
  /// one solver scope: startScope forgets every entry.
  struct DeferredShape {
    const zorv::detail::ValueImpl *value;
    Operation *def;
    const char *head;
    uint32_t headSize;
    uint16_t firstOperand, operandCount;
  };
  static_assert(sizeof(DeferredShape) == 32, "entries fill cache lines");
  static constexpr unsigned deferredShapeCount = 64;
  std::array<DeferredShape, deferredShapeCount> deferredShapes;
  uint64_t deferredShapesKept = 0;
  static_assert(deferredShapeCount <= 64, "a bit for each entry");
  void keepDeferredShape(ValueBindings::Id id, Operation *def,
                         const Application &application) {
    if (application.firstOperand > UINT16_MAX ||
        application.operandCount > UINT16_MAX)
      return;
    unsigned index = id % deferredShapeCount;
    // The value is the first result of `def`, but for an op of several
    // results: its entry then never matches, and its term is found anew.
    // (Its address is found without a load.)
    deferredShapes[index] = {def->getResult(0).getImpl(),
                             def,
                             application.head.data(),
                             uint32_t(application.head.size()),
                             uint16_t(application.firstOperand),
                             uint16_t(application.operandCount)};
    deferredShapesKept |= uint64_t(1) << index;
  }
  /// The entry of the value `value`, numbered `id`, if it has one.
  const DeferredShape *findDeferredShape(ValueBindings::Id id,
                                         Value value) const {
    unsigned index = id % deferredShapeCount;
    if (!(deferredShapesKept >> index & 1) ||
        deferredShapes[index].value != value.getImpl())
      return nullptr;
    return &deferredShapes[index];
  }
  void writeDeferred(ValueBindings::Id id, TermContext &context);

  static bool isQuantifier(Operation *op) {
    return isa<ForallOp>(op) || isa<ExistsOp>(op);
  }
  // Quantifiers (QuantifierWriter.cpp).
  LogicalResult writeQuantifier(Operation *op, raw_indented_ostream &out,
                                ValueBindings &bindings, unsigned width,
                                RopeBuilder *rope, ExportBuffer *sink);
  LogicalResult writeQuantifierBody(QuantifierState &state);
  LogicalResult checkQuantifier(Operation *op, const QuantifierParts &parts);
  QuantifierParts getQuantifierParts(Operation *op);
  QuantifierAttributes quantifierAttributes;
  QuantifierState *openQuantifier(Operation *op, raw_indented_ostream &out,
                                  ValueBindings &bindings, unsigned width,
                                  RopeBuilder *rope, ExportBuffer *sink);
  void closeBody(QuantifierState &state);
  Operation *openPattern(QuantifierState &state, size_t index);
  void openTerm(QuantifierState &state, Value term, Operation *yield);
  void closeTerm(QuantifierState &state, Value term);
  void closeQuantifier(QuantifierState &state);
  dravn::StringRef sortTextOf(Type type);
  dravn::StringRef boundVariableName(dravn::StringRef prefix);
  bool isSimpleBoundName(dravn::StringRef name) const;
  /// The last bound variables' prefix that was found to be a symbol that
  /// no solver reserves, by the address of its text (the IR's strings
  /// stay put while it is written), and whether it is a simple symbol.
  struct PlainPrefix {
    const char *data = nullptr;
    size_t size = 0;
    bool simple = false;
  } plainPrefix;
  bool isPlainPrefix(dravn::StringRef prefix) const {
    return prefix.data() == plainPrefix.data && plainPrefix.data &&
           prefix.size() == plainPrefix.size;
  }

  const SMTEmissionOptions &options;
  Namespace &names;
  const ScopeFacts &facts;
  LetPlanner planner;
  dravn::StackSpace &stack;
  dravn::BumpPtrAllocator *ropeArena = nullptr;
  unsigned quantifierDepth = 0;
  /// The state of the quantifier being written at each level of nesting,
  /// kept for the next quantifier of that level.
  struct DeleteQuantifierState {
    void operator()(QuantifierState *state) const;
  };
  std::vector<std::unique_ptr<QuantifierState, DeleteQuantifierState>>
      quantifierStates;
  /// Reused for every let that is written in one piece.
  std::string termText, letText;
  /// A quantifier's header line, and the sort written last.
  std::string headerText;
  Type lastSortType;
  std::optional<std::string> lastSortText;
  /// An operand's text in a let written in one piece: plain, or the
  /// deferred term of the value numbered `deferredId`; `size` characters.
  struct LineOperand {
    const char *data;
    uint32_t size;
    uint32_t deferredId;
    bool isDeferred() const { return !data; }
  };
  /// The operand texts of a let with more operands than are kept in
  /// place. A writer serves one solver scope: the storage is kept.
  std::vector<LineOperand> lineOperands;
  /// Reused for the plain texts of a term that holds ropes.
  std::string pieceText;
  /// The deferred terms being written, each with the operand to write next
  /// and the end of its operands: 16 bits each in `range`, or, for an
  /// operation with more operands, `wideRange`, and then they are the last
  /// of `wideRanges`. A term as deep as a chain of a million values has a
  /// frame for each.
  struct DeferredFrame {
    ValueBindings::Id id;
    uint32_t range;
  };
  static_assert(sizeof(DeferredFrame) == 8, "a frame is kept per value");
  static constexpr uint32_t wideRange = UINT32_MAX;
  static constexpr unsigned narrowOperands = 0xFFFF;
  dravn::LargeVector<DeferredFrame> deferredStack;
  std::vector<std::pair<unsigned, unsigned>> wideRanges;
  static constexpr size_t reserveAllFramesFrom = 1u << 16;
  void pushFrame(ValueBindings::Id id, unsigned next, unsigned end) {
    // A deep term takes room for as many frames as the scope has values,
    // at most one per value on its path, at once: doubling would hold the
    // old frames and twice as many new ones at the same time.
    if (deferredStack.size() == deferredStack.capacity() &&
        deferredStack.size() >= reserveAllFramesFrom)
      deferredStack.reserve(
          std::max(facts.valueCount, 2 * deferredStack.size()));
    if (end < narrowOperands) {
      deferredStack.push_back({id, next | (end << 16)});
      return;
    }
    deferredStack.push_back({id, wideRange});
    wideRanges.emplace_back(next, end);
  }
  /// The operand range of the frame at `top`, the last one.
  unsigned frameNext(size_t top) const {
    uint32_t range = deferredStack[top].range;
    return range != wideRange ? range & 0xFFFF : wideRanges.back().first;
  }
  unsigned frameEnd(size_t top) const {
    uint32_t range = deferredStack[top].range;
    return range != wideRange ? range >> 16 : wideRanges.back().second;
  }
  void popFrame() {
    if (deferredStack.back().range == wideRange)
      wideRanges.pop_back();
    deferredStack.pop_back();
  }
  /// What the deferred terms being written still have to write after the
  /// operand they descended into, innermost last, in one array: a length
  /// for each rest, up from the start, either of its text (below
  /// frameTail) or frameTail, and then its frame is the last of
  /// deferredStack; and the texts, down from the end, innermost first. The
  /// rests written one after another when a term is complete are then one
  /// piece of text. Storage not yet reached is never touched.
  class TailStack {
  public:
    TailStack() = default;
    TailStack(const TailStack &) = delete;
    TailStack &operator=(const TailStack &) = delete;
    ~TailStack() {
      if (storage)
        dravn::LargeArrayAllocator<char>().deallocate(storage, capacity);
    }
    /// Whether there is room for one more rest of `more` characters.
    bool hasRoom(size_t more) const {
      return lengthCount + textSize + more + 1 <= capacity;
    }
    /// Makes room for one more rest of `more` characters, growing to at
    /// least `atLeast`.
    [[gnu::noinline]] void grow(size_t more, size_t atLeast) {
      size_t needed = lengthCount + textSize + more + 1;
      size_t grown = std::max(atLeast, std::max(2 * capacity, needed));
      char *larger = dravn::LargeArrayAllocator<char>().allocate(grown);
      if (lengthCount)
        std::memcpy(larger, storage, lengthCount);
      if (textSize)
        std::memcpy(larger + grown - textSize, textTop(), textSize);
      if (storage)
        dravn::LargeArrayAllocator<char>().deallocate(storage, capacity);
      storage = larger;
      capacity = grown;
    }
    /// How many rests are kept.
    size_t size() const { return lengthCount; }
    /// The length of the innermost rest, or frameTail.
    uint8_t lastLength() const { return uint8_t(storage[lengthCount - 1]); }
    void pushLength(uint8_t length) { storage[lengthCount++] = char(length); }
    void popLength() { --lengthCount; }
    /// The innermost rest's first character; a new rest's text is written
    /// backwards from here.
    char *textTop() { return storage + capacity - textSize; }
    /// Keeps the text from `at` to textTop().
    void pushTextFrom(char *at) { textSize = size_t(storage + capacity - at); }
    /// Takes away the first `count` characters from textTop().
    void popText(size_t count) { textSize -= count; }

  private:
    char *storage = nullptr;
    size_t lengthCount = 0, textSize = 0, capacity = 0;
  };
  TailStack deferredTails;
  static constexpr uint8_t frameTail = 0xFF;
  /// The longest text kept.
  static constexpr size_t maxTailText = frameTail - 1;
  /// Makes room for one more rest, the longest.
  void reserveTail() {
    if (deferredTails.hasRoom(maxTailText)) [[likely]]
      return;
    // A deep term takes room for a few characters per value of the scope
    // at once: doubling would hold the old text and twice as much new.
    deferredTails.grow(maxTailText, deferredTails.size() >= reserveAllFramesFrom
                                        ? facts.valueCount * 8
                                        : 0);
  }
  /// Deferred text gathered for one write to the stream, when it cannot be
  /// gathered in the buffer.
  std::unique_ptr<char[]> deferredChunk;
  static constexpr size_t deferredChunkSize = 4096;
  /// How far below the slot of a deferred term being opened the walk loads
  /// the slots it will read soon (see expandDeferred): 512 bytes.
  static constexpr ValueBindings::Id slotsLookedBehind = 32;
  /// Longer deferred terms are streamed, not copied into a let's line.
  static constexpr uint32_t maxCopiedDeferredSize = 1024;
  /// The streams of the terms being rendered to be written in place, one
  /// per level of terms inside terms (quantifiers), kept for reuse.
  std::vector<std::unique_ptr<InPlaceTerm>> inPlaceTerms;
  size_t inPlaceDepth = 0;
  struct DeleteFlatQuantifier {
    void operator()(FlatQuantifier *flat) const;
  };
  std::unique_ptr<FlatQuantifier, DeleteFlatQuantifier> flatQuantifier;
  bool flatQuantifierInUse = false;
};

} // namespace zorv::smt::detail

#endif
