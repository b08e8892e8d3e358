//===- SortReader.cpp - SMT-LIB sorts onto the SMT dialect's types --------===//
//
// Sorts are read with an explicit stack, so a deeply nested sort costs no
// C++ stack. A parametric define-sort is read again at each use with its
// parameters bound; a definition can only use earlier ones, and the depth of
// such expansions is capped.
//
//===----------------------------------------------------------------------===//
#include "ScriptReader.h"

#include "zorv/IR/ZORVContext.h"

#include <algorithm>
#include <string>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::import;

namespace {
// Reads one sort from the token stream and yields its Type, or a null Type once reading has
// failed. A lone symbol goes straight to resolveSortSymbol, while a parenthesis enters
// readSortApplication, which resolves an application when its closing parenthesis arrives. A
// parametric definition leads from there through expandSortDefinition back into readSort, with the
// shared lexer moved to the definition's body. The lexer position, the current owner and the
// symbol table's mark are put back after that, so the outer reading continues where it stopped.
constexpr unsigned maxSortExpansionDepth = 64;
}

// Expects the caller to have taken `first` from the lexer already. On success the lexer stands
// right after the sort.
Type ScriptReader::readSort(const Token &first) {
  if (failed)
    return Type();
  if (first.is(TokenKind::Symbol)) {
    std::vector<Type> none;
    // Passing false for `applied` is what tells a bare `S` from `(S)`, since both arrive with no
    // arguments.
    return resolveSortSymbol(first, none, false);
  }
  if (!first.is(TokenKind::LParen)) {
    if (!first.is(TokenKind::Error))
      error(first, "expected a sort, got " + describe(first));
    return Type();
  }
  return readSortApplication(first);
}

// Finished sorts collect in `sorts`, and each open application remembers where its own begin. For
// (Array Int (Array Int Bool)) the outer frame has base 0 and the inner one base 1. At the first
// ')' `sorts` holds Int, Int, Bool; the last two become the inner array, leaving two entries for
// the outer ')' to turn into one.
Type ScriptReader::readSortApplication(const Token &open) {
  struct SortFrame {
    Token head;
    size_t base;
  };
  std::vector<SortFrame> stack;
  std::vector<Type> sorts;
  Token token = open;
  while (true) {
    if (token.is(TokenKind::LParen)) {
      Token head = next();
      if (head.isSymbol("_")) {
        Token name = next();
        if (!name.isSymbol("BitVec")) {
          if (name.is(TokenKind::Symbol)) {
            dravn::StringRef theory = unsupportedTheoryOfSort(name.spelling);
            if (!theory.empty())
              error(name, "unsupported theory: " + theory.str() + " ('" +
                              name.spelling.str() + "')");
            else
              error(name, "unknown indexed sort '" + name.spelling.str() + "'");
          } else if (!failed) {
            error(name, "expected 'BitVec' after '_', got " + describe(name));
          }
          return Type();
        }
        Token widthToken = next();
        std::optional<uint64_t> width = readIndex(widthToken);
        if (!width)
          return Type();
        // The width is cast to int64_t below, so a value past INT64_MAX is refused along with
        // zero.
        if (*width == 0 || *width > uint64_t(INT64_MAX)) {
          error(widthToken, "the width of a bit-vector sort must be at least 1");
          return Type();
        }
        if (!expectClose("a bit-vector sort"))
          return Type();
        // No frame is pushed for a bit-vector sort: expectClose has dealt with its ')', so it
        // counts as a finished argument at once.
        sorts.push_back(BitVectorType::get(&context, int64_t(*width)));
      } else if (head.is(TokenKind::Symbol)) {
        stack.push_back({head, sorts.size()});
      } else {
        if (!failed)
          error(head, "expected a sort symbol after '(', got " + describe(head));
        return Type();
      }
    } else if (token.is(TokenKind::Symbol)) {
      std::vector<Type> none;
      Type sort = resolveSortSymbol(token, none, false);
      if (!sort)
        return Type();
      sorts.push_back(sort);
    } else if (token.is(TokenKind::RParen) && !stack.empty()) {
      SortFrame frame = stack.back();
      stack.pop_back();
      std::vector<Type> args(sorts.begin() + ptrdiff_t(frame.base), sorts.end());
      Type sort = withinTextualNesting(
          frame.head, resolveSortSymbol(frame.head, args, true));
      if (!sort)
        return Type();
      // The arguments must go before the result is pushed, so that the enclosing frame sees one
      // sort in their place.
      sorts.resize(frame.base);
      sorts.push_back(sort);
    } else {
      if (!failed)
        error(token, "expected a sort, got " + describe(token));
      return Type();
    }
    if (failed)
      return Type();
    // Leaving before the next token is fetched keeps whatever follows the sort for the caller.
    if (stack.empty())
      return sorts.back();
    token = next();
  }
}

// Measures nesting from the nested sorts' recorded values: Int has 0, (Array Int Bool) has 1, and
// an array holding that array has 2. A nesting equal to the limit still passes. A null sort is
// handed back as it is, its error having been reported where it failed.
Type ScriptReader::withinTextualNesting(const Token &at, Type sort) {
  if (!sort || sort.getNestedTypes().empty())
    return sort;
  // Every sort with nested sorts passes through here as it is made, so its
  // nested sorts are already known.
  auto known = sortNesting.find(sort);
  if (known != sortNesting.end())
    return sort;
  unsigned nesting = 0;
  for (Type nested : sort.getNestedTypes()) {
    auto inner = sortNesting.find(nested);
    nesting = std::max(nesting, inner == sortNesting.end() ? 0u : inner->second);
  }
  ++nesting;
  if (nesting > maxTextualTypeNesting) {
    error(at, "sorts nested more than " + std::to_string(maxTextualTypeNesting) +
                  " levels deep are not supported");
    return Type();
  }
  sortNesting.try_emplace(sort, nesting);
  return sort;
}

// Bindings made by the script are looked up before the built-in names, so a visible binding wins
// over Bool, Int or Array. `applied` is true when the symbol stood after a parenthesis.
Type ScriptReader::resolveSortSymbol(const Token &symbol, std::vector<Type> &args,
                                     bool applied) {
  dravn::StringRef name = symbol.spelling;
  SymbolId id = symbols.intern(name);
  auto arityError = [&](size_t expected) {
    error(symbol, "the sort '" + name.str() + "' takes " +
                      std::to_string(expected) +
                      (expected == 1 ? " parameter" : " parameters") +
                      ", got " + std::to_string(args.size()));
    return Type();
  };
  if (const Binding *binding = symbols.lookupSort(id, owner)) {
    switch (binding->kind) {
    case BindingKind::DeclaredSort:
      // The count alone would let `(S)` pass for a sort of arity 0, because no arguments match an
      // arity of 0; the second test refuses it.
      if (args.size() != binding->index || (applied && !binding->index))
        return arityError(binding->index);
      return SortType::get(&context, name,
                           TypeRange(dravn::ArrayRef<Type>(args)));
    case BindingKind::SortParameter:
      if (applied)
        return arityError(0);
      return binding->type;
    case BindingKind::DefinedSort:
      // A definition whose binding carries a type is already a finished sort; the others are read
      // again from their body.
      if (binding->type) {
        if (applied)
          return arityError(0);
        return binding->type;
      }
      return expandSortDefinition(symbol, binding->index, args);
    default:
      break;
    }
  }
  if (name == "Bool" || name == "Int") {
    if (applied)
      return arityError(0);
    return name == "Bool" ? Type(BoolType::get(&context))
                          : Type(IntType::get(&context));
  }
  if (name == "Array") {
    if (args.size() != 2)
      return arityError(2);
    return ArrayType::get(&context, args[0], args[1]);
  }
  dravn::StringRef theory = unsupportedTheoryOfSort(name);
  if (!theory.empty())
    error(symbol, "unsupported theory: " + theory.str() + " ('" + name.str() +
                      "')");
  else
    error(symbol, "unknown sort '" + name.str() + "'");
  return Type();
}

// The arguments were resolved under the caller's owner before this is called, so the body sees
// finished types and not the tokens they came from.
Type ScriptReader::expandSortDefinition(const Token &at, uint32_t definition,
                                        std::vector<Type> &args) {
  const SortDefinition &def = sortDefinitions[definition];
  if (args.size() != def.params.size()) {
    error(at, "the sort '" + at.spelling.str() + "' takes " +
                  std::to_string(def.params.size()) + " parameters, got " +
                  std::to_string(args.size()));
    return Type();
  }
  // Tested before the depth is raised, so 64 expansions may be open at once and the next one is
  // refused.
  if (sortExpansionDepth >= maxSortExpansionDepth) {
    error(at, "sort definitions nested more than " +
                  std::to_string(maxSortExpansionDepth) + " deep");
    return Type();
  }
  LexerPosition resume = lexer.position();
  uint32_t savedOwner = owner;
  size_t mark = symbols.mark();
  // A fresh owner hides the parameters of an enclosing expansion from this body, while
  // command-level bindings stay visible.
  owner = nextOwner++;
  for (size_t i = 0; i < args.size(); ++i)
    symbols.bind({def.params[i], noBinding, owner, BindingKind::SortParameter,
                  0, Value(), args[i]},
                 true);
  lexer.restore(def.body);
  ++sortExpansionDepth;
  // This must follow both the binding of the parameters and the move of the lexer, since next()
  // takes the body's first token. A failed read returns a null Type and still runs the restoring
  // steps below.
  Type sort = readSort(next());
  --sortExpansionDepth;
  symbols.undoTo(mark);
  owner = savedOwner;
  lexer.restore(resume);
  return sort;
}
