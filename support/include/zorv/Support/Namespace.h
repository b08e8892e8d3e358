//===- Namespace.h - Names that are unique within one namespace -----------===//
//
// A Namespace hands out names that nobody else in it has: the proposed base
// itself while it is free, otherwise the base followed by "_" and the first
// free number. It neither checks nor changes the characters of a name.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SUPPORT_NAMESPACE_H
#define ZORV_SUPPORT_NAMESPACE_H

#include "dravn/StringMap.h"
#include "dravn/StringRef.h"
#include "dravn/Twine.h"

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
  /// Every name taken, with the next number to try when it is requested
  /// again as a base. Keys never move, so returned names stay valid.
  dravn::StringMap<uint64_t> nextSuffix;
};

} // namespace zorv

#endif
