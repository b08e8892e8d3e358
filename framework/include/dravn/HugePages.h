//===- HugePages.h - Offering written-once buffers as huge pages -*- C++ -*-===//
//
// A buffer of many megabytes that is filled front to back (an input read in
// whole, a script written into a string) takes a page fault for every 4 KiB
// it touches. Offered to the kernel as transparent huge pages, its whole
// 2 MiB stretches take one fault each instead of 512.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_HUGEPAGES_H
#define DRAVN_HUGEPAGES_H

#include <cstddef>

namespace dravn {

/// Buffers smaller than this hold no whole huge page worth offering.
inline constexpr size_t hugePageBufferThreshold = size_t(4) << 20;

/// Offers the whole 2 MiB stretches of [memory, memory + size) as huge
/// pages. Only a hint: the memory stays as it was, whatever the kernel
/// does with it, and the ends outside whole stretches stay in small pages.
void offerHugePages(void *memory, size_t size);

} // namespace dravn

#endif
