//===- StringMap.h - String-keyed map whose keys never move ---------------===//
#ifndef DRAVN_STRINGMAP_H
#define DRAVN_STRINGMAP_H

#include "absl/container/node_hash_map.h"
#include <string>
#include <string_view>

namespace dravn {

/// Maps text to V. Every entry is a node of its own, so a reference to a key
/// or value stays valid until the entry is erased or the map destroyed.
/// Lookups take a string_view without copying it.
template <typename V>
using StringMap = absl::node_hash_map<std::string, V>;

} // namespace dravn

#endif
