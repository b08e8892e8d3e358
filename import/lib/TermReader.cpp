//===- TermReader.cpp - SMT-LIB terms onto the SMT dialect ----------------===//
//
// The term loop: each token either opens a frame, closes the top frame or
// hands a value to it. Values wait on one stack, frames on another; a frame
// remembers where its values begin. Quantifier bodies and patterns are built
// in blocks of their own, which become the quantifier's regions when its
// ')' arrives. A defined function's body is read again at each use: the
// lexer jumps to the body and comes back after it.
//
//===----------------------------------------------------------------------===//
#include "ScriptReader.h"

#include "zorv/IR/ZORVContext.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::import;

namespace {
/// Deeper quantifier nesting is refused: the export refuses it too, and the
/// IR's regions are walked recursively.
constexpr unsigned maxQuantifierDepth = 1000;

// Steps of one let, moved on partly by structural() for punctuation and partly by delivered() for
// finished terms. For (let ((x 1)) x) the phases run LetOpenList, LetInList, LetBindingTerm,
// LetCloseBinding, back to LetInList, then LetBody and LetClose. A further binding repeats the
// middle three.
enum LetPhase : uint8_t {
  LetOpenList,
  LetInList,
  LetBindingTerm,
  LetCloseBinding,
  LetBody,
  LetClose
};
} // namespace

// Decides in readTerm() whether the next token starts a term or goes to structural(). For a
// quantifier or an annotation, phase 0 means that the body is still to come; delivered() sets it
// to 1. An Apply or Pattern frame answers true for as long as it is open, since its ')' is handled
// by closeFrame().
inline bool ScriptReader::expectsTerm(const Frame &frame) const {
  switch (frame.kind) {
  case FrameKind::Apply:
  case FrameKind::Pattern:
  case FrameKind::Expansion:
    return true;
  case FrameKind::Let:
    return frame.phase == LetBindingTerm || frame.phase == LetBody;
  case FrameKind::Quantifier:
  case FrameKind::Annotation:
    return frame.phase == 0;
  }
  return false;
}

// Reads one whole term whose first token the caller has already taken. Nested terms do not recurse
// here: they become frames above baseFrames, so term depth costs heap and not call stack. Returns
// null after an error; on success the value is taken off the stack again and handed back.
Value ScriptReader::readTerm(const Token &first) {
  size_t baseFrames = frames.size();
  size_t baseValues = values.size();
  for (bool atFirst = true;; atFirst = false) {
    // A token of its own per step, built in place by the lexer: copying
    // one over the last costs a stalled load per token.
    const Token token = atFirst ? first : next();
    if (token.is(TokenKind::Error))
      return Value();
    if (token.is(TokenKind::Eof)) {
      if (frames.size() > baseFrames) {
        const Location &open = frames.back().location;
        error(token, "unexpected end of input: the '(' at line " +
                         std::to_string(open.line) + ", column " +
                         std::to_string(open.column) + " is not closed");
      } else {
        error(token, "unexpected end of input: expected a term");
      }
      return Value();
    }
    bool ok;
    // Frames at or below baseFrames were there before this call, so they are not asked what they
    // expect. With no frame of its own yet, the loop is waiting for a term.
    if (frames.size() > baseFrames && !expectsTerm(frames.back())) {
      ok = structural(frames.back(), token);
    } else if (token.is(TokenKind::RParen)) {
      if (frames.size() == baseFrames) {
        error(token, "expected a term, got ')'");
        return Value();
      }
      // An Apply or Pattern frame can end here. Other frames that still wait for a term, such as a
      // let without its body, get an error from closeFrame().
      ok = closeFrame(token);
    } else if (token.is(TokenKind::LParen)) {
      ok = openCompound(token);
    } else {
      Value atom = readAtom(token);
      ok = bool(atom);
      if (ok) {
        values.push_back(atom);
        ok = delivered();
      }
    }
    if (!ok || failed)
      return Value();
    // The term is complete when its frames are gone and it has left one value. For (+ 1 2) the
    // stack holds two extra values while the frame is open; closing replaces them with the sum,
    // and both conditions hold at once.
    if (frames.size() == baseFrames && values.size() == baseValues + 1)
      break;
  }
  Value result = values.back();
  values.pop_back();
  return result;
}

// Tells the top frame that the value just pushed on `values` is finished. Call it after the push
// and after the frame that produced the value is popped, or the wrong frame moves on. The value
// itself stays on the stack.
bool ScriptReader::delivered() {
  while (!frames.empty()) {
    Frame &frame = frames.back();
    switch (frame.kind) {
    case FrameKind::Apply:
    // Nothing to record: arguments and pattern terms are counted from valueBase when the ')'
    // arrives.
    case FrameKind::Pattern:
      return true;
    case FrameKind::Let:
      frame.phase = frame.phase == LetBindingTerm ? LetCloseBinding : LetClose;
      return true;
    case FrameKind::Quantifier:
    case FrameKind::Annotation:
      frame.phase = 1;
      return true;
    // The body's value is also the value of the application, so it stays on the stack and the loop
    // offers it to the next frame out. If that is another expansion, whose body was just this
    // application, it ends at the same moment. Each expansion pushed one entry on `resumes`, so
    // the last entry belongs to the top one.
    case FrameKind::Expansion:
      // The body is read: back to the text after the application.
      symbols.undoTo(frame.symbolMark);
      owner = frame.savedOwner;
      lexer.restore(resumes.back());
      resumes.pop_back();
      frames.pop_back();
      continue;
    }
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Atoms
//===----------------------------------------------------------------------===//

Value ScriptReader::lookupValue(const Token &token) {
  SymbolId id = symbols.intern(token.spelling);
  if (const Binding *binding = symbols.lookupTerm(id, owner)) {
    switch (binding->kind) {
    case BindingKind::Term:
      // While a pattern is read, hiddenBlocks.back() is the body block of its quantifier. Body and
      // pattern become sibling regions, so a value made in the body cannot be an operand in the
      // pattern. The bound variables pass this test because they have been bound again to the
      // pattern block's own arguments.
      if (!hiddenBlocks.empty() &&
          binding->value.getParentBlock() == hiddenBlocks.back()) {
        error(token, "a pattern may use the bound variables and symbols from "
                     "outside the quantifier, not '" +
                         token.spelling.str() + "' bound inside its body");
        return Value();
      }
      return binding->value;
    case BindingKind::Function: {
      auto type = binding->value.getType().cast<SMTFuncType>();
      error(token, "'" + token.spelling.str() + "' expects " +
                       std::to_string(type.getDomainTypes().size()) +
                       " arguments");
      return Value();
    }
    case BindingKind::Macro:
      error(token, "'" + token.spelling.str() + "' expects " +
                       std::to_string(macros[binding->index].params.size()) +
                       " arguments");
      return Value();
    default:
      break;
    }
  }
  // Of the builtins, true and false are the ones accepted without arguments; the others are
  // reported further down.
  Builtin builtin = symbols.getBuiltin(id);
  if (builtin == Builtin::True || builtin == Builtin::False)
    return terms.boolConstant(builtin == Builtin::True, locationOf(token));
  // "-5" is a symbol in SMT-LIB, but solvers read it as a negative numeral,
  // and scripts written for them use it so.
  dravn::StringRef spelling = token.spelling;
  // With "-5" the rest, "5", has no character outside the digits, so the full spelling is
  // converted. The length test leaves a lone "-" to the builtin check below, and a quoted |-5|
  // stays a symbol.
  if (!token.quoted && spelling.size() > 1 && spelling[0] == '-' &&
      spelling.drop_front().find_first_not_of("0123456789") ==
          dravn::StringRef::npos)
    if (std::optional<dravn::APInt> value = dravn::APInt::fromDecimal(spelling))
      return terms.intConstant(*value, locationOf(token));
  if (builtin != Builtin::None) {
    error(token, "'" + token.spelling.str() + "' needs arguments");
    return Value();
  }
  // The theory is looked up merely to give a more useful message; the symbol is refused in both
  // cases.
  dravn::StringRef theory = unsupportedTheoryOfFunction(token.spelling);
  if (!theory.empty())
    error(token, "unsupported theory: " + theory.str() + " ('" +
                     token.spelling.str() + "')");
  else
    error(token, "unknown symbol '" + token.spelling.str() + "'");
  return Value();
}

// Turns a single token into a value, or reports why it cannot be one and returns null. The caller
// pushes the value and calls delivered().
Value ScriptReader::readAtom(const Token &token) {
  Location loc = locationOf(token);
  switch (token.kind) {
  case TokenKind::Numeral: {
    dravn::StringRef digits = token.spelling;
    // Short path without a big-number conversion. Eighteen digits reach at most
    // 999999999999999999, which is below 2^63, so the sum can neither wrap nor touch the sign bit
    // of the 64-bit value. Nineteen digits could do so and take the path below.
    if (digits.size() <= 18) {
      uint64_t value = 0;
      for (char c : digits)
        value = value * 10 + uint64_t(c - '0');
      return terms.intConstant(dravn::APInt(64, value), loc);
    }
    std::optional<dravn::APInt> value = dravn::APInt::fromDecimal(digits);
    if (!value) {
      error(token, "invalid numeral");
      return Value();
    }
    return terms.intConstant(*value, loc);
  }
  case TokenKind::Hex:
  case TokenKind::Binary: {
    bool hex = token.is(TokenKind::Hex);
    // The width comes from the number of digits, so leading zeros count: hex 00ff is 16 bits wide
    // and binary 0101 is 4. The product is formed in 64 bits so that the limit is tested before
    // the cast to unsigned.
    uint64_t width = uint64_t(token.spelling.size()) * (hex ? 4 : 1);
    if (width > UINT32_MAX) {
      error(token, "bit-vector literal too wide");
      return Value();
    }
    std::optional<dravn::APInt> value = dravn::APInt::fromUnsignedDigits(
        token.spelling, hex ? 16 : 2, unsigned(width));
    if (!value) {
      error(token, "invalid bit-vector literal");
      return Value();
    }
    return terms.bvConstant(*value, unsigned(width), loc);
  }
  case TokenKind::Decimal:
    error(token, "unsupported theory: reals (decimal '" +
                     token.spelling.str() + "')");
    return Value();
  case TokenKind::String:
    error(token, "unsupported theory: strings (string literal)");
    return Value();
  case TokenKind::Symbol:
    return lookupValue(token);
  default:
    error(token, "expected a term, got " + describe(token));
    return Value();
  }
}

//===----------------------------------------------------------------------===//
// Opening
//===----------------------------------------------------------------------===//

Frame &ScriptReader::pushFrame(FrameKind kind, const Token &open) {
  Frame &frame = frames.emplace_back();
  frame.kind = kind;
  frame.location = locationOf(open);
  frame.valueBase = uint32_t(values.size());
  return frame;
}

// Reads what follows a '(' and chooses the form. Constants such as (_ bv5 8) and qualified names
// are consumed up to their ')' here, so they push a value and call delivered() without a frame.
// The other accepted forms leave a frame for readTerm() to fill.
bool ScriptReader::openCompound(const Token &open) {
  Token head = next();
  if (failed)
    return false;
  if (head.is(TokenKind::LParen)) {
    // ((_ f i ...) args) or ((as const S) value)
    Token inner = next();
    // Filled as a local and pushed once the head has been read in full, so an error in the head
    // leaves no half-made frame behind.
    Frame frame;
    frame.location = locationOf(open);
    frame.valueBase = uint32_t(values.size());
    frame.kind = FrameKind::Apply;
    // Taken before openIndexedHead() pushes the indices, so that the range from here to the end is
    // this head's own.
    frame.sideBase = uint32_t(sideIndices.size());
    if (inner.isSymbol("_")) {
      if (!openIndexedHead(inner, frame))
        return false;
    } else if (inner.isSymbol("as")) {
      Token name = next();
      if (!name.isSymbol("const")) {
        if (name.is(TokenKind::Symbol))
          return error(name, "qualified function symbols other than "
                             "'(as const S)' are not supported");
        return error(name, "expected 'const' after 'as', got " + describe(name));
      }
      Type sort = readSort(next());
      if (!sort || !expectClose("the sort of '(as const S)'"))
        return false;
      // Checked now, while the head's token is at hand for the message. The sort waits in the
      // frame until closeApplication() has the value to fill the array with.
      if (!sort.isa<ArrayType>())
        return error(name, "'(as const S)' needs an array sort, got " +
                               describeSort(sort));
      frame.head = HeadKind::ConstArray;
      frame.type = sort;
    } else if (!failed) {
      return error(inner, "expected '_' or 'as' in a compound function "
                          "symbol, got " +
                              describe(inner));
    }
    frames.push_back(frame);
    return !failed;
  }
  if (!head.is(TokenKind::Symbol)) {
    if (failed)
      return false;
    return error(head, "expected a function symbol after '(', got " +
                           describe(head));
  }
  // Quoting switches the reserved words off: |let| goes straight to openApplication() like any
  // other function name.
  if (!head.quoted) {
    dravn::StringRef word = head.spelling;
    if (word == "let") {
      // For let and quantifier frames sideBase is a position in sideSymbols, for applications one
      // in sideIndices. Mixing the two would cut the wrong stack on closing.
      uint32_t sideBase = uint32_t(sideSymbols.size());
      Frame &frame = pushFrame(FrameKind::Let, open);
      frame.phase = LetOpenList;
      frame.sideBase = sideBase;
      return true;
    }
    if (word == "forall" || word == "exists")
      return openQuantifier(open, word == "forall");
    if (word == "!") {
      // Must be worked out before the push, while the frame around the '!' is still on top. It
      // holds for (forall (...) (! p ...)) but not when the '!' sits deeper, as in (forall (...)
      // (and (! p ...) q)); there patterns and weights do not reach the quantifier.
      bool quantifierBody = !frames.empty() &&
                            frames.back().kind == FrameKind::Quantifier &&
                            frames.back().phase == 0;
      pushFrame(FrameKind::Annotation, open).quantifierBody = quantifierBody;
      return true;
    }
    if (word == "_") {
      // An indexed constant: (_ bvN w).
      Token name = next();
      if (!name.is(TokenKind::Symbol))
        return error(name, "expected an indexed symbol after '_', got " +
                               describe(name));
      dravn::StringRef spelling = name.spelling;
      // Accepts "bv" followed by digits alone: bv13 passes, while bv is too short and bvadd fails
      // at its first letter after the prefix.
      bool numeral = spelling.size() > 2 && spelling.starts_with("bv");
      for (size_t i = 2; numeral && i < spelling.size(); ++i)
        numeral = spelling[i] >= '0' && spelling[i] <= '9';
      if (!numeral) {
        dravn::StringRef theory = unsupportedTheoryOfFunction(spelling);
        if (!theory.empty())
          return error(name, "unsupported theory: " + theory.str() + " ('" +
                                 spelling.str() + "')");
        if (symbols.getBuiltin(symbols.intern(spelling)) != Builtin::None)
          return error(name, "'" + spelling.str() + "' needs arguments");
        return error(name, "unknown indexed constant '" + spelling.str() + "'");
      }
      Token widthToken = next();
      std::optional<uint64_t> width = readIndex(widthToken);
      if (!width)
        return false;
      // The upper bound makes the later casts to unsigned exact.
      if (*width == 0 || *width > UINT32_MAX)
        return error(widthToken, "the width of a bit-vector constant must be "
                                 "between 1 and 4294967295");
      if (!expectClose("a bit-vector constant"))
        return false;
      std::optional<dravn::APInt> value =
          dravn::APInt::fromDecimal(spelling.drop_front(2));
      if (!value)
        return error(name, "invalid bit-vector constant");
      // The value must fit the width; a bit count past it means it does not.
      if (mpz_sizeinbase(value->raw(), 2) > *width && !value->isZero())
        return error(name, "the value of '(_ " + spelling.str() + " " +
                               std::to_string(*width) +
                               ")' does not fit in its width");
      values.push_back(
          terms.bvConstant(*value, unsigned(*width), locationOf(open)));
      return delivered();
    }
    if (word == "as") {
      Token name = next();
      if (!name.is(TokenKind::Symbol))
        return error(name, "expected a symbol after 'as', got " + describe(name));
      if (name.isSymbol("const"))
        return error(name, "'(as const S)' needs a value: ((as const S) v)");
      // The sort after 'as' selects nothing: the name is resolved as if it stood alone, and the
      // sort is then compared with the one it has.
      Value value = lookupValue(name);
      if (!value)
        return false;
      Type sort = readSort(next());
      if (!sort || !expectClose("a qualified identifier"))
        return false;
      if (value.getType() != sort)
        return error(name, "'" + name.spelling.str() + "' has sort " +
                               describeSort(value.getType()) + ", not " +
                               describeSort(sort));
      values.push_back(value);
      return delivered();
    }
    if (word == "match")
      return error(head, "unsupported theory: datatypes ('match')");
    if (word == "lambda")
      return error(head, "unsupported construct: 'lambda' (higher-order terms)");
  }
  return openApplication(open, head);
}

// Reads the rest of (_ f i ...) after the underscore, its ')' included, and records the builtin in
// `frame`, which the caller pushes. Names are sought among the builtins alone, so a user's binding
// of the same name plays no part here.
bool ScriptReader::openIndexedHead(const Token &underscore, Frame &frame) {
  Token name = next();
  if (!name.is(TokenKind::Symbol))
    return error(name, "expected an indexed symbol after '_', got " +
                           describe(name));
  Builtin builtin = symbols.getBuiltin(symbols.intern(name.spelling));
  if (builtin == Builtin::None) {
    dravn::StringRef theory = unsupportedTheoryOfFunction(name.spelling);
    if (!theory.empty())
      return error(name, "unsupported theory: " + theory.str() + " ('" +
                             name.spelling.str() + "')");
    if (name.spelling.starts_with("bv"))
      return error(name, "a bit-vector constant '(_ " + name.spelling.str() +
                             " w)' takes no arguments");
    return error(name, "unknown indexed function '" + name.spelling.str() + "'");
  }
  // The indices are gathered without a check of their number or range; they go to applyBuiltin()
  // with the arguments. For ((_ extract 7 0) x) the frame's part of sideIndices is 7, 0.
  while (true) {
    Token index = next();
    if (index.is(TokenKind::RParen))
      break;
    std::optional<uint64_t> value = readIndex(index);
    if (!value)
      return false;
    sideIndices.push_back(*value);
  }
  (void)underscore;
  frame.head = HeadKind::Builtin;
  frame.builtin = builtin;
  return true;
}

// Resolves the function symbol at once and keeps the outcome in the frame, so nothing bound while
// the arguments are read can change the meaning of the head. As for atoms, a binding wins over a
// builtin.
bool ScriptReader::openApplication(const Token &open, const Token &head) {
  SymbolId id = symbols.intern(head.spelling);
  if (const Binding *binding = symbols.lookupTerm(id, owner)) {
    HeadKind kind;
    switch (binding->kind) {
    case BindingKind::Function:
      kind = HeadKind::Function;
      break;
    case BindingKind::Macro:
      kind = HeadKind::Macro;
      break;
    // A plain term in head position is let through for now: closeApplication() accepts (x) with no
    // arguments as x and reports anything more as not a function.
    case BindingKind::Term:
      kind = HeadKind::Value;
      break;
    default:
      return error(head, "'" + head.spelling.str() + "' is not a function");
    }
    // Needed even though this head has no indices, because closing cuts sideIndices back to
    // sideBase. Left at 0 it would drop the indices of an application further out, such as the 7
    // and 0 of ((_ extract 7 0) (f x)).
    uint32_t sideBase = uint32_t(sideIndices.size());
    Value value = binding->value;
    // The field means different things by head: an index into `macros` for a defined function,
    // otherwise the symbol id from which the name is recovered later.
    uint32_t index = kind == HeadKind::Macro ? binding->index : id;
    Frame &frame = pushFrame(FrameKind::Apply, open);
    frame.sideBase = sideBase;
    frame.head = kind;
    frame.index = index;
    if (kind != HeadKind::Macro)
      frame.value = value;
    return true;
  }
  Builtin builtin = symbols.getBuiltin(id);
  if (builtin == Builtin::None) {
    dravn::StringRef theory = unsupportedTheoryOfFunction(head.spelling);
    if (!theory.empty())
      return error(head, "unsupported theory: " + theory.str() + " ('" +
                             head.spelling.str() + "')");
    return error(head, "unknown function symbol '" + head.spelling.str() + "'");
  }
  uint32_t sideBase = uint32_t(sideIndices.size());
  Frame &frame = pushFrame(FrameKind::Apply, open);
  frame.sideBase = sideBase;
  frame.index = id;
  frame.head = HeadKind::Builtin;
  frame.builtin = builtin;
  return true;
}

// Reads the variable list, makes the body block with one argument per variable and sends new
// operations into it. The enclosing insertion block and the symbol mark wait in the frame until
// closeQuantifier() puts them back.
bool ScriptReader::openQuantifier(const Token &open, bool forall) {
  if (quantifierDepth >= maxQuantifierDepth)
    return error(open, "quantifiers nested more than " +
                           std::to_string(maxQuantifierDepth) + " deep");
  uint32_t sideBase = uint32_t(sideSymbols.size());
  dravn::SmallVector<Type, 4> sorts;
  if (!readList("'(' and the bound variables", [&](const Token &first) {
        if (!first.is(TokenKind::LParen))
          return error(first, "expected '(' and a bound variable, got " +
                                  describe(first));
        Token name;
        if (!expect(TokenKind::Symbol, "the name of a bound variable", name))
          return false;
        SymbolId id = symbols.intern(name.spelling);
        // The search starts at sideBase, so the same name in an outer quantifier or let is no
        // clash; the inner one shadows it.
        for (size_t i = sideBase; i < sideSymbols.size(); ++i)
          if (sideSymbols[i] == id)
            return error(name, "'" + name.spelling.str() +
                                   "' is bound twice by one quantifier");
        // Held until the variables are bound: reading the sorts may make
        // new symbols.
        sideSymbols.push_back(id);
        symbols.hold(id);
        Type sort = readSort(next());
        if (!sort || !expectClose("a bound variable"))
          return false;
        sorts.push_back(sort);
        return true;
      }))
    return false;
  if (sorts.empty())
    return error(open, "a quantifier needs at least one bound variable");
  Block *body = Block::create(&context, TypeRange(dravn::ArrayRef<Type>(sorts)));
  Block *savedInsertion = terms.getInsertionBlock();
  // Marked before the first variable is bound, so that undoing to it removes them all.
  uint32_t symbolMark = uint32_t(symbols.mark());
  // The ids stay in sideSymbols after binding, unlike those of a let: patterns bind the same names
  // again and closeQuantifier() needs them for the attributes.
  for (size_t i = 0; i < sorts.size(); ++i) {
    symbols.bind({sideSymbols[sideBase + i], noBinding, owner,
                  BindingKind::Term, 0, body->getArgument(unsigned(i)), Type()},
                 false);
    symbols.release(sideSymbols[sideBase + i]);
  }
  // Marks where this quantifier's pattern blocks will begin in sideBlocks. A quantifier nested in
  // the body adds its own mark and removes its blocks before this one closes.
  blockBases.push_back(uint32_t(sideBlocks.size()));
  terms.setInsertionBlock(body);
  ++quantifierDepth;
  Frame &frame = pushFrame(FrameKind::Quantifier, open);
  frame.forall = forall;
  frame.sideBase = sideBase;
  frame.block = body;
  frame.savedInsertion = savedInsertion;
  frame.symbolMark = symbolMark;
  frame.index = 0; // the weight
  return true;
}

//===----------------------------------------------------------------------===//
// Structure inside let and annotations
//===----------------------------------------------------------------------===//

bool ScriptReader::structural(Frame &frame, const Token &token) {
  switch (frame.kind) {
  case FrameKind::Let:
    switch (frame.phase) {
    case LetOpenList:
      if (!token.is(TokenKind::LParen))
        return error(token, "expected '(' and the bindings of 'let', got " +
                                describe(token));
      frame.phase = LetInList;
      return true;
    case LetInList: {
      if (token.is(TokenKind::LParen)) {
        Token name = next();
        if (!name.is(TokenKind::Symbol))
          return error(name, "expected the name of a let binding, got " +
                                 describe(name));
        // Held until the let's bindings are made, after its terms, which
        // may make new symbols.
        sideSymbols.push_back(symbols.intern(name.spelling));
        symbols.hold(sideSymbols.back());
        frame.phase = LetBindingTerm;
        return true;
      }
      if (!token.is(TokenKind::RParen))
        return error(token, "expected '(' and a binding, or ')', got " +
                                describe(token));
      // The bindings are parallel: each term was read before any name of
      // this let was bound.
      frame.symbolMark = uint32_t(symbols.mark());
      // One name and one value were stacked per binding, in the same order, so entry i of both
      // belongs together. In (let ((a 1) (b a)) ...) b receives the outer a. An empty list gives a
      // count of 0 and goes straight to the body.
      size_t count = sideSymbols.size() - frame.sideBase;
      for (size_t i = 0; i < count; ++i) {
        symbols.bind({sideSymbols[frame.sideBase + i], noBinding, owner,
                      BindingKind::Term, 0, values[frame.valueBase + i],
                      Type()},
                     false);
        symbols.release(sideSymbols[frame.sideBase + i]);
      }
      // The bindings now hold the values, so both stacks drop them. The body's value then lands at
      // valueBase, as the single value that the let leaves behind.
      sideSymbols.resize(frame.sideBase);
      values.resize(frame.valueBase);
      frame.phase = LetBody;
      return true;
    }
    case LetCloseBinding:
      if (!token.is(TokenKind::RParen))
        return error(token, "expected ')' after the term of a let binding, "
                            "got " +
                                describe(token));
      frame.phase = LetInList;
      return true;
    case LetClose:
      if (!token.is(TokenKind::RParen))
        return error(token, "expected ')' after the body of 'let', got " +
                                describe(token));
      // The names go out of scope, but the body's value stays on top and serves as the value of
      // the let, so nothing is pushed before delivered().
      symbols.undoTo(frame.symbolMark);
      frames.pop_back();
      return delivered();
    default:
      break;
    }
    break;
  case FrameKind::Quantifier:
    if (!token.is(TokenKind::RParen))
      return error(token, "expected ')' after the body of the quantifier, "
                          "got " +
                              describe(token));
    return closeQuantifier(frame);
  case FrameKind::Annotation:
    // An annotation does not alter its term: the value already on the stack passes to the frame
    // outside. Until this ')' the phase stays 1, so attributes may follow one another.
    if (token.is(TokenKind::RParen)) {
      frames.pop_back();
      return delivered();
    }
    if (!token.is(TokenKind::Keyword))
      return error(token, "expected an attribute or ')', got " +
                              describe(token));
    return annotationAttribute(frame, token);
  default:
    break;
  }
  return error(token, "unexpected " + describe(token));
}

// Handles one attribute after an annotated term, whose value is still on top of `values`. Returns
// true with the annotation ready for its next token, except after ':pattern', where a Pattern
// frame is opened above it first.
bool ScriptReader::annotationAttribute(Frame &frame, const Token &keyword) {
  dravn::StringRef name = keyword.spelling;
  // The annotation is on top, so the quantifier whose body it forms lies directly below.
  Frame *quantifier =
      frame.quantifierBody ? &frames[frames.size() - 2] : nullptr;
  if (name == ":named") {
    Token symbol = next();
    if (!symbol.is(TokenKind::Symbol))
      return error(symbol, "expected a symbol after ':named', got " +
                               describe(symbol));
    // Recorded with the term's value; no binding is made at this point.
    pendingNames.push_back({symbol, values.back()});
    return true;
  }
  if (name == ":pattern" && quantifier) {
    Token open = next();
    if (!open.is(TokenKind::LParen))
      return error(open, "expected '(' and the terms of a pattern, got " +
                             describe(open));
    Block *body = quantifier->block;
    dravn::SmallVector<Type, 4> sorts;
    for (Value arg : body->getArguments())
      sorts.push_back(arg.getType());
    // A pattern is a region of its own, so it gets arguments of the same sorts as the body's, and
    // the variable names are bound to these for as long as the pattern is read. Undoing to the
    // mark makes the names mean the body's arguments again.
    Block *block =
        Block::create(&context, TypeRange(dravn::ArrayRef<Type>(sorts)));
    Block *savedInsertion = terms.getInsertionBlock();
    uint32_t symbolMark = uint32_t(symbols.mark());
    for (unsigned i = 0; i < body->getNumArguments(); ++i)
      symbols.bind({sideSymbols[quantifier->sideBase + i], noBinding, owner,
                    BindingKind::Term, 0, block->getArgument(i), Type()},
                   false);
    hiddenBlocks.push_back(body);
    terms.setInsertionBlock(block);
    // `frame` and `quantifier` are not used past here: the push may move
    // the frames.
    Frame &pattern = pushFrame(FrameKind::Pattern, open);
    pattern.block = block;
    pattern.savedInsertion = savedInsertion;
    pattern.symbolMark = symbolMark;
    return true;
  }
  if (name == ":weight" && quantifier) {
    Token number = next();
    std::optional<uint64_t> weight = readIndex(number);
    if (!weight)
      return false;
    if (*weight > UINT32_MAX)
      return error(number, "a weight must be at most 4294967295");
    // For a quantifier frame `index` is the weight, a 32-bit field, hence the limit above. It
    // starts at 0, and a second ':weight' replaces the first.
    quantifier->index = uint32_t(*weight);
    return true;
  }
  // Any other attribute (:qid, :skolemid, :no-pattern, a pattern outside a
  // quantifier's body, ...) has no place in the IR. Its value, if it has
  // one, is skipped.
  if (options.noteDroppedCommands)
    note(keyword, "dropped the attribute '" + name.str() + "'");
  // An attribute may come without a value. In (! p :foo :named q) the token after :foo is the next
  // attribute, so the lexer goes back and lets the main loop read it again; the same holds for the
  // closing ')'.
  LexerPosition before = lexer.position();
  Token value = next();
  if (value.is(TokenKind::Keyword) || value.is(TokenKind::RParen)) {
    lexer.restore(before);
    return true;
  }
  return skipSExpr(value);
}

//===----------------------------------------------------------------------===//
// Closing
//===----------------------------------------------------------------------===//

bool ScriptReader::closeFrame(const Token &close) {
  Frame &frame = frames.back();
  switch (frame.kind) {
  case FrameKind::Apply:
    return closeApplication(frame, close);
  case FrameKind::Pattern: {
    size_t count = values.size() - frame.valueBase;
    if (count == 0)
      return error(close, "a pattern needs at least one term");
    // The term must be made by an operation in this pattern's block that has operands. This
    // refuses a bare variable, which is a block argument without a defining operation, a constant,
    // which has no operands, and a term built outside the pattern.
    for (size_t i = frame.valueBase; i < values.size(); ++i) {
      Operation *def = values[i].getDefiningOp();
      if (!def || def->getBlock() != frame.block || !def->getNumOperands())
        return error(close, "a pattern term must be an application over the "
                            "bound variables");
      for (size_t j = frame.valueBase; j < i; ++j)
        if (values[j] == values[i])
          return error(close, "a pattern names the same term twice");
    }
    // The yield has to be created while the pattern's block is still the insertion point, and
    // before the values it reads are cut from the stack.
    terms.createWith<YieldOp>(frame.location, DictionaryAttr(), Type(),
                              ValueRange(values.data() + frame.valueBase, count));
    // Leaves the annotated term on top again, where a later ':named' and closeQuantifier() look
    // for it.
    values.resize(frame.valueBase);
    sideBlocks.push_back(frame.block);
    terms.setInsertionBlock(frame.savedInsertion);
    symbols.undoTo(frame.symbolMark);
    hiddenBlocks.pop_back();
    frames.pop_back();
    return true; // the annotation goes on with its next attribute
  }
  default:
    return error(close, "expected a term, got ')'");
  }
}

// Turns the collected arguments into one result. `args` is a view into `values`, so the stack must
// not change until the last use of it. A macro is the exception: it yields no value yet and turns
// the frame into an expansion.
bool ScriptReader::closeApplication(Frame &frame, const Token &close) {
  dravn::ArrayRef<Value> args(values.data() + frame.valueBase,
                              values.size() - frame.valueBase);
  Value result;
  switch (frame.head) {
  case HeadKind::Builtin:
    result = terms.applyBuiltin(
        frame.builtin,
        dravn::ArrayRef<uint64_t>(sideIndices.data() + frame.sideBase,
                                  sideIndices.size() - frame.sideBase),
        args, frame.location);
    break;
  case HeadKind::Function:
    result = terms.applyFunction(symbols.getName(frame.index), frame.value,
                                 args, frame.location);
    break;
  case HeadKind::Value:
    if (!args.empty())
      return error(frame.location,
                   "'" + symbols.getName(frame.index).str() +
                       "' is not a function");
    result = frame.value;
    break;
  case HeadKind::ConstArray:
    if (args.size() != 1)
      return error(frame.location, "a constant array takes one value, got " +
                                       std::to_string(args.size()));
    result = terms.constantArray(frame.type, args[0], frame.location);
    break;
  case HeadKind::Macro: {
    const Macro &macro = macros[frame.index];
    dravn::StringRef name = symbols.getName(macro.name);
    if (args.size() != macro.params.size())
      return error(frame.location, "'" + name.str() + "' expects " +
                                       std::to_string(macro.params.size()) +
                                       " arguments, got " +
                                       std::to_string(args.size()));
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i].getType() != macro.paramSorts[i])
        return error(frame.location,
                     "argument " + std::to_string(i + 1) + " of '" +
                         name.str() + "' must be " +
                         describeSort(macro.paramSorts[i]) + ", got " +
                         describeSort(args[i].getType()));
    // The frame becomes the expansion: the body is read with the
    // parameters bound, in a reading of its own.
    frame.kind = FrameKind::Expansion;
    frame.symbolMark = uint32_t(symbols.mark());
    frame.savedOwner = owner;
    // Bindings carry the owner they were made under and lookups pass the current one, so the body
    // is read under a fresh number. delivered() puts the saved one back.
    owner = nextOwner++;
    for (size_t i = 0; i < args.size(); ++i)
      symbols.bind({macro.params[i], noBinding, owner, BindingKind::Term, 0,
                    args[i], Type()},
                   false);
    // Allowed only now that the parameters are bound, since `args` points into this stack. The
    // body's value will take the place of the arguments.
    values.resize(frame.valueBase);
    sideIndices.resize(frame.sideBase);
    // The application's ')' has been read, so this position is just after it. With f defined over
    // x as (+ x 1), (f 2) binds x to 2, reads (+ x 1) from the definition, and then delivered()
    // returns here with the sum on the stack. No value exists yet, hence no call of delivered() in
    // this branch.
    resumes.push_back(lexer.position());
    lexer.restore(macro.body);
    (void)close;
    return true;
  }
  }
  if (!result)
    return false;
  // Arguments and indices go first, then the frame that knows where they begin; after that the
  // result takes their place and is offered to the frame outside.
  values.resize(frame.valueBase);
  sideIndices.resize(frame.sideBase);
  frames.pop_back();
  values.push_back(result);
  return delivered();
}

// Builds the quantifier from its finished blocks. The body's value is on top of the stack because
// each closed pattern removed its own terms, and the insertion point is back in the body block for
// the same reason, so the yield lands there.
bool ScriptReader::closeQuantifier(Frame &frame) {
  Value body = values.back();
  if (!body.getType().isa<BoolType>())
    return error(frame.location, "the body of a quantifier must be Bool, got " +
                                     describeSort(body.getType()));
  terms.createWith<YieldOp>(frame.location, DictionaryAttr(), Type(),
                            ValueRange{body});
  Block *bodyBlock = frame.block;
  size_t count = bodyBlock->getNumArguments();
  dravn::SmallVector<dravn::StringRef, 4> names;
  // Names and ids are read from sideSymbols, so this must come before that stack is cut back
  // below.
  for (size_t i = 0; i < count; ++i)
    names.push_back(symbols.getName(sideSymbols[frame.sideBase + i]));
  DictionaryAttr attributes = terms.getAttributes().quantifier(
      {sideSymbols.data() + frame.sideBase, count},
      {names.data(), names.size()}, frame.index);
  uint32_t blockBase = blockBases.back();
  blockBases.pop_back();
  dravn::SmallVector<Block *, 4> regions;
  // createQuantifier() takes the body first and the patterns after it, in the order they were
  // closed.
  regions.push_back(bodyBlock);
  for (size_t i = blockBase; i < sideBlocks.size(); ++i)
    regions.push_back(sideBlocks[i]);
  sideBlocks.resize(blockBase);
  // Has to precede createQuantifier(), so that the new operation goes into the enclosing block and
  // not into its own body.
  terms.setInsertionBlock(frame.savedInsertion);
  symbols.undoTo(frame.symbolMark);
  sideSymbols.resize(frame.sideBase);
  values.resize(frame.valueBase);
  --quantifierDepth;
  // Copied out because popping the frame ends the life of the reference.
  bool forall = frame.forall;
  Location location = frame.location;
  frames.pop_back();
  Operation *op = terms.createQuantifier(forall, location, attributes,
                                         {regions.data(), regions.size()});
  values.push_back(op->getResult(0));
  return delivered();
}
