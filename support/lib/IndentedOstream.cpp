//===- IndentedOstream.cpp - A stream that indents every line -------------===//
#include "zorv/Support/IndentedOstream.h"

#include "dravn/StringRef.h"

using namespace zorv;

namespace {
/// The characters that do not make a line visible.
constexpr dravn::StringRef whitespace = " \t\n\v\f\r";
} // namespace

raw_indented_ostream::raw_indented_ostream(dravn::raw_ostream &os) : sink(os) {
  SetUnbuffered();
}

// Nothing is ever buffered here, so there is nothing to flush.
raw_indented_ostream::~raw_indented_ostream() = default;

raw_indented_ostream &raw_indented_ostream::indentTo(unsigned width) {
  sink.indent(width);
  pendingIndent = false;
  lineIndent = width;
  return *this;
}

uint64_t raw_indented_ostream::current_pos() const { return sink.tell(); }

void raw_indented_ostream::writePiece(const char *data, size_t size) {
  if (pendingIndent)
    sink.indent(lineIndent);
  sink.write(data, size);
}

void raw_indented_ostream::write_impl(const char *data, size_t size) {
  dravn::StringRef text(data, size);
  for (size_t newline = text.find('\n'); newline != dravn::StringRef::npos;
       newline = text.find('\n')) {
    dravn::StringRef line = text.substr(0, newline);
    // A line without visible content is dropped, indentation and all; only
    // its line feed remains.
    if (line.find_first_not_of(whitespace) != dravn::StringRef::npos)
      writePiece(line.data(), line.size());
    sink << '\n';
    pendingIndent = true;
    text = text.substr(newline + 1);
  }
  if (!text.empty()) {
    writePiece(text.data(), text.size());
    pendingIndent = false;
  }
}
