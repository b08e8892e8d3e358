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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

/// The characters of a simple symbol: letters, digits and ~!@$%^&*_-+=<>.?/
struct SymbolChars {
  bool table[256] = {};
  constexpr SymbolChars() {
    for (int c = 'a'; c <= 'z'; ++c)
      table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
      table[c] = true;
    for (int c = '0'; c <= '9'; ++c)
      table[c] = true;
    for (const char *p = "~!@$%^&*_-+=<>.?/"; *p; ++p)
      table[static_cast<unsigned char>(*p)] = true;
  }
  bool operator[](char c) const { return table[static_cast<unsigned char>(c)]; }
};
inline constexpr SymbolChars symbolChars;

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
  /// Parentheses, simple symbols and numerals, most of a script, are read
  /// here, in the caller, which also builds the token in place; the rest is
  /// read by lexOther.
  Token lex() {
    skipBlanks();
    if (cur < end) {
      const char *start = cur;
      char c = *cur;
      if (c == '(' || c == ')') {
        ++cur;
        return make(c == '(' ? TokenKind::LParen : TokenKind::RParen, start,
                    start, cur, line, lineStart);
      }
      if (symbolChars[c] && !(c >= '0' && c <= '9')) {
        ++cur;
        while (cur < end && symbolChars[*cur])
          ++cur;
        return make(TokenKind::Symbol, start, start, cur, line, lineStart);
      }
      if (c >= '0' && c <= '9') {
        const char *p = cur + 1;
        while (p < end && *p >= '0' && *p <= '9')
          ++p;
        // A decimal, or a numeral run into a symbol, is lexOther's.
        if (p == end || (*p != '.' && !symbolChars[*p])) {
          cur = p;
          return make(TokenKind::Numeral, start, start, cur, line, lineStart);
        }
      }
    }
    return lexOther();
  }
  const std::string &errorMessage() const { return error; }

  LexerPosition position() const { return {cur, lineStart, line}; }
  void restore(const LexerPosition &p) {
    cur = p.cur;
    lineStart = p.lineStart;
    line = p.line;
  }

private:
  /// Skips spaces, tabs and line feeds. Scripts written by tools indent
  /// their lines, so a run of spaces is skipped 16 bytes at a time.
  void skipBlanks() {
    while (cur < end) {
      char c = *cur;
      if (c == '\n') {
        ++line;
        lineStart = ++cur;
        continue;
      }
      if (c != ' ' && c != '\t')
        return;
#ifdef __SSE2__
      if (c == ' ' && end - cur >= 16 && cur[1] == ' ') {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur));
        unsigned spaces = unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '))));
        cur += spaces == 0xffff ? 16 : __builtin_ctz(~spaces);
        continue;
      }
#endif
      ++cur;
    }
  }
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
  Token lexOther();
  Token fail(const char *at, std::string message);
  void skipWhitespaceAndComments();

  const char *cur, *end, *lineStart;
  uint32_t line = 1;
  std::string error;
};

} // namespace zorv::smt::import

#endif
