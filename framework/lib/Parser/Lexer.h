//===- Lexer.h - Tokens of the textual IR ---------------------------------===//
//
// The lexer works in place on the source buffer: a token is a kind and a
// slice of the buffer, never a copy. Lines are counted as the lexer moves,
// so every token knows its line and column without a second scan.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_LIB_PARSER_LEXER_H
#define ZORV_LIB_PARSER_LEXER_H

#include "dravn/StringRef.h"

#include <cstdint>
#include <string>

namespace zorv {

enum class TokenKind : uint8_t {
  Eof,
  Error,
  ValueName,  // %name
  BlockLabel, // ^name
  BareId,     // letters, digits, _ $ .
  Integer,    // -?digits
  String,     // "..." (spelling includes the quotes, escapes undecoded)
  BVLiteral,  // #b... or #x...
  LParen, RParen, LBracket, RBracket, LBrace, RBrace,
  Comma, Equal, Colon, Less, Greater, Arrow,
};

struct Token {
  TokenKind kind = TokenKind::Eof;
  dravn::StringRef spelling;
  uint32_t line = 1, column = 1;

  bool is(TokenKind k) const { return kind == k; }
  bool isKeyword(dravn::StringRef word) const {
    return kind == TokenKind::BareId && spelling == word;
  }
};

class Lexer {
public:
  explicit Lexer(dravn::StringRef buffer)
      : cur(buffer.begin()), end(buffer.end()), lineStart(buffer.begin()) {}

  /// The next token. On a lexical error the token has kind Error and
  /// errorMessage() says what is wrong; its line and column point at it.
  Token lex();
  const std::string &errorMessage() const { return error; }

private:
  Token make(TokenKind kind, const char *start) {
    Token t;
    t.kind = kind;
    t.spelling = dravn::StringRef(start, size_t(cur - start));
    t.line = line;
    t.column = uint32_t(start - lineStart) + 1;
    return t;
  }
  Token fail(const char *at, std::string message);
  Token lexString(const char *start);
  Token lexBVLiteral(const char *start);
  void skipWhitespaceAndComments();

  const char *cur, *end, *lineStart;
  uint32_t line = 1;
  std::string error;
};

/// Decodes the escapes of a String token's spelling (quotes included).
std::string decodeString(dravn::StringRef spelling);

} // namespace zorv

#endif
