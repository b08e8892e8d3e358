//===- SourceReader.h - Reading a whole input in pieces ------------------===//
//
// Input comes from files, pipes and terminals, and some never end
// (/dev/zero, a generator on a pipe). It is read in pieces, and each piece
// is checked as it arrives: a NUL byte outside strings and comments, which
// no IR text holds, and input past the parser's 4 GiB end reading at once.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_PARSER_SOURCEREADER_H
#define ZORV_PARSER_SOURCEREADER_H

#include "dravn/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorv {

class ZORVContext;

namespace detail {

/// Finds the first NUL byte that lies outside strings and comments of the
/// text read so far, picking up where the previous call stopped. Only the
/// stretch up to a NUL byte is followed byte by byte: text without NUL
/// bytes costs one memchr.
class BinaryByteFinder {
public:
  /// The offset of such a byte in `text`, or npos when there is none yet.
  /// `text` is the previous text with more appended.
  size_t find(dravn::StringRef text);
  /// Line and column (from 1) of the byte that `find` returned.
  uint32_t line() const { return currentLine; }
  uint32_t column(size_t offset) const {
    return uint32_t(offset - lineStart) + 1;
  }
  static constexpr size_t npos = ~size_t(0);

private:
  enum class State { Code, Slash, String, StringEscape, Comment };
  /// Moves the state over text[followed, end).
  void follow(dravn::StringRef text, size_t end);

  State state = State::Code;
  size_t followed = 0, searched = 0, lineStart = 0;
  uint32_t currentLine = 1;
};

} // namespace detail

/// Reads all of the open file descriptor `fd` (named `name` in messages)
/// and adds it to the context as a source buffer. Returns the buffer's id,
/// or 0 after reporting why the input cannot be read. Running out of
/// memory is left to the caller's guard.
uint32_t readSourceBuffer(int fd, dravn::StringRef name, ZORVContext &context);

} // namespace zorv

#endif
