//===- SymbolTable.cpp - What the symbols of a script stand for -----------===//
#include "SymbolTable.h"

using namespace zorv::smt::import;

SymbolTable::SymbolTable() : slots(1024), recent(recentSize) {
  for (const BuiltinName &row : getBuiltinNames())
    symbols[intern(row.text)].builtin = row.builtin;
}

SymbolId SymbolTable::insert(dravn::StringRef name, uint32_t hash, Slot &slot) {
  SymbolId id = SymbolId(symbols.size());
  symbols.push_back({name, noBinding, noBinding, hash, Builtin::None});
  slot = {hash, id + 1};
  // At most half full, so that probes stay short.
  if (symbols.size() * 2 > slots.size()) {
    HugeVector<Slot> old(slots.size() * 2);
    old.swap(slots);
    size_t mask = slots.size() - 1;
    for (const Slot &s : old) {
      if (!s.idPlusOne)
        continue;
      size_t i = s.hash & mask;
      while (slots[i].idPlusOne)
        i = (i + 1) & mask;
      slots[i] = s;
    }
  }
  return id;
}

void SymbolTable::bind(const Binding &binding, bool sortNamespace) {
  SymbolInfo &info = symbols[binding.symbol];
  uint32_t &top = sortNamespace ? info.sortTop : info.termTop;
  Binding &made = bindings.emplace_back(binding);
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
