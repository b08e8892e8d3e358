//===- ScopedHashTable.h - Hash table with nested scopes ------------------===//
//
// Bindings are made in the innermost open scope and vanish when it closes,
// uncovering what they hid. Lookups consult one flat map from each key to its
// innermost binding, so they cost the same however many scopes are open.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_SCOPEDHASHTABLE_H
#define DRAVN_SCOPEDHASHTABLE_H

#include "dravn/DenseMap.h"

#include <cassert>
#include <utility>

namespace dravn {

template <typename K, typename V, typename Hash = absl::Hash<K>>
class ScopedHashTableScope;

template <typename K, typename V, typename Hash = absl::Hash<K>>
class ScopedHashTable {
public:
  using ScopeTy = ScopedHashTableScope<K, V, Hash>;

  ScopedHashTable() = default;
  ScopedHashTable(const ScopedHashTable &) = delete;
  ScopedHashTable &operator=(const ScopedHashTable &) = delete;
  ~ScopedHashTable() {
    assert(currentScope == nullptr && "scopes must close before the table");
    while (freeBindings) {
      Binding *next = freeBindings->prevInScope;
      delete freeBindings;
      freeBindings = next;
    }
  }

  /// Binds `key` in the current scope; an older binding of it is hidden
  /// until this scope closes. A scope must be open.
  void insert(const K &key, V value);

  /// The innermost binding's value, or a default-constructed V.
  V lookup(const K &key) const {
    const V *found = lookupPtr(key);
    return found ? *found : V();
  }
  /// The innermost binding's value, or null; valid until that binding's
  /// scope closes.
  const V *lookupPtr(const K &key) const {
    auto it = innermost.find(key);
    return it == innermost.end() ? nullptr : &it->second->value;
  }
  size_t count(const K &key) const { return innermost.contains(key) ? 1 : 0; }
  bool isBound(const K &key) const { return innermost.contains(key); }

  /// Makes room for `n` keys without rehashing.
  void reserve(size_t n) { innermost.reserve(n); }

private:
  friend class ScopedHashTableScope<K, V, Hash>;

  struct Binding {
    K key;
    V value;
    Binding *shadowed;    // the binding of the same key that this one hides
    Binding *prevInScope; // made before this one in the same scope
  };

  Binding *allocate(const K &key, V &&value, Binding *shadowed,
                    Binding *prev) {
    if (Binding *b = freeBindings) {
      freeBindings = b->prevInScope;
      b->key = key;
      b->value = std::move(value);
      b->shadowed = shadowed;
      b->prevInScope = prev;
      return b;
    }
    return new Binding{key, std::move(value), shadowed, prev};
  }
  void release(Binding *b) {
    b->value = V(); // drop the text now; the node is kept for reuse
    b->prevInScope = freeBindings;
    freeBindings = b;
  }

  DenseMap<K, Binding *, Hash> innermost;
  ScopeTy *currentScope = nullptr;
  Binding *freeBindings = nullptr;
};

template <typename K, typename V, typename Hash>
class ScopedHashTableScope {
public:
  explicit ScopedHashTableScope(ScopedHashTable<K, V, Hash> &table)
      : table(table), enclosing(table.currentScope) {
    table.currentScope = this;
  }
  ScopedHashTableScope(const ScopedHashTableScope &) = delete;
  ScopedHashTableScope &operator=(const ScopedHashTableScope &) = delete;

  ~ScopedHashTableScope() {
    assert(table.currentScope == this && "scopes must close in LIFO order");
    table.currentScope = enclosing;
    while (Binding *b = lastBinding) {
      lastBinding = b->prevInScope;
      if (b->shadowed)
        table.innermost[b->key] = b->shadowed;
      else
        table.innermost.erase(b->key);
      table.release(b);
    }
  }

private:
  friend class ScopedHashTable<K, V, Hash>;
  using Binding = typename ScopedHashTable<K, V, Hash>::Binding;

  ScopedHashTable<K, V, Hash> &table;
  ScopedHashTableScope *enclosing;
  Binding *lastBinding = nullptr;
};

template <typename K, typename V, typename Hash>
void ScopedHashTable<K, V, Hash>::insert(const K &key, V value) {
  assert(currentScope && "insert needs an open scope");
  auto [it, inserted] = innermost.try_emplace(key, nullptr);
  Binding *shadowed = inserted ? nullptr : it->second;
  Binding *b = allocate(key, std::move(value), shadowed,
                        currentScope->lastBinding);
  it->second = b;
  currentScope->lastBinding = b;
}

} // namespace dravn

#endif
