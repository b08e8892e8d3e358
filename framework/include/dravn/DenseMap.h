//===- DenseMap.h - Open-addressing hash map -----------------------------===//
#ifndef DRAVN_DENSEMAP_H
#define DRAVN_DENSEMAP_H

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"

namespace dravn {

/// A hash map whose entries live in one flat table (entries may move on
/// growth). Keys that are handles compare and hash by identity.
template <typename K, typename V, typename Hash = absl::Hash<K>,
          typename Eq = std::equal_to<K>>
using DenseMap = absl::flat_hash_map<K, V, Hash, Eq>;

template <typename K, typename Hash = absl::Hash<K>,
          typename Eq = std::equal_to<K>>
using DenseSet = absl::flat_hash_set<K, Hash, Eq>;

} // namespace dravn

#endif
