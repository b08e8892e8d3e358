//===- TableGrowth.h - Sizes of open-addressed tables of one-word slots ---===//
//
// The parser's table of names and the context's table of attributes keep
// one word per slot and no control bytes, and are filled up to 7/8. Each
// can hold a million entries or more, so how they grow is a matter of
// memory: while small they double, which keeps rebuilds rare; once large
// they grow by half, which keeps the table at 9 to 14 bytes per entry
// instead of up to 18.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_TABLEGROWTH_H
#define DRAVN_TABLEGROWTH_H

#include <cstddef>

namespace dravn {

/// Entries a table makes room for when it grows to hold `count`.
inline size_t roomAfterGrowth(size_t count) {
  constexpr size_t large = size_t(1) << 17;
  return count < large ? 2 * count : count + count / 2;
}
/// Slots that hold `room` entries within 7/8 of them, with one to spare.
inline size_t slotsForRoom(size_t room) { return room + room / 7 + 2; }
/// Entries that `slots` slots hold, leaving at least one empty.
inline size_t roomOfSlots(size_t slots) {
  return slots ? slots - slots / 8 - 1 : 0;
}

} // namespace dravn

#endif
