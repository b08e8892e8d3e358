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
#include <cstring>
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

  /// Reads the next token into `t`, field by field: the parser keeps one
  /// token and reads it at once, and a token returned by value would be
  /// copied through memory on every call. On a lexical error the token has
  /// kind Error and errorMessage() says what is wrong; its line and column
  /// point at it. Inline, with the scanning loops: the parser reads a token
  /// every few bytes. Its entry is kept on a 32-byte boundary: builds that
  /// placed it on an odd 16-byte one parsed 3% to 4% slower, with nothing
  /// else changed.
  [[gnu::aligned(32)]] inline void lex(Token &t);
  const std::string &errorMessage() const { return error; }
  /// Continues lexing at `position`, which must lie on the current line
  /// (between the current position and the next line feed).
  void skipTo(const char *position) { cur = position; }

private:
  void make(Token &t, TokenKind kind, const char *start) {
    t.kind = kind;
    t.spelling = dravn::StringRef(start, size_t(cur - start));
    t.line = line;
    t.column = uint32_t(start - lineStart) + 1;
  }
  void fail(Token &t, const char *at, std::string message);
  /// Fails with "unexpected" and the byte at `at`, then `where`.
  void failUnexpected(Token &t, const char *at, const char *where);
  void lexString(Token &t, const char *start);
  void lexBVLiteral(Token &t, const char *start);
  inline void skipWhitespaceAndComments();
  /// The first position from `p` on whose byte is in none of `classes`.
  inline const char *skipWhile(const char *p, uint8_t classes) const;

  const char *cur, *end, *lineStart;
  uint32_t line = 1;
  std::string error;
};

namespace detail {
/// Character classes of the lexer, one bit each, indexed by byte.
enum : uint8_t { letterClass = 1, digitClass = 2, idPunctClass = 4, dashClass = 8 };
struct CharClasses {
  uint8_t bits[256] = {};
  constexpr CharClasses() {
    for (int c = 'a'; c <= 'z'; ++c)
      bits[c] = letterClass;
    for (int c = 'A'; c <= 'Z'; ++c)
      bits[c] = letterClass;
    for (int c = '0'; c <= '9'; ++c)
      bits[c] = digitClass;
    bits[int('_')] = bits[int('$')] = bits[int('.')] = idPunctClass;
    bits[int('-')] = dashClass;
  }
};
inline constexpr CharClasses charClasses;
inline bool inClass(char c, uint8_t classes) {
  return charClasses.bits[(unsigned char)c] & classes;
}
} // namespace detail

/// Characters of a value name or block label after its '%' or '^'.
inline bool isValueNameChar(char c) {
  using namespace detail;
  return inClass(c, letterClass | digitClass | idPunctClass | dashClass);
}
/// Characters of a bare identifier after its first.
inline bool isBareIdChar(char c) {
  using namespace detail;
  return inClass(c, letterClass | digitClass | idPunctClass);
}

/// Whether the `size` bytes at `a` and `b` are equal. The texts the parser
/// compares (type texts, operation names, attribute lists) are short: up to
/// 16 bytes take two loads each, without a call.
inline bool sameText(const char *a, const char *b, size_t size) {
  if (size >= 8 && size <= 16) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + size - 8, 8);
    std::memcpy(&b1, b + size - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (size < 8) {
    for (size_t i = 0; i < size; ++i)
      if (a[i] != b[i])
        return false;
    return true;
  }
  // Longer texts differ most often in their last bytes (lists of numbered
  // constants): those go first.
  uint64_t a1, b1;
  std::memcpy(&a1, a + size - 8, 8);
  std::memcpy(&b1, b + size - 8, 8);
  return a1 == b1 && std::memcmp(a, b, size - 8) == 0;
}
inline bool sameText(dravn::StringRef a, dravn::StringRef b) {
  return a.size() == b.size() && sameText(a.data(), b.data(), a.size());
}

// The scanning loops step a local pointer: a byte read through a char
// pointer may alias the lexer's own fields, so stepping `cur` itself would
// store it back on every byte.

inline void Lexer::skipWhitespaceAndComments() {
  const char *p = cur;
  while (p != end) {
    char c = *p;
    if (c == '\n') {
      ++p;
      ++line;
      lineStart = p;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++p;
    } else if (c == '/' && p + 1 != end && p[1] == '/') {
      while (p != end && *p != '\n')
        ++p;
    } else {
      break;
    }
  }
  cur = p;
}

inline const char *Lexer::skipWhile(const char *p, uint8_t classes) const {
  const char *stop = end;
  while (p != stop && detail::inClass(*p, classes))
    ++p;
  return p;
}

inline void Lexer::lex(Token &t) {
  using namespace detail;
  skipWhitespaceAndComments();
  const char *start = cur;
  if (cur == end)
    return make(t, TokenKind::Eof, start);
  char c = *cur++;
  switch (c) {
  case '(':
    return make(t, TokenKind::LParen, start);
  case ')':
    return make(t, TokenKind::RParen, start);
  case '[':
    return make(t, TokenKind::LBracket, start);
  case ']':
    return make(t, TokenKind::RBracket, start);
  case '{':
    return make(t, TokenKind::LBrace, start);
  case '}':
    return make(t, TokenKind::RBrace, start);
  case ',':
    return make(t, TokenKind::Comma, start);
  case '=':
    return make(t, TokenKind::Equal, start);
  case ':':
    return make(t, TokenKind::Colon, start);
  case '<':
    return make(t, TokenKind::Less, start);
  case '>':
    return make(t, TokenKind::Greater, start);
  case '"':
    return lexString(t, start);
  case '#':
    return lexBVLiteral(t, start);
  case '%':
  case '^': {
    cur = skipWhile(cur, letterClass | digitClass | idPunctClass | dashClass);
    if (cur == start + 1)
      return fail(t, start, c == '%' ? "expected a value name after '%'"
                                  : "expected a block name after '^'");
    return make(t, c == '%' ? TokenKind::ValueName : TokenKind::BlockLabel, start);
  }
  case '-':
    if (cur != end && *cur == '>') {
      ++cur;
      return make(t, TokenKind::Arrow, start);
    }
    if (cur == end || !inClass(*cur, digitClass))
      return fail(t, start, "unexpected character '-'");
    [[fallthrough]];
  default:
    if (inClass(c, digitClass | dashClass)) {
      cur = skipWhile(cur, digitClass);
      if (cur != end && isBareIdChar(*cur))
        return failUnexpected(t, cur, " in integer");
      return make(t, TokenKind::Integer, start);
    }
    if (inClass(c, letterClass) || c == '_') {
      cur = skipWhile(cur, letterClass | digitClass | idPunctClass);
      return make(t, TokenKind::BareId, start);
    }
    return failUnexpected(t, start, "");
  }
}

/// Decodes the escapes of a String token's spelling (quotes included).
std::string decodeString(dravn::StringRef spelling);

} // namespace zorv

#endif
