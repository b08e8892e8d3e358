//===- TermWriter.cpp - Expressions written as SMT-LIB terms -------------===//
#include "TermWriter.h"

#include "OperatorForms.h"
#include "SortWriter.h"

#include "zorv/IR/Diagnostics.h"
#include "zorv/Support/ShortBytes.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::StringRef;
using dravn::success;

namespace {

/// The characters of a plain text, never null: null marks a deferred term
/// among a let line's operands.
const char *textData(StringRef text) { return text.data() ? text.data() : ""; }

/// What every let name is made from.
constexpr StringRef letBase("tmp");

/// The head of an integer comparison's term; none for a predicate the
/// verifier would not admit.
std::optional<StringRef> intComparisonHead(IntPredicate predicate) {
  switch (predicate) {
  case IntPredicate::lt:
    return StringRef("<");
  case IntPredicate::le:
    return StringRef("<=");
  case IntPredicate::gt:
    return StringRef(">");
  case IntPredicate::ge:
    return StringRef(">=");
  }
  return std::nullopt;
}

/// The head of a bit-vector comparison's term.
std::optional<StringRef> bvComparisonHead(BVCmpPredicate predicate) {
  switch (predicate) {
  case BVCmpPredicate::slt:
    return StringRef("bvslt");
  case BVCmpPredicate::sle:
    return StringRef("bvsle");
  case BVCmpPredicate::sgt:
    return StringRef("bvsgt");
  case BVCmpPredicate::sge:
    return StringRef("bvsge");
  case BVCmpPredicate::ult:
    return StringRef("bvult");
  case BVCmpPredicate::ule:
    return StringRef("bvule");
  case BVCmpPredicate::ugt:
    return StringRef("bvugt");
  case BVCmpPredicate::uge:
    return StringRef("bvuge");
  }
  return std::nullopt;
}

} // namespace

void zorv::smt::detail::writeClosingParens(dravn::raw_ostream &out,
                                           size_t count) {
  static constexpr char parens[] =
      "))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"
      "))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))";
  constexpr size_t chunk = sizeof(parens) - 1;
  for (; count > chunk; count -= chunk)
    out.write(parens, chunk);
  if (count)
    out.write(parens, count);
}

/// The streams that render one term, to be written in place, into its
/// rope. The term writer keeps one for each level of terms rendered inside
/// one another and reuses it for every term at that level.
struct zorv::smt::detail::InPlaceTerm {
  void start(const TermContext &user) {
    rope.reset();
    stream.reset();
    context.emplace(TermContext{stream, user.bindings, user.indentWidth,
                                user.openLetCount, &rope});
  }
  RopeBuilder rope;
  raw_indented_ostream stream{rope};
  std::optional<TermContext> context;
};

TermWriter::TermWriter(const SMTEmissionOptions &options, Namespace &names,
                       const ScopeFacts &facts, dravn::StackSpace &stack)
    : options(options), names(names), facts(facts), planner(options, facts),
      stack(stack) {}

TermWriter::~TermWriter() = default;

void TermWriter::writeText(const std::optional<ValueText> &text,
                           TermContext &context) {
  if (!text)
    return;
  if (text->deferred) {
    writeDeferred(text->deferredId, context);
    return;
  }
  if (!text->rope) {
    context.out << text->text;
    return;
  }
  if (!context.rope) {
    writeRope(text->rope, context.out);
    return;
  }
  // The rope's first line continues this one, indented as any text would
  // be that starts a line.
  if (context.out.isIndentPending())
    context.out.indentTo(context.out.getLineIndent());
  context.rope->appendRope(text->rope, context.out.getLineIndent());
}

void TermWriter::writeValueAndClose(Value value, size_t parens,
                                    TermContext &context, StringRef tail) {
  // Most values are let names, read straight from their slots.
  std::optional<ValueText> text;
  StringRef plain;
  bool isPlain = context.bindings.lookupPlain(value, plain);
  if (!isPlain) {
    text = context.bindings.lookup(value);
    isPlain = text && !text->rope && !text->deferred;
    if (isPlain)
      plain = text->text;
  }
  // A plain text without line feeds, the parentheses and the tail are
  // laid out by the stream in one write as they are piece by piece; in the
  // middle of a line, what holds no line feed it passes on unchanged, and
  // so it goes straight into the buffer. So does a tail after visible
  // text: the stream would write the line whole, and the line feeds after
  // it alone, and then have the next line pending.
  char line[256];
  if (isPlain && plain.size() <= sizeof(line) &&
      parens + tail.size() <= sizeof(line) - plain.size() &&
      !containsLineFeed(plain.data(), plain.size())) {
    size_t size = plain.size() + parens + tail.size();
    bool inLine = context.sink && !context.out.isIndentPending() &&
                  (tail.empty() || parens ||
                   hasVisibleContent(plain.begin(), plain.end()));
    char *start = inLine ? context.sink->room(size) : nullptr;
    char *at = copyShort(start ? start : line, plain.data(), plain.size());
    at = fillBytes(at, ')', parens);
    at = copyShort(at, tail.data(), tail.size());
    if (start) {
      context.sink->commit(at);
      if (!tail.empty())
        context.out.noteLineEnded();
      return;
    }
    // A tail may end in a line feed, after which the stream must know
    // that the next line is pending.
    if (tail.empty())
      writeInLine(StringRef(line, size), context.out, context.sink);
    else
      context.out.write(line, size);
    return;
  }
  if (isPlain && !text)
    text = ValueText{plain};
  if (text && text->rope && context.sink &&
      writeTextRopeAndClose(text->rope, parens, context, tail))
    return;
  writeText(text, context);
  writeClosingParens(context.out, parens);
  if (!tail.empty())
    context.out.write(tail.data(), tail.size());
}

/// The text of `rope` when it is one piece of text that the stream of
/// `context` would pass on unchanged: in the middle of a line whose later
/// lines get no blanks, every line of it that ends in a line feed either
/// empty or with content. Null otherwise.
static const RopePiece *passedOnUnchanged(const Rope *rope,
                                          const raw_indented_ostream &out) {
  if (rope->numPieces != 1 || rope->pieces[0].isRope ||
      out.isIndentPending() || out.getLineIndent() != 0)
    return nullptr;
  const RopePiece &piece = rope->pieces[0];
  const char *line = piece.text;
  bool unchanged =
      everyLineFeed(piece.text, piece.size, [&](const char *newline) {
        // Lines mostly start with visible text, which settles them at once.
        if (newline != line && !hasVisibleContent(line, newline))
          return false;
        line = newline + 1;
        return true;
      });
  return unchanged ? &piece : nullptr;
}

bool TermWriter::writeTextRopeAndClose(const Rope *rope, size_t parens,
                                       TermContext &context,
                                       StringRef tail) {
  const RopePiece *piece = passedOnUnchanged(rope, context.out);
  if (!piece)
    return false;
  context.sink->write(piece->text, piece->size);
  writeClosingParens(*context.sink, parens);
  // The tail holds nothing but line feeds; after one, as after a line feed
  // that ends the text, the next line is pending, at the indentation of 0.
  if (!tail.empty())
    context.sink->write(tail.data(), tail.size());
  if (!tail.empty() ||
      (!parens && piece->size && piece->text[piece->size - 1] == '\n'))
    context.out.reset();
  return true;
}

inline LetPlanner::Step TermWriter::writeLetLines(Worklist &worklist,
                                                  TermContext &context,
                                                  ValueBindings::Id &id,
                                                  Operation *&def) {
  // Found at the first let line; only a let line that moves the
  // indentation changes the layout of the next, which is then found again.
  // (Many expressions have no let line at all.)
  LetLineLayout layout = letLayoutUnknown;
  while (true) {
    LetPlanner::Step step =
        planner.planNext(worklist, context.bindings, id, def);
    if (step != LetPlanner::Step::Ready)
      return step;
    Value value = context.bindings.valueOf(id);
    // A term written in place is mostly deferred, which writes nothing
    // now; the rest (bindInPlace) renders it, and a quantifier recurses.
    bool bound;
    if (planner.bindingOf(worklist, value) == BindingKind::InPlace) {
      bound = !isQuantifier(def) && bindDeferred(id, def, context.bindings);
    } else {
      if (layout == letLayoutUnknown)
        layout = letLineLayout(context);
      bound = layout != letLinesNotInPlace &&
              writeLetLine(id, def, context, layout);
      if (bound && layout == letIndentMoves)
        layout = letLayoutUnknown;
    }
    if (!bound)
      return step;
    planner.finishTop(worklist, context.bindings, id);
  }
}

LogicalResult TermWriter::writeExpression(Worklist &worklist,
                                          TermContext &context) {
  while (true) {
    ValueBindings::Id id;
    Operation *def;
    LetPlanner::Step step = writeLetLines(worklist, context, id, def);
    if (step == LetPlanner::Step::Done)
      return success();
    if (step == LetPlanner::Step::Failed)
      return failure();
    // Every operand of the top value is bound now, and the value needs
    // more than a let's line in the buffer. (Nested calls work on worklists
    // of their own and leave the operand list as they found it.)
    Value value = context.bindings.valueOf(id);
    LogicalResult bound =
        planner.bindingOf(worklist, value) == BindingKind::InPlace
            ? bindInPlace(id, def, context)
            : bindLetAnotherWay(id, def, context);
    if (failed(bound))
      return failure();
    planner.finishTop(worklist, context.bindings, id);
  }
}

LogicalResult TermWriter::bindInPlace(ValueBindings::Id id, Operation *def,
                                      TermContext &context) {
  if (!isQuantifier(def) && bindDeferred(id, def, context.bindings))
    return success();
  if (inPlaceDepth == 0 && !flatQuantifierInUse && isQuantifier(def))
    return bindFlatQuantifier(id, def, context);
  // On the heap: a quantifier's term recurses while it lives.
  if (inPlaceDepth == inPlaceTerms.size())
    inPlaceTerms.push_back(std::make_unique<InPlaceTerm>());
  InPlaceTerm &term = *inPlaceTerms[inPlaceDepth++];
  term.start(context);
  term.context->termOp = def;
  LogicalResult result =
      isQuantifier(def) ? writeQuantifier(def, term.stream, context.bindings,
                                          context.indentWidth, &term.rope,
                                          nullptr)
                        : dispatchSMTOpVisitor(def, *term.context);
  if (succeeded(result))
    context.bindings.insert(id, ValueText{{}, term.rope.finish(*ropeArena)});
  --inPlaceDepth;
  return result;
}

LogicalResult TermWriter::bindLetAnotherWay(ValueBindings::Id id,
                                            Operation *def,
                                            TermContext &context) {
  // Most lets are one line of plain texts: assembled here, the line costs
  // one write to the stream instead of a dozen. The text is what the
  // general path below writes piece by piece; none of it holds a line feed.
  if (!isQuantifier(def) &&
      assemblePlainTerm(def, context.bindings)) {
    StringRef name = names.newNameFromString(letBase);
    context.bindings.insertPlain(id, name);
    letText.assign("(let ((");
    letText.append(name.data(), name.size());
    letText.push_back(' ');
    letText.append(termText);
    letText.append("))\n");
    context.out.write(letText.data(), letText.size());
    finishLet(context);
    return success();
  }
  unsigned termWidth = openLet(id, context);
  LogicalResult result =
      isQuantifier(def) ? writeQuantifier(def, context.out, context.bindings,
                                          termWidth, context.rope, context.sink)
                        : writePlainTerm(def, context, termWidth);
  if (succeeded(result))
    closeLet(context);
  return result;
}

LogicalResult TermWriter::writePlainTerm(Operation *def, TermContext &context,
                                         unsigned width) {
  TermContext term{context.out, context.bindings, width,
                   0,           context.rope,     def};
  return dispatchSMTOpVisitor(def, term);
}

/// Names the value numbered `id`, writes the opening of its let and returns
/// the column at which its term begins.
unsigned TermWriter::openLet(ValueBindings::Id id, TermContext &context) {
  // The Namespace keeps the name's text for the whole solver scope.
  StringRef name = names.newNameFromString(letBase);
  context.bindings.insertPlain(id, name);
  // In the middle of a line the opening goes straight into the buffer.
  size_t size = 7 + name.size() + 1;
  char *at = context.sink && !context.out.isIndentPending()
                 ? context.sink->room(size)
                 : nullptr;
  if (at) {
    at = copyShort(at, "(let ((", 7);
    at = copyShort(at, name.data(), name.size());
    *at++ = ' ';
    context.sink->commit(at);
  } else {
    letText.assign("(let ((");
    letText.append(name.data(), name.size());
    letText.push_back(' ');
    writeInLine(letText, context.out, context.sink);
  }
  // The 8 is "(let ((" and the blank after the name.
  return context.indentWidth + unsigned(name.size()) + 8;
}

void TermWriter::closeLet(TermContext &context) {
  // finishLet sets the next line's indentation, whichever way the line
  // feed went.
  writeInLine("))\n", context.out, context.sink);
  finishLet(context);
}

/// Writes `text`, which holds no line feed but maybe at its end, through
/// `out`, or straight to `direct`, what `out` writes into (the buffer or a
/// rope), when known, in the middle of a line: the stream would pass it on
/// unchanged. After a line feed the caller sets the next line's indentation
/// (indentTo), which makes the stream's state what it would have been.
void TermWriter::writeInLine(StringRef text, raw_indented_ostream &out,
                             dravn::raw_ostream *direct) {
  if (direct && !out.isIndentPending())
    direct->write(text.data(), text.size());
  else
    out.write(text.data(), text.size());
}

/// Moves on to the line after a let-binding.
void TermWriter::finishLet(TermContext &context) {
  if (options.nestLetIndentation)
    context.indentWidth += 5;
  ++context.openLetCount;
  context.out.indentTo(context.indentWidth);
}

/// Writes the let of `def`, named now, and the blanks of the next line
/// straight into the buffer, laid out as `layout` says, when `def` has a
/// plain form whose operands all have plain texts; false, with nothing
/// changed, otherwise.
bool TermWriter::writeLetLine(ValueBindings::Id id, Operation *def,
                              TermContext &context, LetLineLayout layout) {
  std::optional<Application> application =
      applicationOf(def, context.bindings);
  if (!application)
    return false;
  // Everything the line is made of is read before any of it is stored:
  // a store of a character may land anywhere, as far as the compiler
  // knows, and would have it load what it read before again.
  LineOperand inPlace[inPlaceLineOperands];
  LineOperand *operands =
      lineOperandsFor(application->operandCount, inPlace);
  std::optional<size_t> termSize =
      gatherPlainOperands(def, *application, context.bindings, operands);
  if (!termSize)
    return false;
  Namespace::WordName wordName = names.newWordNameFromString(letBase);
  StringRef name = wordName.text;
  context.bindings.insertPlain(id, name);
  bool sameIndent = layout != letIndentMoves;
  unsigned blanks = sameIndent ? layout : 0;

  // "(let ((" name " " term "))\n" and the next line's blanks.
  size_t size = 7 + name.size() + 1 + *termSize + 3 + blanks;
  // The name's words are stored whole, past its end, before the rest.
  char *start = context.sink->room(size + (wordName.inWords ? 16 : 0));
  bool inBuffer = start;
  if (!inBuffer) {
    letText.resize(size);
    start = letText.data();
  }
  char *at = start;
  auto put = [&](StringRef piece) {
    at = copyShort(at, piece.data(), piece.size());
  };
  put("(let ((");
  if (wordName.inWords && inBuffer) {
    storeWords(at, wordName.low, wordName.high);
    at += name.size();
  } else {
    put(name);
  }
  put(" ");
  put("(");
  put(application->head);
  for (const LineOperand &operand :
       dravn::ArrayRef<LineOperand>(operands, application->operandCount)) {
    *at++ = ' ';
    if (operand.isDeferred())
      at = copyDeferred(at, operand.deferredId, context.bindings);
    else
      put(StringRef(operand.data, operand.size));
  }
  put(")");
  put("))\n");
  at = fillBlanks(at, blanks);
  if (inBuffer)
    context.sink->commit(at);
  else
    context.sink->write(start, size);
  if (sameIndent)
    ++context.openLetCount;
  else
    finishLet(context);
  return true;
}

char *TermWriter::copyDeferred(char *at, ValueBindings::Id id,
                               const ValueBindings &bindings) {
  expandDeferred(id, bindings, [&](StringRef piece) {
    at = copyShort(at, piece.data(), piece.size());
  });
  return at;
}

/// Looks up the operand texts of `application`, the application that
/// `def` is, into `operands`: the length of its term "(head operands)",
/// or nothing if an operand has no text, a rope, or a deferred term too long
/// to copy into a line.
inline std::optional<size_t>
TermWriter::gatherPlainOperands(Operation *def, const Application &application,
                                const ValueBindings &bindings,
                                LineOperand *operand) {
  size_t termSize = application.head.size() + 2;
  // Each field is stored where it is read from: a record assembled
  // elsewhere and copied whole would be read back before its parts reach
  // the cache.
  ValueBindings::SlotReader slots = bindings.slotReader();
  unsigned end = application.firstOperand + application.operandCount;
  for (unsigned i = application.firstOperand; i < end; ++i, ++operand) {
    // Most operands are names or literals, read from their slots without
    // assembling a whole text.
    StringRef plain;
    ValueBindings::Id id;
    SlotText slot;
    if (slots.lookupSlot(def->getOperand(i), id, slot) &&
        slot.getPlain(plain)) {
      termSize += 1 + plain.size();
      operand->data = textData(plain);
      operand->size = uint32_t(plain.size());
      continue;
    }
    std::optional<ValueText> text = bindings.lookup(def->getOperand(i));
    if (!text || text->rope || (text->deferred && !isShortDeferred(*text)))
      return std::nullopt;
    if (text->deferred) {
      termSize += 1 + text->deferredSize;
      operand->data = nullptr;
      operand->size = text->deferredSize;
      operand->deferredId = text->deferredId;
      continue;
    }
    termSize += 1 + text->text.size();
    operand->data = textData(text->text);
    operand->size = uint32_t(text->text.size());
  }
  return termSize;
}

/// Hands the term "(head operands)" of the `count` operands gathered in
/// `operands` to `put` piece by piece, deferred operands written out.
template <typename Put>
inline void TermWriter::putPlainTerm(StringRef head,
                                     const LineOperand *operands,
                                     unsigned count,
                                     const ValueBindings &bindings,
                                     Put &&put) {
  put(StringRef("("));
  put(head);
  for (const LineOperand &operand :
       dravn::ArrayRef<LineOperand>(operands, count)) {
    put(StringRef(" "));
    if (operand.isDeferred())
      expandDeferred(operand.deferredId, bindings, put);
    else
      put(StringRef(operand.data, operand.size));
  }
  put(StringRef(")"));
}

/// `def` as an application of a head to a run of its operands, if it has
/// one of the plain forms, is a comparison, or applies a declared function
/// to arguments. With `fixedHead`, whether the head is the fixed symbol of
/// a form (not a function's name).
inline std::optional<Application>
TermWriter::applicationOf(Operation *def, const ValueBindings &bindings,
                          bool *fixedHead) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(def);
  if (!opcode)
    return std::nullopt;
  const OperatorForm &form = getOperatorForm(*opcode);
  if (std::optional<unsigned> operands = plainOperandCount(form, def)) {
    if (fixedHead)
      *fixedHead = true;
    return Application{form.name, 0, *operands};
  }
  if (form.shape != Shape::Special)
    return std::nullopt;
  if (fixedHead)
    *fixedHead = false;
  return specialApplicationOf(def, *opcode, bindings);
}

/// A form with a visit of its own as an application, if it is one: its
/// visit writes the same text piece by piece.
std::optional<Application>
TermWriter::specialApplicationOf(Operation *def, SMTOpcode opcode,
                                 const ValueBindings &bindings) {
  // The op class is known: the casts below need not find it again.
  if (opcode == BVCmpOp::getOpcode() || opcode == IntCmpOp::getOpcode()) {
    StringRef head = comparisonHead(def, opcode);
    if (!head.data())
      return std::nullopt;
    return Application{head, 0, 2};
  }
  if (opcode == ApplyFuncOp::getOpcode()) {
    ApplyFuncOp apply(def);
    auto [funcStart, funcLength] = apply.getODSOperandIndexAndLength(0);
    auto [argStart, argLength] = apply.getODSOperandIndexAndLength(1);
    // Without arguments the term is the function's name alone.
    if (funcLength != 1 || argLength == 0)
      return std::nullopt;
    // A function's name is nearly always in its slot.
    Value func = def->getOperand(funcStart);
    StringRef name;
    if (!bindings.lookupPlain(func, name)) {
      std::optional<ValueText> function = bindings.lookup(func);
      if (!function || function->rope || function->deferred)
        return std::nullopt;
      name = function->text;
    }
    return Application{name, unsigned(argStart), unsigned(argLength)};
  }
  return std::nullopt;
}

/// The head of the term of `def`, a comparison of class `opcode`, or null
/// for a predicate without one.
StringRef TermWriter::comparisonHead(Operation *def, SMTOpcode opcode) {
  const void *dictionary = def->getAttrDictionary().getImpl();
  for (const ComparisonHead &known : comparisonHeads)
    if (known.dictionary == dictionary && known.opcode == opcode &&
        dictionary)
      return known.head;
  StringRef head;
  if (opcode == BVCmpOp::getOpcode())
    head = bvComparisonHead(BVCmpOp(def).getPred()).value_or(StringRef());
  else
    head = intComparisonHead(IntCmpOp(def).getPred()).value_or(StringRef());
  comparisonHeads[nextComparisonHead] = {dictionary, opcode, head};
  nextComparisonHead = (nextComparisonHead + 1) % comparisonHeads.size();
  return head;
}

/// Lays out the term of `def` in `termText` if it is an application whose
/// operands all have plain texts (no ropes); false otherwise.
bool TermWriter::assemblePlainTerm(Operation *def,
                                   const ValueBindings &bindings) {
  std::optional<Application> application = applicationOf(def, bindings);
  if (!application)
    return false;
  LineOperand inPlace[inPlaceLineOperands];
  LineOperand *operands =
      lineOperandsFor(application->operandCount, inPlace);
  if (!gatherPlainOperands(def, *application, bindings, operands))
    return false;
  termText.clear();
  putPlainTerm(application->head, operands, application->operandCount,
               bindings, [&](StringRef piece) {
                 termText.append(piece.data(), piece.size());
               });
  return true;
}

/// The length of the term of `def` if it can be deferred: an application
/// whose head and operand texts are plain one-line texts or deferred terms;
/// notDeferred otherwise. A head that is the fixed symbol of a form holds no
/// line feed; a function's name is searched. (A plain number: an optional
/// one comes back through memory, its parts stored apart and read back as
/// one.)
inline uint32_t TermWriter::deferredSizeOf(Operation *def,
                                           const Application &application,
                                           bool fixedHead,
                                           const ValueBindings &bindings) {
  auto oneLine = [](StringRef text) {
    return !containsLineFeed(text.data(), text.size());
  };
  if (!fixedHead && !oneLine(application.head))
    return notDeferred;
  uint64_t size = application.head.size() + 2;
  // The table's fields stay in registers across the operands.
  ValueBindings::SlotReader slots = bindings.slotReader();
  unsigned end = application.firstOperand + application.operandCount;
  for (unsigned i = application.firstOperand; i < end; ++i) {
    Value operand = def->getOperand(i);
    // Most operands are names, literals or deferred terms, read from their
    // slots without assembling a whole text.
    ValueBindings::Id operandId;
    SlotText slot;
    if (slots.lookupSlot(operand, operandId, slot)) {
      StringRef plain;
      uint32_t deferredSize;
      if (slot.getPlain(plain)) {
        if (!oneLine(plain))
          return notDeferred;
        size += 1 + plain.size();
        continue;
      }
      if (slot.getDeferred(deferredSize)) {
        size += 1 + deferredSize;
        continue;
      }
    }
    std::optional<ValueText> text = bindings.lookup(operand);
    if (!text || text->rope)
      return notDeferred;
    if (text->deferred) {
      size += 1 + text->deferredSize;
      continue;
    }
    if (!oneLine(text->text))
      return notDeferred;
    size += 1 + text->text.size();
  }
  return uint32_t(std::min<uint64_t>(size, ValueText::uncounted));
}

/// Binds the value numbered `id` to its deferred term, if it can have one.
bool TermWriter::bindDeferred(ValueBindings::Id id, Operation *def,
                              ValueBindings &bindings) {
  bool fixedHead;
  std::optional<Application> application =
      applicationOf(def, bindings, &fixedHead);
  if (!application)
    return false;
  uint32_t size = deferredSizeOf(def, *application, fixedHead, bindings);
  if (size == notDeferred)
    return false;
  bindings.insertDeferred(id, size);
  // A long term is part of a long walk, a chain's or a tree's, that reaches
  // it long after: its entry would only take the place of a short term's.
  if (size <= maxCopiedDeferredSize) [[likely]]
    keepDeferredShape(id, def, *application);
  return true;
}

/// Hands the text of the deferred term of the value numbered `id` to `put`
/// piece by piece: "(", the head, and a blank and the text of each operand,
/// the deferred ones written the same way in turn, then ")". Deferred terms
/// nest as deep as chains of inlined values, so they are walked with an
/// explicit stack: on descending into an operand, what the term still has
/// to write is kept, as its text when every operand left is plain (a chain
/// then never comes back to its terms), else as a frame to take up again.
template <typename Put>
void TermWriter::expandDeferred(ValueBindings::Id id,
                                const ValueBindings &bindings, Put &&put,
                                bool longWalk) {
  size_t base = deferredTails.size();
  // Whether `operand` is deferred (its number then in `deferredId`), or
  // else its plain text.
  auto readOperand = [&](Value operand, StringRef &plain,
                         ValueBindings::Id &deferredId) {
    ValueBindings::Id operandId;
    SlotText slot;
    uint32_t size;
    if (bindings.lookupSlot(operand, operandId, slot)) {
      if (slot.getPlain(plain))
        return false;
      if (slot.getDeferred(size)) {
        deferredId = operandId;
        return true;
      }
    }
    std::optional<ValueText> text = bindings.lookup(operand);
    if (text->deferred) {
      deferredId = text->deferredId;
      return true;
    }
    plain = text->text;
    return false;
  };

  // The term being written: its value, operation and operand range.
  ValueBindings::Id current = id;
  Operation *def;
  unsigned next, end;
  auto open = [&](ValueBindings::Id value) {
    // The planner numbers a term's operands together and goes on with the
    // last one first, so this walk, which begins with the first, finds the
    // slots it reads next mostly below the ones it reads now, while the
    // processor only loads ahead along the numbers going up, as a chain's
    // walk reads them (and the chain's operations in the order they lie).
    bool loadAhead = longWalk && value != current + 1;
    if (loadAhead && value >= slotsLookedBehind)
      bindings.prefetchSlot(value - slotsLookedBehind);
    current = value;
    Value term = bindings.valueOf(value);
    put(StringRef("("));
    if (const DeferredShape *shape = findDeferredShape(value, term)) {
      def = shape->def;
      put(StringRef(shape->head, shape->headSize));
      next = shape->firstOperand;
      end = next + shape->operandCount;
    } else {
      def = term.getDefiningOp();
      std::optional<Application> application = applicationOf(def, bindings);
      put(application->head);
      next = application->firstOperand;
      end = next + application->operandCount;
    }
    // The operands' numbers are read next, and their slots after them;
    // but a chain's walk, which goes on to the next number, reads them in
    // the order they lie in, which the processor follows by itself.
    if (longWalk && !loadAhead)
      return;
    for (unsigned i = next; i < end && i < next + 4; ++i) {
      Value operand = def->getOperand(i);
      bindings.prefetch(operand);
      // A deferred operand is opened in turn: its operation and operand
      // list follow its value, where the value is its first result.
      const char *impl = reinterpret_cast<const char *>(operand.getImpl());
      __builtin_prefetch(impl + 64);
      __builtin_prefetch(impl + 128);
      // Its own operands are mostly defined just before it, and their
      // values are read when it is opened.
      if (loadAhead) {
        auto address = reinterpret_cast<uintptr_t>(impl);
        for (uintptr_t back = 64; back <= 192; back += 64)
          __builtin_prefetch(reinterpret_cast<const void *>(address - back));
      }
    }
  };
  // Keeps what the current term writes after the operand it descends into,
  // written backwards from the last operand, in front of the rests kept.
  auto keepRest = [&] {
    reserveTail();
    char *start = deferredTails.textTop(), *at = start;
    *--at = ')';
    for (unsigned i = end; i-- > next;) {
      StringRef plain;
      ValueBindings::Id deferredId;
      // The text's length with this blank.
      if (readOperand(def->getOperand(i), plain, deferredId) ||
          size_t(start - at) + plain.size() + 1 > maxTailText) {
        pushFrame(current, next, end);
        deferredTails.pushLength(frameTail);
        return;
      }
      at -= plain.size();
      copyShort(at, plain.data(), plain.size());
      *--at = ' ';
    }
    deferredTails.pushTextFrom(at);
    deferredTails.pushLength(uint8_t(start - at));
  };

  open(id);
  while (true) {
    bool descended = false;
    while (next < end) {
      StringRef plain;
      ValueBindings::Id deferredId;
      put(StringRef(" "));
      if (!readOperand(def->getOperand(next++), plain, deferredId)) {
        put(plain);
        continue;
      }
      keepRest();
      open(deferredId);
      descended = true;
      break;
    }
    if (descended)
      continue;
    put(StringRef(")"));
    // The term is complete: the kept rests of the terms around it are
    // written, in one piece, up to the first that has a deferred operand
    // left, which is taken up again.
    size_t text = 0;
    uint8_t length = 0;
    while (deferredTails.size() > base &&
           (length = deferredTails.lastLength()) != frameTail) {
      text += length;
      deferredTails.popLength();
    }
    if (text) {
      put(StringRef(deferredTails.textTop(), text));
      deferredTails.popText(text);
    }
    if (deferredTails.size() == base)
      return;
    deferredTails.popLength();
    size_t top = deferredStack.size() - 1;
    current = deferredStack[top].id;
    next = frameNext(top);
    end = frameEnd(top);
    popFrame();
    def = bindings.valueOf(current).getDefiningOp();
  }
}

void TermWriter::writeDeferred(ValueBindings::Id id, TermContext &context) {
  // The pieces are small: they are gathered and written a few KiB at a
  // time. In the middle of a line the stream would pass them on unchanged
  // (they hold no line feed), so they are gathered in the buffer itself.
  ExportBuffer *sink =
      context.sink && !context.out.isIndentPending() ? context.sink : nullptr;
  char *start = sink ? sink->room(deferredChunkSize) : nullptr;
  if (!start) {
    sink = nullptr;
    if (!deferredChunk)
      deferredChunk = std::make_unique<char[]>(deferredChunkSize);
    start = deferredChunk.get();
  }
  char *at = start, *end = start + deferredChunkSize;
  // Hands on what is gathered, and `piece` after it, if any; the next
  // pieces are gathered anew.
  auto hand = [&](StringRef piece) {
    if (sink) {
      sink->commit(at);
      if (!piece.empty())
        sink->write(piece.data(), piece.size());
      start = sink->room(deferredChunkSize);
      // The buffer had room for a chunk, so it has it again once empty.
      assert(start && "the buffer holds a chunk");
    } else {
      context.out.write(start, size_t(at - start));
      if (!piece.empty())
        context.out.write(piece.data(), piece.size());
    }
    at = start;
    end = start + deferredChunkSize;
  };
  // The operands of a term too long to copy into a line are far apart in
  // memory, and the walk loads them ahead; a short one's were mostly just
  // bound, and are in the cache.
  uint32_t size;
  bool longWalk = !context.bindings.slotText(id).getDeferred(size) ||
                  size > maxCopiedDeferredSize;
  // A piece that does not fit what is left of the chunk is rare; its path
  // is kept out of the many places the walk writes pieces, which are on the
  // path of every quantifier's terms.
  auto handFull = [&](StringRef piece) __attribute__((noinline)) {
    if (piece.size() > deferredChunkSize) {
      hand(piece);
      return;
    }
    hand({});
    at = copyShort(at, piece.data(), piece.size());
  };
  expandDeferred(id, context.bindings, [&](StringRef piece) {
    if (piece.size() > size_t(end - at)) [[unlikely]] {
      handFull(piece);
      return;
    }
    at = copyShort(at, piece.data(), piece.size());
  }, longWalk);
  if (sink)
    sink->commit(at);
  else
    context.out.write(start, size_t(at - start));
}

LogicalResult TermWriter::visitUnhandledSMTOp(Operation *op,
                                              TermContext &context) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(op);
  if (!opcode)
    return visitInvalidSMTOp(op, context);
  const OperatorForm &form = getOperatorForm(*opcode);
  std::optional<unsigned> operands = plainOperandCount(form, op);
  if (!operands)
    return success();
  unsigned count = *operands;
  // The verifier checked the operand count of every fixed shape. The plain
  // texts between ropes are gathered and written in one piece; none of
  // them holds a line feed, so the stream lays them out the same.
  pieceText.assign("(");
  pieceText.append(form.name.data(), form.name.size());
  for (unsigned i = 0; i < count; ++i) {
    pieceText.push_back(' ');
    std::optional<ValueText> text =
        context.bindings.lookup(context.termOp->getOperand(i));
    if (!text || (!text->rope && !text->deferred)) {
      if (text)
        pieceText.append(text->text.data(), text->text.size());
      continue;
    }
    context.out.write(pieceText.data(), pieceText.size());
    pieceText.clear();
    writeText(text, context);
  }
  pieceText.push_back(')');
  context.out.write(pieceText.data(), pieceText.size());
  return success();
}

LogicalResult TermWriter::writeBinaryApplication(StringRef name,
                                                 TermContext &context) {
  context.out << "(" << name << " ";
  writeOperand(0, context);
  context.out << " ";
  writeOperand(1, context);
  context.out << ")";
  return success();
}

LogicalResult TermWriter::visitSMTOp(ExtractOp op, TermContext &context) {
  uint32_t low = op.getLowBit();
  int64_t width = op.getType().cast<BitVectorType>().getWidth();
  int64_t high = int64_t(low) + width - 1;
  context.out << "((_ " << getOperatorForm(ExtractOp::getOpcode()).name << " "
              << high << " " << low << ") ";
  writeOperand(0, context);
  context.out << ")";
  return success();
}

LogicalResult TermWriter::visitSMTOp(RepeatOp op, TermContext &context) {
  context.out << "((_ " << getOperatorForm(RepeatOp::getOpcode()).name << " "
              << op.getCount() << ") ";
  writeOperand(0, context);
  context.out << ")";
  return success();
}

LogicalResult TermWriter::visitSMTOp(BVCmpOp op, TermContext &context) {
  if (std::optional<StringRef> head = bvComparisonHead(op.getPred()))
    return writeBinaryApplication(*head, context);
  std::string name = "bv" + stringifyBVCmpPredicate(op.getPred()).str();
  return writeBinaryApplication(name, context);
}

LogicalResult TermWriter::visitSMTOp(IntCmpOp op, TermContext &context) {
  if (std::optional<StringRef> head = intComparisonHead(op.getPred()))
    return writeBinaryApplication(*head, context);
  // The verifier admits only the four predicates.
  return op.emitError("unknown integer comparison predicate");
}

LogicalResult TermWriter::visitSMTOp(ApplyFuncOp op, TermContext &context) {
  auto [funcStart, funcLength] = op.getODSOperandIndexAndLength(0);
  auto [argStart, argLength] = op.getODSOperandIndexAndLength(1);
  (void)funcLength;
  // A function without arguments is applied by its name alone: "(g)" is
  // not a term.
  if (argLength == 0) {
    writeOperand(funcStart, context);
    return success();
  }
  context.out << "(";
  writeOperand(funcStart, context);
  for (unsigned i = 0; i < argLength; ++i) {
    context.out << " ";
    writeOperand(argStart + i, context);
  }
  context.out << ")";
  return success();
}

LogicalResult TermWriter::visitSMTOp(ArrayBroadcastOp op,
                                     TermContext &context) {
  context.out << "((as " << getOperatorForm(ArrayBroadcastOp::getOpcode()).name
              << " ";
  writeSort(op.getType(), context.out);
  context.out << ") ";
  writeOperand(0, context);
  context.out << ")";
  return success();
}
