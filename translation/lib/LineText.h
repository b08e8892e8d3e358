//===- LineText.h - A short line assembled in place -----------------------===//
//
// Commands such as declarations are a handful of pieces (a head, a symbol,
// a sort). Written one by one through the indenting stream, each piece is a
// virtual call and a scan for line feeds; gathered here first, on the
// stack, the line is one write.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_LINETEXT_H
#define ZORV_TARGET_SMTLIB_LINETEXT_H

#include "dravn/StringRef.h"
#include "dravn/raw_ostream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorv::smt::detail {

/// A stream into a fixed array of `Capacity` characters. What does not fit
/// is dropped and the line marked as overflowed, for the caller to write
/// another way.
template <size_t Capacity>
class LineText : public dravn::raw_ostream {
public:
  LineText() : dravn::raw_ostream(/*unbuffered=*/true) {}

  bool overflowed() const { return overflow; }
  dravn::StringRef text() const { return {characters, size}; }

private:
  void write_impl(const char *data, size_t count) override {
    if (overflow || count > Capacity - size) {
      overflow = true;
      return;
    }
    std::memcpy(characters + size, data, count);
    size += count;
  }
  uint64_t current_pos() const override { return size; }

  char characters[Capacity];
  size_t size = 0;
  bool overflow = false;
};

} // namespace zorv::smt::detail

#endif
