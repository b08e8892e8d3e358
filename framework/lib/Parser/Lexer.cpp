//===- Lexer.cpp - Tokens of the textual IR -------------------------------===//
#include "Lexer.h"

using namespace zorv;

namespace {
// Reads string and bit-vector literals, builds error tokens and decodes string escapes. The two
// literal readers start behind the opening character, move cur forward and end in either a token
// or an error with its message. A string token keeps its escapes as written; decodeString turns
// them into bytes later and relies on lexString having checked them.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string describeChar(char c) {
  auto u = (unsigned char)c;
  // Spaces, control characters and bytes from 0x7f up would not show well in a message, so they
  // appear as hex: 0xef gives "byte 0xef".
  if (u >= 0x21 && u < 0x7f)
    return std::string("'") + c + "'";
  static const char hex[] = "0123456789abcdef";
  return std::string("byte 0x") + hex[u >> 4] + hex[u & 15];
}
} // namespace

void Lexer::failUnexpected(Token &t, const char *at, const char *where) {
  // Editors put one before the text without showing it.
  if (!*where && (unsigned char)at[0] == 0xef && end - at >= 3 &&
      (unsigned char)at[1] == 0xbb && (unsigned char)at[2] == 0xbf)
    return fail(t, at, "unexpected UTF-8 byte-order mark");
  return fail(t, at, "unexpected " + describeChar(*at) + where);
}

void Lexer::fail(Token &t, const char *at, std::string message) {
  error = std::move(message);
  t.kind = TokenKind::Error;
  t.spelling = dravn::StringRef(at, 0);
  t.line = line;
  // The column is counted from lineStart, so the position must lie on the current line.
  t.column = uint32_t(at - lineStart) + 1;
}

void Lexer::lexString(Token &t, const char *start) {
  while (cur != end) {
    char c = *cur;
    if (c == '"') {
      ++cur;
      return make(t, TokenKind::String, start);
    }
    // A raw line feed ends the search, so no string spans lines and the line count stays right.
    if (c == '\n')
      break;
    if (c == '\\') {
      const char *escape = cur;
      ++cur;
      if (cur == end)
        break;
      char e = *cur;
      if (e == '\\' || e == '"' || e == 'n' || e == 't') {
        ++cur;
        continue;
      }
      if (cur + 1 < end && isHexDigit(cur[0]) && isHexDigit(cur[1])) {
        cur += 2;
        continue;
      }
      return fail(t, escape, "invalid escape in string");
    }
    ++cur;
  }
  return fail(t, start, "unterminated string");
}

void Lexer::lexBVLiteral(Token &t, const char *start) {
  if (cur == end || (*cur != 'b' && *cur != 'x'))
    return fail(t, start, "expected '#b' or '#x' to start a bit-vector literal");
  bool binary = *cur == 'b';
  ++cur;
  const char *digits = cur, *p = cur;
  // Taking all identifier characters makes #b102 an error at the 2 instead of two tokens.
  while (p != end && isBareIdChar(*p)) {
    if (binary ? (*p != '0' && *p != '1') : !isHexDigit(*p)) {
      cur = p;
      return fail(t, p, std::string("invalid ") + (binary ? "binary" : "hex") +
                         " digit " + describeChar(*p) +
                         " in bit-vector literal");
    }
    ++p;
  }
  cur = p;
  if (cur == digits)
    return fail(t, start, std::string("expected digits after '#") +
                           (binary ? 'b' : 'x') + "'");
  return make(t, TokenKind::BVLiteral, start);
}

std::string zorv::decodeString(dravn::StringRef spelling) {
  std::string out;
  out.reserve(spelling.size());
  auto hexValue = [](char c) {
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
  };
  // The bounds leave out both quotes.
  for (size_t i = 1; i + 1 < spelling.size(); ++i) {
    char c = spelling[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    char e = spelling[++i];
    switch (e) {
    case 'n':
      out.push_back('\n');
      break;
    case 't':
      out.push_back('\t');
      break;
    case '\\':
    case '"':
      out.push_back(e);
      break;
    default:
      // Two hex digits make one byte: \41 gives 4 * 16 + 1 = 65, the letter A.
      out.push_back(char(hexValue(e) * 16 + hexValue(spelling[i + 1])));
      ++i;
      break;
    }
  }
  return out;
}
