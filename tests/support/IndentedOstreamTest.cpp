//===- IndentedOstreamTest.cpp - The stream that indents every line -------===//
#include "zorv/Support/IndentedOstream.h"

#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

using namespace zorv;

namespace {

class IndentedOstreamTest : public ::testing::Test {
protected:
  std::string text;
  dravn::raw_string_ostream sink{text};
  raw_indented_ostream os{sink};
};

TEST_F(IndentedOstreamTest, StartsUnindentedAtALineStartAndUnbuffered) {
  EXPECT_EQ(os.getLineIndent(), 0u);
  EXPECT_TRUE(os.isIndentPending());
  EXPECT_EQ(os.GetBufferSize(), 0u);
  os << "ab";
  // Unbuffered: the text is in the sink without a flush.
  EXPECT_EQ(text, "ab");
}

TEST_F(IndentedOstreamTest, WritingNothingChangesNothing) {
  os.indentTo(4);
  os << "x\n";
  os.write("", 0);
  EXPECT_EQ(text, "    x\n");
  EXPECT_TRUE(os.isIndentPending());
  os << "y";
  EXPECT_EQ(text, "    x\n    y");
}

TEST_F(IndentedOstreamTest, EveryLineWithContentIsIndented) {
  os.indentTo(4);
  os << "\n";
  text.clear();
  os << "a\nb";
  EXPECT_EQ(text, "    a\n    b");
  EXPECT_FALSE(os.isIndentPending());
}

TEST_F(IndentedOstreamTest, LinesWithoutContentLoseTheirBlanks) {
  os.indentTo(2);
  os << "\n";
  text.clear();
  os << "a\n\nb";
  EXPECT_EQ(text, "  a\n\n  b");

  text.clear();
  os << "\n   \n\t\v\f\r\nc";
  EXPECT_EQ(text, "\n\n\n  c");
}

// The test of a line with content, which the term writer shares: spaces
// are passed over a word at a time, so runs longer than eight matter.
TEST(HasVisibleContentTest, OnlyTheSixBlanksAreInvisible) {
  const struct {
    std::string line;
    bool visible;
  } cases[] = {
      {"", false},
      {" \t\n\v\f\r", false},
      {std::string(19, ' '), false},
      {std::string(16, ' ') + "\t\r", false},
      {std::string(8, ' ') + "x", true},
      {std::string(9, ' ') + ")" + std::string(7, ' '), true},
      {"\x1f", true},
      {"\xc3\xa9", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hasVisibleContent(c.line.data(), c.line.data() + c.line.size()),
              c.visible)
        << '"' << c.line << '"';
}

TEST_F(IndentedOstreamTest, BlanksBeforeALineFeedInOneWriteAreDropped) {
  os << "(x";
  // Only the characters of this call count for the blank-line test.
  os << "   \n";
  EXPECT_EQ(text, "(x\n");
}

TEST_F(IndentedOstreamTest, AFinalPieceOfBlanksIsWrittenAndIndented) {
  os.indentTo(2);
  os << "\n";
  text.clear();
  os << "  ";
  EXPECT_EQ(text, "    ");
  EXPECT_FALSE(os.isIndentPending());
  os << "z";
  EXPECT_EQ(text, "    z");
}

TEST_F(IndentedOstreamTest, TextInTheMiddleOfALineIsNotIndented) {
  os.indentTo(6);
  os << "\n(assert ";
  os << "x";
  // The padding stays on its line: it went straight to the sink.
  EXPECT_EQ(text, "      \n      (assert x");
}

TEST_F(IndentedOstreamTest, IndentToPadsTheLineAndIndentsLaterLines) {
  os << "a\n";
  os.indentTo(8);
  EXPECT_EQ(text, "a\n        ");
  EXPECT_FALSE(os.isIndentPending());
  EXPECT_EQ(os.getLineIndent(), 8u);
  os << "b\nc\nd";
  EXPECT_EQ(text, "a\n        b\n        c\n        d");
}

TEST_F(IndentedOstreamTest, IndentToZeroWritesNothingAndUnindents) {
  os.indentTo(3);
  os << "a\n";
  os.indentTo(0);
  EXPECT_EQ(text, "   a\n");
  EXPECT_FALSE(os.isIndentPending());
  os << "b\nc";
  EXPECT_EQ(text, "   a\nb\nc");
}

TEST_F(IndentedOstreamTest, IndentToInTheMiddleOfALine) {
  os << "(let ((";
  os.indentTo(2);
  os << "t";
  EXPECT_EQ(text, "(let ((  t");
}

TEST_F(IndentedOstreamTest, WidePaddingIsWrittenWhole) {
  os.indentTo(100);
  EXPECT_EQ(text, std::string(100, ' '));
  os << "\nx";
  EXPECT_EQ(text, std::string(100, ' ') + "\n" + std::string(100, ' ') + "x");
}

TEST(IndentedOstreamPositionTest, IsThePositionOfTheSink) {
  std::string text;
  dravn::raw_string_ostream sink(text);
  raw_indented_ostream os(sink);
  os << "ab\n";
  EXPECT_EQ(os.tell(), 3u);

  // A buffered sink counts the bytes it still holds.
  dravn::raw_null_ostream null;
  null << "12";
  raw_indented_ostream overNull(null);
  overNull.indentTo(2);
  overNull << "x";
  EXPECT_EQ(overNull.tell(), 5u);
}


/// The indenting write as plainly as it can be written, a character at a
/// time, on a string.
struct ReferenceIndenter {
  std::string out;
  unsigned lineIndent = 0;
  bool pendingIndent = true;

  static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
  }
  void piece(const std::string &text) {
    if (pendingIndent)
      out.append(lineIndent, ' ');
    out += text;
  }
  void write(const std::string &text) {
    std::string line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
      bool visible = false;
      for (char d : line)
        visible = visible || !isBlank(d);
      if (visible)
        piece(line);
      out += '\n';
      pendingIndent = true;
      line.clear();
    }
    if (!line.empty()) {
      piece(line);
      pendingIndent = false;
    }
  }
  void indentTo(unsigned width) {
    out.append(width, ' ');
    pendingIndent = false;
    lineIndent = width;
  }
};

/// A stream filled in place, with a buffer small enough that blanks fill
/// it now and then and some widths do not fit at all.
class SmallRoomStream : public raw_room_ostream {
public:
  explicit SmallRoomStream(std::string &text) : text(text) {
    SetBufferSize(128);
  }
  ~SmallRoomStream() override { flush(); }

private:
  void write_impl(const char *data, size_t size) override {
    text.append(data, size);
  }
  uint64_t current_pos() const override { return text.size(); }
  std::string &text;
};

/// Random writes and indentations, over a plain sink and over one whose
/// buffer the blanks are stored into, against the reference.
template <typename Sink> void agreeWithThePlainAlgorithm() {
  const char alphabet[] = {'a', '(', ' ', ' ', '\t', '\r', '\v', '\f',
                           '\n', '\n'};
  // Widths around the sizes in which blanks are written at once.
  const unsigned widths[] = {0,  1,  2,   3,   4,   7,   8,   15,  16, 17,
                             31, 32, 33,  63,  64,  65,  127, 128, 129, 255,
                             256, 257, 600};
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 random(seed);
    auto below = [&](size_t n) { return size_t(random() % n); };
    std::string text;
    Sink sink(text);
    raw_indented_ostream os(sink);
    ReferenceIndenter reference;
    for (int step = 0; step < 60; ++step) {
      if (below(6) == 0) {
        unsigned width = widths[below(std::size(widths))];
        os.indentTo(width);
        reference.indentTo(width);
      } else {
        std::string piece;
        for (size_t length = below(below(4) == 0 ? 200 : 6); length; --length)
          piece += alphabet[below(sizeof(alphabet))];
        os << piece;
        reference.write(piece);
      }
      sink.flush();
      ASSERT_EQ(text, reference.out) << "seed " << seed << ", step " << step;
      ASSERT_EQ(os.isIndentPending(), reference.pendingIndent);
      ASSERT_EQ(os.getLineIndent(), reference.lineIndent);
    }
  }
}

TEST(IndentedOstreamReferenceTest, AgreesWithThePlainAlgorithm) {
  agreeWithThePlainAlgorithm<dravn::raw_string_ostream>();
}

TEST(IndentedOstreamReferenceTest, AgreesWithThePlainAlgorithmFilledInPlace) {
  agreeWithThePlainAlgorithm<SmallRoomStream>();
}

} // namespace
