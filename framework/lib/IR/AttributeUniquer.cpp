//===- AttributeUniquer.cpp - The context's set of attributes -------------===//
#include "AttributeUniquer.h"

#include "dravn/LargeArrayAllocator.h"
#include "dravn/TableGrowth.h"

#include "absl/hash/hash.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

using namespace zorv;
using namespace zorv::detail;

namespace {
/// One step of a multiply-and-fold hash: enough to scatter the words of
/// constants and of lists of attribute addresses, at a few cycles a word.
uint64_t mixWord(uint64_t hash, uint64_t word) {
  // Multiplying carries input bits only upwards, so the upper half of the 128-bit product is
  // folded into the lower one. Without it the high bits of a word would not reach the low bits of
  // the hash.
  unsigned __int128 product =
      (unsigned __int128)(hash ^ word) * 0x9e3779b97f4a7c15ull;
  return uint64_t(product) ^ uint64_t(product >> 64);
}
// The kind goes into the seed, so an Integer and a BitVector of equal width and magnitude start
// from different hashes.
uint64_t seedOf(AttrKind kind) {
  return 0x243f6a8885a308d3ull + uint64_t(kind);
}
size_t hashInline(AttrKind kind, unsigned width, bool negative,
                  uint64_t magnitude) {
  // Width and sign share one word: width 8 and a negative value give 8 << 1 | 1 = 17.
  uint64_t shape = uint64_t(width) << 1 | uint64_t(negative);
  return mixWord(mixWord(seedOf(kind), shape), magnitude);
}
size_t hashList(AttrKind kind, const AttributeStorage *const *elements,
                size_t words) {
  // Elements are hashed by address, not by contents, which agrees with the pointer comparison in
  // `matches`.
  uint64_t hash = mixWord(seedOf(kind), words);
  for (size_t i = 0; i < words; ++i)
    hash = mixWord(hash, reinterpret_cast<uintptr_t>(elements[i]));
  return hash;
}
size_t hashText(AttrKind kind, dravn::StringRef text) {
  return absl::HashOf(int(kind), std::string_view(text));
}
size_t hashLarge(AttrKind kind, const dravn::APInt &value) {
  return absl::HashOf(int(kind), value.hash(), value.getBitWidth());
}
} // namespace

// A value of several limbs is only pointed to, so it must outlive the key. That path leaves
// `inlineValue` as it was, so the key has to be a fresh one.
void AttrKey::setInteger(const dravn::APInt *value) {
  width = value->getBitWidth();
  if (value->getNumLimbs() > 1) {
    integer = value;
    return;
  }
  static_assert(sizeof(mp_limb_t) == sizeof(uint64_t) && GMP_NUMB_BITS == 64,
                "a limb is one 64-bit word");
  inlineValue = true;
  negative = value->isNegative();
  // mpz_getlimbn ignores the sign, which is why `negative` is kept beside the magnitude.
  magnitude = value->isZero() ? 0 : uint64_t(mpz_getlimbn(value->raw(), 0));
}

// Must agree with `hashOf` for an equal attribute: `grow` places attributes by that hash, and a
// lookup starting from a different one could miss them and make a duplicate.
void AttrKey::computeHash() {
  switch (kind) {
  case AttrKind::String:
  case AttrKind::Identifier:
    hash = hashText(kind, text);
    break;
  case AttrKind::Integer:
  case AttrKind::BitVector:
    hash = inlineValue ? hashInline(kind, width, negative, magnitude)
                       : hashLarge(kind, *integer);
    break;
  case AttrKind::Bool:
    hash = mixWord(seedOf(kind), boolValue);
    break;
  case AttrKind::Array:
  case AttrKind::Dictionary:
    hash = hashList(kind, elements.data(), elements.size());
    break;
  }
  fingerprint = uint16_t(hash >> 48);
}

size_t zorv::detail::hashOf(const AttributeStorage *s) {
  // The integer case below reads the one-limb form, so a larger value has to return its kept hash
  // here.
  if (s->keepsHash())
    return s->keptHash();
  switch (s->kind) {
  case AttrKind::Integer:
  case AttrKind::BitVector:
    return hashInline(s->kind, s->count, s->oneLimbNegative(),
                      s->oneLimbMagnitude());
  case AttrKind::Bool:
    return mixWord(seedOf(s->kind), s->boolValue);
  case AttrKind::Array:
  case AttrKind::Dictionary:
    return hashList(s->kind, s->elements(), s->elementWords());
  case AttrKind::String:
  case AttrKind::Identifier:
    break;
  }
  return hashText(s->kind, s->text());
}

bool AttrKey::matches(const AttributeStorage *b) const {
  if (kind != b->kind)
    return false;
  switch (kind) {
  case AttrKind::String:
  case AttrKind::Identifier:
    return text == b->text();
  case AttrKind::Integer:
  case AttrKind::BitVector:
    // Comparing the form first ensures that the one-limb fields or `integer()` are read only when
    // both sides have that form.
    if (inlineValue != b->oneLimb || width != b->count)
      return false;
    if (inlineValue)
      return magnitude == b->oneLimbMagnitude() &&
             negative == b->oneLimbNegative();
    return *integer == b->integer();
  case AttrKind::Bool:
    return boolValue == b->boolValue;
  case AttrKind::Array:
  case AttrKind::Dictionary: {
    size_t n = b->elementWords();
    if (elements.size() != n)
      return false;
    const AttributeStorage *const *theirs = b->elements();
    for (size_t i = 0; i < n; ++i)
      if (elements[i] != theirs[i])
        return false;
    return true;
  }
  }
  return false;
}

uint64_t AttributeUniquer::slotOf(const AttributeStorage *storage,
                                  uint16_t fingerprint) {
  uint64_t address = reinterpret_cast<uintptr_t>(storage);
  // An address with higher bits set would run into the fingerprint. Address 0x7f0000001000 with
  // fingerprint 0xabcd makes the slot 0xabcd7f0000001000.
  assert(address >> addressBits == 0 && "user addresses have 48 bits");
  return address | (uint64_t(fingerprint) << addressBits);
}

AttributeUniquer::~AttributeUniquer() {
  if (slots)
    dravn::detail::freeLargeArray(slots, slotCount * sizeof(uint64_t));
}

void AttributeUniquer::grow() {
  uint64_t *old = slots;
  size_t oldCount = slotCount;
  // The lower bound of 64 gives the first table a useful size, when `count` is still 0.
  size_t newCount =
      dravn::slotsForRoom(std::max<size_t>(dravn::roomAfterGrowth(count), 64));
  // A large table is probed at random: the support library's large arrays
  // put it in huge pages. A failure throws as any allocation does.
  slots = static_cast<uint64_t *>(
      dravn::detail::allocateLargeArray(newCount * sizeof(uint64_t)));
  std::memset(slots, 0, newCount * sizeof(uint64_t));
  // `home` and `next` read `slotCount`, so it must change before the first attribute is placed. It
  // changes only after the allocation has succeeded, so a throw leaves the old table intact.
  slotCount = newCount;
  // An attribute's hash is kept in it or made from a few of its words; the
  // attributes are read at random, so the next ones are loaded ahead.
  constexpr size_t ahead = 16;
  for (size_t i = 0; i < oldCount; ++i) {
    if (i + ahead < oldCount && old[i + ahead] != emptySlot) {
      // The kept hash stands in the word before the header.
      const char *next =
          reinterpret_cast<const char *>(storageOf(old[i + ahead]));
      __builtin_prefetch(next - sizeof(size_t));
      __builtin_prefetch(next + sizeof(AttributeStorage));
    }
    if (old[i] == emptySlot)
      continue;
    size_t j = home(hashOf(storageOf(old[i])));
    // The attributes in the old table are all distinct, so finding an empty slot is enough and no
    // contents are compared.
    while (slots[j] != emptySlot)
      j = next(j);
    // The whole word moves, so the fingerprint need not be computed again.
    slots[j] = old[i];
  }
  dravn::detail::discardLargeArray(old, oldCount * sizeof(uint64_t));
}
