//===- SymbolTable.cpp - What the symbols of a script stand for -----------===//
#include "SymbolTable.h"

#include <algorithm>

using namespace zorv::smt::import;

// Turns spellings into ids that index `symbols`, and keeps the binding stack that each symbol's
// two chains run through. A spelling missing from the recent cache reaches internUncached, which
// searches the young table, then the large one, and otherwise appends a symbol. bind and undoTo
// touch the chains and the stack but no ids. The constructor marks each predefined name right
// after interning it, which is what makes promoteYoung keep it.
SymbolTable::SymbolTable()
    : slots(1024), filter(1024 * 4 / 64), young(youngSize),
      recent(recentSize) {
  youngIds.reserve(youngLimit);
  for (const BuiltinName &row : getBuiltinNames())
    symbols[intern(row.text)].builtin = row.builtin;
}

SymbolId SymbolTable::internUncached(dravn::StringRef name, uint32_t hash) {
  // The young table is emptied before a symbol is made, not after, so that
  // the caller can bind or hold the symbol it gets before it may be
  // forgotten.
  if (youngIds.size() == youngLimit)
    promoteYoung();
  size_t youngMask = youngSize - 1;
  size_t y = hash & youngMask;
  // A miss leaves y at the empty slot where the new symbol is entered below, so nothing may fill
  // the young table in between.
  for (; young[y].idPlusOne; y = (y + 1) & youngMask)
    if (young[y].hash == hash && matches(young[y].idPlusOne - 1, name, hash))
      return young[y].idPlusOne - 1;
  if (mayBeInLarge(hash)) {
    size_t mask = slots.size() - 1;
    for (size_t i = hash & mask; slots[i].idPlusOne; i = (i + 1) & mask)
      if (slots[i].hash == hash && matches(slots[i].idPlusOne - 1, name, hash))
        return slots[i].idPlusOne - 1;
  }
  // An id is a position in `symbols`. Forgotten symbols keep their entry there, so ids are not
  // reused.
  SymbolId id = SymbolId(symbols.size());
  symbols.push_back({name, noBinding, noBinding, hash, Builtin::None, 0});
  young[y] = {hash, id + 1};
  youngIds.push_back(id);
  return id;
}

void SymbolTable::promoteYoung() {
  size_t kept = 0;
  for (SymbolId id : youngIds) {
    const SymbolInfo &info = symbols[id];
    if (info.termTop != noBinding || info.sortTop != noBinding ||
        info.builtin != Builtin::None || info.holds) {
      youngIds[kept++] = id;
      continue;
    }
    // Forgotten: the recent lookups must not find it either.
    Slot &cached = recent[info.hash & (recentSize - 1)];
    // Another symbol with the same low hash bits may have taken this cache slot, and its entry
    // must stay.
    if (cached.idPlusOne == id + 1)
      cached = Slot();
  }
  youngIds.resize(kept);
  // At most half full, so that probes stay short.
  if ((slotsUsed + youngIds.size()) * 2 > slots.size()) {
    size_t size = slots.size();
    // With 1024 slots, 400 used and 200 to add, twice 600 exceeds 1024 and the size becomes 2048.
    while ((slotsUsed + youngIds.size()) * 2 > size)
      size *= 2;
    rehash(size);
  }
  size_t mask = slots.size() - 1;
  for (SymbolId id : youngIds)
    __builtin_prefetch(&slots[symbols[id].hash & mask]);
  for (SymbolId id : youngIds) {
    uint32_t hash = symbols[id].hash;
    size_t i = hash & mask;
    while (slots[i].idPlusOne)
      i = (i + 1) & mask;
    slots[i] = {hash, id + 1};
    markInLarge(hash);
  }
  slotsUsed += youngIds.size();
  youngIds.clear();
  std::fill(young.begin(), young.end(), Slot());
}

void SymbolTable::rehash(size_t size) {
  dravn::LargeVector<Slot> old(size);
  old.swap(slots);
  // A hash's filter bit depends on the filter's size, so the bits are set anew from the old slots.
  filter.assign(size * 4 / 64, 0);
  size_t mask = slots.size() - 1;
  for (const Slot &s : old) {
    if (!s.idPlusOne)
      continue;
    size_t i = s.hash & mask;
    while (slots[i].idPlusOne)
      i = (i + 1) & mask;
    slots[i] = s;
    markInLarge(s.hash);
  }
}

void SymbolTable::bind(const Binding &binding, bool sortNamespace) {
  SymbolInfo &info = symbols[binding.symbol];
  uint32_t &top = sortNamespace ? info.sortTop : info.termTop;
  Binding &made = bindings.emplace_back(binding);
  // Whatever `previous` the caller passed is replaced by the current top of the chain.
  made.previous = top;
  top = uint32_t(bindings.size() - 1);
  bindingIsSort.push_back(sortNamespace);
}

void SymbolTable::undoTo(size_t mark) {
  while (bindings.size() > mark) {
    const Binding &b = bindings.back();
    SymbolInfo &info = symbols[b.symbol];
    (bindingIsSort.back() ? info.sortTop : info.termTop) = b.previous;
    bindings.pop_back();
    bindingIsSort.pop_back();
  }
}
