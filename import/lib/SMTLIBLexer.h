//===- SMTLIBLexer.h - Tokens of SMT-LIB 2 scripts ------------------------===//
//
// Works in place on the source buffer: a token is a kind and a slice of the
// buffer. Lines are counted as the lexer moves, so every token knows its
// line and column. The position can be saved and restored, which is how the
// body of a defined function is read again at each use.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_SMTLIBLEXER_H
#define ZORV_IMPORT_SMTLIBLEXER_H

#include "dravn/StringRef.h"

#include <cstdint>
#include <string>

namespace zorv::smt::import {

enum class TokenKind : uint8_t {
  Eof,
  Error,
  LParen,
  RParen,
  Numeral,  // 0 or digits without a leading zero
  Decimal,  // numeral '.' digits
  Hex,      // #x... (spelling: the digits)
  Binary,   // #b... (spelling: the digits)
  String,   // "..." (spelling: the contents, "" not yet undoubled)
  Symbol,   // simple or |quoted| (spelling: without the bars)
  Keyword,  // :name (spelling: with the colon)
};

struct Token {
  TokenKind kind = TokenKind::Eof;
  dravn::StringRef spelling;
  uint32_t line = 1, column = 1;
  /// Whether a symbol was written between bars.
  bool quoted = false;

  bool is(TokenKind k) const { return kind == k; }
  bool isSymbol(dravn::StringRef word) const {
    return kind == TokenKind::Symbol && !quoted && spelling == word;
  }
};

/// Where the lexer stands; restoring it continues from there.
struct LexerPosition {
  const char *cur;
  const char *lineStart;
  uint32_t line;
};

class Lexer {
public:
  explicit Lexer(dravn::StringRef buffer)
      : cur(buffer.begin()), end(buffer.end()), lineStart(buffer.begin()) {}

  /// The next token. On a lexical error the token has kind Error and
  /// errorMessage() says what is wrong; its line and column point at it.
  Token lex();
  const std::string &errorMessage() const { return error; }

  LexerPosition position() const { return {cur, lineStart, line}; }
  void restore(const LexerPosition &p) {
    cur = p.cur;
    lineStart = p.lineStart;
    line = p.line;
  }

private:
  Token make(TokenKind kind, const char *start, const char *textBegin,
             const char *textEnd, uint32_t tokenLine,
             const char *tokenLineStart) const {
    Token t;
    t.kind = kind;
    t.spelling = dravn::StringRef(textBegin, size_t(textEnd - textBegin));
    t.line = tokenLine;
    t.column = uint32_t(start - tokenLineStart) + 1;
    return t;
  }
  Token fail(const char *at, std::string message);
  void skipWhitespaceAndComments();

  const char *cur, *end, *lineStart;
  uint32_t line = 1;
  std::string error;
};

} // namespace zorv::smt::import

#endif
