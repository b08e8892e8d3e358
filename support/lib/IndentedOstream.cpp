//===- IndentedOstream.cpp - A stream that indents every line -------------===//
#include "zorv/Support/IndentedOstream.h"

#include <cstring>

using namespace zorv;

namespace {

/// The first line feed in [begin, end), or null. Most writes are a few
/// characters (a name, a parenthesis), for which a plain loop beats the call
/// of memchr.
const char *findNewline(const char *begin, const char *end) {
  if (end - begin > 16)
    return static_cast<const char *>(
        std::memchr(begin, '\n', size_t(end - begin)));
  for (; begin != end; ++begin)
    if (*begin == '\n')
      return begin;
  return nullptr;
}

} // namespace

/// Writes `width` blanks, in one piece for any usual width.
void raw_indented_ostream::writeBlanksSlow(unsigned width) {
  dravn::raw_ostream &os = sink;
  static constexpr char blanks[] =
      "                                                                "
      "                                                                "
      "                                                                "
      "                                                                ";
  constexpr unsigned chunk = sizeof(blanks) - 1;
  while (width > chunk) {
    os.write(blanks, chunk);
    width -= chunk;
  }
  if (width)
    os.write(blanks, width);
}

raw_indented_ostream::raw_indented_ostream(dravn::raw_ostream &os) : sink(os) {
  SetUnbuffered();
}

// Nothing is ever buffered here, so there is nothing to flush.
raw_indented_ostream::~raw_indented_ostream() = default;

uint64_t raw_indented_ostream::current_pos() const { return sink.tell(); }

inline void raw_indented_ostream::writePiece(const char *data, size_t size) {
  if (pendingIndent)
    writeBlanks(lineIndent);
  sink.write(data, size);
}

void raw_indented_ostream::write_impl(const char *data, size_t size) {
  const char *end = data + size;
  while (data != end) {
    const char *newline = findNewline(data, end);
    if (!newline) {
      // The final piece is written even when it is blank. Most writes are
      // one such piece, in the middle of a line.
      writePiece(data, size_t(end - data));
      pendingIndent = false;
      return;
    }
    // A line with content goes out with its line feed in one piece. A line
    // without visible content is dropped, indentation and all; only its line
    // feed remains.
    if (hasVisibleContent(data, newline))
      writePiece(data, size_t(newline + 1 - data));
    else
      sink.write(newline, 1);
    pendingIndent = true;
    data = newline + 1;
  }
}
