//===- ParseTypesAndAttributes.cpp - Types and attributes of the IR text ---===//
#include "IRParser.h"

#include "zorv/Dialect/SMT/SMTAttributes.h"
#include "zorv/Dialect/SMT/SMTTypes.h"

#include "dravn/APInt.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

using namespace zorv;
using namespace zorv::irparser;

namespace {

/// Attribute arrays deeper than this are rejected, as types deeper than
/// maxTextualTypeNesting are; both are parsed recursively.
constexpr unsigned maxAttributeDepth = 256;

/// A non-negative decimal that fits int64_t; nothing for other text.
std::optional<int64_t> parseWidth(StringRef digits) {
  int64_t value = 0;
  auto [end, error] =
      std::from_chars(digits.begin(), digits.end(), value);
  // Each test rejects something different. The error code covers text without digits and overflow,
  // as for 9223372036854775808. The end check covers text left over after the digits. The sign
  // check is needed because from_chars accepts a leading minus for a signed type.
  if (error != std::errc() || end != digits.end() || value < 0)
    return std::nullopt;
  return value;
}

/// The fewest bits that hold the value as a two's-complement number, as
/// for integers read through dravn::APInt::fromDecimal: 1 for zero, and
/// -2^k takes k + 1 bits.
unsigned signedBitsOf(uint64_t magnitude, bool negative) {
  if (magnitude == 0)
    return 1;
  // A negative number reaches one further than a positive one of the same width, so its magnitude
  // is lowered by one before counting: -8 gives 7, three bits plus the sign, so 4, while +8 gives
  // four bits plus the sign, so 5. For -1 nothing is left, and the count of leading zeros is
  // undefined for 0, hence the separate case.
  uint64_t bits = negative ? magnitude - 1 : magnitude;
  return bits ? unsigned(64 - __builtin_clzll(bits)) + 1 : 1;
}

/// The value of a hex digit the lexer accepted.
uint64_t hexDigitValue(char c) {
  if (c <= '9')
    return uint64_t(c - '0');
  // Setting bit 0x20 turns an upper-case letter into its lower-case form, so 'F' and 'f' both give
  // 5 + 10 = 15.
  return uint64_t((c | 0x20) - 'a' + 10);
}

} // namespace

// Parses a type nested in another one. Passing depth + 1 counts the level towards the nesting
// limit and also keeps parseType away from the cache. The first token is copied because it is
// consumed by the time the kind of the type is known, and the error has to point at it. A null
// type has already been reported and is passed on without a second message.
Type Parser::parseSMTType(unsigned depth, const char *what) {
  Token at = token;
  Type type = parseType(depth + 1);
  if (type && !smt::isAnySMTValueType(type)) {
    emitError(at, dravn::Twine("expected an SMT type as ") + what);
    return Type();
  }
  return type;
}

// Only outermost types, at depth 0, go through the cache. Nested ones are parsed directly, since
// the text of the whole type covers them.
Type Parser::parseType(unsigned depth) {
  if (depth > 0)
    return parseTypeText(depth);
  if (Type cached = reuseCachedType())
    return cached;
  // Parsing moves the current token, so the start of the text is taken first. On success the text
  // runs from here to the end of the last token consumed.
  const char *start = token.spelling.data();
  Type type = parseTypeText(0);
  if (!type)
    return type;
  // A type on one line can be recognised by its text alone.
  StringRef text(start, size_t(previousEnd - start));
  if (text.find('\n') == StringRef::npos) {
    // Slots are filled in turn and the oldest entry is overwritten. The stored text is a view of
    // the source buffer, which therefore has to outlive the cache.
    typeCache[nextTypeSlot] = {text, type};
    nextTypeSlot = (nextTypeSlot + 1) % typeCacheSize;
  }
  return type;
}

// Compares the characters at the current token with the cached texts, without lexing them. A null
// result leaves the lexer and the token untouched, so the caller can still parse normally.
Type Parser::reuseCachedType() {
  // Every type begins with a keyword; anything else (an error token too)
  // takes the long way.
  if (!token.is(TokenKind::BareId))
    return Type();
  const char *start = token.spelling.data();
  size_t left = size_t(bufferEnd - start);
  for (const CachedType &entry : typeCache) {
    size_t size = entry.text.size();
    // An empty text marks a slot not filled yet. The check against the remaining length must come
    // before the comparison, which would otherwise read past the end of the buffer.
    if (size == 0 || size > left ||
        !sameText(start, entry.text.data(), size))
      continue;
    // The text must end where a token ends: "bool" is not "boolx".
    if (size < left && isBareIdChar(entry.text.back()) &&
        isBareIdChar(start[size]))
      continue;
    // The lexer jumps behind the text and reads one token, so the caller finds the same current
    // token as after a full parse.
    lexer.skipTo(start + size);
    consume();
    return entry.type;
  }
  return Type();
}

// Chooses the form of the type by its first word and recurses through parseSMTType for the types
// inside it. Every failure reports its error and returns a null type, so callers only need to test
// for null.
Type Parser::parseTypeText(unsigned depth) {
  if (depth > maxTextualTypeNesting) {
    emitError("types are nested too deeply");
    return Type();
  }
  // The fixed nesting limit does not know how large the stack of the running thread is, so the
  // space left is checked as well at each level. Depth counts from 0, which is why the message
  // adds one.
  if (stackSpace.isBelow()) {
    emitError(dravn::Twine("types nested ") + dravn::Twine(uint64_t(depth) + 1) +
              " deep do not fit on this thread's stack");
    return Type();
  }
  Token start = token;
  if (!token.is(TokenKind::BareId)) {
    emitError("expected a type");
    return Type();
  }
  StringRef word = token.spelling;
  ZORVContext *ctx = &context;
  if (word == "bool") {
    consume();
    return smt::BoolType::get(ctx);
  }
  if (word == "int") {
    consume();
    return smt::IntType::get(ctx);
  }
  // The length test keeps a lone "i" out: its remainder is empty, and a search for a non-digit in
  // empty text finds nothing, just as in "32". Words with other characters after the 'i' fall
  // through to the unknown type error.
  if (word.size() > 1 && word[0] == 'i' &&
      word.substr(1).find_first_not_of("0123456789") == StringRef::npos) {
    consume();
    std::optional<int64_t> width = parseWidth(word.substr(1));
    // No value here means overflow, since the characters are known to be digits. A width of zero,
    // as in "i0", is refused too.
    if (!width || *width == 0) {
      emitError(start, "integer type width must be between 1 and 2^63-1");
      return Type();
    }
    return IntegerType::get(ctx, *width);
  }
  if (word == "bv") {
    consume();
    if (failed(expect(TokenKind::Less, "'<' after 'bv'")))
      return Type();
    Token widthToken = token;
    if (!token.is(TokenKind::Integer)) {
      emitError("expected a bit-vector width");
      return Type();
    }
    std::optional<int64_t> width = parseWidth(token.spelling);
    // The sign is tested before the missing value, because parseWidth returns nothing both for
    // "-5" and for a number that is too large. After this test a missing value can only mean
    // overflow, so each case gets its own message.
    if (token.spelling[0] == '-' || (width && *width == 0)) {
      emitError(widthToken, "bit-vector width must be at least 1");
      return Type();
    }
    if (!width) {
      emitError(widthToken, "bit-vector width must be at most 2^63-1");
      return Type();
    }
    consume();
    if (failed(expect(TokenKind::Greater, "'>' after the bit-vector width")))
      return Type();
    return smt::BitVectorType::get(ctx, *width);
  }
  if (word == "array") {
    consume();
    if (failed(expect(TokenKind::Less, "'<' after 'array'")))
      return Type();
    Type domain = parseSMTType(depth, "array domain");
    if (!domain || failed(expect(TokenKind::Arrow, "'->' in array type")))
      return Type();
    Type range = parseSMTType(depth, "array range");
    if (!range || failed(expect(TokenKind::Greater, "'>' to end array type")))
      return Type();
    return smt::ArrayType::get(ctx, domain, range);
  }
  if (word == "func") {
    consume();
    if (failed(expect(TokenKind::Less, "'<' after 'func'")) ||
        failed(expect(TokenKind::LParen, "'(' to start the domain types")))
      return Type();
    dravn::SmallVector<Type, 4> domain;
    // The domain may be empty, as in func<() -> int>. After a comma another type is required, so a
    // trailing comma is an error.
    if (!token.is(TokenKind::RParen)) {
      while (true) {
        Type t = parseSMTType(depth, "function domain");
        if (!t)
          return Type();
        domain.push_back(t);
        if (!token.is(TokenKind::Comma))
          break;
        consume();
      }
    }
    if (failed(expect(TokenKind::RParen, "')' to end the domain types")) ||
        failed(expect(TokenKind::Arrow, "'->' in function type")))
      return Type();
    Token rangeToken = token;
    Type range = parseSMTType(depth, "function range");
    if (!range)
      return Type();
    if (range.isa<smt::SMTFuncType>()) {
      emitError(rangeToken, "function range must not be a function type");
      return Type();
    }
    if (failed(expect(TokenKind::Greater, "'>' to end function type")))
      return Type();
    return smt::SMTFuncType::get(
        ctx, TypeRange(dravn::ArrayRef<Type>(domain.data(), domain.size())),
        range);
  }
  if (word == "sort") {
    consume();
    if (failed(expect(TokenKind::Less, "'<' after 'sort'")))
      return Type();
    // The name may be a bare word or a quoted string. It is copied before the token is consumed,
    // and both spellings continue as plain text.
    std::string identifier;
    if (token.is(TokenKind::BareId))
      identifier = token.spelling.str();
    else if (token.is(TokenKind::String))
      identifier = decodeString(token.spelling);
    else {
      emitError("expected a sort identifier");
      return Type();
    }
    consume();
    dravn::SmallVector<Type, 4> params;
    // The parameter list may be left out, but once the bracket is open it needs at least one type:
    // "[]" fails when the first parameter is parsed.
    if (token.is(TokenKind::LBracket)) {
      consume();
      while (true) {
        Type t = parseSMTType(depth, "sort parameter");
        if (!t)
          return Type();
        params.push_back(t);
        if (!token.is(TokenKind::Comma))
          break;
        consume();
      }
      if (failed(expect(TokenKind::RBracket, "']' to end sort parameters")))
        return Type();
    }
    if (failed(expect(TokenKind::Greater, "'>' to end sort type")))
      return Type();
    return smt::SortType::get(
        ctx, StringAttr::get(ctx, identifier),
        TypeRange(dravn::ArrayRef<Type>(params.data(), params.size())));
  }
  emitError(dravn::Twine("unknown type '") + word + "'");
  return Type();
}

// Reads one value and returns a null attribute after reporting an error. Arrays recurse with depth
// + 1. Short integers and bit vectors of up to 64 bits are built from a single word, and longer
// ones go through dravn::APInt.
Attribute Parser::parseAttributeValue(unsigned depth) {
  if (depth > maxAttributeDepth) {
    emitError("attribute arrays are nested too deeply");
    return Attribute();
  }
  if (stackSpace.isBelow()) {
    emitError(dravn::Twine("attribute arrays nested ") +
              dravn::Twine(uint64_t(depth) + 1) +
              " deep do not fit on this thread's stack");
    return Attribute();
  }
  ZORVContext *ctx = &context;
  Token at = token;
  switch (token.kind) {
  case TokenKind::Integer: {
    StringRef spelling = token.spelling;
    bool negative = spelling.front() == '-';
    StringRef digits = negative ? spelling.drop_front() : spelling;
    // Up to 18 digits fit in a word: no big integer is made for them.
    if (digits.size() <= 18) {
      // The largest 18-digit number, 999999999999999999, is below 2^64, so this sum cannot
      // overflow. The width comes from the value and not from the digit count: "007" gives 7 and 4
      // bits.
      uint64_t magnitude = 0;
      for (char c : digits)
        magnitude = magnitude * 10 + uint64_t(c - '0');
      consume();
      return Attribute(ctx->getInlineInteger(
          AttrKind::Integer, signedBitsOf(magnitude, negative), magnitude,
          negative, soleEntryName(depth)));
    }
    auto value = dravn::APInt::fromDecimal(spelling);
    consume();
    return IntegerAttr::get(ctx, *value);
  }
  case TokenKind::String: {
    std::string text = decodeString(token.spelling);
    consume();
    return StringAttr::get(ctx, text);
  }
  case TokenKind::BVLiteral: {
    StringRef digits = token.spelling.substr(2);
    bool binary = token.spelling[1] == 'b';
    // The width follows from the number of digits written, so leading zeros count: one bit for
    // each binary digit and four for each hex digit. "#x0F" is 8 bits wide with the value 15.
    uint64_t width = binary ? digits.size() : 4 * uint64_t(digits.size());
    // The width is passed on as unsigned below, so a larger one would be cut off by the
    // conversion.
    if (width > std::numeric_limits<uint32_t>::max()) {
      emitError("bit-vector literal is too wide");
      return Attribute();
    }
    if (width <= 64) {
      uint64_t magnitude = 0;
      for (char c : digits)
        magnitude = binary ? magnitude << 1 | uint64_t(c - '0')
                           : magnitude << 4 | hexDigitValue(c);
      consume();
      return Attribute(ctx->getInlineInteger(AttrKind::BitVector,
                                             unsigned(width), magnitude,
                                             false, soleEntryName(depth)));
    }
    auto value = dravn::APInt::fromUnsignedDigits(digits, binary ? 2 : 16,
                                                  unsigned(width));
    consume();
    return smt::BitVectorAttr::get(ctx, *value, unsigned(width));
  }
  case TokenKind::BareId: {
    StringRef word = token.spelling;
    consume();
    if (word == "true" || word == "false")
      return BoolAttr::get(ctx, word == "true");
    return IdentifierAttr::get(ctx, word);
  }
  case TokenKind::LBracket: {
    consume();
    dravn::SmallVector<Attribute, 4> elements;
    // An empty array is accepted. A trailing comma is not, because the closing bracket is then
    // read as a value and ends in the default case.
    if (!token.is(TokenKind::RBracket)) {
      while (true) {
        Attribute element = parseAttributeValue(depth + 1);
        if (!element)
          return Attribute();
        elements.push_back(element);
        if (!token.is(TokenKind::Comma))
          break;
        consume();
      }
    }
    if (failed(expect(TokenKind::RBracket, "',' or ']' in attribute array")))
      return Attribute();
    return ArrayAttr::get(ctx, {elements.data(), elements.size()});
  }
  default:
    emitError(at, "expected an attribute value");
    return Attribute();
  }
}

// Each name has exactly one slot, picked from its length and last character, so the spelling must
// not be empty. "ab" and "cb" share a slot, which is why the full text is compared; on a mismatch
// the new name replaces the old one.
StringAttr Parser::getAttributeName(StringRef spelling) {
  size_t slot = (spelling.size() * 31 + (unsigned char)spelling.back()) %
                attributeNameCacheSize;
  CachedAttributeName &entry = attributeNameCache[slot];
  if (!entry.name || !sameText(entry.spelling, spelling))
    entry = {spelling, StringAttr::get(&context, spelling)};
  return entry.name;
}

bool Parser::reuseCachedAttributes(PendingOp &op) {
  const char *start = token.spelling.data();
  size_t left = size_t(bufferEnd - start);
  for (CachedAttributes &entry : attributeCache) {
    // An entry's text begins with '[' and ends with ']', both tokens of
    // their own, so equal text is an equal list.
    size_t size = entry.text.size();
    if (size == 0 || size > left || !sameText(start, entry.text.data(), size))
      continue;
    // The mark gives the entry one more round before parseAttributes may replace it.
    entry.used = true;
    op.attributes = entry.dictionary;
    lexer.skipTo(start + size);
    consume();
    return true;
  }
  return false;
}

// Expects the current token to be the opening bracket. A list whose text was seen before gets the
// dictionary built then; any other is parsed and, if it lies on one line, remembered.
LogicalResult Parser::parseAttributes(PendingOp &op) {
  if (reuseCachedAttributes(op))
    return success();
  const char *start = token.spelling.data();
  if (failed(parseAttributeList(op)))
    return failure();
  // A list on one line can be recognised by its text alone.
  StringRef text(start, size_t(previousEnd - start));
  if (text.find('\n') != StringRef::npos)
    return success();
  // The hand skips entries used since its last visit and clears their marks as it goes. The loop
  // ends after one round at the latest: if all entries were marked, they are clear by then and the
  // one it started from is replaced.
  while (attributeCache[attributeCacheHand].used) {
    attributeCache[attributeCacheHand].used = false;
    attributeCacheHand = (attributeCacheHand + 1) % attributeCacheSize;
  }
  attributeCache[attributeCacheHand] = {text, op.attributes, false};
  attributeCacheHand = (attributeCacheHand + 1) % attributeCacheSize;
  return success();
}

// Needs at least one entry, so "[]" is an error here, unlike for an array value. The operation's
// attributes are set only after the whole list was read.
LogicalResult Parser::parseAttributeList(PendingOp &op) {
  consume(); // '['
  dravn::SmallVector<NamedAttribute, 2> attributes;
  while (true) {
    if (!token.is(TokenKind::BareId))
      return emitError("expected an attribute name");
    Token nameToken = token;
    StringAttr name = getAttributeName(token.spelling);
    // The check runs before the value is parsed, so a repeated name is reported at the name
    // itself.
    for (const NamedAttribute &existing : attributes)
      if (existing.name == name)
        return emitError(dravn::Twine("duplicate attribute '") +
                         nameToken.spelling + "'");
    consume();
    if (failed(expect(TokenKind::Equal, "'=' after the attribute name")))
      return failure();
    // Set only while the value of the first entry is parsed and cleared right after, also when
    // parsing failed, so that later values do not see a stale name.
    firstEntryName = attributes.empty() ? name.getImpl() : nullptr;
    Attribute value = parseAttributeValue();
    firstEntryName = nullptr;
    if (!value)
      return failure();
    attributes.push_back({name, value});
    if (!token.is(TokenKind::Comma))
      break;
    consume();
  }
  if (failed(expect(TokenKind::RBracket, "',' or ']' in attribute list")))
    return failure();
  op.attributes = DictionaryAttr::get(
      &context, {attributes.data(), attributes.size()});
  return success();
}
