//===- ScriptReader.h - One SMT-LIB script read into a module -------------===//
//
// Reads a script command by command and builds the IR as it goes: commands
// become operations of `smt.solver` scopes, terms become operations of the
// SMT dialect. Terms are read by a loop over an explicit stack of frames (one
// per open parenthesis that still waits for its ')'), so nesting of any depth
// costs heap, never C++ stack, and every token is handled once.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_SCRIPTREADER_H
#define ZORV_IMPORT_SCRIPTREADER_H

#include "SMTLIBLexer.h"
#include "SymbolTable.h"
#include "TermBuilder.h"

#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/OwningOpRef.h"
#include "zorv/IR/Types.h"
#include "zorv/Target/SMTLIB/ImportSMTLIB.h"

#include "dravn/DenseMap.h"
#include "dravn/LargeArrayAllocator.h"

#include <optional>
#include <vector>

namespace zorv::smt::import {

/// A function defined with arguments: its body is read again at each use
/// with the parameters bound to the arguments.
struct Macro {
  SymbolId name;
  std::vector<SymbolId> params;
  std::vector<Type> paramSorts;
  Type resultSort;
  LexerPosition body;
};

/// A sort defined with define-sort.
struct SortDefinition {
  std::vector<SymbolId> params;
  LexerPosition body;
};

/// An open parenthesis of a term and what it waits for.
enum class FrameKind : uint8_t {
  Apply,      // (f args...)
  Let,        // (let ((x t) ...) body)
  Quantifier, // (forall ((x S) ...) body)
  Annotation, // (! t :attr value ...)
  Pattern,    // :pattern (t ...)
  Expansion,  // the body of a defined function, read at its use
};

enum class HeadKind : uint8_t { Builtin, Function, Macro, ConstArray, Value };

struct Frame {
  FrameKind kind;
  uint8_t phase = 0;
  HeadKind head = HeadKind::Builtin;
  Builtin builtin = Builtin::None;
  bool forall = false;
  bool quantifierBody = false;
  Location location;
  /// Where this frame's values begin on the value stack.
  uint32_t valueBase = 0;
  /// Where the frame's entries begin on a side stack (indices, let names,
  /// bound variables, pattern blocks).
  uint32_t sideBase = 0;
  uint32_t symbolMark = 0;
  uint32_t savedOwner = 0;
  uint32_t index = 0; // macro, weight or the name symbol
  Value value;        // the function of an application
  Type type;          // the sort of a constant array
  Block *block = nullptr;      // the quantifier's body, a pattern's block
  Block *savedInsertion = nullptr;
};

class ScriptReader {
public:
  ScriptReader(ZORVContext &context, uint32_t bufferId,
               const ImportSMTLIBOptions &options);
  OwningOpRef<Operation *> read();

private:
  // Tokens and errors.
  Token next() {
    Token token = lexer.lex();
    if (token.is(TokenKind::Error)) [[unlikely]]
      reportLexicalError(token);
    return token;
  }
  void reportLexicalError(const Token &token);
  Location locationOf(const Token &token) const {
    return {bufferId, token.line, token.column};
  }
  bool error(const Token &at, const std::string &message);
  bool error(Location at, const std::string &message);
  void note(const Token &at, const std::string &message);
  bool expect(TokenKind kind, const char *what, Token &token);
  bool expectClose(const char *after);
  std::optional<uint64_t> readIndex(const Token &token);
  /// Reads '(' item* ')', calling `item` with the first token of each item;
  /// `what` names the list in the error when the '(' is missing.
  template <typename ItemReader>
  bool readList(const char *what, ItemReader &&item) {
    Token open;
    if (!expect(TokenKind::LParen, what, open))
      return false;
    return readUntilClose(item);
  }
  /// Calls `item` with the first token of each item up to the next ')'.
  template <typename ItemReader> bool readUntilClose(ItemReader &&item) {
    while (true) {
      Token token = next();
      if (failed)
        return false;
      if (token.is(TokenKind::RParen))
        return true;
      if (!item(token))
        return false;
    }
  }
  /// Skips one S-expression whose first token is `first`.
  bool skipSExpr(const Token &first);
  std::string describe(const Token &token) const;

  // Commands (ScriptCommands.cpp).
  bool readCommand(const Token &open);
  bool ensureSolver();
  bool commandSetLogic(const Token &name);
  bool commandDeclareSort();
  bool commandDefineSort();
  bool commandDeclareFun(bool constant);
  bool commandDefineFun(bool constant);
  bool commandAssert();
  bool commandCheckSatAssuming(const Token &name);
  bool commandPushPop(bool push);
  bool commandReset(bool assertionsOnly, const Token &name);
  bool commandSetOption();
  bool declareSymbol(const Token &name, bool sortNamespace);
  bool bindPendingNames();

  // Sorts (SortReader.cpp).
  Type readSort(const Token &first);
  Type readSortApplication(const Token &open);
  /// `sort`, made for the sort at `at`, if it nests no deeper than the
  /// textual IR reads back; else an error and no type.
  Type withinTextualNesting(const Token &at, Type sort);
  Type resolveSortSymbol(const Token &symbol, std::vector<Type> &args,
                         bool applied);
  Type expandSortDefinition(const Token &at, uint32_t definition,
                            std::vector<Type> &args);

  // Terms (TermReader.cpp).
  Value readTerm(const Token &first);
  Value readAtom(const Token &token);
  /// A new top frame of `kind` for the '(' `open`, built where it stays:
  /// a frame built aside and copied up costs a stalled load per field.
  Frame &pushFrame(FrameKind kind, const Token &open);
  bool openCompound(const Token &open);
  bool openQuantifier(const Token &open, bool forall);
  bool openApplication(const Token &open, const Token &head);
  bool openIndexedHead(const Token &open, Frame &frame);
  bool closeFrame(const Token &close);
  bool closeApplication(Frame &frame, const Token &close);
  bool closeQuantifier(Frame &frame);
  bool structural(Frame &frame, const Token &token);
  bool annotationAttribute(Frame &frame, const Token &keyword);
  /// Moves the top frame on after a value arrived; closes expansions.
  bool delivered();
  bool expectsTerm(const Frame &frame) const;
  Value lookupValue(const Token &symbol);

  ZORVContext &context;
  uint32_t bufferId;
  const ImportSMTLIBOptions &options;
  Lexer lexer;
  SymbolTable symbols;
  TermBuilder terms;

  OwningOpRef<ModuleOp> module;
  SolverOp solver;
  /// The push levels: the symbol-table mark where each push began and how
  /// many levels it opened (a push of n levels is one entry).
  struct Level {
    uint32_t mark;
    uint64_t count;
  };
  std::vector<Level> levels;
  uint64_t pushDepth = 0;
  std::string logic;
  bool logicSet = false;
  /// Whether a command other than set-option, set-info and the like has
  /// been read in the current solver scope (set-logic must precede them).
  bool commandSeen = false;
  bool exited = false;
  bool failed = false;

  std::vector<Macro> macros;
  std::vector<SortDefinition> sortDefinitions;
  /// The reading that symbol lookups see: 0 for the script's own terms,
  /// a fresh number for each expansion of a defined function.
  uint32_t owner = 0;
  uint32_t nextOwner = 1;
  unsigned sortExpansionDepth = 0;
  /// How deeply each sort with nested sorts made so far nests.
  dravn::DenseMap<Type, unsigned> sortNesting;
  unsigned quantifierDepth = 0;
  unsigned patternDepth = 0;

  dravn::LargeVector<Frame> frames;
  /// Per open expansion of a defined function, where reading goes on after.
  std::vector<LexerPosition> resumes;
  dravn::LargeVector<Value> values;
  std::vector<uint64_t> sideIndices;
  std::vector<SymbolId> sideSymbols;
  std::vector<Type> sideTypes;
  std::vector<Block *> sideBlocks;
  /// Per open quantifier, where its pattern blocks begin in sideBlocks.
  std::vector<uint32_t> blockBases;
  /// Per open pattern, the body block whose values the pattern cannot use.
  std::vector<Block *> hiddenBlocks;
  /// Names given with :named during a command, bound after it.
  struct PendingName {
    Token token;
    Value value;
  };
  std::vector<PendingName> pendingNames;
};

} // namespace zorv::smt::import

#endif
