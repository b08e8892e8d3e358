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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace zorv::smt::detail {

/// What stands for a value in the script: a name or a literal, or, for a
/// value inlined at its use, the rope of its whole term, or its term left
/// to be written from the IR when its user is (see TermWriter).
struct ValueText {
  /// Must outlive the binding; see ValueBindings::keep.
  dravn::StringRef text;
  const Rope *rope = nullptr;
  /// A declaration that a reset or pop has taken out of the solver: the
  /// script can no longer name it.
  bool removed = false;
  /// A one-line term written from the value's operation and its operands'
  /// texts whenever the value is written: `deferredSize` characters, or
  /// too many to count (`uncounted`).
  bool deferred = false;
  uint32_t deferredSize = 0;
  /// The number of the value, for a deferred term.
  uint32_t deferredId = 0;

  static constexpr uint32_t uncounted = (1u << 26) - 1;
  static ValueText deferredTerm(uint32_t size) {
    ValueText text;
    text.deferred = true;
    text.deferredSize = size < uncounted ? size : uncounted;
    return text;
  }
};

/// What a value's slot says of its innermost binding, in one word: no
/// binding, a binding's text kept here, or the index of a record that
/// holds the text (and what it hides). A record takes the rare binding
/// that hides another, a text longer than the size field holds, and an
/// address beyond the 48 bits that user space addresses have on the
/// systems this runs on. The in-progress mark of the value rides along.
class SlotText {
public:
  /// The longest plain text kept in the word itself.
  static constexpr size_t maxPlainSize = (1u << 10) - 1;

  SlotText() = default;
  /// `text` kept in the word, if it fits.
  static std::optional<SlotText> direct(const ValueText &text) {
    uint64_t bits = boundBit | (text.removed ? removedBit : 0);
    uint64_t payload;
    if (text.deferred) {
      payload = text.deferredSize;
      bits |= deferredBit;
    } else if (text.rope) {
      payload = reinterpret_cast<uintptr_t>(text.rope);
      bits |= ropeBit;
    } else {
      if (text.text.size() > maxSize)
        return std::nullopt;
      payload = reinterpret_cast<uintptr_t>(text.text.data());
      bits |= uint64_t(text.text.size()) << sizeShift;
    }
    if (payload & ~payloadMask)
      return std::nullopt;
    SlotText stored;
    stored.word = bits | payload;
    return stored;
  }
  /// A plain `text` kept in the word, if it fits.
  static std::optional<SlotText> directPlain(dravn::StringRef text) {
    auto payload = uint64_t(reinterpret_cast<uintptr_t>(text.data()));
    if (text.size() > maxSize || (payload & ~payloadMask))
      return std::nullopt;
    SlotText stored;
    stored.word = boundBit | (uint64_t(text.size()) << sizeShift) | payload;
    return stored;
  }
  /// A deferred term of `size` characters (at most ValueText::uncounted).
  static SlotText directDeferred(uint32_t size) {
    SlotText stored;
    stored.word = boundBit | deferredBit | size;
    return stored;
  }
  static SlotText indirect(uint32_t record, bool removed) {
    SlotText stored;
    stored.word = boundBit | indirectBit | (removed ? removedBit : 0) | record;
    return stored;
  }

  bool isBound() const { return word & boundBit; }
  bool isIndirect() const { return word & indirectBit; }
  uint32_t record() const { return uint32_t(word & payloadMask); }
  bool isRemoved() const { return word & removedBit; }
  void markRemoved() { word |= removedBit; }
  bool isInProgress() const { return word & inProgressBit; }
  void setInProgress(bool value) {
    storeWord(value ? word | inProgressBit : word & ~inProgressBit);
  }
  /// This text with the in-progress mark of `other`.
  SlotText withProgressOf(SlotText other) const {
    SlotText result;
    result.word = (word & ~inProgressBit) | (other.word & inProgressBit);
    return result;
  }

  /// While the value's term is being printed and it is not bound yet, the
  /// slot keeps how many of its operands are still to be visited.
  uint32_t operandsLeft() const { return uint32_t(word); }
  void setOperandsLeft(uint32_t count) {
    storeWord((word & ~uint64_t(UINT32_MAX)) | count);
  }

  /// Whether the slot holds a plain text (not a rope, a deferred term or a
  /// record), and then that text.
  bool getPlain(dravn::StringRef &text) const {
    if ((word & (boundBit | indirectBit | deferredBit | ropeBit)) != boundBit)
      return false;
    text = {reinterpret_cast<const char *>(uintptr_t(word & payloadMask)),
            size_t((word >> sizeShift) & maxSize)};
    return true;
  }

  /// Whether the slot holds a deferred term itself (not in a record), and
  /// then its size.
  bool getDeferred(uint32_t &size) const {
    if ((word & (boundBit | indirectBit | deferredBit)) !=
        (boundBit | deferredBit))
      return false;
    size = uint32_t(word & payloadMask);
    return true;
  }

  /// The text of a bound slot that is not indirect.
  ValueText get() const {
    bool removed = isRemoved();
    uint64_t payload = word & payloadMask;
    if (word & deferredBit) {
      ValueText text = ValueText::deferredTerm(uint32_t(payload));
      text.removed = removed;
      return text;
    }
    if (word & ropeBit)
      return {{}, reinterpret_cast<const Rope *>(uintptr_t(payload)),
              removed};
    size_t size = size_t((word >> sizeShift) & maxSize);
    return {{reinterpret_cast<const char *>(uintptr_t(payload)), size},
            nullptr,
            removed};
  }

private:
  /// Stores the whole word, never a byte or half of it: the slot is read
  /// whole soon after (by the value's binding, then by its user), and a
  /// read of a word that is partly a narrow store still on its way waits
  /// for that store to reach the cache.
  void storeWord(uint64_t value) {
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
  }

  static constexpr uint64_t boundBit = 1ull << 63, removedBit = 1ull << 62,
                            inProgressBit = 1ull << 61,
                            indirectBit = 1ull << 60, deferredBit = 1ull << 59,
                            ropeBit = 1ull << 58;
  static constexpr unsigned sizeShift = 48;
  static constexpr uint64_t maxSize = maxPlainSize;
  static constexpr uint64_t payloadMask = (1ull << sizeShift) - 1;

  /// The marks, the size of a text, and in the low 48 bits the address of
  /// the characters or the rope, the size of a deferred term, or the index
  /// of a record.
  uint64_t word = 0;
};
static_assert(ValueText::uncounted < (1ull << 48),
              "a deferred term's size fits the word");
static_assert(sizeof(SlotText) == 8, "a binding is kept per value");

class ValueBindings {
public:
  using Id = uint32_t;

  /// With `useScratch`, numbers are kept in the values' scratch words,
  /// which the caller must have claimed for the table's lifetime.
  explicit ValueBindings(bool useScratch) : useScratch(useScratch) {}

  /// Opens a scope for the lifetime of the object. With `numbersEnd`, the
  /// values first numbered in the scope lose their numbers with it, so
  /// that their slots serve the next scope: every binding they can have is
  /// made in the scope, and none of it outlives it.
  class Scope {
  public:
    explicit Scope(ValueBindings &table, bool numbersEnd = false)
        : table(table), mark(table.log.size()),
          numbered(numbersEnd ? table.slots.size() : noMark),
          outerUnlogged(table.unloggedFrom) {
      ++table.openScopes;
      // While this is the innermost scope, a binding of a value that it
      // numbered needs no entry in the log: its end takes such slots away
      // whole. (Without the scratch words the slots stay.)
      table.unloggedFrom = numbered != noMark && table.useScratch
                               ? ValueBindings::Id(numbered)
                               : noneUnlogged;
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
    ~Scope() {
      --table.openScopes;
      table.popTo(mark);
      if (numbered != noMark)
        table.forgetNumbersFrom(numbered);
      table.unloggedFrom = outerUnlogged;
    }

  private:
    static constexpr size_t noMark = SIZE_MAX;
    ValueBindings &table;
    size_t mark, numbered;
    ValueBindings::Id outerUnlogged;
  };

  /// Forgets every number, for the next solver scope, keeping the storage
  /// of the arrays. Every scope of the bindings must be closed.
  void clear() {
    assert(!openScopes && "bindings are cleared between solver scopes");
    if (!useScratch)
      numbers = ValueNumbers();
    made = 0;
    slots.clear();
    log.clear();
    records.clear();
    shadowingRecords.clear();
  }

  /// How many bindings were made since the bindings were last cleared: a
  /// measure of how far the writer is through its scope, which binds each
  /// of its values about once.
  const uint64_t &bindingsMade() const { return made; }

  /// Makes room for `n` values without rehashing.
  void reserve(size_t n) {
    if (!useScratch)
      numbers.reserve(n);
    slots.reserve(n);
    // Each value is bound about once, so this spares the copies of growth.
    log.reserve(n);
  }

  /// The number of `value`, given to it now if it has none. (Inline: the
  /// planner numbers every operand it meets.)
  [[gnu::always_inline]] Id numberOf(Value value) {
    zorv::detail::ValueImpl *impl = value.getImpl();
    Id fresh = Id(slots.size());
    if (useScratch) {
      Id id;
      if (scratchNumber(impl, id))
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

  /// numberOf(value), with the word of its slot in `text`: empty for a
  /// value numbered now. (Inline: the planner asks it of every operand.)
  [[gnu::always_inline]] Id numberAndSlot(Value value, SlotText &text) {
    zorv::detail::ValueImpl *impl = value.getImpl();
    Id fresh = Id(slots.size());
    if (useScratch) {
      Id id = impl->scratch;
      if (id < fresh && slots[id].owner() == impl) {
        text = slots[id].text;
        return id;
      }
      impl->scratch = fresh;
    } else {
      bool inserted;
      Id id = numbers.findOrInsert(impl, fresh, inserted);
      if (!inserted) {
        text = slots[id].text;
        return id;
      }
    }
    slots.emplace_back(impl);
    text = SlotText();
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
    Id id;
    if (useScratch ? scratchNumber(impl, id) : numbers.find(impl, id))
      return lookup(id);
    return std::nullopt;
  }
  std::optional<ValueText> lookup(Id id) const {
    SlotText text = slots[id].text;
    if (!text.isBound())
      return std::nullopt;
    ValueText result =
        text.isIndirect() ? records[text.record()].text : text.get();
    result.deferredId = id;
    return result;
  }
  /// The plain text of `value`'s innermost binding, read straight from its
  /// slot, when it has one there; false otherwise (see lookup).
  bool lookupPlain(Value value, dravn::StringRef &text) const {
    Id id;
    return useScratch && scratchNumber(value.getImpl(), id) &&
           slots[id].text.getPlain(text);
  }

  /// The number of `value` and its slot's word, read straight from the
  /// slot, when the value has a number in its scratch word; false
  /// otherwise (see lookup).
  bool lookupSlot(Value value, Id &id, SlotText &text) const {
    if (!useScratch || !scratchNumber(value.getImpl(), id))
      return false;
    text = slots[id].text;
    return true;
  }

  /// Starts loading the slot of the value numbered `id`, if there is one.
  void prefetchSlot(Id id) const {
    if (id < slots.size())
      __builtin_prefetch(&slots[id]);
  }

private:
  struct Slot;

public:
  /// Reads values' slots by their scratch words, as lookupSlot does, from
  /// a copy of where the slots are: a writer that stores characters while
  /// it reads them (a let's line) would otherwise have the table's fields
  /// loaded again after every store. Valid while no value is numbered.
  class SlotReader {
  public:
    bool lookupSlot(Value value, Id &id, SlotText &text) const {
      // Without the claim, another export on another thread may be
      // writing the scratch words: they are not even read.
      if (!useScratch)
        return false;
      const zorv::detail::ValueImpl *impl = value.getImpl();
      id = impl->scratch;
      if (id >= count || slots[id].owner() != impl)
        return false;
      text = slots[id].text;
      return true;
    }

  private:
    friend class ValueBindings;
    SlotReader(const Slot *slots, size_t count, bool useScratch)
        : slots(slots), count(count), useScratch(useScratch) {}
    const Slot *slots;
    size_t count;
    bool useScratch;
  };
  SlotReader slotReader() const {
    return SlotReader(slots.data(), slots.size(), useScratch);
  }

  /// The slot's word of the value numbered `id`: its binding's marks.
  SlotText slotText(Id id) const { return slots[id].text; }

  /// Whether the value numbered `id` has a binding, and one that names a
  /// declaration the solver still has.
  bool isBound(Id id) const { return slots[id].text.isBound(); }
  bool isBoundAndRemoved(Id id) const { return slots[id].text.isRemoved(); }

  /// Binds `value` in the innermost open scope.
  void insert(Value value, ValueText text) { insert(numberOf(value), text); }
  void insert(Id id, ValueText text) {
    SlotText current = slots[id].text;
    if (!current.isBound())
      if (std::optional<SlotText> stored = SlotText::direct(text)) {
        insertDirect(id, *stored, current);
        return;
      }
    countBinding(id);
    insertInRecords(id, text);
  }

  /// insert(id, ValueText{text}) and insert(id, ValueText::deferredTerm(
  /// size)), the word made straight from the text: the let names and the
  /// deferred terms of every expression are bound here.
  /// (Inline: a let's line binds its name here, and the rare text that
  /// takes a record goes out of line.)
  [[gnu::always_inline]] void insertPlain(Id id, dravn::StringRef text) {
    SlotText current = slots[id].text;
    std::optional<SlotText> stored = SlotText::directPlain(text);
    if (current.isBound() || !stored) [[unlikely]] {
      insertPlainAside(id, text);
      return;
    }
    insertDirect(id, *stored, current);
  }
  void insertDeferred(Id id, uint32_t size) {
    SlotText current = slots[id].text;
    if (current.isBound() || size > ValueText::uncounted) {
      insert(id, ValueText::deferredTerm(size));
      return;
    }
    insertDirect(id, SlotText::directDeferred(size), current);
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
      records[text.record()].text.removed = true;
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

  /// Room for `size` characters that lives as long as the table. (Inline:
  /// every constant's literal is made here, and most take a few bytes of
  /// the room left. The test is strict so that no room at all, and an empty
  /// text, still get memory of their own.)
  char *allocateText(size_t size) {
    if (size < size_t(textRoomEnd - textRoom)) {
      char *text = textRoom;
      textRoom += size;
      return text;
    }
    return allocateTextRoom(size);
  }
  /// A copy of `text` that lives as long as the table.
  dravn::StringRef keep(dravn::StringRef text) {
    char *copy = allocateText(text.size());
    if (!text.empty())
      std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
  }

private:
  /// Whether the scratch word of `impl` holds its number, which it then
  /// puts in `id`. The word may hold a name offset or a number of an
  /// earlier export: it counts only if the number leads back to this value.
  bool scratchNumber(const zorv::detail::ValueImpl *impl, Id &id) const {
    id = impl->scratch;
    return id < slots.size() && slots[id].owner() == impl;
  }

  /// Counts a binding of the value numbered `id` about to be made.
  void countBinding([[maybe_unused]] Id id) {
    assert(openScopes && "a binding needs an open scope");
    ++made;
    assert(id < shadowingMark && "too many values for the bindings' log");
  }
  /// Makes `stored` the binding of the value numbered `id`, whose slot
  /// holds `current`, no binding. (Inline in an optimized build: a few
  /// stores, on the path of every let name and deferred term. An
  /// unoptimized one would keep its locals apart in each caller's frame,
  /// some of which each level of quantifier nesting puts on the stack.)
#if defined(__OPTIMIZE__)
  [[gnu::always_inline]]
#endif
  void insertDirect(Id id, SlotText stored, SlotText current) {
    countBinding(id);
    storeBinding(id, stored, current);
  }
  /// Puts `stored` in the slot of `id`, which holds `current`, no binding,
  /// and logs it unless the innermost scope takes the slot away whole.
  void storeBinding(Id id, SlotText stored, SlotText current) {
    slots[id].text = stored.withProgressOf(current);
    if (id < unloggedFrom)
      log.push_back(id);
  }

  /// Room for `size` characters once the room at hand is too small: a
  /// long text gets its own, a short one a new room that the texts after
  /// it share.
  [[gnu::noinline]] char *allocateTextRoom(size_t size) {
    constexpr size_t roomSize = 4096;
    if (size > roomSize / 8)
      return texts.allocate<char>(size);
    textRoom = texts.allocate<char>(roomSize);
    textRoomEnd = textRoom + roomSize;
    char *text = textRoom;
    textRoom += size;
    return text;
  }

  [[gnu::noinline]] void insertPlainAside(Id id, dravn::StringRef text) {
    insert(id, ValueText{text});
  }

  /// Marks an entry of the log whose binding hid another.
  static constexpr uint32_t shadowingMark = 1u << 31;

  /// A binding whose text does not fit a slot's word, or that hides
  /// another or is hidden: its text and the slot's text before it was made.
  struct Record {
    ValueText text;
    SlotText hidden;
  };

  /// Binds the value numbered `id` to a text that its slot cannot hold, or
  /// over a binding it has.
  [[gnu::noinline]] void insertInRecords(Id id, ValueText text) {
    text.deferredId = 0;
    SlotText current = slots[id].text;
    if (!current.isBound()) {
      records.push_back({text, SlotText()});
      storeBinding(
          id, SlotText::indirect(uint32_t(records.size() - 1), text.removed),
          current);
      return;
    }
    // The binding hides another: both go to records, which keep what each
    // one hides for when it ends.
    if (!current.isIndirect()) {
      records.push_back({current.get(), SlotText()});
      current = SlotText::indirect(uint32_t(records.size() - 1),
                                   current.isRemoved());
    }
    records.push_back({text, current});
    uint32_t record = uint32_t(records.size() - 1);
    shadowingRecords.push_back(record);
    log.push_back(id | shadowingMark);
    setText(id, SlotText::indirect(record, text.removed));
  }

  /// Makes `text` the innermost binding of the value numbered `id`; an
  /// indirect text takes the removed mark its record has now.
  void setText(Id id, SlotText text) {
    if (text.isIndirect() && records[text.record()].text.removed)
      text.markRemoved();
    slots[id].text = text.withProgressOf(slots[id].text);
  }

  /// Takes back the numbers from `first` on. A scratch word that still
  /// holds one of them no longer leads back to its value, which is numbered
  /// anew when it is met again; the table of numbers, which cannot forget
  /// an entry, keeps them.
  void forgetNumbersFrom(size_t first) {
    if (useScratch && first < slots.size())
      slots.erase(slots.begin() + std::ptrdiff_t(first), slots.end());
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
    explicit Slot(const zorv::detail::ValueImpl *impl) : ownerImpl(impl) {}
    /// The value; it confirms a number read from a scratch word.
    const zorv::detail::ValueImpl *owner() const { return ownerImpl; }
    const zorv::detail::ValueImpl *ownerImpl;
    /// The innermost binding and the marks.
    SlotText text;
  };
  static_assert(sizeof(Slot) == 16, "a slot is kept per value");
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
  /// What is left of the room the short texts are taken from.
  char *textRoom = nullptr, *textRoomEnd = nullptr;
  unsigned openScopes = 0;
  uint64_t made = 0;
  /// The first number whose bindings the innermost scope does not log (see
  /// Scope); noneUnlogged when it logs every binding.
  static constexpr Id noneUnlogged = UINT32_MAX;
  Id unloggedFrom = noneUnlogged;
};

} // namespace zorv::smt::detail

#endif
