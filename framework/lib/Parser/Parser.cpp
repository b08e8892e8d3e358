//===- Parser.cpp - Reading the textual IR --------------------------------===//
//
// The parser is iterative: an operation that opens a region pushes a frame,
// and the closing brace pops it, so region nesting costs heap, not C++ stack.
// Only types and attribute arrays are parsed recursively; their depth is
// bounded, and each level checks that the thread's stack has room for it.
// Value names in scope live in one table of the values themselves
// (ValueNameTable.h). Leaving a block removes the names of the block's own
// arguments and results.
//
//===----------------------------------------------------------------------===//
#include "zorv/Parser/Parser.h"
#include "Lexer.h"
#include "SourceReader.h"
#include "ValueNameTable.h"

#include "zorv/Dialect/SMT/SMTAttributes.h"
#include "zorv/Dialect/SMT/SMTTypes.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/Verifier.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/APInt.h"
#include "dravn/OutOfMemory.h"
#include "dravn/SmallVector.h"
#include "dravn/StackSpace.h"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <limits>
#include <vector>

using namespace zorv;
using dravn::failure;
using dravn::LogicalResult;
using dravn::StringRef;
using dravn::success;

namespace {

/// Types and attribute arrays deeper than this are rejected; they are parsed
/// recursively.
constexpr unsigned maxTypeDepth = 256;
constexpr unsigned maxAttributeDepth = 256;

/// A non-negative decimal that fits int64_t; nothing for other text.
std::optional<int64_t> parseWidth(StringRef digits) {
  int64_t value = 0;
  auto [end, error] =
      std::from_chars(digits.begin(), digits.end(), value);
  if (error != std::errc() || end != digits.end() || value < 0)
    return std::nullopt;
  return value;
}

struct ResultName {
  StringRef name;
  Location location;
  detail::ValueNameKey key;
};

/// An operation whose regions are being parsed.
struct PendingOp {
  Location location;
  OperationName name;
  dravn::SmallVector<ResultName, 1> results;
  dravn::SmallVector<Value, 4> operands;
  DictionaryAttr attributes;
  std::vector<std::vector<Block *>> regions;
  /// The block receiving operations in the current region, if any.
  Block *block = nullptr;
  /// Names in scope when the current block began.
  size_t namesBeforeBlock = 0;
  /// Where the current region's '{' stands.
  Location regionStart;
  /// Labels of the current region, to reject duplicates.
  dravn::SmallVector<StringRef, 2> labels;
};

class Parser {
public:
  Parser(ZORVContext &context, const ParserConfig &config, uint32_t bufferId,
         StringRef text)
      : context(context), config(config), bufferId(bufferId), lexer(text),
        bufferStart(text.data()), bufferEnd(text.data() + text.size()),
        values(text.data(), text.data() + text.size()) {}

  Operation *parseFile();

private:
  // Tokens.
  void consume() {
    previousEnd = token.spelling.end();
    lexer.lex(token);
  }
  Location locationOf(const Token &t) const {
    return Location{bufferId, t.line, t.column};
  }
  /// An error at `at`; for a lexical error token, the lexer's message.
  InFlightDiagnostic emitError(const Token &at, const dravn::Twine &message) {
    InFlightDiagnostic diag = context.emitError(locationOf(at));
    if (at.is(TokenKind::Error))
      diag << lexer.errorMessage();
    else
      diag << message;
    return diag;
  }
  InFlightDiagnostic emitError(const dravn::Twine &message) {
    return emitError(token, message);
  }
  LogicalResult expect(TokenKind kind, const char *what) {
    if (!token.is(kind))
      return emitError(dravn::Twine("expected ") + what);
    consume();
    return success();
  }

  // Operations.
  LogicalResult parseOperationHeader(PendingOp &op);
  LogicalResult finishOperation(PendingOp &op, Block *into);
  LogicalResult parseBlockLabel(PendingOp &frame);
  LogicalResult openRegion(PendingOp &frame);
  void closeBlockScope(PendingOp &frame);
  void makeRoomForNames(size_t count);

  // Values.
  LogicalResult defineValue(const ResultName &name, Value value);
  Value lookupValue(const Token &nameToken);

  // Types and attributes.
  Type parseType(unsigned depth = 0);
  Type parseTypeText(unsigned depth);
  Type reuseCachedType();
  OperationName lookupOperationName(StringRef spelling);
  Type parseSMTType(unsigned depth, const char *context);
  Attribute parseAttributeValue(unsigned depth = 0);
  LogicalResult parseAttributes(PendingOp &op);
  LogicalResult parseAttributeList(PendingOp &op);
  bool reuseCachedAttributes(PendingOp &op);
  StringAttr getAttributeName(StringRef spelling);

  ZORVContext &context;
  const ParserConfig &config;
  uint32_t bufferId;
  Lexer lexer;
  Token token;
  /// Where the token before `token` ends.
  const char *previousEnd = nullptr;
  dravn::StackSpace stackSpace;

  /// Programs spell the same few types and operation names over and over:
  /// the last ones read are kept with their source text, so that the same
  /// text again costs one comparison instead of tokens and table lookups.
  struct CachedType {
    StringRef text;
    Type type;
  };
  static constexpr size_t typeCacheSize = 4;
  CachedType typeCache[typeCacheSize];
  size_t nextTypeSlot = 0;
  struct CachedOperationName {
    StringRef spelling;
    OperationName name;
  };
  static constexpr size_t opNameCacheSize = 16;
  CachedOperationName opNameCache[opNameCacheSize];
  /// Attribute lists repeat too (`[pred = ge]`). An entry that was used
  /// since the hand last passed it gets a second chance, so the lists that
  /// recur stay while one-off lists (distinct constants) come and go.
  struct CachedAttributes {
    StringRef text;
    DictionaryAttr dictionary;
    bool used = false;
  };
  static constexpr size_t attributeCacheSize = 8;
  CachedAttributes attributeCache[attributeCacheSize];
  size_t attributeCacheHand = 0;
  struct CachedAttributeName {
    StringRef spelling;
    StringAttr name;
  };
  static constexpr size_t attributeNameCacheSize = 8;
  CachedAttributeName attributeNameCache[attributeNameCacheSize];

  const char *bufferStart, *bufferEnd;
  /// The values whose names are in scope. A name is never hidden
  /// (redefinition is an error), so leaving a block only has to remove the
  /// names the block defined.
  detail::ValueNameTable values;
  /// The block of the file's top-level operations.
  Block *topBlock = nullptr;
  std::vector<PendingOp> stack;
};

LogicalResult Parser::defineValue(const ResultName &name, Value value) {
  detail::ValueImpl *impl = value.getImpl();
  impl->scratch = uint32_t(name.name.data() - bufferStart);
  if (!values.insert(impl, name.key)) {
    context.emitError(name.location)
        << "redefinition of value '" << name.name << "'";
    return failure();
  }
  return success();
}

Value Parser::lookupValue(const Token &nameToken) {
  detail::ValueImpl *found =
      values.find(detail::ValueNameKey::of(nameToken.spelling));
  if (!found) {
    emitError(nameToken, dravn::Twine("use of undefined value '") +
                             nameToken.spelling + "'");
    return Value();
  }
  return Value(found);
}

void Parser::closeBlockScope(PendingOp &frame) {
  Block *block = frame.block;
  if (!block)
    return;
  frame.block = nullptr;
  if (frame.namesBeforeBlock == 0) {
    // Everything in scope belongs to this block: drop it all at once.
    values.clear();
    return;
  }
  // Names of nested regions went when those regions ended.
  for (unsigned i = 0; i < block->getNumArguments(); ++i)
    values.erase(block->getArgument(i).getImpl());
  for (Operation &op : *block)
    for (unsigned i = 0; i < op.getNumResults(); ++i)
      values.erase(op.getResult(i).getImpl());
}

void Parser::makeRoomForNames(size_t count) {
  // The set grows when it is 7/8 full. Rehashing it in place would read
  // every value and its name at random; inserting the names in scope anew,
  // block by block in source order, reads both front to back. Small sets
  // are left to grow by themselves.
  size_t capacity = values.capacity();
  if (capacity < 4096 || values.size() + count < capacity - capacity / 8)
    return;
  detail::ValueNameTable grown =
      values.emptyWithRoomFor(2 * (values.size() + count));
  // Slots of the new set are written at random: prefetch a few values
  // ahead of the one inserted.
  constexpr size_t ahead = 32;
  struct Pending {
    detail::ValueImpl *value;
    detail::ValueNameKey key;
  };
  Pending pending[ahead];
  size_t queued = 0;
  auto add = [&](detail::ValueImpl *value) {
    detail::ValueNameKey key = values.keyOf(value);
    grown.prefetch(key);
    Pending &slot = pending[queued++ % ahead];
    if (queued > ahead)
      grown.insert(slot.value, slot.key);
    slot = {value, key};
  };
  auto addBlock = [&](Block *block) {
    if (!block)
      return;
    for (unsigned i = 0; i < block->getNumArguments(); ++i)
      add(block->getArgument(i).getImpl());
    for (Operation &op : *block)
      for (unsigned i = 0; i < op.getNumResults(); ++i)
        add(op.getResult(i).getImpl());
  };
  // The names in scope are those of the current block of every open region
  // and of the top level.
  addBlock(topBlock);
  for (PendingOp &frame : stack)
    addBlock(frame.block);
  for (size_t i = queued > ahead ? queued - ahead : 0; i < queued; ++i)
    grown.insert(pending[i % ahead].value, pending[i % ahead].key);
  values.takeSetOf(grown);
}

Type Parser::parseSMTType(unsigned depth, const char *what) {
  Token at = token;
  Type type = parseType(depth + 1);
  if (type && !smt::isAnySMTValueType(type)) {
    emitError(at, dravn::Twine("expected an SMT type as ") + what);
    return Type();
  }
  return type;
}

Type Parser::parseType(unsigned depth) {
  if (depth > 0)
    return parseTypeText(depth);
  if (Type cached = reuseCachedType())
    return cached;
  const char *start = token.spelling.data();
  Type type = parseTypeText(0);
  if (!type)
    return type;
  // A type on one line can be recognised by its text alone.
  StringRef text(start, size_t(previousEnd - start));
  if (text.find('\n') == StringRef::npos) {
    typeCache[nextTypeSlot] = {text, type};
    nextTypeSlot = (nextTypeSlot + 1) % typeCacheSize;
  }
  return type;
}

Type Parser::reuseCachedType() {
  // Every type begins with a keyword; anything else (an error token too)
  // takes the long way.
  if (!token.is(TokenKind::BareId))
    return Type();
  const char *start = token.spelling.data();
  size_t left = size_t(bufferEnd - start);
  for (const CachedType &entry : typeCache) {
    size_t size = entry.text.size();
    if (size == 0 || size > left ||
        std::memcmp(start, entry.text.data(), size) != 0)
      continue;
    // The text must end where a token ends: "bool" is not "boolx".
    if (size < left && isBareIdChar(entry.text.back()) &&
        isBareIdChar(start[size]))
      continue;
    lexer.skipTo(start + size);
    consume();
    return entry.type;
  }
  return Type();
}

OperationName Parser::lookupOperationName(StringRef spelling) {
  size_t slot = (spelling.size() * 31 + (unsigned char)spelling.back()) %
                opNameCacheSize;
  CachedOperationName &entry = opNameCache[slot];
  if (entry.spelling != spelling)
    entry = {spelling, OperationName(spelling, &context)};
  return entry.name;
}

Type Parser::parseTypeText(unsigned depth) {
  if (depth > maxTypeDepth) {
    emitError("types are nested too deeply");
    return Type();
  }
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
  if (word.size() > 1 && word[0] == 'i' &&
      word.substr(1).find_first_not_of("0123456789") == StringRef::npos) {
    consume();
    std::optional<int64_t> width = parseWidth(word.substr(1));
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
    auto value = dravn::APInt::fromDecimal(token.spelling);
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
    uint64_t width = binary ? digits.size() : 4 * uint64_t(digits.size());
    if (width > std::numeric_limits<uint32_t>::max()) {
      emitError("bit-vector literal is too wide");
      return Attribute();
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

StringAttr Parser::getAttributeName(StringRef spelling) {
  size_t slot = (spelling.size() * 31 + (unsigned char)spelling.back()) %
                attributeNameCacheSize;
  CachedAttributeName &entry = attributeNameCache[slot];
  if (!entry.name || entry.spelling != spelling)
    entry = {spelling, StringAttr::get(&context, spelling)};
  return entry.name;
}

bool Parser::reuseCachedAttributes(PendingOp &op) {
  const char *start = token.spelling.data();
  size_t left = size_t(bufferEnd - start);
  for (CachedAttributes &entry : attributeCache) {
    // An entry's text begins with '[' and ends with ']', both tokens of
    // their own, so equal text is an equal list. Lists of constants differ
    // in their last digits: those are compared first.
    size_t size = entry.text.size();
    if (size == 0 || size > left)
      continue;
    size_t tail = std::min<size_t>(size, 8);
    if (std::memcmp(start + size - tail, entry.text.end() - tail, tail) != 0 ||
        std::memcmp(start, entry.text.data(), size - tail) != 0)
      continue;
    entry.used = true;
    op.attributes = entry.dictionary;
    lexer.skipTo(start + size);
    consume();
    return true;
  }
  return false;
}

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
  while (attributeCache[attributeCacheHand].used) {
    attributeCache[attributeCacheHand].used = false;
    attributeCacheHand = (attributeCacheHand + 1) % attributeCacheSize;
  }
  attributeCache[attributeCacheHand] = {text, op.attributes, false};
  attributeCacheHand = (attributeCacheHand + 1) % attributeCacheSize;
  return success();
}

LogicalResult Parser::parseAttributeList(PendingOp &op) {
  consume(); // '['
  dravn::SmallVector<NamedAttribute, 2> attributes;
  while (true) {
    if (!token.is(TokenKind::BareId))
      return emitError("expected an attribute name");
    Token nameToken = token;
    StringAttr name = getAttributeName(token.spelling);
    for (const NamedAttribute &existing : attributes)
      if (existing.name == name)
        return emitError(dravn::Twine("duplicate attribute '") +
                         nameToken.spelling + "'");
    consume();
    if (failed(expect(TokenKind::Equal, "'=' after the attribute name")))
      return failure();
    Attribute value = parseAttributeValue();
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

LogicalResult Parser::parseOperationHeader(PendingOp &op) {
  if (token.is(TokenKind::ValueName)) {
    while (true) {
      op.results.push_back({token.spelling, locationOf(token),
                            detail::ValueNameKey::of(token.spelling)});
      // The name goes into the table once the operation is built: start
      // loading its slot now, while the rest of the operation is read.
      values.prefetch(op.results.back().key);
      consume();
      if (!token.is(TokenKind::Comma))
        break;
      consume();
      if (!token.is(TokenKind::ValueName))
        return emitError("expected a result name");
    }
    if (failed(expect(TokenKind::Equal, "'=' after the result names")))
      return failure();
  }
  if (!token.is(TokenKind::BareId))
    return emitError("expected an operation name");
  op.location = locationOf(token);
  op.name = lookupOperationName(token.spelling);
  if (!op.name.isRegistered() && !config.allowUnregistered)
    return emitError(dravn::Twine("unregistered operation '") +
                     token.spelling + "'");
  consume();
  if (token.is(TokenKind::LParen)) {
    consume();
    if (!token.is(TokenKind::RParen)) {
      while (true) {
        if (!token.is(TokenKind::ValueName))
          return emitError("expected an operand");
        Value operand = lookupValue(token);
        if (!operand)
          return failure();
        op.operands.push_back(operand);
        consume();
        if (!token.is(TokenKind::Comma))
          break;
        consume();
      }
    }
    if (failed(expect(TokenKind::RParen, "',' or ')' in the operand list")))
      return failure();
  }
  if (token.is(TokenKind::LBracket) && failed(parseAttributes(op)))
    return failure();
  return success();
}

LogicalResult Parser::finishOperation(PendingOp &op, Block *into) {
  dravn::SmallVector<Type, 2> types;
  if (token.is(TokenKind::Colon)) {
    if (op.results.empty())
      return emitError("operation without results takes no result types");
    consume();
    while (true) {
      Type type = parseType();
      if (!type)
        return failure();
      types.push_back(type);
      if (!token.is(TokenKind::Comma))
        break;
      consume();
    }
  }
  if (types.size() != op.results.size())
    return context.emitError(op.location) << (dravn::Twine("expected ") +
                     dravn::Twine(uint64_t(op.results.size())) +
                     " result types, got " +
                     dravn::Twine(uint64_t(types.size()))).str();
  Operation *created = Operation::create(
      op.location, op.name,
      TypeRange(dravn::ArrayRef<Type>(types.data(), types.size())),
      ValueRange(op.operands.data(), op.operands.size()),
      op.attributes,
      unsigned(op.regions.size()));
  for (size_t i = 0; i < op.regions.size(); ++i)
    for (Block *block : op.regions[i])
      created->getRegion(unsigned(i)).push_back(block);
  makeRoomForNames(op.results.size());
  into->push_back(created);
  for (size_t i = 0; i < op.results.size(); ++i)
    if (failed(defineValue(op.results[i], created->getResult(unsigned(i)))))
      return failure();
  return success();
}

LogicalResult Parser::openRegion(PendingOp &frame) {
  if (stack.size() > config.maxRegionDepth)
    return emitError(dravn::Twine("regions are nested more than ") +
                     dravn::Twine(uint64_t(config.maxRegionDepth)) +
                     " levels deep");
  frame.regionStart = locationOf(token);
  consume(); // '{'
  frame.regions.emplace_back();
  frame.block = nullptr;
  frame.labels.clear();
  frame.namesBeforeBlock = values.size();
  return success();
}

LogicalResult Parser::parseBlockLabel(PendingOp &frame) {
  Token labelToken = token;
  for (StringRef existing : frame.labels)
    if (existing == labelToken.spelling)
      return emitError(dravn::Twine("redefinition of block '") +
                       labelToken.spelling + "'");
  frame.labels.push_back(labelToken.spelling);
  consume();
  closeBlockScope(frame);
  dravn::SmallVector<ResultName, 4> argNames;
  dravn::SmallVector<Type, 4> argTypes;
  if (token.is(TokenKind::LParen)) {
    consume();
    while (true) {
      if (!token.is(TokenKind::ValueName))
        return emitError("expected a block argument name");
      argNames.push_back({token.spelling, locationOf(token),
                          detail::ValueNameKey::of(token.spelling)});
      consume();
      if (failed(expect(TokenKind::Colon, "':' after the argument name")))
        return failure();
      Type type = parseType();
      if (!type)
        return failure();
      argTypes.push_back(type);
      if (!token.is(TokenKind::Comma))
        break;
      consume();
    }
    if (failed(expect(TokenKind::RParen, "',' or ')' in the argument list")))
      return failure();
  }
  if (failed(expect(TokenKind::Colon, "':' after the block label")))
    return failure();
  makeRoomForNames(argNames.size());
  frame.block = Block::create(
      &context, TypeRange(dravn::ArrayRef<Type>(argTypes.data(), argTypes.size())));
  frame.regions.back().push_back(frame.block);
  frame.namesBeforeBlock = values.size();
  for (size_t i = 0; i < argNames.size(); ++i)
    if (failed(defineValue(argNames[i], frame.block->getArgument(unsigned(i)))))
      return failure();
  return success();
}

Operation *Parser::parseFile() {
  consume();
  topBlock = Block::create(&context, {});
  // On an error, what was built so far stays unreachable in the arena.
  auto fail = []() -> Operation * { return nullptr; };

  while (true) {
    if (token.is(TokenKind::Error)) {
      emitError("");
      return fail();
    }
    if (stack.empty() && token.is(TokenKind::Eof))
      break;
    if (!stack.empty()) {
      PendingOp &frame = stack.back();
      if (token.is(TokenKind::RBrace)) {
        closeBlockScope(frame);
        consume();
        if (token.is(TokenKind::LBrace)) {
          if (failed(openRegion(frame)))
            return fail();
          continue;
        }
        PendingOp done = std::move(frame);
        stack.pop_back();
        Block *into = stack.empty() ? topBlock : stack.back().block;
        if (failed(finishOperation(done, into)))
          return fail();
        continue;
      }
      if (token.is(TokenKind::BlockLabel)) {
        if (failed(parseBlockLabel(frame)))
          return fail();
        continue;
      }
      if (token.is(TokenKind::Eof)) {
        context.emitError(frame.regionStart)
            << "unterminated region: expected '}' before the end of the file";
        return fail();
      }
      if (!frame.block) {
        // The first block's label may be left out.
        frame.block = Block::create(&context, {});
        frame.regions.back().push_back(frame.block);
        frame.namesBeforeBlock = values.size();
      }
    }
    PendingOp op;
    if (failed(parseOperationHeader(op)))
      return fail();
    if (token.is(TokenKind::LBrace)) {
      stack.push_back(std::move(op));
      if (failed(openRegion(stack.back())))
        return fail();
      continue;
    }
    Block *into = stack.empty() ? topBlock : stack.back().block;
    if (failed(finishOperation(op, into)))
      return fail();
  }

  Operation *first = topBlock->getFirstOp();
  if (!config.implicitModule) {
    if (!first || first->getNextNode()) {
      context.emitError(first && first->getNextNode()
                            ? first->getNextNode()->getLoc()
                            : Location{bufferId, 1, 1})
          << "expected exactly one top-level operation";
      return nullptr;
    }
    first->remove();
    return first;
  }
  if (first && !first->getNextNode() && isa<ModuleOp>(first)) {
    first->remove();
    return first;
  }
  OperationState state(Location{bufferId, 1, 1}, ModuleOp::getOperationName(),
                       &context);
  state.addRegion().push_back(topBlock);
  OpBuilder builder(&context);
  return builder.create(state);
}

} // namespace

OwningOpRef<Operation *> zorv::parseSourceBuffer(uint32_t bufferId,
                                                 ZORVContext &context,
                                                 const ParserConfig &config) {
  const SourceBuffer *buffer = context.getSourceBuffer(bufferId);
  if (!buffer)
    return nullptr;
  // Positions in the buffer (value names, columns) are 32-bit.
  if (buffer->text.size() > std::numeric_limits<uint32_t>::max()) {
    context.emitError(Location{bufferId, 1, 1})
        << "input is larger than 4 GiB";
    return nullptr;
  }
  Operation *parsed = nullptr;
  if (!dravn::runUnlessOutOfMemory([&] {
        Parser parser(context, config, bufferId, StringRef(buffer->text));
        parsed = parser.parseFile();
      })) {
    context.emitError(Location::unknown())
        << "out of memory while parsing '" << buffer->name << "'";
    return nullptr;
  }
  OwningOpRef<Operation *> result(parsed);
  if (result && config.verify && failed(verify(result.get())))
    return nullptr;
  return result;
}

OwningOpRef<Operation *> zorv::parseSourceString(dravn::StringRef text,
                                                 ZORVContext &context,
                                                 const ParserConfig &config,
                                                 dravn::StringRef bufferName) {
  uint32_t id = 0;
  if (!dravn::runUnlessOutOfMemory([&] {
        id = context.addSourceBuffer(bufferName.str(), text.str());
      })) {
    context.emitError(Location::unknown())
        << "out of memory while reading '" << bufferName << "'";
    return nullptr;
  }
  return parseSourceBuffer(id, context, config);
}

OwningOpRef<Operation *> zorv::parseSourceString(dravn::StringRef text,
                                                 ZORVContext &context) {
  return parseSourceString(text, context, ParserConfig(), "<string>");
}

uint32_t zorv::loadSourceFile(dravn::StringRef path, ZORVContext &context) {
  bool fromStdin = path == "-";
  std::string name = fromStdin ? "<stdin>" : path.str();
  int fd = STDIN_FILENO;
  if (!fromStdin) {
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      context.emitError(Location::unknown())
          << "cannot open '" << path << "': " << std::strerror(errno);
      return 0;
    }
  }
  uint32_t id = 0;
  bool read = dravn::runUnlessOutOfMemory(
      [&] { id = readSourceBuffer(fd, name, context); });
  if (!fromStdin)
    ::close(fd);
  if (!read) {
    context.emitError(Location::unknown())
        << "out of memory while reading '" << name << "'";
    return 0;
  }
  return id;
}

OwningOpRef<Operation *> zorv::parseSourceFile(dravn::StringRef path,
                                               ZORVContext &context,
                                               const ParserConfig &config) {
  uint32_t id = loadSourceFile(path, context);
  if (!id)
    return nullptr;
  return parseSourceBuffer(id, context, config);
}

OwningOpRef<Operation *> zorv::parseSourceFile(dravn::StringRef path,
                                               ZORVContext &context) {
  return parseSourceFile(path, context, ParserConfig());
}
