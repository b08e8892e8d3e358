//===- ValueBindings.h - What stands for each value, scope by scope ------===//
//
// The texts that stand for values in one solver scope. A binding is made in
// the innermost open scope, hides the value's earlier binding until that
// scope closes, and vanishes with it. Scopes close in the order opposite to
// their opening, so the bindings form one stack and closing a scope pops
// its part of it.
//
// Each value gets a number the first time it is seen, and everything kept
// per value lives in arrays indexed by that number: its binding and
// in-progress mark follow the number without further lookups, in memory
// that is filled in the order values are met. When the export holds the
// context's claim on the values' scratch words, a value keeps its number
// there and finding it is one load and one check; otherwise (another
// export of the same context is running) one hash probe finds it.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_VALUEBINDINGS_H
#define ZORV_TARGET_SMTLIB_VALUEBINDINGS_H

#include "Rope.h"

#include "zorv/IR/Value.h"

#include "dravn/Allocator.h"
#include "dravn/StringRef.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zorv::smt::detail {

/// What stands for a value in the script: a name or a literal, or, for a
/// value inlined at its use, the rope of its whole term.
struct ValueText {
  /// Must outlive the binding; see ValueBindings::keep.
  dravn::StringRef text;
  const Rope *rope = nullptr;
  /// A declaration that a reset or pop has taken out of the solver: the
  /// script can no longer name it.
  bool removed = false;
};

/// The numbers of values: an open-addressed table keyed by the value's
/// address. Values of neighbouring operations lie close in memory, and the
/// slot follows the address, so the lookups of a walk over nearby values
/// stay in a few cache lines instead of landing anywhere in the table.
class ValueNumbers {
public:
  using Id = uint32_t;

  void reserve(size_t n) {
    if (n * 2 > slots.size())
      rehash(capacityFor(n));
  }

  /// The number of `value`, or `fresh` (which becomes its number) if it
  /// has none; `inserted` says which.
  Id findOrInsert(const zorv::detail::ValueImpl *value, Id fresh,
                  bool &inserted) {
    if ((count + 1) * 2 > slots.size())
      rehash(capacityFor(count + 1));
    size_t mask = slots.size() - 1;
    for (size_t at = slotOf(value, mask);; at = (at + 1) & mask) {
      Slot &slot = slots[at];
      if (slot.value == value) {
        inserted = false;
        return slot.id;
      }
      if (!slot.value) {
        slot = {value, fresh};
        ++count;
        inserted = true;
        return fresh;
      }
    }
  }

  /// Starts loading the slot where the search for `value` begins.
  void prefetch(const zorv::detail::ValueImpl *value) const {
    if (!slots.empty())
      __builtin_prefetch(&slots[slotOf(value, slots.size() - 1)]);
  }

  /// The number of `value`; false if it has none.
  bool find(const zorv::detail::ValueImpl *value, Id &id) const {
    if (slots.empty())
      return false;
    size_t mask = slots.size() - 1;
    for (size_t at = slotOf(value, mask);; at = (at + 1) & mask) {
      const Slot &slot = slots[at];
      if (slot.value == value) {
        id = slot.id;
        return true;
      }
      if (!slot.value)
        return false;
    }
  }

private:
  struct Slot {
    const zorv::detail::ValueImpl *value;
    Id id;
  };

  static size_t capacityFor(size_t n) {
    size_t capacity = 64;
    while (capacity < n * 2)
      capacity *= 2;
    return capacity;
  }

  static size_t slotOf(const zorv::detail::ValueImpl *value, size_t mask) {
    // Values are at least 8 bytes apart, so within one 16 MiB stretch of
    // memory each has a slot of its own at its address. Each stretch is
    // shifted by a scrambled amount: operations of one kind are all the
    // same size, and without the shift the values of every stretch would
    // land on the very slots of the first one.
    auto address = uint64_t(reinterpret_cast<uintptr_t>(value));
    uint64_t stretch = (address >> 24) * 0x9E3779B97F4A7C15ull;
    return size_t((address >> 3) + (stretch >> 32)) & mask;
  }

  void rehash(size_t capacity) {
    std::vector<Slot> previous(capacity, Slot{nullptr, 0});
    previous.swap(slots);
    size_t mask = capacity - 1;
    for (const Slot &slot : previous) {
      if (!slot.value)
        continue;
      size_t at = slotOf(slot.value, mask);
      while (slots[at].value)
        at = (at + 1) & mask;
      slots[at] = slot;
    }
  }

  /// A power of two, at most half full.
  std::vector<Slot> slots;
  size_t count = 0;
};

class ValueBindings {
public:
  using Id = uint32_t;

  /// With `useScratch`, numbers are kept in the values' scratch words,
  /// which the caller must have claimed for the table's lifetime.
  explicit ValueBindings(bool useScratch) : useScratch(useScratch) {}

  /// Opens a scope for the lifetime of the object.
  class Scope {
  public:
    explicit Scope(ValueBindings &table)
        : table(table), mark(table.bindings.size()) {
      ++table.openScopes;
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
    ~Scope() {
      --table.openScopes;
      table.popTo(mark);
    }

  private:
    ValueBindings &table;
    size_t mark;
  };

  /// Forgets every number, for the next solver scope, keeping the storage
  /// of the arrays. Every scope of the bindings must be closed.
  void clear() {
    assert(!openScopes && "bindings are cleared between solver scopes");
    if (!useScratch)
      numbers = ValueNumbers();
    owners.clear();
    innermost.clear();
    inProgress.clear();
    bindings.clear();
  }

  /// Makes room for `n` values without rehashing.
  void reserve(size_t n) {
    if (useScratch)
      owners.reserve(n);
    else
      numbers.reserve(n);
    innermost.reserve(n);
    inProgress.reserve(n);
    // Each value is bound about once, so this spares the copies of growth.
    bindings.reserve(n);
  }

  /// The number of `value`, given to it now if it has none.
  Id numberOf(Value value) {
    zorv::detail::ValueImpl *impl = value.getImpl();
    Id fresh = Id(innermost.size());
    if (useScratch) {
      // The word may hold a name offset or a number of an earlier export:
      // it counts only if the number leads back to this value.
      Id id = impl->scratch;
      if (id < owners.size() && owners[id] == impl)
        return id;
      impl->scratch = fresh;
      owners.push_back(impl);
    } else {
      bool inserted;
      Id id = numbers.findOrInsert(impl, fresh, inserted);
      if (!inserted)
        return id;
    }
    innermost.push_back(noBinding);
    inProgress.push_back(false);
    return fresh;
  }

  /// Starts loading what numberOf(value) reads first, so that a call a
  /// little later does not wait for memory.
  void prefetch(Value value) const {
    if (useScratch)
      __builtin_prefetch(&value.getImpl()->scratch);
    else
      numbers.prefetch(value.getImpl());
  }

  /// The innermost binding of `value`, or null; valid until a binding is
  /// made or a scope closes.
  const ValueText *lookup(Value value) const {
    const zorv::detail::ValueImpl *impl = value.getImpl();
    if (useScratch) {
      Id id = impl->scratch;
      return id < owners.size() && owners[id] == impl ? lookup(id) : nullptr;
    }
    Id id;
    return numbers.find(impl, id) ? lookup(id) : nullptr;
  }
  const ValueText *lookup(Id id) const {
    uint32_t binding = innermost[id];
    return binding == noBinding ? nullptr : &bindings[binding].text;
  }

  /// Binds `value` in the innermost open scope.
  void insert(Value value, ValueText text) { insert(numberOf(value), text); }
  void insert(Id id, ValueText text) {
    assert(openScopes && "a binding needs an open scope");
    bindings.push_back({id, innermost[id], text});
    innermost[id] = uint32_t(bindings.size() - 1);
  }

  /// Marks the innermost binding of `value`, if any, as a declaration that
  /// the solver no longer has. The mark stays with that binding, in
  /// whichever scope made it.
  void markRemoved(Value value) {
    uint32_t binding = innermost[numberOf(value)];
    if (binding != noBinding)
      bindings[binding].text.removed = true;
  }

  /// Takes away the innermost binding of `value`, if any, before its scope
  /// ends: the definition it named is gone from the solver, so the value
  /// must be written anew.
  void forget(Value value) {
    uint32_t binding = innermost[numberOf(value)];
    if (binding != noBinding)
      innermost[bindings[binding].id] = bindings[binding].shadowed;
  }
  /// Whether the term of the value numbered `id` is being printed.
  bool isInProgress(Id id) const { return inProgress[id]; }
  void setInProgress(Id id, bool value) { inProgress[id] = value; }

  /// Room for `size` characters that lives as long as the table.
  char *allocateText(size_t size) { return texts.allocate<char>(size); }
  /// A copy of `text` that lives as long as the table.
  dravn::StringRef keep(dravn::StringRef text) {
    char *copy = allocateText(text.size());
    if (!text.empty())
      std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
  }

private:
  static constexpr uint32_t noBinding = UINT32_MAX;

  struct Binding {
    Id id;
    /// The binding of the same value that this one hides.
    uint32_t shadowed;
    ValueText text;
  };

  void popTo(size_t mark) {
    while (bindings.size() > mark) {
      const Binding &binding = bindings.back();
      innermost[binding.id] = binding.shadowed;
      bindings.pop_back();
    }
  }

  bool useScratch;
  /// Without the scratch words: the numbers of the values.
  ValueNumbers numbers;
  /// With them: by number, the value, which confirms a number read from a
  /// scratch word.
  std::vector<const zorv::detail::ValueImpl *> owners;
  /// By number: the index in `bindings` of the innermost binding.
  std::vector<uint32_t> innermost;
  std::vector<uint8_t> inProgress;
  std::vector<Binding> bindings;
  dravn::BumpPtrAllocator texts;
  unsigned openScopes = 0;
};

} // namespace zorv::smt::detail

#endif
