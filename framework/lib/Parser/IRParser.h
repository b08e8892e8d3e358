//===- IRParser.h - The parser of the textual IR, inside ------------------===//
//
// The parser is iterative: an operation that opens a region pushes a frame,
// and the closing brace pops it, so region nesting costs heap, not C++ stack.
// Only types and attribute arrays are parsed recursively; their depth is
// bounded, and each level checks that the thread's stack has room for it.
// Value names in scope live in one table of the values themselves
// (ValueNameTable.h). Leaving a block removes the names of the block's own
// arguments and results.
//
// Operations, blocks and names are read in Parser.cpp, types and attributes
// in ParseTypesAndAttributes.cpp.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_LIB_PARSER_IRPARSER_H
#define ZORV_LIB_PARSER_IRPARSER_H

#include "Lexer.h"
#include "ValueNameTable.h"

#include "zorv/IR/Attributes.h"
#include "zorv/IR/Diagnostics.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"

#include "dravn/LogicalResult.h"
#include "dravn/SmallVector.h"
#include "dravn/StackSpace.h"

#include <vector>

namespace zorv::irparser {

using dravn::failure;
using dravn::LogicalResult;
using dravn::StringRef;
using dravn::success;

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
  LogicalResult defineValue(const ResultName &name, Value value,
                            bool nestedBlock);
  Value lookupValue(const Token &nameToken, const detail::ValueNameKey &key);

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
  /// The names defined in blocks that are left name by name (all but those
  /// that begin with no name in scope), in the order of their definitions:
  /// leaving such a block takes its names' hashes and slots from the end
  /// instead of reading and hashing the names again or searching for them.
  struct NestedName {
    size_t hash;
    detail::ValueNameTable::Placement placed;
  };
  std::vector<NestedName> nestedNames;
  /// The block of the file's top-level operations.
  Block *topBlock = nullptr;
  std::vector<PendingOp> stack;
  /// The name of the attribute whose value is being read when it is the
  /// first of its list; null otherwise.
  const detail::AttributeStorage *firstEntryName = nullptr;
  /// The name to make a constant's one-entry dictionary with: when the
  /// constant is the first value of its list and the list ends after it.
  const detail::AttributeStorage *soleEntryName(unsigned depth) const {
    return depth == 0 && token.is(TokenKind::RBracket) ? firstEntryName
                                                        : nullptr;
  }
};

} // namespace zorv::irparser

#endif
