//===- ExportBuffer.h - The export's own buffer in front of the caller's --===//
//
// The export writes many short pieces (names, parentheses, let lines). The
// caller's stream may be unbuffered (a string stream appends each piece),
// so every piece would cost a virtual call and a growth check there. The
// export writes into this buffer instead, which hands its text on in large
// writes: when full, before every diagnostic (FlushBeforeDiagnostics), when
// a caller watching the script must see all of it, and at the end. An
// observer counts the lines of its stream as commands are announced, so
// with an observer nothing is held back: the text passes straight on.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_EXPORTBUFFER_H
#define ZORV_TARGET_SMTLIB_EXPORTBUFFER_H

#include "dravn/raw_ostream.h"

#include <cstdint>

namespace zorv::smt::detail {

class ExportBuffer : public dravn::raw_ostream {
public:
  static constexpr size_t bufferSize = 64 * 1024;

  ExportBuffer(dravn::raw_ostream &target, bool buffered) : target(target) {
    if (buffered)
      SetBufferSize(bufferSize);
    else
      SetUnbuffered();
  }
  ~ExportBuffer() override { flush(); }

  /// Room for `size` bytes straight in the buffer, which is handed on
  /// first if it has less; null when the buffer passes text straight on or
  /// cannot hold `size` bytes. The caller fills the room and then calls
  /// commit with the end of what it wrote.
  char *room(size_t size) {
    if (bufferRoom() < size) {
      if (size > bufferSize)
        return nullptr;
      flush();
      if (bufferRoom() < size)
        return nullptr;
    }
    return bufferCursor();
  }
  void commit(char *end) { advanceBufferCursor(size_t(end - bufferCursor())); }

  /// Hands everything buffered to the caller's stream and flushes that
  /// stream too, so that the text has left both.
  void flushThrough() {
    flush();
    target.flush();
  }

private:
  void write_impl(const char *data, size_t size) override {
    target.write(data, size);
  }
  uint64_t current_pos() const override { return target.tell(); }

  dravn::raw_ostream &target;
};

} // namespace zorv::smt::detail

#endif
