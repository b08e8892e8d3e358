//===- ValueNameTable.h - The parser's table of value names in scope ------===//
//
// One hash set of the values themselves: each value remembers where its
// name stands in the source (its scratch word), so no name is copied. A slot
// is one word: the value's address in the low 48 bits and 16 more bits of the
// name's hash above them. A probe compares those bits before it reads the
// value and its name, which are far away in memory and usually not cached:
// only a slot whose bits agree (in practice, the right one) costs those reads.
//
// Most uses name a value defined a few lines before. The values defined or
// found last sit in a small direct-mapped cache in front of the set, so such
// a use reads a value and a name that are still in the cache and not a slot
// of a set that outgrew it long ago.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_LIB_PARSER_VALUENAMETABLE_H
#define ZORV_LIB_PARSER_VALUENAMETABLE_H

#include "Lexer.h"

#include "zorv/IR/Value.h"

#include "absl/container/flat_hash_set.h"
#include "absl/hash/hash.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace zorv::detail {

/// A name to look for, with its hash computed once.
struct ValueNameKey {
  absl::string_view text;
  size_t hash;

  static ValueNameKey of(dravn::StringRef name) {
    absl::string_view text(name.data(), name.size());
    return {text, absl::Hash<absl::string_view>()(text)};
  }
};

class ValueNameTable {
public:
  ValueNameTable(const char *bufferStart, const char *bufferEnd)
      : set(0, Hash{{bufferStart, bufferEnd}}, Eq{{bufferStart, bufferEnd}}) {}

  /// Adds `value`, whose scratch word holds the offset of its name `key`;
  /// false when a value of that name is in the table already.
  bool insert(ValueImpl *value, const ValueNameKey &key) {
    bool added = false;
    set.lazy_emplace(key, [&](const auto &place) {
      added = true;
      place(Slot::of(value, key.hash));
    });
    if (added)
      recentFor(key.hash) = value;
    return added;
  }
  /// The value named `key`, or null.
  ValueImpl *find(const ValueNameKey &key) {
    ValueImpl *&recent = recentFor(key.hash);
    if (recent && set.hash_function().text(recent) == key.text)
      return recent;
    auto it = set.find(key);
    if (it == set.end())
      return nullptr;
    recent = it->value();
    return recent;
  }
  /// Removes `value`, which must be in the table.
  void erase(ValueImpl *value) {
    ValueNameKey key = keyOf(value);
    ValueImpl *&recent = recentFor(key.hash);
    if (recent == value)
      recent = nullptr;
    size_t erased = set.erase(key);
    assert(erased == 1 && "erasing a name that is not in scope");
    (void)erased;
  }
  void prefetch(const ValueNameKey &key) const { set.prefetch(key); }
  void clear() {
    set.clear();
    std::fill(std::begin(recentValues), std::end(recentValues), nullptr);
  }
  size_t size() const { return set.size(); }
  size_t capacity() const { return set.capacity(); }

  /// The table's key for `value`, read from its name in the source.
  ValueNameKey keyOf(const ValueImpl *value) const {
    absl::string_view text = set.hash_function().text(value);
    return {text, absl::Hash<absl::string_view>()(text)};
  }

  /// A new, empty table over the same source with room for `count` names.
  ValueNameTable emptyWithRoomFor(size_t count) const {
    ValueNameTable table(*this, 0);
    table.set.reserve(count);
    return table;
  }
  /// Takes the set of `grown`, which holds the same names as this table's.
  void takeSetOf(ValueNameTable &grown) {
    assert(grown.size() == size() && "names in scope were missed");
    set.swap(grown.set);
  }

private:
  ValueNameTable(const ValueNameTable &shape, int)
      : set(0, shape.set.hash_function(), shape.set.key_eq()) {}

  /// A value and the top 16 bits of its name's hash.
  struct Slot {
    uint64_t bits;

    static constexpr unsigned addressBits = 48;
    static Slot of(ValueImpl *value, size_t hash) {
      uint64_t address = reinterpret_cast<uintptr_t>(value);
      assert(address >> addressBits == 0 && "user addresses have 48 bits");
      return {address | (fingerprintOf(hash) << addressBits)};
    }
    static uint64_t fingerprintOf(size_t hash) {
      return uint64_t(hash) >> addressBits;
    }
    ValueImpl *value() const {
      return reinterpret_cast<ValueImpl *>(
          uintptr_t(bits & ((uint64_t(1) << addressBits) - 1)));
    }
    uint64_t fingerprint() const { return bits >> addressBits; }
  };

  /// The name of a value: its '%' and the name characters after it.
  struct NameText {
    const char *base, *end;
    absl::string_view operator()(const ValueImpl *value) const {
      const char *start = base + value->scratch, *p = start + 1;
      while (p != end && isValueNameChar(*p))
        ++p;
      return absl::string_view(start, size_t(p - start));
    }
  };
  struct Hash {
    using is_transparent = void;
    NameText text;
    size_t operator()(const ValueNameKey &key) const { return key.hash; }
    size_t operator()(Slot slot) const {
      return absl::Hash<absl::string_view>()(text(slot.value()));
    }
  };
  struct Eq {
    using is_transparent = void;
    NameText text;
    bool operator()(Slot a, Slot b) const { return a.bits == b.bits; }
    bool operator()(Slot slot, const ValueNameKey &key) const {
      return slot.fingerprint() == Slot::fingerprintOf(key.hash) &&
             text(slot.value()) == key.text;
    }
    bool operator()(const ValueNameKey &key, Slot slot) const {
      return (*this)(slot, key);
    }
  };

  ValueImpl *&recentFor(size_t hash) {
    return recentValues[(hash >> 32) % recentSize];
  }

  absl::flat_hash_set<Slot, Hash, Eq> set;
  static constexpr size_t recentSize = 256;
  ValueImpl *recentValues[recentSize] = {};
};

} // namespace zorv::detail

#endif
