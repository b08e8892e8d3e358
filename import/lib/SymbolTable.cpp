//===- SymbolTable.cpp - What the symbols of a script stand for -----------===//
#include "SymbolTable.h"

using namespace zorv::smt::import;

SymbolTable::SymbolTable() {
  for (const BuiltinName &row : getBuiltinNames())
    symbols[intern(row.text)].builtin = row.builtin;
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
