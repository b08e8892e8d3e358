//===- ValueNameTable.h - The parser's table of value names in scope ------===//
//
// An open-addressed table of the values themselves: each value remembers
// where its name stands in the source (its scratch word), so no name is
// copied. A slot is one word: the value's address in the low 48 bits and 16
// more bits of the name's hash above them. A probe compares those bits
// before it reads the value and its name, which are far away in memory and
// usually not cached: only a slot whose bits agree (in practice, the right
// one) costs those reads.
//
// The table holds every name of a file's largest block at once, so its size
// is much of the parser's own memory. Slots are one word with no control
// bytes, the table is filled up to 7/8 and, once large, grows by half, not
// by double (dravn/TableGrowth.h): a million names take 9 to 14 MB instead
// of 19. A search reads whole
// groups of 8 slots (a cache line) and ends at a group with an empty slot,
// so an erased name leaves a tombstone only where its group was full.
// Tombstones are dropped when the table is rebuilt.
//
// Most uses name a value defined a few lines before. The values defined or
// found last sit in a small direct-mapped cache in front of the table, so
// such a use reads a value and a name that are still in the cache and not a
// slot of a table that outgrew it long ago.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_LIB_PARSER_VALUENAMETABLE_H
#define ZORV_LIB_PARSER_VALUENAMETABLE_H

#include "Lexer.h"

#include "zorv/IR/Value.h"

#include "dravn/LargeArrayAllocator.h"
#include "dravn/TableGrowth.h"

#include "absl/hash/hash.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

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
      : text{bufferStart, bufferEnd} {}
  ValueNameTable(ValueNameTable &&other) noexcept
      : text(other.text), slots(std::exchange(other.slots, nullptr)),
        slotCount(std::exchange(other.slotCount, 0)),
        live(std::exchange(other.live, 0)),
        occupied(std::exchange(other.occupied, 0)) {}
  ValueNameTable(const ValueNameTable &) = delete;
  ValueNameTable &operator=(const ValueNameTable &) = delete;
  ~ValueNameTable() { release(slots, slotCount); }

  /// Where an insertion put a name: what its slot held before, while the
  /// table keeps the same slots (`epoch`). The slot's number fits 32 bits:
  /// an input of at most 4 GiB holds at most 1.5 * 10^9 names (each at
  /// least "%a" and a separator), and a table that large has under 2 slots
  /// per name.
  struct Placement {
    uint32_t slot = 0;
    uint32_t epoch : 31;
    uint32_t onTombstone : 1;
  };

  /// Adds `value`, whose scratch word holds the offset of its name `key`;
  /// false when a value of that name is in the table already. `placed`, if
  /// given, receives where the name went.
  bool insert(ValueImpl *value, const ValueNameKey &key,
              Placement *placed = nullptr) {
    if (occupied + 1 > limitOf(slotCount))
      rebuild(slotCountFor(live + 1));
    uint64_t fingerprint = fingerprintOf(key.hash);
    uint64_t *reusable = nullptr;
    bool onTombstone = false;
    for (size_t group = home(key.hash);; group = next(group)) {
      uint64_t *first = slots + group * groupSize;
      GroupMasks masks = scan(first, fingerprint);
      if (named(key, first, masks.matching))
        return false;
      if (!reusable && masks.tombstones) {
        reusable = first + __builtin_ctz(masks.tombstones);
        onTombstone = true;
      }
      if (masks.empty) {
        if (!reusable) {
          reusable = first + __builtin_ctz(masks.empty);
          ++occupied;
        }
        break;
      }
    }
    if (placed) {
      placed->slot = uint32_t(reusable - slots);
      placed->epoch = epoch;
      placed->onTombstone = onTombstone;
    }
    *reusable = slotOf(value, fingerprint);
    ++live;
    recentFor(key.hash) = value;
    return true;
  }
  /// The value named `key`, or null.
  ValueImpl *find(const ValueNameKey &key) {
    ValueImpl *&recent = recentFor(key.hash);
    if (recent && text(recent) == key.text)
      return recent;
    if (!slotCount)
      return nullptr;
    uint64_t fingerprint = fingerprintOf(key.hash);
    for (size_t group = home(key.hash);; group = next(group)) {
      uint64_t *first = slots + group * groupSize;
      GroupMasks masks = scan(first, fingerprint);
      if (ValueImpl *value = named(key, first, masks.matching))
        return recent = value;
      if (masks.empty)
        return nullptr;
    }
  }
  /// Removes `value`, whose name has the hash `hash`, and which is the
  /// name inserted last of those still in the table, at `placed`. While the
  /// table keeps its slots, that puts back what the slot held before, so
  /// the table is as it was before the insertion: a block's names leave no
  /// tombstones when they go newest first.
  void eraseNewest(ValueImpl *value, size_t hash, Placement placed) {
    if (placed.epoch != epoch)
      return erase(value, hash);
    ValueImpl *&recent = recentFor(hash);
    if (recent == value)
      recent = nullptr;
    uint64_t &slot = slots[placed.slot];
    assert(slot == slotOf(value, fingerprintOf(hash)) &&
           "the newest name is not where it was put");
    (void)value;
    --live;
    if (placed.onTombstone) {
      slot = tombstone;
    } else {
      slot = emptySlot;
      --occupied;
    }
  }
  /// Removes `value`, which must be in the table.
  void erase(ValueImpl *value) { erase(value, keyOf(value).hash); }
  /// Removes `value`, whose name has the hash `hash`.
  void erase(ValueImpl *value, size_t hash) {
    ValueNameKey key{absl::string_view(), hash};
    ValueImpl *&recent = recentFor(key.hash);
    if (recent == value)
      recent = nullptr;
    uint64_t wanted = slotOf(value, fingerprintOf(key.hash));
    for (size_t group = home(key.hash);; group = next(group)) {
      uint64_t *first = slots + group * groupSize, *found = nullptr;
      bool hasEmpty = false;
      for (uint64_t *slot = first; slot != first + groupSize; ++slot) {
        hasEmpty |= *slot == emptySlot;
        if (*slot == wanted)
          found = slot;
      }
      if (found) {
        --live;
        // A search that reaches a group with an empty slot ends there, so
        // no search ever went past this group: the slot can become empty.
        if (hasEmpty) {
          *found = emptySlot;
          --occupied;
        } else {
          *found = tombstone;
        }
        return;
      }
      assert(!hasEmpty && "erasing a name that is not in scope");
    }
  }
  void prefetch(const ValueNameKey &key) const {
    if (slotCount)
      __builtin_prefetch(&slots[home(key.hash) * groupSize]);
  }
  void clear() {
    // Files of many small blocks (solver scopes) clear the table once per
    // block: a small table keeps its slots for the next block.
    if (slotCount <= keptSlots) {
      if (slots)
        std::memset(slots, 0, slotCount * sizeof(uint64_t));
    } else {
      release(std::exchange(slots, nullptr), slotCount);
      slotCount = 0;
    }
    live = occupied = 0;
    nextEpoch();
    std::fill(std::begin(recentValues), std::end(recentValues), nullptr);
  }
  size_t size() const { return live; }
  size_t capacity() const { return slotCount; }
  /// Whether `count` more names fit without the table growing.
  bool hasRoomFor(size_t count) const {
    return occupied + count <= limitOf(slotCount);
  }

  /// The table's key for `value`, read from its name in the source.
  ValueNameKey keyOf(const ValueImpl *value) const {
    absl::string_view name = text(value);
    return {name, absl::Hash<absl::string_view>()(name)};
  }

  /// A new, empty table over the same source with room for `count` names
  /// and for growing before it has to grow again.
  ValueNameTable emptyWithRoomFor(size_t count) const {
    ValueNameTable table(text.base, text.end);
    table.allocate(slotCountFor(count));
    return table;
  }
  /// Takes the slots of `grown`, which holds the same names as this table's.
  void takeSetOf(ValueNameTable &grown) {
    assert(grown.size() == size() && "names in scope were missed");
    std::swap(slots, grown.slots);
    std::swap(slotCount, grown.slotCount);
    std::swap(live, grown.live);
    std::swap(occupied, grown.occupied);
    nextEpoch();
    dravn::detail::discardLargeArray(std::exchange(grown.slots, nullptr),
                                     grown.slotCount * sizeof(uint64_t));
    grown.slotCount = 0;
  }

private:
  static constexpr unsigned addressBits = 48;
  static constexpr uint64_t emptySlot = 0, tombstone = 1;
  /// Slots are probed a cache line at a time.
  static constexpr size_t groupSize = 8;
  static constexpr size_t keptSlots = 1024;

  static uint64_t fingerprintOf(size_t hash) {
    return uint64_t(hash) >> addressBits;
  }
  static uint64_t slotOf(ValueImpl *value, uint64_t fingerprint) {
    uint64_t address = reinterpret_cast<uintptr_t>(value);
    assert(address >> addressBits == 0 && "user addresses have 48 bits");
    return address | (fingerprint << addressBits);
  }
  static ValueImpl *valueOf(uint64_t slot) {
    return reinterpret_cast<ValueImpl *>(
        uintptr_t(slot & ((uint64_t(1) << addressBits) - 1)));
  }
  /// Which slots of a group hold a name with the fingerprint, are empty, or
  /// are tombstones: one bit per slot.
  struct GroupMasks {
    unsigned matching = 0, empty = 0, tombstones = 0;
  };
  /// The value named `key` among the slots of `group` whose fingerprints
  /// match (`matching`, a bit per slot), or null.
  ValueImpl *named(const ValueNameKey &key, const uint64_t *group,
                   unsigned matching) const {
    for (unsigned bits = matching; bits; bits &= bits - 1) {
      ValueImpl *value = valueOf(group[__builtin_ctz(bits)]);
      if (text(value) == key.text)
        return value;
    }
    return nullptr;
  }
  static GroupMasks scan(const uint64_t *group, uint64_t fingerprint) {
    GroupMasks masks;
    for (unsigned i = 0; i < groupSize; ++i) {
      uint64_t slot = group[i];
      masks.matching |= unsigned((slot >> addressBits) == fingerprint) << i;
      masks.empty |= unsigned(slot == emptySlot) << i;
      masks.tombstones |= unsigned(slot == tombstone) << i;
    }
    masks.matching &= ~(masks.empty | masks.tombstones);
    return masks;
  }

  /// The first group to probe: the hash bits below the fingerprint, scaled
  /// to the number of groups (which need not be a power of two).
  size_t home(size_t hash) const {
    return size_t((unsigned __int128)(uint64_t(hash) << (64 - addressBits)) *
                      (slotCount / groupSize) >>
                  64);
  }
  size_t next(size_t group) const {
    return (group + 1) * groupSize == slotCount ? 0 : group + 1;
  }
  /// Names and tombstones together fill at most 7/8 of the slots, so every
  /// probe meets a group with an empty slot.
  static size_t limitOf(size_t slotCount) {
    return dravn::roomOfSlots(slotCount);
  }
  /// Slots for `count` names and room to grow, in whole groups.
  static size_t slotCountFor(size_t count) {
    size_t slots = dravn::slotsForRoom(
        std::max<size_t>(dravn::roomAfterGrowth(count), 2 * groupSize));
    return (slots + groupSize - 1) / groupSize * groupSize;
  }

  void allocate(size_t count) {
    // A large table is probed at random: its slots are the support
    // library's large arrays, in huge pages from 2 MiB. A failure throws as
    // any allocation does; the parser's entry point reports it.
    slots = static_cast<uint64_t *>(
        dravn::detail::allocateLargeArray(count * sizeof(uint64_t)));
    std::memset(slots, 0, count * sizeof(uint64_t));
    slotCount = count;
  }
  static void release(uint64_t *memory, size_t count) {
    if (memory)
      dravn::detail::freeLargeArray(memory, count * sizeof(uint64_t));
  }
  /// Moves the names into `count` new slots, dropping the tombstones.
  void rebuild(size_t count) {
    uint64_t *old = slots;
    size_t oldCount = slotCount;
    allocate(count);
    live = occupied = 0;
    nextEpoch();
    for (size_t i = 0; i < oldCount; ++i)
      if (old[i] != emptySlot && old[i] != tombstone)
        place(old[i], home(keyOf(valueOf(old[i])).hash));
    dravn::detail::discardLargeArray(old, oldCount * sizeof(uint64_t));
  }
  /// Puts a slot of a name known not to be in the table in the first
  /// empty slot of its probe sequence.
  void place(uint64_t entry, size_t group) {
    for (;; group = next(group))
      for (uint64_t *slot = slots + group * groupSize;
           slot != slots + (group + 1) * groupSize; ++slot)
        if (*slot == emptySlot) {
          *slot = entry;
          ++live;
          ++occupied;
          return;
        }
  }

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

  ValueImpl *&recentFor(size_t hash) {
    return recentValues[(hash >> 32) % recentSize];
  }

  /// A placement is good while the table keeps its slots. The epoch moves
  /// at each rebuild or clearing. No clearing falls between a name's
  /// insertion and its removal (a block that clears the table began with
  /// no name in scope, so it holds no open block that has names), and each
  /// rebuild comes with the insertion of a name, of which an input of at
  /// most 4 GiB holds under 1.5 * 10^9: the 31 bits do not come round
  /// while a placement is kept.
  void nextEpoch() { epoch = (epoch + 1) & 0x7fffffff; }

  NameText text;
  uint32_t epoch = 0;
  uint64_t *slots = nullptr;
  size_t slotCount = 0;
  /// Names in the table, and names plus tombstones.
  size_t live = 0, occupied = 0;
  static constexpr size_t recentSize = 256;
  ValueImpl *recentValues[recentSize] = {};
};

} // namespace zorv::detail

#endif
