//===- ScopeCheck.h - The first pass over a solver scope -----------------===//
//
// Before anything of a scope's statements is written, one pass over its body
// rejects what cannot be written (operations of other dialects, malformed
// operations, types SMT-LIB has no sort for) and declares the uninterpreted
// sorts the scope's types contain. It also learns what the writing pass
// needs: the blocks of the scope and the sorts, which every reset forgets.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_SCOPECHECK_H
#define ZORV_TARGET_SMTLIB_SCOPECHECK_H

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Visitors.h"
#include "zorv/Support/IndentedOstream.h"

#include "dravn/DenseMap.h"
#include "dravn/LargeArrayAllocator.h"
#include "dravn/LogicalResult.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zorv::smt {
class ExportObserver;
}

namespace zorv::smt::detail {

using dravn::LogicalResult;

/// Empties `table` unless it is empty already: a hash table resets every
/// control byte on clear, even when it holds nothing, and a program of many
/// small scopes clears its tables for each.
template <typename Table> void clearIfUsed(Table &table) {
  if (!table.empty())
    table.clear();
}

/// The blocks of a solver scope: its body and every block of a region of
/// an operation that the scope's walk visits (which passes over nested
/// solver scopes that hold nothing but the next one). A value defined in
/// any other block cannot be named in the scope's script.
///
/// The values of an expression lie in a few blocks (a quantifier's body,
/// its pattern, the scope's body), which are found in the scope from their
/// surroundings: the body, the blocks found last, and the operations that
/// hold them. The table of all the blocks, as large as the scope has
/// blocks, is made by a walk of the scope only when that does not tell,
/// and mapped on its own once large.
class ScopeBlocks {
public:
  /// Makes `body` the scope's body.
  void insert(const Block *body) {
    this->body = body;
    clearIfUsed(table);
    complete = false;
    // The blocks found lately are forgotten by a flag, and cleared only
    // when the scope finds one: most small scopes find none but the body,
    // and storing the entries for each scope was measured to cost more
    // than the flag's test.
    recentFound = false;
  }
  /// Whether `block` is one of the scope's blocks.
  bool contains(const Block *block) const {
    if (!block)
      return false;
    if (!isKnown(block) && !isInVisitedOperation(block->getParentOp()) &&
        !isInTable(block))
      return false;
    if (!recentFound) {
      for (const Block *&known : recent)
        known = nullptr;
      recentFound = true;
    }
    if (recent[lastRecent] != block) {
      lastRecent = (lastRecent + 1) % recentCount;
      recent[lastRecent] = block;
    }
    return true;
  }
  void clear() { insert(nullptr); }

private:
  /// Whether `block` is the body or was found in the scope lately.
  bool isKnown(const Block *block) const {
    if (block == body)
      return true;
    if (!recentFound)
      return false;
    for (const Block *known : recent)
      if (known == block)
        return true;
    return false;
  }
  /// Whether `op` is an operation that the scope's walk visits, found a
  /// few levels out at most: every operation of a block of the scope is,
  /// but for nested solver scopes, and the blocks of its regions are then
  /// the scope's too.
  bool isInVisitedOperation(Operation *op) const {
    for (unsigned level = 0; level < maxLevelsOut; ++level) {
      if (!op || isa<SolverOp>(op) || !op->getBlock())
        return false;
      const Block *block = op->getBlock();
      if (isKnown(block))
        return true;
      op = block->getParentOp();
    }
    return false;
  }
  bool isInTable(const Block *block) const;

  static constexpr unsigned recentCount = 4;
  static constexpr unsigned maxLevelsOut = 8;
  const Block *body = nullptr;
  mutable const Block *recent[recentCount] = {};
  mutable unsigned lastRecent = 0;
  /// Whether `recent` holds blocks of this scope.
  mutable bool recentFound = false;
  mutable absl::flat_hash_set<const Block *, absl::Hash<const Block *>,
                              std::equal_to<const Block *>,
                              dravn::LargeArrayAllocator<const Block *>>
      table;
  mutable bool complete = false;
};

/// What the first pass learns about one solver scope and the second needs.
struct ScopeFacts {
  ScopeBlocks blocks;
  /// The uninterpreted sorts declared, in order, with their arities. A
  /// reset forgets them, so they are declared again after every reset.
  std::vector<std::pair<dravn::StringRef, uint32_t>> sorts;
  /// The results and block arguments of the operations visited: the values
  /// that the second pass may name.
  size_t valueCount = 0;
  /// While `listsStatements`: the operations that the statement pass acts
  /// on, in the order of its walk, and how many operations the first pass
  /// visited. The statement pass then goes over the list instead of
  /// walking the scope again. Where statements are many among terms (an
  /// assertion's constants, say), the list is given up: in a scope larger
  /// than the caches the walk is what loads each term just before the
  /// assertion writes it, and that was measured faster than the list.
  bool listsStatements = false;
  size_t operationCount = 0;
  dravn::LargeVector<Operation *> statements;

  /// Forgets everything for the next scope, keeping the storage.
  void clear() {
    blocks.clear();
    sorts.clear();
    valueCount = 0;
    listsStatements = false;
    operationCount = 0;
    statements.clear();
  }
  /// Notes `op`, an operation of the SMT dialect the first pass visited.
  void noteVisited(Operation *op);
};

/// What the first pass knows of a shape found well formed beyond that.
struct ShapeMark {
  /// The number of the last scope whose sorts the shape's result and
  /// argument types were all declared in: another operation of the shape
  /// declares nothing new there.
  uint32_t declaredInScope = 0;
  /// Whether those types hold no uninterpreted sort, so that the shape
  /// declares nothing in any scope.
  bool declaresNothing = false;

  bool isDeclaredIn(uint32_t scope) const {
    return declaresNothing || declaredInScope == scope;
  }
};

/// The shapes of operations without regions found well formed: their
/// name, attributes, and operand and result types. Whether such an
/// operation passes the checks of the first pass and its verifier depends
/// on nothing else, so another operation of a shape found here passes them
/// too. A program repeats a few shapes over and over (the additions of one
/// width, the applications of one function), and one comparison of a
/// shape costs less than the checks it stands for.
///
/// Constants have a dictionary of their own each, but what their checks
/// read of it is the name and kind of its single entry and, for a
/// bit-vector, its width: that is their shape's part for the dictionary.
class WellFormedShapes {
public:
  /// The entry of the shape of `op` if it was found well formed, else null.
  ShapeMark *find(Operation *op) {
    Key key;
    if (!keyOf(op, key))
      return nullptr;
    Entry *set = entries + setOf(key) * ways;
    for (unsigned way = 0; way < ways; ++way)
      if (set[way].key == key)
        return &set[way].mark;
    return nullptr;
  }
  /// Records the shape of `op`, which was found well formed; null when
  /// shapes like it are not kept.
  ShapeMark *add(Operation *op) {
    Key key;
    if (!keyOf(op, key))
      return nullptr;
    unsigned set = setOf(key);
    Entry &entry = entries[set * ways + nextWay[set]];
    entry = {key, ShapeMark()};
    nextWay[set] = (nextWay[set] + 1) % ways;
    return &entry.mark;
  }

private:
  /// Operand and result types a key holds; larger shapes are not kept.
  static constexpr unsigned maxTypes = 4;
  /// The set of a shape is found from its name and dictionary alone, which
  /// an operation's header holds: the types, each a load from another
  /// operation, are only compared, while the set is loaded. The few shapes
  /// of one name and dictionary (an addition of several widths) share it.
  static constexpr unsigned setCount = 16, ways = 4;
  struct Key {
    const void *name = nullptr;
    /// The dictionary; for a constant, the name of its entry.
    const void *attributes = nullptr;
    /// Zero, or for a constant a mark with the entry's kind and width.
    uint64_t attributeShape = 0;
    uint32_t operandCount = 0, resultCount = 0;
    const void *types[maxTypes] = {};
    bool operator==(const Key &) const = default;
  };
  static bool keyOf(Operation *op, Key &key) {
    unsigned operands = op->getNumOperands(), results = op->getNumResults();
    uint64_t regionShape = 0;
    if (operands + results > maxTypes ||
        (op->getNumRegions() && !plainRegionShape(op, regionShape)))
      return false;
    key.name = op->getName().getInfo();
    key.attributes = op->getAttrDictionary().getImpl();
    if (!operands && results == 1)
      constantShape(op, key);
    key.attributeShape |= regionShape;
    key.operandCount = operands;
    key.resultCount = results;
    for (unsigned i = 0; i < operands; ++i)
      key.types[i] = op->getOperand(i).getType().getImpl();
    for (unsigned i = 0; i < results; ++i)
      key.types[operands + i] = op->getResult(i).getType().getImpl();
    return true;
  }
public:
  /// Whether shapes of `op`, which has regions, may be kept here: checks
  /// and solver scopes. Their checks and verifiers read their regions only
  /// for their number, whether each has a block, and the blocks' arguments.
  static bool keepsShapesOf(Operation *op) {
    return isa<CheckOp>(op) || isa<SolverOp>(op);
  }

private:
  /// For a check or a solver scope whose regions hold a block each at
  /// most, with no arguments, sets `shape` to a mark with the number of
  /// its regions and which of them have a block: with its name,
  /// attributes, operand and result types, all that its checks depend on.
  /// (What the blocks hold is checked where they are written.)
  static bool plainRegionShape(Operation *op, uint64_t &shape) {
    constexpr unsigned maxRegions = 8;
    unsigned regions = op->getNumRegions();
    if (regions > maxRegions || !keepsShapesOf(op))
      return false;
    shape = (uint64_t(1) << 62) | regions;
    for (unsigned r = 0; r < regions; ++r) {
      Block *block = op->getRegion(r).getFirstBlock();
      if (!block)
        continue;
      if (block->getNextNode() || block->getNumArguments())
        return false;
      shape |= uint64_t(1) << (8 + r);
    }
    return true;
  }

  /// Gives a constant with one attribute the shape of its dictionary.
  static void constantShape(Operation *op, Key &key) {
    if (!isa<BVConstantOp>(op) && !isa<IntConstantOp>(op) &&
        !isa<BoolConstantOp>(op))
      return;
    DictionaryAttr dictionary = op->getAttrDictionary();
    if (dictionary.size() != 1)
      return;
    NamedAttribute entry = dictionary[0];
    if (!entry.name || !entry.value)
      return;
    uint64_t width = 0;
    if (auto literal = entry.value.dyn_cast<BitVectorAttr>())
      width = literal.getWidth();
    key.attributes = entry.name.getImpl();
    key.attributeShape = (uint64_t(1) << 63) |
                         (uint64_t(entry.value.getKind()) << 32) | width;
  }
  static unsigned setOf(const Key &key) {
    auto word = [](const void *pointer) {
      return uint64_t(reinterpret_cast<uintptr_t>(pointer));
    };
    uint64_t mixed =
        word(key.name) ^ (word(key.attributes) << 1) ^ key.attributeShape;
    return unsigned((mixed * 0x9E3779B97F4A7C15ull) >> 60) % setCount;
  }
  struct Entry {
    Key key;
    ShapeMark mark;
  };
  Entry entries[setCount * ways];
  uint8_t nextWay[setCount] = {};
};

/// The shapes of quantifiers found well formed: their name, attributes and
/// result type, the number of regions and of each region's arguments, and
/// the types of the bound variables. An operation of such a shape passes
/// the checks of the first pass and its verifier when its regions are laid
/// out as a quantifier's must be, which `hasQuantifierLayout` checks on its
/// own: every region one block that ends in a yield, the body yielding one
/// Boolean, and each pattern binding bound variables' types and yielding
/// distinct applications computed in it.
class WellFormedQuantifiers {
public:
  /// The entry of the shape of `op` if it was found well formed and `op`
  /// is laid out as a quantifier must be, else null.
  ShapeMark *find(Operation *op) {
    Key key;
    if (!keyOf(op, key))
      return nullptr;
    Entry &entry = entries[slotOf(key)];
    return entry.key == key && hasQuantifierLayout(op) ? &entry.mark
                                                        : nullptr;
  }
  /// Records the shape of `op`, which was found well formed.
  ShapeMark *add(Operation *op) {
    Key key;
    if (!keyOf(op, key))
      return nullptr;
    Entry &entry = entries[slotOf(key)];
    entry = {key, ShapeMark()};
    return &entry.mark;
  }

private:
  static constexpr unsigned maxRegions = 4, maxBound = 4;
  static constexpr unsigned slotCount = 16;
  struct Key {
    const void *name = nullptr;
    const void *attributes = nullptr;
    const void *result = nullptr;
    uint32_t regionCount = 0;
    uint8_t argumentCounts[maxRegions] = {};
    const void *boundTypes[maxBound] = {};
    bool operator==(const Key &) const = default;
  };
  static bool keyOf(Operation *op, Key &key);
  static bool hasQuantifierLayout(Operation *op);
  static unsigned slotOf(const Key &key) {
    auto word = [](const void *pointer) {
      return uint64_t(reinterpret_cast<uintptr_t>(pointer));
    };
    uint64_t mixed = word(key.name) ^ (word(key.attributes) << 1) ^
                     (word(key.result) << 2) ^ (word(key.boundTypes[0]) << 3) ^
                     key.regionCount;
    return unsigned((mixed * 0x9E3779B97F4A7C15ull) >> 60) % slotCount;
  }
  struct Entry {
    Key key;
    ShapeMark mark;
  };
  Entry entries[slotCount];
};

/// What the first pass remembers of types. Kept for the whole export, so
/// that the scopes reuse its storage.
struct TypeTables {
  /// The types found sound: that holds in every scope.
  dravn::DenseSet<Type> soundTypes;
  /// Of the current scope: the arity of every sort identifier declared,
  /// and the types whose sorts are all declared.
  dravn::DenseMap<StringAttr, uint32_t> arities;
  dravn::DenseSet<Type> typesDeclared;
  /// Of every scope: the shapes of operations found well formed.
  WellFormedShapes wellFormed;
  WellFormedQuantifiers wellFormedQuantifiers;
  /// The number of the current scope, from 1 on.
  uint32_t scopeNumber = 0;
};

/// The last few types added, compared before a hash set is probed.
class RecentTypes {
public:
  bool contains(Type type) const {
    for (Type recent : types)
      if (recent == type)
        return true;
    return false;
  }
  void add(Type type) {
    types[next] = type;
    next = (next + 1) % size;
  }

private:
  static constexpr unsigned size = 4;
  Type types[size] = {};
  unsigned next = 0;
};

/// The first pass over one solver scope: rejects operations that are not
/// SMT or not well-formed, and writes a declare-sort line for every
/// uninterpreted sort that the scope's types contain.
class ScopeCheck {
public:
  /// Starts a scope: `facts` and the scope's part of `types` are cleared.
  ScopeCheck(raw_indented_ostream &out, ScopeFacts &facts, TypeTables &types,
             ExportObserver *observer)
      : out(out), facts(facts), observer(observer),
        soundTypes(types.soundTypes), arities(types.arities),
        typesDeclared(types.typesDeclared), wellFormed(types.wellFormed),
        wellFormedQuantifiers(types.wellFormedQuantifiers),
        scopeNumber(++types.scopeNumber) {
    facts.clear();
    clearIfUsed(arities);
    clearIfUsed(typesDeclared);
  }

  /// Checks `op` as the verifier would before anything reads its operands,
  /// attributes or regions, so that the export is safe on IR that was never
  /// verified.
  LogicalResult checkOperation(Operation *op);
  /// Checks the solver scope `op` as checkOperation does, unless a scope of
  /// its shape was found well formed.
  LogicalResult checkSolverScope(Operation *op) {
    if (wellFormed.find(op))
      return dravn::success();
    if (failed(checkOperation(op)))
      return dravn::failure();
    wellFormed.add(op);
    return dravn::success();
  }
  /// Checks one operation of the scope's body and declares its sorts.
  WalkResult visit(Operation *op) {
    // Most operations have no regions and a shape found well formed whose
    // sorts the scope has declared: nothing is left to do of them but to
    // count their values, without the full visit.
    // The shapes of checks and nested solver scopes are kept with those of
    // operations without regions.
    if (op->getNumRegions() && !WellFormedShapes::keepsShapesOf(op))
      return visitInFull(op, wellFormedQuantifiers.find(op));
    ShapeMark *mark = wellFormed.find(op);
    if (!mark || !mark->isDeclaredIn(scopeNumber) || isa<ArrayBroadcastOp>(op))
      return visitInFull(op, mark);
    if (facts.listsStatements)
      facts.noteVisited(op);
    facts.valueCount += op->getNumResults();
    return WalkResult::advance();
  }

private:
  /// Visits `op`, whose shape's entry is `mark`, or null when no shape
  /// like it was found well formed.
  WalkResult visitInFull(Operation *op, ShapeMark *mark);
  LogicalResult checkTypes(Operation *op);
  LogicalResult declareSortsIn(Type type, Operation *op);
  /// Declares the sorts of the types of the results and block arguments
  /// of `op`, and notes in `mark`, if any, that its shape's are declared.
  LogicalResult declareSortsOf(Operation *op, ShapeMark *mark);
  LogicalResult declareSort(SortType sort, Operation *op);
  /// Why `type` cannot be written, or null.
  const char *typeProblem(Type type);

  raw_indented_ostream &out;
  ScopeFacts &facts;
  ExportObserver *observer;
  dravn::DenseSet<Type> &soundTypes;
  /// The types found sound last: a scope uses a handful of types over and
  /// over (a quantifier's body mixes integers, Booleans and a function),
  /// and these need no probe of the set.
  RecentTypes recentSound;
  dravn::DenseMap<StringAttr, uint32_t> &arities;
  dravn::DenseSet<Type> &typesDeclared;
  /// The types whose sorts were all declared last.
  RecentTypes recentDeclared;
  WellFormedShapes &wellFormed;
  WellFormedQuantifiers &wellFormedQuantifiers;
  uint32_t scopeNumber;
};

} // namespace zorv::smt::detail

#endif
