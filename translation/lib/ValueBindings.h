//===- ValueBindings.h - What stands for each value, scope by scope ------===//
//
// The texts that stand for values in one solver scope. A binding is made in
// the innermost open scope, hides the value's earlier binding until that
// scope closes, and vanishes with it. Scopes close in the order opposite to
// their opening, so the bindings form one stack and closing a scope pops
// its part of it.
//
// Each value gets a number the first time it is seen, and everything kept
// per value lives in one slot of an array indexed by that number: its
// innermost binding and marks follow the number without further lookups,
// in memory that is filled in the order values are met. When the export holds the
// context's claim on the values' scratch words, a value keeps its number
// there and finding it is one load and one check; otherwise (another
// export of the same context is running) one hash probe finds it.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_VALUEBINDINGS_H
#define ZORV_TARGET_SMTLIB_VALUEBINDINGS_H

#include "Rope.h"
#include "ValueNumbers.h"

#include "zorv/IR/Value.h"

#include "dravn/Allocator.h"
#include "dravn/LargeArrayAllocator.h"
#include "dravn/StringRef.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <optional>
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

/// A ValueText as a binding keeps it, in 12 bytes: a scope holds one per
/// value, and a large scope millions.
class StoredText {
public:
  StoredText() = default;
  /// `keepLong` stores a text too long for the size field and returns
  /// where.
  template <typename KeepLong>
  StoredText(const ValueText &text, KeepLong &&keepLong) {
    const void *pointer;
    uint32_t bits = text.removed ? removedBit : 0;
    if (text.rope) {
      pointer = text.rope;
      bits |= ropeBit;
    } else if (text.text.size() < longText) {
      pointer = text.text.data();
      bits |= uint32_t(text.text.size());
    } else {
      pointer = keepLong(text.text);
      bits |= longText;
    }
    std::memcpy(address, &pointer, sizeof(pointer));
    sizeAndMarks = bits;
  }

  ValueText get() const {
    const void *pointer;
    std::memcpy(&pointer, address, sizeof(pointer));
    bool removed = isRemoved();
    if (sizeAndMarks & ropeBit)
      return {{}, static_cast<const Rope *>(pointer), removed};
    uint32_t size = sizeAndMarks & sizeMask;
    if (size != longText)
      return {{static_cast<const char *>(pointer), size}, nullptr, removed};
    return {*static_cast<const dravn::StringRef *>(pointer), nullptr, removed};
  }
  bool isRemoved() const { return sizeAndMarks & removedBit; }
  void markRemoved() { sizeAndMarks |= removedBit; }

private:
  static constexpr uint32_t ropeBit = 1u << 31, removedBit = 1u << 30;
  static constexpr uint32_t sizeMask = removedBit - 1;
  /// The size of a text that the address leads to by a StringRef.
  static constexpr uint32_t longText = sizeMask;

  /// The characters, the rope, or the StringRef of a long text; in two
  /// words, so that a binding needs no 8-byte alignment.
  uint32_t address[2] = {0, 0};
  /// The text's size and the two marks.
  uint32_t sizeAndMarks = 0;
};
static_assert(sizeof(StoredText) == 12, "bindings are kept per value");
static_assert(sizeof(void *) <= 2 * sizeof(uint32_t),
              "an address fits in two words");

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
    slots.clear();
    bindings.clear();
  }

  /// Makes room for `n` values without rehashing.
  void reserve(size_t n) {
    if (!useScratch)
      numbers.reserve(n);
    slots.reserve(n);
    // Each value is bound about once, so this spares the copies of growth.
    bindings.reserve(n);
  }

  /// The number of `value`, given to it now if it has none.
  Id numberOf(Value value) {
    zorv::detail::ValueImpl *impl = value.getImpl();
    Id fresh = Id(slots.size());
    if (useScratch) {
      // The word may hold a name offset or a number of an earlier export:
      // it counts only if the number leads back to this value.
      Id id = impl->scratch;
      if (id < slots.size() && slots[id].owner == impl)
        return id;
      impl->scratch = fresh;
    } else {
      bool inserted;
      Id id = numbers.findOrInsert(impl, fresh, inserted);
      if (!inserted)
        return id;
    }
    slots.push_back({impl, noBinding, false, false});
    return fresh;
  }

  /// The value numbered `id`.
  Value valueOf(Id id) const {
    return Value(const_cast<zorv::detail::ValueImpl *>(slots[id].owner));
  }

  /// Starts loading what numberOf(value) reads first, so that a call a
  /// little later does not wait for memory.
  void prefetch(Value value) const {
    if (useScratch)
      __builtin_prefetch(&value.getImpl()->scratch);
    else
      numbers.prefetch(value.getImpl());
  }

  /// The innermost binding of `value`, if any.
  std::optional<ValueText> lookup(Value value) const {
    const zorv::detail::ValueImpl *impl = value.getImpl();
    if (useScratch) {
      Id id = impl->scratch;
      if (id < slots.size() && slots[id].owner == impl)
        return lookup(id);
      return std::nullopt;
    }
    Id id;
    if (numbers.find(impl, id))
      return lookup(id);
    return std::nullopt;
  }
  std::optional<ValueText> lookup(Id id) const {
    uint32_t binding = slots[id].innermost;
    if (binding == noBinding)
      return std::nullopt;
    return bindings[binding].text.get();
  }
  /// Whether the value numbered `id` has a binding, and one that names a
  /// declaration the solver still has.
  bool isBound(Id id) const { return slots[id].innermost != noBinding; }
  bool isBoundAndRemoved(Id id) const { return slots[id].innermostRemoved; }

  /// Binds `value` in the innermost open scope.
  void insert(Value value, ValueText text) { insert(numberOf(value), text); }
  void insert(Id id, ValueText text) {
    assert(openScopes && "a binding needs an open scope");
    StoredText stored(text, [&](dravn::StringRef longText) {
      auto *kept = texts.allocate<dravn::StringRef>();
      *kept = longText;
      return kept;
    });
    bindings.push_back({id, slots[id].innermost, stored});
    setInnermost(id, uint32_t(bindings.size() - 1));
  }

  /// Marks the innermost binding of `value`, if any, as a declaration that
  /// the solver no longer has. The mark stays with that binding, in
  /// whichever scope made it.
  void markRemoved(Value value) {
    Id id = numberOf(value);
    uint32_t binding = slots[id].innermost;
    if (binding != noBinding) {
      bindings[binding].text.markRemoved();
      slots[id].innermostRemoved = true;
    }
  }

  /// Takes away the innermost binding of `value`, if any, before its scope
  /// ends: the definition it named is gone from the solver, so the value
  /// must be written anew.
  void forget(Value value) {
    Id id = numberOf(value);
    uint32_t binding = slots[id].innermost;
    if (binding != noBinding)
      setInnermost(id, bindings[binding].shadowed);
  }
  /// Whether the term of the value numbered `id` is being printed.
  bool isInProgress(Id id) const { return slots[id].inProgress; }
  void setInProgress(Id id, bool value) { slots[id].inProgress = value; }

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
    StoredText text;
  };
  static_assert(sizeof(Binding) == 20, "a binding is kept per value");

  void popTo(size_t mark) {
    while (bindings.size() > mark) {
      const Binding &binding = bindings.back();
      setInnermost(binding.id, binding.shadowed);
      bindings.pop_back();
    }
  }

  bool useScratch;
  /// Without the scratch words: the numbers of the values.
  ValueNumbers numbers;
  /// What is kept for each value, by number, in one place: the checks of
  /// an operand touch one cache line.
  struct Slot {
    /// The value; it confirms a number read from a scratch word.
    const zorv::detail::ValueImpl *owner;
    /// The index in `bindings` of the innermost binding.
    uint32_t innermost;
    bool inProgress;
    /// The removed mark of the innermost binding, copied here.
    bool innermostRemoved;
  };
  void setInnermost(Id id, uint32_t binding) {
    slots[id].innermost = binding;
    slots[id].innermostRemoved =
        binding != noBinding && bindings[binding].text.isRemoved();
  }
  dravn::LargeVector<Slot> slots;
  dravn::LargeVector<Binding> bindings;
  dravn::BumpPtrAllocator texts;
  unsigned openScopes = 0;
};

} // namespace zorv::smt::detail

#endif
