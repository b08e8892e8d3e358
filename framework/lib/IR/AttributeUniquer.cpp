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

void AttrKey::computeHash() {
  size_t content =
      absl::HashOf(int(kind), boolValue, std::string_view(text));
  if (integer)
    content = absl::HashOf(content, integer->hash(), integer->getBitWidth());
  for (const AttributeStorage *e : elements)
    content = absl::HashOf(content, e);
  fingerprint = uint16_t(content >> 48);
  hash = content;
}

bool AttrKey::matches(const AttributeStorage *b) const {
  if (kind != b->kind || boolValue != b->boolValue)
    return false;
  switch (kind) {
  case AttrKind::String:
  case AttrKind::Identifier:
    return text == b->text();
  case AttrKind::Integer:
  case AttrKind::BitVector:
    return *integer == *b->integer &&
           integer->getBitWidth() == b->integer->getBitWidth();
  case AttrKind::Bool:
    return true;
  case AttrKind::Array:
  case AttrKind::Dictionary: {
    size_t n = kind == AttrKind::Dictionary ? 2 * size_t(b->count) : b->count;
    if (elements.size() != n)
      return false;
    for (size_t i = 0; i < n; ++i)
      if (elements[i] != b->elements[i])
        return false;
    return true;
  }
  }
  return false;
}

uint64_t AttributeUniquer::slotOf(const AttributeStorage *storage,
                                  uint16_t fingerprint) {
  uint64_t address = reinterpret_cast<uintptr_t>(storage);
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
  size_t newCount =
      dravn::slotsForRoom(std::max<size_t>(dravn::roomAfterGrowth(count), 64));
  // A large table is probed at random: the support library's large arrays
  // put it in huge pages. A failure throws as any allocation does.
  slots = static_cast<uint64_t *>(
      dravn::detail::allocateLargeArray(newCount * sizeof(uint64_t)));
  std::memset(slots, 0, newCount * sizeof(uint64_t));
  slotCount = newCount;
  // Each attribute keeps its hash, so moving it reads no contents; the
  // attributes are read at random, so the next ones are loaded ahead.
  constexpr size_t ahead = 16;
  for (size_t i = 0; i < oldCount; ++i) {
    if (i + ahead < oldCount && old[i + ahead] != emptySlot)
      __builtin_prefetch(storageOf(old[i + ahead]));
    if (old[i] == emptySlot)
      continue;
    size_t j = home(storageOf(old[i])->hash);
    while (slots[j] != emptySlot)
      j = next(j);
    slots[j] = old[i];
  }
  if (old)
    dravn::detail::freeLargeArray(old, oldCount * sizeof(uint64_t));
}
