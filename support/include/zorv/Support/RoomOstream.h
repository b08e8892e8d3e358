//===- RoomOstream.h - A buffered stream that writers fill in place -------===//
//
// Most of what the export writes is a few bytes at a time: names, blanks,
// parentheses. Going through write costs a copy whose length the compiler
// cannot see; a writer that knows its bytes asks for room in the buffer
// instead, puts them there with inline stores, and commits them.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SUPPORT_ROOMOSTREAM_H
#define ZORV_SUPPORT_ROOMOSTREAM_H

#include "dravn/raw_ostream.h"

#include <cstddef>

namespace zorv {

class raw_room_ostream : public dravn::raw_ostream {
public:
  using dravn::raw_ostream::raw_ostream;

  /// Room for `size` bytes straight in the buffer, which is handed on
  /// first if it has less; null when the stream is unbuffered or its buffer
  /// cannot hold `size` bytes. The caller fills the room and then calls
  /// commit with the end of what it wrote.
  char *room(size_t size) {
    if (bufferRoom() < size) {
      if (size > GetBufferSize())
        return nullptr;
      flush();
      if (bufferRoom() < size)
        return nullptr;
    }
    return bufferCursor();
  }
  void commit(char *end) { advanceBufferCursor(size_t(end - bufferCursor())); }

  /// The text in the buffer, not yet handed on.
  dravn::StringRef buffered() const {
    size_t size = GetNumBytesInBuffer();
    return {bufferCursor() - size, size};
  }
};

} // namespace zorv

#endif
