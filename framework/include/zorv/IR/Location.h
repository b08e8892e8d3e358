//===- Location.h - Where an operation came from --------------------------===//
#ifndef ZORV_IR_LOCATION_H
#define ZORV_IR_LOCATION_H

#include <cstdint>

namespace zorv {

/// A line and column (both from 1) in a source buffer that the context
/// knows by number; buffer 0 and line 0 mean "unknown". Kept inline in every
/// operation, so it is small and never allocates.
struct Location {
  uint32_t bufferId = 0;
  uint32_t line = 0;
  uint32_t column = 0;

  static Location unknown() { return {}; }
  bool isUnknown() const { return line == 0; }
  bool operator==(const Location &other) const = default;
};

} // namespace zorv

#endif
