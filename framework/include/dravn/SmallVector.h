//===- SmallVector.h - A vector with room for a few elements in place -----===//
#ifndef DRAVN_SMALLVECTOR_H
#define DRAVN_SMALLVECTOR_H

#include "absl/container/inlined_vector.h"

namespace dravn {

/// Keeps up to N elements inside the object and moves to the heap beyond.
template <typename T, size_t N = 4>
using SmallVector = absl::InlinedVector<T, N>;

} // namespace dravn

#endif
