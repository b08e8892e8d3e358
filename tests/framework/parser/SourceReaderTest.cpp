//===- SourceReaderTest.cpp - Reading input in pieces --------------------===//
#include "SourceReader.h"

#include "zorv/IR/ZORVContext.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace zorv;
using namespace std::string_literals;

namespace {

// One finder sees the growing text again after each piece, so its line count and its in-string or
// in-comment state must carry over between calls. An empty place means the finder reports no byte.
TEST(SourceReader, FindsNulBytesOutsideStringsAndCommentsAcrossPieces) {
  using Place = std::optional<std::pair<uint32_t, uint32_t>>;
  const struct {
    std::vector<std::string> pieces;
    Place found;
  } cases[] = {
      {{"\0"s}, Place({1, 1})},
      {{"ab", "\0"s}, Place({1, 3})},
      {{"x\n// \0 comment\n"s, "  \0"s}, Place({3, 3})},
      // A comment whose two slashes arrive in different pieces.
      {{"a /", "/ \0"s}, Place()},
      // One slash is no comment.
      {{"a / \0"s}, Place({1, 5})},
      {{"\"in \0 a string\""s}, Place()},
      // An escaped quote does not end the string; a line break does.
      {{"\"a\\", "\" \0"s}, Place()},
      {{"\"a\n\0"s}, Place({2, 1})},
      // Text after a string is code again.
      {{"\"s\" \0"s}, Place({1, 5})},
  };
  for (const auto &c : cases) {
    detail::BinaryByteFinder finder;
    std::string text;
    Place found;
    for (const std::string &piece : c.pieces) {
      text += piece;
      size_t at = finder.find(text);
      if (at != detail::BinaryByteFinder::npos) {
        found = {finder.line(), finder.column(at)};
        break;
      }
    }
    std::string shown;
    for (const std::string &piece : c.pieces)
      shown += "[" + piece + "]";
    EXPECT_EQ(found, c.found) << shown;
  }
}

TEST(SourceReader, ANulByteEndsReadingBeforeTheInputEnds) {
  // The writer keeps the pipe open: reading until its end would never return.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The 14 bytes are 12 characters, the line break and the explicit NUL, without the literal's own
  // terminator.
  ASSERT_EQ(::write(ends[1], "smt.solver {\n\0", 14), 14);
  ZORVContext context;
  std::vector<Diagnostic> reported;
  context.setDiagnosticHandler(
      [&](const Diagnostic &d) { reported.push_back(d); });
  // Id 0 is the failure result, and no buffer may be looked up with it.
  EXPECT_EQ(readSourceBuffer(ends[0], "<pipe>", context), 0u);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].message, "unexpected byte 0x00: the input is not IR text");
  EXPECT_EQ(reported[0].location.line, 2u);
  EXPECT_EQ(reported[0].location.column, 1u);
}

TEST(SourceReader, AnInputInManyPiecesIsReadWhole) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string expected;
  for (int i = 0; i < 200000; ++i)
    expected += "// line " + std::to_string(i) + "\n";
  // The text is 2,888,890 bytes, more than a pipe usually holds, so writing it on the reading
  // thread would block forever.
  std::thread writer([&] {
    for (size_t at = 0; at < expected.size();) {
      // Piece sizes vary from 1000 to 8918 bytes, so pieces end in the middle of lines; the first
      // ones are 1000, 2000 and 4000.
      size_t piece = std::min<size_t>(expected.size() - at, 1000 + at % 7919);
      ssize_t n = ::write(ends[1], expected.data() + at, piece);
      if (n <= 0)
        break;
      // A write may take fewer bytes than asked, so the position moves by what was written.
      at += size_t(n);
    }
    ::close(ends[1]);
  });
  ZORVContext context;
  uint32_t id = readSourceBuffer(ends[0], "<pipe>", context);
  writer.join();
  ::close(ends[0]);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(context.getSourceBuffer(id)->text == expected);
}

} // namespace
