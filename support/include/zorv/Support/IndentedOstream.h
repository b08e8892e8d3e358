//===- IndentedOstream.h - A stream that indents every line ---------------===//
//
// raw_indented_ostream wraps another stream and puts a configurable number of
// blanks in front of every line that has visible content. Writers emit plain
// text with embedded line feeds and move the indentation with indentTo when a
// new line must line up under earlier text; nobody counts columns.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SUPPORT_INDENTEDOSTREAM_H
#define ZORV_SUPPORT_INDENTEDOSTREAM_H

#include "zorv/Support/RoomOstream.h"
#include "zorv/Support/ShortBytes.h"

#include "dravn/raw_ostream.h"

#include <cstdint>
#include <cstring>

namespace zorv {

/// Whether any character of [begin, end) is not one of the six blanks
/// (space, tab, line feed, vertical tab, form feed, carriage return): the
/// stream's test of a line with content, which writers that put text
/// straight into its sink follow too. Lines of the export mostly start with
/// visible text, which settles them at once; one that does not starts with
/// its indentation, passed over eight spaces at a time.
inline bool hasVisibleContent(const char *begin, const char *end) {
  constexpr uint64_t spaces = 0x2020202020202020ull;
  for (uint64_t word; end - begin >= 8; begin += 8) {
    std::memcpy(&word, begin, 8);
    if (word != spaces)
      break;
  }
  for (; begin != end; ++begin)
    if (*begin != ' ' && (*begin < '\t' || *begin > '\r'))
      return true;
  return false;
}

class raw_indented_ostream : public dravn::raw_ostream {
public:
  /// Wraps `os`, which must outlive this stream. The stream is unbuffered,
  /// so text written here and text that indentTo writes straight to `os`
  /// arrive in the order they were issued.
  explicit raw_indented_ostream(dravn::raw_ostream &os);
  /// Over a stream that can be filled in place, the blanks of each
  /// indentation are stored straight into its buffer.
  explicit raw_indented_ostream(raw_room_ostream &os)
      : raw_indented_ostream(static_cast<dravn::raw_ostream &>(os)) {
    roomSink = &os;
  }
  ~raw_indented_ostream() override;

  /// Pads the current line with `width` blanks and makes `width` the
  /// indentation of every later line. The current line counts as begun, so
  /// it gets no further indentation.
  raw_indented_ostream &indentTo(unsigned width) {
    writeBlanks(width);
    pendingIndent = false;
    lineIndent = width;
    return *this;
  }

  /// Starts over as if just made: at the start of a line, indented by 0.
  /// For a stream reused over a sink that was reset.
  void reset() {
    lineIndent = 0;
    pendingIndent = true;
  }

  /// Writes `text`, which has visible content and no line feed but perhaps
  /// its last character, as write does, without the virtual call and the
  /// search for line feeds: the fixed pieces of commands.
  raw_indented_ostream &writeVisible(dravn::StringRef text) {
    if (pendingIndent)
      writeBlanks(lineIndent);
    sink.write(text.data(), text.size());
    pendingIndent = text.back() == '\n';
    return *this;
  }

  /// For a writer that put the end of a line with content, its line feed
  /// included, straight into the sink: the next line is pending, at the
  /// same indentation, as after writing it here.
  void noteLineEnded() { pendingIndent = true; }

  /// The blanks put in front of each new line with content.
  unsigned getLineIndent() const { return lineIndent; }
  /// Whether a line has begun and its indentation is still to be written.
  bool isIndentPending() const { return pendingIndent; }
  /// Whether the stream is at the start of a line without indentation,
  /// where it passes on a line with content unchanged: a writer may then
  /// put the line straight into the sink.
  bool isAtUnindentedLineStart() const {
    return pendingIndent && lineIndent == 0;
  }

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override;

  /// Writes a run of text, indenting it if it starts a line. A line feed
  /// may only be its last character.
  void writePiece(const char *data, size_t size);
  /// Writes `width` blanks to the sink.
  void writeBlanks(unsigned width) {
    // Most lines of a script are not indented.
    if (!width)
      return;
    if (char *at = roomSink ? roomSink->room(width) : nullptr)
      roomSink->commit(fillBlanks(at, width));
    else
      writeBlanksSlow(width);
  }
  void writeBlanksSlow(unsigned width);

  uint32_t lineIndent = 0;
  bool pendingIndent = true;
  dravn::raw_ostream &sink;
  /// The sink, when it can be filled in place.
  raw_room_ostream *roomSink = nullptr;
};

} // namespace zorv

#endif
