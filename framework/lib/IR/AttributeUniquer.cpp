//===- AttributeUniquer.cpp - The context's set of attributes -------------===//
#include "AttributeUniquer.h"

#include "absl/hash/hash.h"

#include <cassert>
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
  if (elements.empty()) {
    hash = content;
    return;
  }
  // The set reads the 7 low bits as a tag within a group and the bits above
  // as the position: the position follows the last element's address.
  uintptr_t address = reinterpret_cast<uintptr_t>(elements.back());
  size_t position = (address >> 4) + absl::HashOf(address >> 24);
  hash = (position << 7) | (content & 0x7f);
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

AttributeUniquer::Slot AttributeUniquer::Slot::of(
    const AttributeStorage *storage, uint16_t fingerprint) {
  uint64_t address = reinterpret_cast<uintptr_t>(storage);
  assert(address >> addressBits == 0 && "user addresses have 48 bits");
  return {address | (uint64_t(fingerprint) << addressBits)};
}
