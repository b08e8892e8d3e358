//===- AttributeUniquer.h - The context's set of attributes ---------------===//
//
// Every attribute is made once per context; this set finds the one equal to
// a key. Two choices keep a lookup from waiting on memory:
//
// - A slot is one word, the attribute's address in the low 48 bits and 16
//   more bits of its content hash above: a probe reads an attribute only when
//   those bits agree, so a slot that merely shares the set's 7 control bits
//   costs no read of an attribute far away in memory.
// - Arrays and dictionaries are placed by the address of their last element:
//   the dictionary of a new constant follows the one of the constant made
//   just before, so consecutive operations touch neighbouring slots instead
//   of one cache line each. Each 16 MiB stretch of addresses is shifted by a
//   scrambled amount, so that elements laid out with a period that divides
//   the table's size do not pile up on the same slots.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_LIB_IR_ATTRIBUTEUNIQUER_H
#define ZORV_LIB_IR_ATTRIBUTEUNIQUER_H

#include "zorv/IR/Attributes.h"

#include "absl/container/flat_hash_set.h"

#include <cstdint>

namespace zorv::detail {

/// What an attribute is made of, for looking it up and for making it.
struct AttrKey {
  AttrKind kind;
  bool boolValue;
  dravn::StringRef text;
  const dravn::APInt *integer;
  dravn::ArrayRef<const AttributeStorage *> elements;
  /// Where the set places the attribute (see above); kept in the storage.
  size_t hash = 0;
  /// 16 bits of the content hash, kept in the attribute's slot.
  uint16_t fingerprint = 0;

  /// Computes `hash` and `fingerprint` from the fields above.
  void computeHash();
  bool matches(const AttributeStorage *storage) const;
};

class AttributeUniquer {
public:
  /// The attribute equal to `key` (whose hash is computed); `make` builds
  /// it when there is none yet.
  template <typename Make>
  const AttributeStorage *getOrCreate(const AttrKey &key, Make make) {
    auto it = set.lazy_emplace(key, [&](const auto &place) {
      place(Slot::of(make(), key.fingerprint));
    });
    return it->storage();
  }

private:
  struct Slot {
    uint64_t bits;

    static constexpr unsigned addressBits = 48;
    static Slot of(const AttributeStorage *storage, uint16_t fingerprint);
    const AttributeStorage *storage() const {
      return reinterpret_cast<const AttributeStorage *>(
          uintptr_t(bits & ((uint64_t(1) << addressBits) - 1)));
    }
    uint16_t fingerprint() const { return uint16_t(bits >> addressBits); }
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(const AttrKey &key) const { return key.hash; }
    size_t operator()(Slot slot) const { return slot.storage()->hash; }
  };
  struct Eq {
    using is_transparent = void;
    bool operator()(Slot a, Slot b) const { return a.bits == b.bits; }
    bool operator()(Slot slot, const AttrKey &key) const {
      return slot.fingerprint() == key.fingerprint &&
             key.matches(slot.storage());
    }
    bool operator()(const AttrKey &key, Slot slot) const {
      return (*this)(slot, key);
    }
  };

  absl::flat_hash_set<Slot, Hash, Eq> set;
};

} // namespace zorv::detail

#endif
