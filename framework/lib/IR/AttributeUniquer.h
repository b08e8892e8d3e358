//===- AttributeUniquer.h - The context's set of attributes ---------------===//
//
// Every attribute is made once per context; this table finds the one equal
// to a key. It holds every attribute of the context, a million or more for
// a program of many distinct constants, so it is kept small and a lookup
// kept from waiting on memory:
//
// - A slot is one word, the attribute's address in the low 48 bits and 16
//   more bits of its content hash above: a probe reads an attribute only when
//   those bits agree, so a slot whose position merely comes next costs no
//   read of an attribute far away in memory.
// - There are no control bytes. The table is filled up to 7/8 and, once
//   large, grows by half, not by double: a million attributes take 9 to 14
//   MB instead of 19. Attributes are never removed, so a probe is a plain linear one from
//   a slot chosen at random by the hash up to the first empty slot.
// - Growing takes each attribute's hash from the attribute: the kept hash
//   of a text or a long list, or the contents of a constant or a short list,
//   whose hash is a few multiplications.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_LIB_IR_ATTRIBUTEUNIQUER_H
#define ZORV_LIB_IR_ATTRIBUTEUNIQUER_H

#include "zorv/IR/Attributes.h"

#include "dravn/TableGrowth.h"


#include <cstdint>

namespace zorv::detail {

/// What an attribute is made of, for looking it up and for making it.
struct AttrKey {
  AttrKind kind;
  bool boolValue;
  dravn::StringRef text;
  /// An Integer or BitVector of more than 64 bits of magnitude.
  const dravn::APInt *integer = nullptr;
  dravn::ArrayRef<const AttributeStorage *> elements;
  /// An Integer or BitVector whose magnitude fits in one word.
  bool inlineValue = false;
  bool negative = false;
  uint64_t magnitude = 0;
  unsigned width = 0;
  /// The content hash.
  size_t hash = 0;
  /// 16 bits of the content hash, kept in the attribute's slot.
  uint16_t fingerprint = 0;

  /// Takes an integer of one limb or less as an inline value.
  void setInteger(const dravn::APInt *value);
  /// Computes `hash` and `fingerprint` from the fields above.
  void computeHash();
  bool matches(const AttributeStorage *storage) const;
};

/// The content hash of an attribute, the same as its key's.
size_t hashOf(const AttributeStorage *storage);

class AttributeUniquer {
public:
  AttributeUniquer() = default;
  AttributeUniquer(const AttributeUniquer &) = delete;
  AttributeUniquer &operator=(const AttributeUniquer &) = delete;
  ~AttributeUniquer();

  /// The attribute equal to `key` (whose hash is computed); `make` builds
  /// it when there is none yet.
  template <typename Make>
  const AttributeStorage *getOrCreate(const AttrKey &key, Make make) {
    if (count + 1 > dravn::roomOfSlots(slotCount))
      grow();
    // One probe: a new attribute is made in the empty slot that ends it.
    for (size_t i = home(key.hash);; i = next(i)) {
      uint64_t slot = slots[i];
      if (slot == emptySlot) {
        const AttributeStorage *made = make();
        slots[i] = slotOf(made, key.fingerprint);
        ++count;
        return made;
      }
      if (fingerprintOf(slot) == key.fingerprint &&
          key.matches(storageOf(slot)))
        return storageOf(slot);
    }
  }

private:
  static constexpr unsigned addressBits = 48;
  static constexpr uint64_t emptySlot = 0;

  static uint64_t slotOf(const AttributeStorage *storage, uint16_t fingerprint);
  static const AttributeStorage *storageOf(uint64_t slot) {
    return reinterpret_cast<const AttributeStorage *>(
        uintptr_t(slot & ((uint64_t(1) << addressBits) - 1)));
  }
  static uint16_t fingerprintOf(uint64_t slot) {
    return uint16_t(slot >> addressBits);
  }
  /// The first slot to probe: the hash scattered over the table, whose
  /// size need not be a power of two.
  size_t home(size_t hash) const {
    uint64_t mixed = uint64_t(hash) * 0x9e3779b97f4a7c15ull;
    return size_t((unsigned __int128)mixed * slotCount >> 64);
  }
  size_t next(size_t i) const { return i + 1 == slotCount ? 0 : i + 1; }
  /// Moves the attributes into a larger table.
  void grow();

  uint64_t *slots = nullptr;
  size_t slotCount = 0, count = 0;
};

} // namespace zorv::detail

#endif
