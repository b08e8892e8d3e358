//===- ScriptCommands.cpp - The commands of an SMT-LIB script -------------===//
//
// Each command becomes what the SMT dialect can say of it: declarations,
// assertions, checks and the solver-stack commands become operations of the
// current solver scope; definitions become symbols; commands that only ask
// the solver something (get-model, get-value, echo, ...) or set its options
// have no place in the IR and are dropped.
//
//===----------------------------------------------------------------------===//
#include "ScriptReader.h"

#include "zorv/IR/Verifier.h"
#include "zorv/IR/ZORVContext.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::import;

// The reader holds the context and the options by reference and the lexer walks the buffer's text
// in place, so all three must outlive it. `bufferId` has to name a buffer of the context, because
// the lookup is dereferenced at once.
ScriptReader::ScriptReader(ZORVContext &context, uint32_t bufferId,
                           const ImportSMTLIBOptions &options)
    : context(context), bufferId(bufferId), options(options),
      lexer(context.getSourceBuffer(bufferId)->text), terms(&context) {}

//===----------------------------------------------------------------------===//
// Tokens and errors
//===----------------------------------------------------------------------===//

void ScriptReader::reportLexicalError(const Token &token) {
  // next() calls this as soon as the lexer hands over an Error token, so its callers test `failed`
  // before they look at the token's kind.
  if (!failed)
    error(token, lexer.errorMessage());
}

// The result is false in every case, which lets a reader write `return error(...)`. Setting
// `failed` is what stops the reading: the loops over tokens test it after each one and read() then
// gives up.
bool ScriptReader::error(Location at, const std::string &message) {
  // Only the first error is reported; what follows it is noise.
  if (!failed)
    context.emitError(at) << message;
  failed = true;
  return false;
}

bool ScriptReader::error(const Token &at, const std::string &message) {
  return error(locationOf(at), message);
}

// Unlike error(), a note leaves `failed` alone, so reading goes on and a module can still result.
void ScriptReader::note(const Token &at, const std::string &message) {
  InFlightDiagnostic(&context, locationOf(at), DiagnosticSeverity::Note)
      << message;
}

// Completes the "got ..." part of an error message. The spelling of a literal lacks its prefix, so
// it is put back here: `#xff` has the spelling `ff` and is described as the literal '#xff'.
std::string ScriptReader::describe(const Token &token) const {
  switch (token.kind) {
  case TokenKind::Eof:
    return "the end of the input";
  case TokenKind::Error:
    return "an invalid token";
  case TokenKind::LParen:
    return "'('";
  case TokenKind::RParen:
    return "')'";
  case TokenKind::Numeral:
  case TokenKind::Decimal:
    return "the number '" + token.spelling.str() + "'";
  case TokenKind::Hex:
    return "the literal '#x" + token.spelling.str() + "'";
  case TokenKind::Binary:
    return "the literal '#b" + token.spelling.str() + "'";
  case TokenKind::String:
    return "a string literal";
  case TokenKind::Symbol:
    return "the symbol '" + token.spelling.str() + "'";
  case TokenKind::Keyword:
    return "the keyword '" + token.spelling.str() + "'";
  }
  // Reached only if `kind` holds none of the enumerators. The switch has no default, so a compiler
  // can warn when a new kind is not handled.
  return "a token";
}

// `token` is overwritten even when the kind is wrong. `failed` is tested first because a lexical
// error has already been reported with its own, more exact message.
bool ScriptReader::expect(TokenKind kind, const char *what, Token &token) {
  token = next();
  if (failed)
    return false;
  if (!token.is(kind))
    return error(token, std::string("expected ") + what + ", got " +
                            describe(token));
  return true;
}

// Takes exactly one token, so the caller must have read everything before the ')'. `after`
// finishes the phrase in the message, as in "expected ')' after the logic".
bool ScriptReader::expectClose(const char *after) {
  Token token = next();
  if (failed)
    return false;
  if (!token.is(TokenKind::RParen))
    return error(token, std::string("expected ')' after ") + after + ", got " +
                            describe(token));
  return true;
}

// An empty result means that `failed` is set, so callers return without reporting anything
// themselves.
std::optional<uint64_t> ScriptReader::readIndex(const Token &token) {
  if (failed)
    return std::nullopt;
  if (!token.is(TokenKind::Numeral)) {
    error(token, "expected a numeral, got " + describe(token));
    return std::nullopt;
  }
  uint64_t value = 0;
  // For `42` the value goes 0, 4, 42. Both steps are checked: 18446744073709551615 still fits,
  // while for 18446744073709551616 the last multiplication gives 18446744073709551610 and adding
  // the 6 overflows.
  for (char c : token.spelling)
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_add_overflow(value, uint64_t(c - '0'), &value)) {
      error(token, "the number '" + token.spelling.str() + "' is too large");
      return std::nullopt;
    }
  return value;
}

// `first` has already been taken from the lexer. If it is an atom, the expression is complete and
// nothing more is read; if it is '(', tokens are taken up to and including its ')'. For `(a (b)
// c)` the depth goes 1, 2, 1, 0.
bool ScriptReader::skipSExpr(const Token &first) {
  if (failed)
    return false;
  if (first.is(TokenKind::RParen))
    return error(first, "unexpected ')'");
  if (first.is(TokenKind::Eof))
    return error(first, "unexpected end of input");
  if (!first.is(TokenKind::LParen))
    return true;
  // Depth is a counter: skipped text of any nesting costs nothing more.
  uint64_t depth = 1;
  while (depth) {
    Token token = next();
    if (failed)
      return false;
    // Depth cannot reach zero once the input has run out, so this test has to end the loop. The
    // error is placed at the opening parenthesis, which is easier to act on than the end of the
    // file.
    if (token.is(TokenKind::Eof))
      return error(first, "unexpected end of input: this '(' is not closed");
    if (token.is(TokenKind::LParen))
      ++depth;
    else if (token.is(TokenKind::RParen))
      --depth;
  }
  return true;
}

//===----------------------------------------------------------------------===//
// The script
//===----------------------------------------------------------------------===//

OwningOpRef<Operation *> ScriptReader::read() {
  // The module stays with the reader while it is being filled and passes to the caller only
  // through the release() at the end; each failure before that returns null.
  module = ModuleOp::create(&context);
  while (!exited) {
    Token token = next();
    if (failed)
      return nullptr;
    if (token.is(TokenKind::Eof))
      break;
    if (!token.is(TokenKind::LParen)) {
      error(token, "expected '(' and a command, got " + describe(token));
      return nullptr;
    }
    // readCommand takes everything up to the command's own ')', so the next token is the start of
    // another command or the end of the input.
    if (!readCommand(token))
      return nullptr;
  }
  // Verification needs the finished module, so it runs after the last command and before ownership
  // is given away.
  if (dravn::failed(verify(module.get())))
    return nullptr;
  return OwningOpRef<Operation *>(module.release().getOperation());
}

// The scope is opened by the first command that needs one, so a script made only of dropped
// commands yields a module without a solver. Calling this again while a scope is open does
// nothing, and the result is always true.
bool ScriptReader::ensureSolver() {
  if (solver)
    return true;
  OpBuilder &builder = terms.getBuilder();
  // After a reset the builder still stands in the body of the previous solver. Moving it to the
  // end of the module puts the new scope beside the old one, not inside it; the new body then
  // becomes the place where commands and terms are built.
  builder.setInsertionPointToEnd(module.get().getBody());
  solver = terms.create<SolverOp>(Location::unknown());
  terms.setInsertionBlock(solver.getBody());
  return true;
}

// Picks the reader for one command whose '(' is already taken. Each branch that succeeds must also
// take the matching ')', or read() would find itself in the middle of a command. False means an
// error was reported.
bool ScriptReader::readCommand(const Token &open) {
  Token name;
  if (!expect(TokenKind::Symbol, "a command name", name))
    return false;
  dravn::StringRef command = name.spelling;
  if (command == "set-logic")
    return commandSetLogic(name);
  if (command == "set-option")
    return commandSetOption();
  if (command == "assert")
    return commandAssert();
  if (command == "check-sat") {
    if (!expectClose("check-sat"))
      return false;
    ensureSolver();
    // From here on set-logic is refused until a reset clears the flag.
    commandSeen = true;
    terms.create<CheckOp>(locationOf(open));
    return true;
  }
  if (command == "check-sat-assuming")
    return commandCheckSatAssuming(name);
  if (command == "declare-fun" || command == "declare-const")
    return commandDeclareFun(command == "declare-const");
  if (command == "define-fun" || command == "define-const")
    return commandDefineFun(command == "define-const");
  if (command == "declare-sort")
    return commandDeclareSort();
  if (command == "define-sort")
    return commandDefineSort();
  if (command == "push" || command == "pop")
    return commandPushPop(command == "push");
  if (command == "reset" || command == "reset-assertions")
    return commandReset(command == "reset-assertions", name);
  if (command == "exit") {
    if (!expectClose("exit"))
      return false;
    exited = true; // a solver reads nothing after exit
    return true;
  }
  if (command == "set-info" || command == "get-info" ||
      command == "get-option" || command == "get-model" ||
      command == "get-value" || command == "get-assignment" ||
      command == "get-assertions" || command == "get-proof" ||
      command == "get-unsat-core" || command == "get-unsat-assumptions" ||
      command == "get-difficulty" || command == "get-learned-literals" ||
      command == "get-timeout-core" || command == "get-abduct" ||
      command == "get-interpolant" || command == "echo" ||
      command == "simplify" || command == "eval") {
    // Nothing of these is in the IR; their arguments are only skipped, so a
    // get-value of any size costs one pass over its tokens.
    if (options.noteDroppedCommands)
      note(open, "dropped '" + command.str() + "': the IR has no place for it");
    return readUntilClose([&](const Token &first) { return skipSExpr(first); });
  }
  // These are errors, not dropped commands, because they introduce names that later terms may use.
  if (command == "declare-datatype" || command == "declare-datatypes" ||
      command == "declare-codatatypes")
    return error(name, "unsupported theory: datatypes ('" + command.str() + "')");
  if (command == "define-fun-rec" || command == "define-funs-rec")
    return error(name, "unsupported command: '" + command.str() +
                           "' (recursive definitions)");
  if (command == "declare-heap")
    return error(name, "unsupported theory: separation logic ('declare-heap')");
  return error(name, "unknown command '" + command.str() + "'");
}

bool ScriptReader::commandSetLogic(const Token &name) {
  Token symbol;
  if (!expect(TokenKind::Symbol, "the name of a logic", symbol) ||
      !expectClose("the logic"))
    return false;
  // This test comes first, so a second set-logic is told that the logic is already set even when
  // other commands have been read in between. set-logic itself does not set `commandSeen`.
  if (logicSet)
    return error(name, "the logic is already set; only a reset allows another");
  if (commandSeen)
    return error(name, "set-logic must come before the other commands");
  ensureSolver();
  terms.create<SetLogicOp>(locationOf(name), symbol.spelling);
  // The name is kept because reset-assertions has to write it into the scope it opens.
  logic = symbol.spelling.str();
  logicSet = true;
  return true;
}

bool ScriptReader::commandSetOption() {
  Token keyword;
  if (!expect(TokenKind::Keyword, "an option", keyword))
    return false;
  // The value may be absent: a ')' right after the keyword already closes the command, and then
  // nothing more may be read.
  Token value = next();
  if (failed)
    return false;
  // Only the plain symbol `true` is refused. With `false` the option is dropped like the others.
  if (keyword.spelling == ":global-declarations" && value.isSymbol("true"))
    return error(keyword, "unsupported option: ':global-declarations true' "
                          "(the IR's declarations end with their push level)");
  if (!value.is(TokenKind::RParen)) {
    if (!skipSExpr(value) || !expectClose("the option"))
      return false;
  }
  if (options.noteDroppedCommands)
    note(keyword, "dropped the option '" + keyword.spelling.str() +
                      "': the IR has no place for it");
  return true;
}

// Only checks the name; the caller binds it once the rest of the command has proved good. Sorts
// and terms are looked up separately, so a sort and a function may share a name.
bool ScriptReader::declareSymbol(const Token &name, bool sortNamespace) {
  SymbolId id = symbols.intern(name.spelling);
  if (sortNamespace ? symbols.isDeclaredSort(id) : symbols.isDeclaredTerm(id))
    return error(name, "'" + name.spelling.str() + "' is already declared");
  return true;
}

bool ScriptReader::commandDeclareSort() {
  Token name;
  if (!expect(TokenKind::Symbol, "the name of a sort", name))
    return false;
  // The arity may be left out and then counts as 0, so `(declare-sort U)` means the same as
  // `(declare-sort U 0)`.
  Token arityToken = next();
  uint64_t arity = 0;
  if (!arityToken.is(TokenKind::RParen)) {
    std::optional<uint64_t> value = readIndex(arityToken);
    if (!value)
      return false;
    // The binding stores the arity in 32 bits; without this test 4294967296 would be cut to 0.
    if (*value > UINT32_MAX)
      return error(arityToken, "too many sort parameters");
    arity = *value;
    if (!expectClose("the arity"))
      return false;
  }
  if (!declareSymbol(name, true))
    return false;
  if (name.spelling == "Bool" || name.spelling == "Int" ||
      name.spelling == "Array")
    return error(name, "cannot declare the predefined sort '" +
                           name.spelling.str() + "'");
  // A sort declaration creates no operation and opens no solver, yet it still counts as a command
  // that set-logic must precede.
  commandSeen = true;
  symbols.bind({symbols.intern(name.spelling), noBinding, globalOwner,
                BindingKind::DeclaredSort, uint32_t(arity), Value(), Type()},
               true);
  return true;
}

bool ScriptReader::commandDefineSort() {
  Token name;
  if (!expect(TokenKind::Symbol, "the name of a sort", name))
    return false;
  SortDefinition definition;
  if (!readList("'(' and the sort parameters", [&](const Token &param) {
        if (!param.is(TokenKind::Symbol))
          return error(param, "expected a sort parameter, got " +
                                  describe(param));
        // Bound again at each use of the definition.
        definition.params.push_back(symbols.intern(param.spelling));
        symbols.pin(definition.params.back());
        return true;
      }))
    return false;
  if (!declareSymbol(name, true))
    return false;
  // Saved before the first token of the body is taken, so that restoring the position yields that
  // token again.
  definition.body = lexer.position();
  // The body is read once now, with each parameter standing for a sort of
  // its own name, so that a faulty definition is reported where it is.
  size_t mark = symbols.mark();
  uint32_t savedOwner = owner;
  // A fresh number keeps the parameter bindings of this reading apart from those of others. The
  // bindings and the number are both undone before the closing ')' is read.
  owner = nextOwner++;
  for (SymbolId param : definition.params)
    symbols.bind({param, noBinding, owner, BindingKind::SortParameter, 0,
                  Value(), SortType::get(&context, symbols.getName(param))},
                 true);
  Type body = readSort(next());
  symbols.undoTo(mark);
  owner = savedOwner;
  if (!body || !expectClose("the sort definition"))
    return false;
  commandSeen = true;
  uint32_t index = uint32_t(sortDefinitions.size());
  // Without parameters the sort just read is the meaning of the name, and the binding carries it.
  // With parameters the result depends on the arguments, so the binding carries only the index
  // into `sortDefinitions` and an empty type.
  bool plain = definition.params.empty();
  sortDefinitions.push_back(std::move(definition));
  symbols.bind({symbols.intern(name.spelling), noBinding, globalOwner,
                BindingKind::DefinedSort, index, Value(),
                plain ? body : Type()},
               true);
  return true;
}

bool ScriptReader::commandDeclareFun(bool constant) {
  Token name;
  if (!expect(TokenKind::Symbol, "the name of a function", name))
    return false;
  std::vector<Type> domain;
  if (!constant && !readList("'(' and the argument sorts", [&](const Token &first) {
        Type sort = readSort(first);
        domain.push_back(sort);
        return bool(sort);
      }))
    return false;
  Type range = readSort(next());
  if (!range || !expectClose("the declaration") || !declareSymbol(name, false))
    return false;
  ensureSolver();
  commandSeen = true;
  // `(declare-fun c () Int)` has the type Int and is bound as a term, just like a declare-const;
  // `(declare-fun f (Int) Bool)` gets a function type, which must also pass the nesting limit.
  Type type = domain.empty()
                  ? range
                  : withinTextualNesting(
                        name, SMTFuncType::get(
                                  &context,
                                  TypeRange(dravn::ArrayRef<Type>(domain)),
                                  range));
  // withinTextualNesting has already reported the error when it gives no type.
  if (!type)
    return false;
  Value value =
      terms.create<DeclareFunOp>(locationOf(name), type, name.spelling)
          .getResult();
  symbols.bind({symbols.intern(name.spelling), noBinding, globalOwner,
                domain.empty() ? BindingKind::Term : BindingKind::Function, 0,
                value, Type()},
               false);
  return true;
}

bool ScriptReader::commandDefineFun(bool constant) {
  Token name;
  if (!expect(TokenKind::Symbol, "the name of a function", name))
    return false;
  Macro macro;
  // The name is bound after the body is read; the parameters are bound
  // again at each use.
  macro.name = symbols.intern(name.spelling);
  symbols.pin(macro.name);
  if (!constant && !readList("'(' and the parameters", [&](const Token &first) {
        Token param;
        if (!first.is(TokenKind::LParen))
          return error(first, "expected '(' and a parameter, got " +
                                  describe(first));
        if (!expect(TokenKind::Symbol, "the name of a parameter", param))
          return false;
        Type sort = readSort(next());
        if (!sort || !expectClose("the parameter"))
          return false;
        macro.params.push_back(symbols.intern(param.spelling));
        symbols.pin(macro.params.back());
        macro.paramSorts.push_back(sort);
        return true;
      }))
    return false;
  macro.resultSort = readSort(next());
  if (!macro.resultSort || !declareSymbol(name, false))
    return false;
  // The scope must be open before the body is read, since reading a term builds operations at the
  // current insertion block.
  ensureSolver();
  commandSeen = true;
  auto checkSort = [&](Value body, const Token &at) {
    if (body.getType() == macro.resultSort)
      return true;
    return error(at, "the body of '" + name.spelling.str() + "' has sort " +
                         describeSort(body.getType()) + ", not " +
                         describeSort(macro.resultSort));
  };

  if (macro.params.empty()) {
    // A constant is its term, built once and shared by every use.
    Token first = next();
    Value body = readTerm(first);
    // The name is bound only after all of this succeeds, so the body of `(define-fun c () Int (+ c
    // 1))` cannot refer to the constant being defined.
    if (!body || !checkSort(body, first) || !expectClose("the definition") ||
        !bindPendingNames())
      return false;
    symbols.bind({macro.name, noBinding, globalOwner, BindingKind::Term, 0,
                  body, Type()},
                 false);
    return true;
  }

  // A function with parameters is expanded at each use. Its body is read
  // once now into a scratch block whose arguments stand for the
  // parameters, so that errors are reported at the definition; the
  // operations are then dropped again.
  macro.body = lexer.position();
  // The block gets one argument per parameter, in the same order, which is what the loop below
  // relies on when it binds parameter i to argument i.
  Block *scratch = Block::create(
      &context, TypeRange(dravn::ArrayRef<Type>(macro.paramSorts)));
  Block *savedInsertion = terms.getInsertionBlock();
  terms.setInsertionBlock(scratch);
  size_t mark = symbols.mark();
  uint32_t savedOwner = owner;
  owner = nextOwner++;
  for (size_t i = 0; i < macro.params.size(); ++i)
    symbols.bind({macro.params[i], noBinding, owner, BindingKind::Term, 0,
                  scratch->getArgument(unsigned(i)), Type()},
                 false);
  Token first = next();
  Value body = readTerm(first);
  // The outcome is kept and acted on only after the symbols, the owner and the insertion block are
  // back as they were, so success and failure share one cleanup.
  bool ok = body && checkSort(body, first);
  symbols.undoTo(mark);
  owner = savedOwner;
  terms.setInsertionBlock(savedInsertion);
  pendingNames.clear(); // names inside a function body name nothing global
  // Erasing from the end removes an operation before the earlier ones whose results it uses.
  while (Operation *last = scratch->getLastOp())
    last->erase();
  if (!ok || !expectClose("the definition"))
    return false;
  // Taken before the push_back, so it is the position the macro will have. `macro` is moved from
  // after that, which is why the binding reads the name from `macros.back()`.
  uint32_t index = uint32_t(macros.size());
  macros.push_back(std::move(macro));
  symbols.bind({macros.back().name, noBinding, globalOwner, BindingKind::Macro,
                index, Value(), Type()},
               false);
  return true;
}

bool ScriptReader::bindPendingNames() {
  for (const PendingName &pending : pendingNames) {
    // A named term inside a quantifier depends on its bound variables and
    // names nothing outside it.
    if (pending.value.getParentBlock() != solver.getBody())
      continue;
    // Each name is bound before the next is checked, so two terms given the same name within one
    // command are caught here as well.
    if (!declareSymbol(pending.token, false))
      return false;
    symbols.bind({symbols.intern(pending.token.spelling), noBinding,
                  globalOwner, BindingKind::Term, 0, pending.value, Type()},
                 false);
  }
  pendingNames.clear();
  return true;
}

bool ScriptReader::commandAssert() {
  // Comes before readTerm because the operations of the term are built inside the solver's body.
  ensureSolver();
  commandSeen = true;
  Token first = next();
  Value term = readTerm(first);
  if (!term)
    return false;
  if (!term.getType().isa<BoolType>())
    return error(first, "an assertion must be Bool, got " +
                            describeSort(term.getType()));
  if (!expectClose("the assertion"))
    return false;
  terms.create<AssertOp>(locationOf(first), term);
  // Names given inside the assertion are bound only now, so they can be used from the next command
  // on.
  return bindPendingNames();
}

bool ScriptReader::commandCheckSatAssuming(const Token &name) {
  // The assumptions hold for this one check: push, assert them, check, pop.
  ensureSolver();
  commandSeen = true;
  Location location = locationOf(name);
  // Created before the list is read, so that the assertions fall between push and pop. These two
  // operations exist only in the IR: `levels` and `pushDepth` are not touched, as the pair is
  // always closed within this command.
  terms.create<PushOp>(location, 1u);
  if (!readList("'(' and the assumptions", [&](const Token &first) {
        Value term = readTerm(first);
        if (!term)
          return false;
        if (!term.getType().isa<BoolType>())
          return error(first, "an assumption must be Bool, got " +
                                  describeSort(term.getType()));
        terms.create<AssertOp>(locationOf(first), term);
        return true;
      }))
    return false;
  // The names are bound once for the whole list, and since no level was opened for the symbols,
  // they stay known after the pop operation.
  if (!expectClose("the assumptions") || !bindPendingNames())
    return false;
  terms.create<CheckOp>(location);
  terms.create<PopOp>(location, 1u);
  return true;
}

bool ScriptReader::commandPushPop(bool push) {
  Token token = next();
  // A bare `(push)` or `(pop)` means one level; its ')' has then already been taken as `token`.
  uint64_t count = 1;
  if (!token.is(TokenKind::RParen)) {
    std::optional<uint64_t> value = readIndex(token);
    if (!value)
      return false;
    if (*value > UINT32_MAX)
      return error(token, "a push or pop of at most 4294967295 levels");
    count = *value;
    if (!expectClose(push ? "push" : "pop"))
      return false;
  }
  ensureSolver();
  commandSeen = true;
  if (push) {
    // `(push 0)` opens no level and so leaves no entry, but its operation is still created.
    if (count) {
      levels.push_back({uint32_t(symbols.mark()), count});
      pushDepth += count;
    }
    terms.create<PushOp>(locationOf(token), uint32_t(count));
    return true;
  }
  // Must precede the subtraction, which is unsigned and would wrap around. After `(push 2)`, a
  // `(pop 3)` is refused with "pop of 3 levels, but only 2 are pushed".
  if (count > pushDepth)
    return error(token, "pop of " + std::to_string(count) + " levels, but only " +
                            std::to_string(pushDepth) + " are pushed");
  pushDepth -= count;
  for (uint64_t left = count; left;) {
    Level &level = levels.back();
    uint64_t taken = std::min(left, level.count);
    level.count -= taken;
    left -= taken;
    if (!level.count) {
      symbols.undoTo(level.mark);
      levels.pop_back();
    }
  }
  terms.create<PopOp>(locationOf(token), uint32_t(count));
  return true;
}

bool ScriptReader::commandReset(bool assertionsOnly, const Token &name) {
  if (!expectClose(assertionsOnly ? "reset-assertions" : "reset"))
    return false;
  // A reset leaves the solver as it was at the start, which is what a new
  // solver scope is: the next command opens one. reset-assertions keeps the
  // logic, so the new scope sets it again.
  solver = SolverOp();
  // Going back to the start drops the bindings of every level, those made outside any push
  // included. The marks in `levels` then refer to nothing, so they are cleared with them.
  symbols.undoTo(0);
  levels.clear();
  pushDepth = 0;
  // Lets a set-logic follow a plain reset. After reset-assertions `logicSet` stays true if a logic
  // was given, so another set-logic is still refused.
  commandSeen = false;
  if (!assertionsOnly || !logicSet) {
    logicSet = false;
    logic.clear();
    return true;
  }
  // `solver` was emptied above, so this opens a second scope after the first, whose operations
  // remain in the module.
  ensureSolver();
  terms.create<SetLogicOp>(locationOf(name), dravn::StringRef(logic));
  return true;
}
