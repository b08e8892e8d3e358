//===- SMTLIBLexer.cpp - Tokens of SMT-LIB 2 scripts ----------------------===//
#include "SMTLIBLexer.h"

#include <cstdio>

using namespace zorv::smt::import;

namespace {

// Cuts the script into tokens, one per call of lexOther, which first skips blanks and comments and
// then chooses the token's form by its first character. The position, the line number and the
// start of that line are shared state, moved forward together wherever a line feed is passed. A
// lexical error stores its message, yields an Error token and moves the position to the end, so
// the next call of lexOther gives Eof.
bool isSymbolChar(char c) { return symbolChars[c]; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// The length of the UTF-8 sequence at `p` (before `end`), or 0 when it is
/// not a valid one.
size_t utf8SequenceLength(const unsigned char *p, const unsigned char *end) {
  unsigned char c = p[0];
  if (c < 0x80)
    return 1;
  size_t length;
  uint32_t min;
  uint32_t cp;
  if ((c & 0xe0) == 0xc0) {
    length = 2, min = 0x80, cp = c & 0x1f;
  } else if ((c & 0xf0) == 0xe0) {
    length = 3, min = 0x800, cp = c & 0x0f;
  } else if ((c & 0xf8) == 0xf0) {
    length = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the buffer
  // is never read past it.
  if (size_t(end - p) < length)
    return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xc0) != 0x80)
      return 0;
    cp = (cp << 6) | (p[i] & 0x3f);
  }
  // The minimum rejects overlong forms: c0 af decodes to 0x2f, below the 0x80 that two bytes
  // require. Surrogates and values past 0x10ffff are rejected too. For c3 a9 the result is (3 <<
  // 6) | 0x29 = 0xe9, which passes with length 2.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
    return 0;
  return length;
}

} // namespace

// The token takes the current line and its start, so a caller reporting a place on an earlier line
// must put both back first.
Token Lexer::fail(const char *at, std::string message) {
  error = std::move(message);
  Token t = make(TokenKind::Error, at, at, at, line, lineStart);
  cur = end; // nothing after a lexical error is read
  return t;
}

void Lexer::skipWhitespaceAndComments() {
  while (cur < end) {
    char c = *cur;
    // Only the line feed counts as a line end, so CR LF advances the count once. The comment
    // branch stops in front of it and leaves the counting to this one.
    if (c == '\n') {
      ++line;
      lineStart = ++cur;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++cur;
    } else if (c == ';') {
      // A comment may hold any bytes; it ends at the line feed.
      while (cur < end && *cur != '\n')
        ++cur;
    } else {
      return;
    }
  }
}

Token Lexer::lexOther() {
  skipWhitespaceAndComments();
  if (cur == end)
    return make(TokenKind::Eof, cur, cur, cur, line, lineStart);
  const char *start = cur;
  char c = *cur;
  if (c == '(') {
    ++cur;
    return make(TokenKind::LParen, start, start, cur, line, lineStart);
  }
  if (c == ')') {
    ++cur;
    return make(TokenKind::RParen, start, start, cur, line, lineStart);
  }
  if (isDigit(c)) {
    while (cur < end && isDigit(*cur))
      ++cur;
    TokenKind kind = TokenKind::Numeral;
    // The dot is taken only when a digit follows: 12.5 is one Decimal, while for 12. the position
    // stays on the dot and the check below decides.
    if (cur + 1 < end && *cur == '.' && isDigit(cur[1])) {
      ++cur;
      while (cur < end && isDigit(*cur))
        ++cur;
      kind = TokenKind::Decimal;
    }
    if (cur < end && isSymbolChar(*cur))
      return fail(cur, "unexpected character after a number");
    return make(kind, start, start, cur, line, lineStart);
  }
  if (c == '#') {
    ++cur;
    if (cur < end && (*cur == 'x' || *cur == 'b')) {
      bool hex = *cur == 'x';
      const char *digits = ++cur;
      while (cur < end && (hex ? isHexDigit(*cur) : (*cur == '0' || *cur == '1')))
        ++cur;
      if (cur == digits)
        return fail(start, hex ? "expected hexadecimal digits after '#x'"
                               : "expected binary digits after '#b'");
      if (cur < end && isSymbolChar(*cur))
        return fail(cur, hex ? "invalid digit in a hexadecimal literal"
                             : "invalid digit in a binary literal");
      // The text starts after the prefix, so #x1F carries 1F; the kind alone tells the base.
      return make(hex ? TokenKind::Hex : TokenKind::Binary, start, digits, cur,
                  line, lineStart);
    }
    return fail(start, "expected '#x' or '#b'");
  }
  if (c == '"' || c == '|') {
    // Strings and quoted symbols may span lines; the token keeps the place
    // where it began.
    uint32_t tokenLine = line;
    const char *tokenLineStart = lineStart;
    const char *text = ++cur;
    while (true) {
      if (cur == end) {
        // Reported where the token began, which may be lines back.
        line = tokenLine;
        lineStart = tokenLineStart;
        return fail(start, c == '"' ? "unterminated string literal"
                                    : "unterminated quoted symbol");
      }
      if (*cur == c) {
        // A doubled quote stays doubled in the token's text: the literal "a""b" yields a""b, and
        // whoever uses the value has to merge the pair. Bars have no such escape, so the next one
        // ends the symbol.
        if (c == '"' && cur + 1 < end && cur[1] == '"') {
          cur += 2; // "" stands for one quote
          continue;
        }
        break;
      }
      if (c == '|' && *cur == '\\')
        return fail(cur, "a quoted symbol must not contain '\\'");
      // The line count moves on inside the literal, so an error at a later backslash is located on
      // its own line, not where the symbol began.
      if (*cur == '\n') {
        ++line;
        lineStart = cur + 1;
      }
      ++cur;
    }
    // Bytes of 0x80 and above are kept as they are, whether or not they
    // form UTF-8: the solvers read them so, and the export writes them.
    ++cur;
    // The text excludes both delimiters and may be empty, as for "" or ||.
    Token t = make(c == '"' ? TokenKind::String : TokenKind::Symbol, start,
                   text, cur - 1, tokenLine, tokenLineStart);
    // Both spellings of a symbol share one kind; this flag is what still tells |let| from let.
    t.quoted = c == '|';
    return t;
  }
  if (c == ':') {
    ++cur;
    while (cur < end && isSymbolChar(*cur))
      ++cur;
    // Only the colon was consumed, so there is no name. Otherwise the colon remains part of the
    // text.
    if (cur == start + 1)
      return fail(start, "expected a keyword after ':'");
    return make(TokenKind::Keyword, start, start, cur, line, lineStart);
  }
  if (isSymbolChar(c)) {
    while (cur < end && isSymbolChar(*cur))
      ++cur;
    return make(TokenKind::Symbol, start, start, cur, line, lineStart);
  }
  auto byte = static_cast<unsigned char>(c);
  // Both branches fail; the sequence check only picks the message, separating malformed bytes from
  // a valid character in the wrong place.
  if (byte >= 0x80) {
    if (!utf8SequenceLength(reinterpret_cast<const unsigned char *>(cur),
                            reinterpret_cast<const unsigned char *>(end)))
      return fail(start, "invalid UTF-8");
    return fail(start, "unexpected character outside a string, quoted "
                       "symbol or comment");
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", unsigned(byte));
  // Control characters are shown by their code, since printing them raw would garble the message.
  if (byte < 0x20 || byte == 0x7f)
    return fail(start, std::string("unexpected control character ") + hex);
  return fail(start, std::string("unexpected character '") + c + "'");
}
