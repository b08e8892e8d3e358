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

#include <cstddef>
#include <cstdint>

namespace zorv {

class Namespace {
public:
  /// A name that was not taken before and is taken now. The text stays
  /// valid, unchanged, as long as the Namespace lives.
  dravn::StringRef newName(const dravn::Twine &base);

  /// Takes `name` without handing it out, so that newName never returns it.
  void reserve(dravn::StringRef name);

  /// Frees every name, as a new Namespace would have them, but keeps the
  /// storage of a small one for the next use: a program may have many
  /// solver scopes of a few names each. Earlier names are invalid after.
  void clear();

private:
  /// Copies `text` into storage that lives as long as the Namespace.
  absl::string_view keep(absl::string_view text);

  /// Whether `name` is "B_k" for a key B whose counter has passed k, that
  /// is, whether newName has already tried it as a numbered name of B.
  bool isNumberedNameTaken(absl::string_view name) const;

  /// Makes `name`, which is not taken, a key with counter 0 and returns its
  /// stored characters.
  absl::string_view addFreeName(absl::string_view name);

  /// The decimal digits of `number`, which stay valid until the next call.
  const char *digitsOf(uint64_t number, size_t &size);

  /// Hands out the first free numbered name of the key `base`.
  absl::string_view newNumberedName(absl::string_view base, uint64_t &counter);

  /// The characters of every name taken, numbered ones included. An arena,
  /// not a node per name: a solver scope may take millions of let names.
  dravn::BumpPtrAllocator nameStorage;

  /// The names taken other than as a numbered name of a base (reserved, or
  /// handed out as their own base), with the next number to try when each
  /// is requested as a base. The numbered names "B_k" that newName handed
  /// out are not keys: they are exactly those with k below B's counter. Such
  /// a name becomes a key, with counter 0, once it is requested as a base.
  /// Key characters live in `nameStorage`.
  absl::flat_hash_map<absl::string_view, uint64_t> nextSuffix;

  /// A bit per hash class of bases B for which some key has the form "B_k"
  /// of a numbered name without having been handed out as one, so that B's
  /// numbering may still reach it. While B's bit is clear, no candidate of
  /// B can be a key, and the numbering skips the lookup.
  uint64_t basesWithKeysAhead = 0;

  /// The entries of the two bases requested last, while the map has not
  /// grown: entries never leave the map and stay in place until it
  /// rehashes, and most requests repeat one base (the let names of an
  /// export) or alternate between two (lets and bound variables).
  absl::flat_hash_map<absl::string_view, uint64_t>::value_type
      *lastEntries[2] = {};
  size_t lastEntryCapacity = 0;

  /// The digits of the number rendered last, right-aligned: numbering goes
  /// on by one, and the next number is these digits counted up in place.
  char digits[20];
  char *digitsStart = digits + sizeof(digits);
  uint64_t digitsNumber = 0;
};

} // namespace zorv

#endif
