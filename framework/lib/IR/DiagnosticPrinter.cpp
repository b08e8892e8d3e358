//===- DiagnosticPrinter.cpp - The text form of a diagnostic --------------===//
//
// `FILE:LINE:COL: error: MESSAGE`, then the source line and a caret under
// the column. Input is untrusted and goes to a terminal: control bytes,
// bytes that are no UTF-8 and characters that change how a terminal draws
// the text are shown escaped (`\x1b`), and the caret is placed under the
// column as the line is shown.
//
//===----------------------------------------------------------------------===//
#include "zorv/IR/ZORVContext.h"

#include "dravn/raw_ostream.h"

#include <algorithm>

using namespace zorv;

namespace {

/// The length of the UTF-8 sequence at `text[i]` when it is a character
/// that is safe to show as it is, else 0.
size_t printableUTF8Length(dravn::StringRef text, size_t i) {
  auto byte = [&](size_t k) { return (unsigned char)text[k]; };
  unsigned char lead = byte(i);
  size_t length = lead >= 0xf0 && lead <= 0xf4   ? 4
                  : lead >= 0xe0                 ? 3
                  : lead >= 0xc2 && lead <= 0xdf ? 2
                                                 : 0;
  if (length == 0 || i + length > text.size())
    return 0;
  uint32_t code = lead & (0x7f >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80)
      return 0;
    code = code << 6 | (byte(i + k) & 0x3f);
  }
  // Overlong forms, surrogates and values past Unicode are no UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
      (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
    return 0;
  // C1 controls, the byte-order mark and the marks that reorder or hide
  // text are escaped like control bytes.
  if ((code >= 0x80 && code <= 0x9f) || code == 0xfeff ||
      (code >= 0x200b && code <= 0x200f) || (code >= 0x202a && code <= 0x202e) ||
      (code >= 0x2066 && code <= 0x2069))
    return 0;
  return length;
}

/// Writes `text` as a terminal may show it. When `columns` is given, it
/// receives, for each byte, how many columns it takes on screen (0 for the
/// rest of a UTF-8 character, -1 for a tab, which is written as it is).
void writeEscaped(dravn::raw_ostream &os, dravn::StringRef text,
                  std::string *columns = nullptr, bool keepTabs = false) {
  static const char hex[] = "0123456789abcdef";
  for (size_t i = 0; i < text.size();) {
    auto c = (unsigned char)text[i];
    if ((c >= 0x20 && c < 0x7f) || (c == '\t' && keepTabs)) {
      os << char(c);
      if (columns)
        columns->push_back(c == '\t' ? char(-1) : char(1));
      ++i;
      continue;
    }
    if (size_t length = c >= 0x80 ? printableUTF8Length(text, i) : 0) {
      os.write(text.data() + i, length);
      if (columns) {
        columns->push_back(1);
        columns->append(length - 1, char(0));
      }
      i += length;
      continue;
    }
    char escaped[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
    os.write(escaped, 4);
    if (columns)
      columns->push_back(4);
    ++i;
  }
}

/// The line of `text` that holds line number `line` (from 1), without its
/// line break.
dravn::StringRef findLine(dravn::StringRef text, uint32_t line) {
  size_t lineStart = 0;
  for (uint32_t l = 1; l < line; ++l) {
    size_t newline = text.find('\n', lineStart);
    if (newline == dravn::StringRef::npos) {
      lineStart = text.size();
      break;
    }
    lineStart = newline + 1;
  }
  size_t lineEnd = text.find('\n', lineStart);
  if (lineEnd == dravn::StringRef::npos)
    lineEnd = text.size();
  dravn::StringRef sourceLine = text.substr(lineStart, lineEnd - lineStart);
  if (!sourceLine.empty() && sourceLine.back() == '\r')
    sourceLine = sourceLine.substr(0, sourceLine.size() - 1);
  return sourceLine;
}

/// The source line, cut to a window around the column when it is long,
/// and a caret under the column.
void printSourceLine(dravn::raw_ostream &os, dravn::StringRef sourceLine,
                     uint32_t columnNumber, bool colors) {
  // A very long line is cut to a window around the column, so that the
  // caret stays on screen.
  constexpr size_t window = 80;
  // A column past the end of the line (a location made by hand) puts the
  // caret right after the line, never an unbounded run of blanks.
  size_t column = std::min<size_t>(columnNumber ? columnNumber - 1 : 0,
                                   sourceLine.size());
  size_t from = 0, to = sourceLine.size();
  if (sourceLine.size() > 2 * window) {
    from = column > window ? column - window : 0;
    to = std::min(sourceLine.size(), from + 2 * window);
  }
  if (from > 0)
    os << "...";
  std::string columns;
  writeEscaped(os, sourceLine.substr(from, to - from), &columns,
               /*keepTabs=*/true);
  if (to < sourceLine.size())
    os << "...";
  os << '\n';
  if (from > 0)
    os << "   ";
  // Tabs are kept under the caret so that it lines up in a terminal.
  for (size_t i = from; i < column; ++i) {
    int width = i - from < columns.size() ? columns[i - from] : 1;
    if (width < 0)
      os << '\t';
    else
      os.indent(unsigned(width));
  }
  if (colors)
    os.changeColor(dravn::raw_ostream::Colors::GREEN, true);
  os << "^\n";
  if (colors)
    os.resetColor();
}

} // namespace

void ZORVContext::printDiagnostic(const Diagnostic &diagnostic,
                                  dravn::raw_ostream &os) const {
  bool colors = diagnosticColors;
  bool savedColors = os.colors_enabled();
  os.enable_colors(colors);
  const SourceBuffer *buffer = getSourceBuffer(diagnostic.location.bufferId);
  if (colors)
    os.changeColor(dravn::raw_ostream::Colors::WHITE, /*bold=*/true);
  if (!diagnostic.location.isUnknown()) {
    writeEscaped(os, buffer ? dravn::StringRef(buffer->name)
                            : dravn::StringRef("<unknown>"));
    os << ':' << diagnostic.location.line << ':' << diagnostic.location.column
       << ": ";
  }
  const char *label = "error";
  auto color = dravn::raw_ostream::Colors::RED;
  switch (diagnostic.severity) {
  case DiagnosticSeverity::Error:
    break;
  case DiagnosticSeverity::Warning:
    label = "warning";
    color = dravn::raw_ostream::Colors::MAGENTA;
    break;
  case DiagnosticSeverity::Note:
    label = "note";
    color = dravn::raw_ostream::Colors::BLACK;
    break;
  case DiagnosticSeverity::Remark:
    label = "remark";
    color = dravn::raw_ostream::Colors::BLUE;
    break;
  }
  if (colors)
    os.changeColor(color, /*bold=*/true);
  os << label << ": ";
  if (colors)
    os.resetColor().changeColor(dravn::raw_ostream::Colors::WHITE, true);
  writeEscaped(os, diagnostic.message);
  os << '\n';
  if (colors)
    os.resetColor();

  if (buffer && !diagnostic.location.isUnknown())
    printSourceLine(os, findLine(buffer->text, diagnostic.location.line),
                    diagnostic.location.column, colors);
  os.enable_colors(savedColors);
  os.flush();
}
