//===- Namespace.h - Names that are unique within one namespace -----------===//
//
// A Namespace hands out names that nobody else in it has: the proposed base
// itself while it is free, otherwise the base followed by "_" and the first
// free number. It neither checks nor changes the characters of a name.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SUPPORT_NAMESPACE_H
#define ZORV_SUPPORT_NAMESPACE_H

#include "dravn/Allocator.h"
#include "dravn/StringRef.h"
#include "dravn/Twine.h"

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"

#include <cstdint>

namespace zorv {

class Namespace {
public:
  /// A name that was not taken before and is taken now. The text stays
  /// valid, unchanged, as long as the Namespace lives.
  dravn::StringRef newName(const dravn::Twine &base);

  /// Takes `name` without handing it out, so that newName never returns it.
  void reserve(dravn::StringRef name);

private:
  /// Copies `text` into storage that lives as long as the Namespace.
  absl::string_view keep(absl::string_view text);

  /// The characters of every name taken. An arena, not a node per name: a
  /// solver scope may take millions of let names.
  dravn::BumpPtrAllocator keyStorage;
  /// Every name taken (its characters in `keyStorage`, which never move, so
  /// returned names stay valid), with the next number to try when it is
  /// requested again as a base.
  absl::flat_hash_map<absl::string_view, uint64_t> nextSuffix;
};

} // namespace zorv

#endif
