//===- ValueBindings.h - What stands for each value, scope by scope ------===//
//
// The texts that stand for values in one solver scope. A binding is made in
// the innermost open scope, hides the value's earlier binding until that
// scope closes, and vanishes with it. Scopes close in the order opposite to
// their opening, so a log of the values bound, in order, is enough to undo
// a scope's bindings when it closes.
//
// Each value gets a number the first time it is seen, and everything kept
// per value lives in one slot of an array indexed by that number: its
// innermost binding's text and its marks, in memory that is filled in the
// order values are met. A value is nearly always bound once at a time; the
// rare binding that hides another goes to a record of its own, which keeps
// what it hides. When the export holds the context's claim on the values'
// scratch words, a value keeps its number there and finding it is one load
// and one check; otherwise (another export of the same context is running)
// one hash probe finds it.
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

/// What a value's slot says of its innermost binding, in 12 bytes: no
/// binding, a binding's text kept here, or (for a value bound again while
/// bound, which is rare) the index of a record that holds the text and
/// what it hides. The in-progress mark of the value rides along.
class SlotText {
public:
  SlotText() = default;
  /// `keepLong` stores a text too long for the size field and returns
  /// where.
  template <typename KeepLong>
  static SlotText direct(const ValueText &text, KeepLong &&keepLong) {
    SlotText stored;
    const void *pointer;
    uint32_t bits = boundBit | (text.removed ? removedBit : 0);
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
    std::memcpy(stored.address, &pointer, sizeof(pointer));
    stored.bits = bits;
    return stored;
  }
  static SlotText indirect(uint32_t record, bool removed) {
    SlotText stored;
    stored.address[0] = record;
    stored.bits = boundBit | indirectBit | (removed ? removedBit : 0);
    return stored;
  }

  bool isBound() const { return bits & boundBit; }
  bool isIndirect() const { return bits & indirectBit; }
  uint32_t record() const { return address[0]; }
  bool isRemoved() const { return bits & removedBit; }
  void markRemoved() { bits |= removedBit; }
  bool isInProgress() const { return bits & inProgressBit; }
  void setInProgress(bool value) {
    bits = value ? bits | inProgressBit : bits & ~inProgressBit;
  }
  /// This text with the in-progress mark of `other`.
  SlotText withProgressOf(SlotText other) const {
    SlotText result = *this;
    result.bits = (bits & ~inProgressBit) | (other.bits & inProgressBit);
    return result;
  }

  /// While the value's term is being printed and it is not bound yet, the
  /// slot keeps how many of its operands are still to be visited.
  uint32_t operandsLeft() const { return address[1]; }
  void setOperandsLeft(uint32_t count) { address[1] = count; }

  /// The text of a bound, direct slot.
  ValueText get() const {
    const void *pointer;
    std::memcpy(&pointer, address, sizeof(pointer));
    bool removed = isRemoved();
    if (bits & ropeBit)
      return {{}, static_cast<const Rope *>(pointer), removed};
    uint32_t size = bits & sizeMask;
    if (size != longText)
      return {{static_cast<const char *>(pointer), size}, nullptr, removed};
    return {*static_cast<const dravn::StringRef *>(pointer), nullptr, removed};
  }

private:
  static constexpr uint32_t boundBit = 1u << 31, ropeBit = 1u << 30,
                            removedBit = 1u << 29, inProgressBit = 1u << 28,
                            indirectBit = 1u << 27;
  static constexpr uint32_t sizeMask = indirectBit - 1;
  /// The size of a text that the address leads to by a StringRef.
  static constexpr uint32_t longText = sizeMask;

  /// The characters, the rope, the StringRef of a long text or the index
  /// of a record; in two words, so that a slot needs no 8-byte alignment.
  uint32_t address[2] = {0, 0};
  /// The marks, and the text's size.
  uint32_t bits = 0;
};
static_assert(sizeof(SlotText) == 12, "a binding is kept per value");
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
        : table(table), mark(table.log.size()) {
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
    log.clear();
    records.clear();
    shadowingRecords.clear();
  }

  /// Makes room for `n` values without rehashing.
  void reserve(size_t n) {
    if (!useScratch)
      numbers.reserve(n);
    slots.reserve(n);
    // Each value is bound about once, so this spares the copies of growth.
    log.reserve(n);
  }

  /// The number of `value`, given to it now if it has none.
  Id numberOf(Value value) {
    zorv::detail::ValueImpl *impl = value.getImpl();
    Id fresh = Id(slots.size());
    if (useScratch) {
      // The word may hold a name offset or a number of an earlier export:
      // it counts only if the number leads back to this value.
      Id id = impl->scratch;
      if (id < slots.size() && slots[id].owner() == impl)
        return id;
      impl->scratch = fresh;
    } else {
      bool inserted;
      Id id = numbers.findOrInsert(impl, fresh, inserted);
      if (!inserted)
        return id;
    }
    slots.emplace_back(impl);
    return fresh;
  }

  /// The value numbered `id`.
  Value valueOf(Id id) const {
    return Value(const_cast<zorv::detail::ValueImpl *>(slots[id].owner()));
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
      if (id < slots.size() && slots[id].owner() == impl)
        return lookup(id);
      return std::nullopt;
    }
    Id id;
    if (numbers.find(impl, id))
      return lookup(id);
    return std::nullopt;
  }
  std::optional<ValueText> lookup(Id id) const {
    SlotText text = slots[id].text;
    if (!text.isBound())
      return std::nullopt;
    if (text.isIndirect())
      return records[text.record()].text.get();
    return text.get();
  }
  /// Whether the value numbered `id` has a binding, and one that names a
  /// declaration the solver still has.
  bool isBound(Id id) const { return slots[id].text.isBound(); }
  bool isBoundAndRemoved(Id id) const { return slots[id].text.isRemoved(); }

  /// Binds `value` in the innermost open scope.
  void insert(Value value, ValueText text) { insert(numberOf(value), text); }
  void insert(Id id, ValueText text) {
    assert(openScopes && "a binding needs an open scope");
    assert(id < shadowingMark && "too many values for the bindings' log");
    SlotText stored = SlotText::direct(text, [&](dravn::StringRef longText) {
      auto *kept = texts.allocate<dravn::StringRef>();
      *kept = longText;
      return kept;
    });
    SlotText current = slots[id].text;
    if (!current.isBound()) {
      slots[id].text = stored.withProgressOf(current);
      log.push_back(id);
      return;
    }
    // The binding hides another: both go to records, which keep what each
    // one hides for when it ends.
    if (!current.isIndirect()) {
      records.push_back({current, SlotText()});
      current = SlotText::indirect(uint32_t(records.size() - 1),
                                   current.isRemoved());
    }
    records.push_back({stored, current});
    uint32_t record = uint32_t(records.size() - 1);
    shadowingRecords.push_back(record);
    log.push_back(id | shadowingMark);
    setText(id, SlotText::indirect(record, stored.isRemoved()));
  }

  /// Marks the innermost binding of `value`, if any, as a declaration that
  /// the solver no longer has. The mark stays with that binding, in
  /// whichever scope made it.
  void markRemoved(Value value) {
    Id id = numberOf(value);
    SlotText &text = slots[id].text;
    if (!text.isBound())
      return;
    if (text.isIndirect())
      records[text.record()].text.markRemoved();
    text.markRemoved();
  }

  /// Takes away the innermost binding of `value`, if any, before its scope
  /// ends: the definition it named is gone from the solver, so the value
  /// must be written anew.
  void forget(Value value) {
    Id id = numberOf(value);
    SlotText text = slots[id].text;
    if (!text.isBound())
      return;
    setText(id, text.isIndirect() ? records[text.record()].hidden
                                  : SlotText());
  }
  /// Whether the term of the value numbered `id` is being printed.
  bool isInProgress(Id id) const { return slots[id].text.isInProgress(); }
  void setInProgress(Id id, bool value) {
    slots[id].text.setInProgress(value);
  }

  /// How many operands of the value numbered `id` are still to be visited;
  /// kept only while the value is in progress and not bound.
  uint32_t operandsLeft(Id id) const {
    assert(isInProgress(id) && !isBound(id));
    return slots[id].text.operandsLeft();
  }
  void setOperandsLeft(Id id, uint32_t count) {
    assert(isInProgress(id) && !isBound(id));
    slots[id].text.setOperandsLeft(count);
  }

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
  /// Marks an entry of the log whose binding hid another.
  static constexpr uint32_t shadowingMark = 1u << 31;

  /// A binding that hides another, or is hidden: its text (never
  /// indirect) and the slot's text before it was made.
  struct Record {
    SlotText text;
    SlotText hidden;
  };

  /// Makes `text` the innermost binding of the value numbered `id`; an
  /// indirect text takes the removed mark its record has now.
  void setText(Id id, SlotText text) {
    if (text.isIndirect() && records[text.record()].text.isRemoved())
      text.markRemoved();
    slots[id].text = text.withProgressOf(slots[id].text);
  }

  void popTo(size_t mark) {
    while (log.size() > mark) {
      uint32_t entry = log.back();
      log.pop_back();
      if (!(entry & shadowingMark)) {
        // A binding made while the value had none hides nothing.
        setText(entry, SlotText());
        continue;
      }
      uint32_t record = shadowingRecords.back();
      shadowingRecords.pop_back();
      setText(entry & ~shadowingMark, records[record].hidden);
    }
  }

  bool useScratch;
  /// Without the scratch words: the numbers of the values.
  ValueNumbers numbers;
  /// What is kept for each value, by number, in one place: the checks of
  /// an operand touch one cache line.
  struct Slot {
    explicit Slot(const zorv::detail::ValueImpl *impl) {
      std::memcpy(ownerWords, &impl, sizeof(impl));
    }
    /// The value; it confirms a number read from a scratch word.
    const zorv::detail::ValueImpl *owner() const {
      const zorv::detail::ValueImpl *impl;
      std::memcpy(&impl, ownerWords, sizeof(impl));
      return impl;
    }
    uint32_t ownerWords[2];
    /// The innermost binding and the marks.
    SlotText text;
  };
  static_assert(sizeof(Slot) == 20, "a slot is kept per value");
  dravn::LargeVector<Slot> slots;
  /// The number of each value bound, in the order of binding, to undo the
  /// bindings of a scope when it closes; marked when the binding hid
  /// another.
  dravn::LargeVector<uint32_t> log;
  /// The bindings that hide or are hidden, kept until the solver scope
  /// ends, and the record of each marked entry of the log, in order.
  std::vector<Record> records;
  std::vector<uint32_t> shadowingRecords;
  dravn::BumpPtrAllocator texts;
  unsigned openScopes = 0;
};

} // namespace zorv::smt::detail

#endif
