//===- SymbolTable.h - What the symbols of a script stand for -------------===//
//
// Every symbol is interned once; the table then keeps, per symbol, a chain of
// bindings in each of SMT-LIB's two namespaces (terms and sorts). Bindings
// are made in stack order and undone in stack order: a let, a quantifier or
// a function body opens a local scope, push opens a level, and closing either
// drops every binding made since.
//
// Local bindings belong to one reading of a term: the script's own (0) or
// one expansion of a defined function. Reading a function's body sees only
// its parameters and the declarations, never the lets around its use.
//
// Most symbols of a large script are the names of lets, bound once and used
// soon after. A new symbol that nothing binds or holds any more by the time
// the table files it for good is forgotten instead: spelled again later, it
// is a new symbol, with the same (empty) meaning. Whoever keeps a symbol for
// later without binding it at once holds it (a let's names until the let's
// bindings are made) or pins it (a defined function's name and parameters).
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_SYMBOLTABLE_H
#define ZORV_IMPORT_SYMBOLTABLE_H

#include "TheorySymbols.h"

#include "dravn/LargeArrayAllocator.h"
#include "dravn/StringRef.h"
#include "zorv/IR/Types.h"
#include "zorv/IR/Value.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zorv::smt::import {

using SymbolId = uint32_t;
constexpr uint32_t noBinding = UINT32_MAX;
/// The owner of a binding made by a command: visible from every reading.
constexpr uint32_t globalOwner = UINT32_MAX;

enum class BindingKind : uint8_t {
  Term,           // a value: declared constant, let, bound variable, ...
  Function,       // a declared function of one or more arguments
  Macro,          // a defined function of one or more arguments
  DeclaredSort,   // declare-sort; `index` is the arity
  DefinedSort,    // define-sort; `index` is the definition
  SortParameter,  // a parameter while a define-sort body is read
};

struct Binding {
  SymbolId symbol;
  uint32_t previous; // the binding this one hides, or noBinding
  uint32_t owner;
  BindingKind kind;
  uint32_t index = 0;
  Value value;
  Type type;
};

class SymbolTable {
public:
  SymbolTable();

  /// The symbol spelled `name`; the text must outlive the table.
  SymbolId intern(dravn::StringRef name) {
    uint32_t hash = hashOf(name);
    Slot &recentSlot = recent[hash & (recentSize - 1)];
    if (recentSlot.hash == hash && recentSlot.idPlusOne &&
        matches(recentSlot.idPlusOne - 1, name, hash))
      return recentSlot.idPlusOne - 1;
    SymbolId id = internUncached(name, hash);
    recentSlot = {hash, id + 1};
    return id;
  }
  /// Keeps an unbound symbol from being forgotten until it is released.
  void hold(SymbolId id) {
    uint8_t &holds = symbols[id].holds;
    if (holds != pinnedHolds)
      ++holds;
  }
  void release(SymbolId id) {
    uint8_t &holds = symbols[id].holds;
    if (holds != pinnedHolds)
      --holds;
  }
  /// Keeps the symbol for good.
  void pin(SymbolId id) { symbols[id].holds = pinnedHolds; }
  dravn::StringRef getName(SymbolId id) const { return symbols[id].name; }
  Builtin getBuiltin(SymbolId id) const { return symbols[id].builtin; }

  /// The innermost term or sort binding that reading `owner` can see.
  const Binding *lookupTerm(SymbolId id, uint32_t owner) const {
    return visible(symbols[id].termTop, owner);
  }
  const Binding *lookupSort(SymbolId id, uint32_t owner) const {
    return visible(symbols[id].sortTop, owner);
  }
  /// Whether a command-level binding of the symbol exists.
  bool isDeclaredTerm(SymbolId id) const {
    return visible(symbols[id].termTop, globalOwner - 1) != nullptr;
  }
  bool isDeclaredSort(SymbolId id) const {
    return visible(symbols[id].sortTop, globalOwner - 1) != nullptr;
  }

  void bind(const Binding &binding, bool sortNamespace);

  /// Scopes and levels are marks in the binding stack.
  size_t mark() const { return bindings.size(); }
  void undoTo(size_t mark);

private:
  struct SymbolInfo {
    dravn::StringRef name;
    uint32_t termTop, sortTop;
    uint32_t hash;
    Builtin builtin;
    /// Holds not yet released; pinnedHolds (also where a count saturates)
    /// for good.
    uint8_t holds;
  };
  static constexpr uint8_t pinnedHolds = UINT8_MAX;
  bool matches(SymbolId id, dravn::StringRef name, uint32_t hash) const {
    const SymbolInfo &info = symbols[id];
    if (info.hash != hash || info.name.size() != name.size())
      return false;
    // Symbols are short: comparing in place beats a call to memcmp.
    const char *a = info.name.data(), *b = name.data();
    for (size_t i = 0, n = name.size(); i < n; ++i)
      if (a[i] != b[i])
        return false;
    return true;
  }
  const Binding *visible(uint32_t index, uint32_t owner) const {
    while (index != noBinding) {
      const Binding &b = bindings[index];
      if (b.owner == globalOwner || b.owner == owner)
        return &b;
      index = b.previous;
    }
    return nullptr;
  }

  /// One slot of an open-addressed table from spelling to symbol: the
  /// symbol's full hash and its id, eight bytes. Linear probing; the
  /// spelling is compared only when the hashes agree.
  struct Slot {
    uint32_t hash = 0;
    uint32_t idPlusOne = 0; // 0: empty
  };
  /// Symbols are mostly used soon after they are bound (a let's name, a
  /// quantifier's variable, the constants of the assertion being read), so
  /// a small direct-mapped cache of recently seen symbols, indexed by the
  /// hash, answers most lookups before the large table is touched.
  static constexpr size_t recentSize = 4096;
  /// A script of a million lets has a million symbols, and a table of them
  /// spans megabytes: each new symbol would wait for memory twice, to find
  /// that it is not in the table and to enter it. New symbols therefore
  /// first go into a small table of young symbols; a bit per hash in a
  /// filter a sixteenth the size of the large table says which hashes the
  /// large table may hold, so a name whose bit is clear is new without a
  /// probe; and the young symbols move into the large table together, their
  /// slots loaded in parallel. The young symbols that are no longer bound or
  /// held by then are forgotten, so that the lets of one assertion after the
  /// other leave the large table as small as the declarations.
  static constexpr size_t youngSize = 1024;
  static constexpr size_t youngLimit = 256;
  static uint32_t hashOf(dravn::StringRef name) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (char c : name)
      h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return uint32_t(h ^ (h >> 32));
  }
  SymbolId internUncached(dravn::StringRef name, uint32_t hash);
  bool mayBeInLarge(uint32_t hash) const {
    size_t bit = hash & (filter.size() * 64 - 1);
    return (filter[bit / 64] >> (bit % 64)) & 1;
  }
  void markInLarge(uint32_t hash) {
    size_t bit = hash & (filter.size() * 64 - 1);
    filter[bit / 64] |= uint64_t(1) << (bit % 64);
  }
  /// Moves the young symbols still bound, held or predefined into the large
  /// table and forgets the others.
  void promoteYoung();
  void rehash(size_t size);

  dravn::LargeVector<Slot> slots;
  size_t slotsUsed = 0;
  /// Per slot of the large table four bits, set for the hashes it holds.
  dravn::LargeVector<uint64_t> filter;
  std::vector<Slot> young;
  std::vector<SymbolId> youngIds;
  std::vector<Slot> recent; // indexed by the low bits of the hash
  dravn::LargeVector<SymbolInfo> symbols;
  /// Every binding in the order made; a binding's place in this stack is
  /// its index. `sortNamespace` of each is kept beside it.
  dravn::LargeVector<Binding> bindings;
  std::vector<bool> bindingIsSort;
};

} // namespace zorv::smt::import

#endif
