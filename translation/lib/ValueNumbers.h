//===- ValueNumbers.h - Numbers of values in a table of their own --------===//
//
// When the values' scratch words are claimed by another export, the
// bindings number values in this table instead.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_VALUENUMBERS_H
#define ZORV_TARGET_SMTLIB_VALUENUMBERS_H

#include "zorv/IR/Value.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorv::smt::detail {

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

} // namespace zorv::smt::detail

#endif
