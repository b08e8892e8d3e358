//===- ArrayRef.h - A non-owning view of contiguous elements --------------===//
#ifndef DRAVN_ARRAYREF_H
#define DRAVN_ARRAYREF_H

#include <span>

namespace dravn {
template <typename T> using ArrayRef = std::span<const T>;
template <typename T> using MutableArrayRef = std::span<T>;
} // namespace dravn

#endif
