//===- RawOstreamTest.cpp - Buffering, ordering and number text -----------===//
#include "dravn/Twine.h"
#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace dravn;

namespace {

/// Records every call of write_impl as one chunk, so a test sees exactly
/// when and in which pieces text leaves the buffer.
class RecordingStream : public raw_ostream {
public:
  // Buffered with a bufferSize of 0 leaves the buffer set-up to the base class; a nonzero size
  // fixes it, so a test can tell which write fills it.
  enum class Mode { Unbuffered, Buffered };
  explicit RecordingStream(Mode mode, size_t bufferSize = 0) {
    if (mode == Mode::Unbuffered)
      SetBufferAndMode(nullptr, 0, BufferKind::Unbuffered);
    else if (bufferSize)
      SetBufferSize(bufferSize);
  }
  // Flushes here because write_impl and `chunks` belong to this class: once the base destructor
  // runs, neither can be used any more.
  ~RecordingStream() override { flush(); }

  // One entry for each write_impl call. Tests compare this list when the pieces matter, and all()
  // when only the text does.
  std::vector<std::string> chunks;
  std::string all() const {
    std::string text;
    for (const std::string &c : chunks)
      text += c;
    return text;
  }

private:
  // Copies the bytes, since the buffer they come from is filled again by later writes.
  void write_impl(const char *data, size_t size) override {
    chunks.emplace_back(data, size);
    position += size;
  }
  // Counts only what has reached write_impl. Text still in the buffer is not included, yet tell()
  // must count it: with "ab" pending this is 0 and tell() is 2.
  uint64_t current_pos() const override { return position; }
  uint64_t position = 0;
};

TEST(RawOstream, UnbufferedStreamSeesEveryWriteAtOnceInOrder) {
  RecordingStream os(RecordingStream::Mode::Unbuffered);
  os << "ab";
  ASSERT_EQ(os.chunks.size(), 1u);
  os << 'c';
  ASSERT_EQ(os.chunks.size(), 2u);
  os << uint64_t(42);
  os.indent(3);
  // The explicit size rules, not the terminator: only "xy" of "xyz" is written.
  os.write("xyz", 2);
  os << int64_t(-7);
  std::vector<std::string> expected = {"ab", "c", "42", "   ", "xy", "-7"};
  EXPECT_EQ(os.chunks, expected);
  EXPECT_EQ(os.GetNumBytesInBuffer(), 0u);
  // The pieces add up as 2 + 1 + 2 + 3 + 2 + 2 = 12 bytes.
  EXPECT_EQ(os.tell(), 12u);
}

/// An unbuffered stream that forwards to another one, as a decorating
/// stream (such as an indenting one) does; its position is the sink's.
class ForwardingStream : public raw_ostream {
public:
  explicit ForwardingStream(raw_ostream &sink) : sink(sink) {
    SetBufferAndMode(nullptr, 0, BufferKind::Unbuffered);
  }
  // Not owned; the sink must outlive this stream.
  raw_ostream &sink;

private:
  void write_impl(const char *data, size_t size) override {
    sink.write(data, size);
  }
  // Asks for tell() and not for flushed bytes, so text still waiting in the sink's buffer is
  // counted too.
  uint64_t current_pos() const override { return sink.tell(); }
};

TEST(RawOstream, UnbufferedForwarderKeepsOrderWithDirectWritesToItsSink) {
  // Eight bytes are fewer than the 13 written below, so the sink has to empty its buffer midway
  // and the order is tested across that point as well.
  RecordingStream sink(RecordingStream::Mode::Buffered, 8);
  ForwardingStream forward(sink);
  forward << "a";
  sink.indent(2); // straight to the sink, between two forwarded writes
  forward << "b" << uint64_t(12);
  sink << '|';
  forward.indent(3) << "end";
  // Had the forwarder kept text back, "a" could have landed behind the two spaces written directly
  // to the sink.
  EXPECT_EQ(forward.GetNumBytesInBuffer(), 0u);
  EXPECT_EQ(forward.tell(), sink.tell());
  // 1 for "a", 2 spaces, 3 for "b12", 1 for the bar, 3 spaces and 3 for "end" make 13.
  EXPECT_EQ(forward.tell(), 13u);
  sink.flush();
  EXPECT_EQ(sink.all(), "a  b12|   end");
}

TEST(RawOstream, BufferedStreamHoldsTextUntilFullOrFlushed) {
  RecordingStream os(RecordingStream::Mode::Buffered, 4);
  os << "ab";
  EXPECT_TRUE(os.chunks.empty());
  EXPECT_EQ(os.tell(), 2u);
  EXPECT_EQ(os.GetNumBytesInBuffer(), 2u);
  os << "cd"; // fills the buffer exactly: it goes out at once
  ASSERT_EQ(os.chunks.size(), 1u);
  EXPECT_EQ(os.chunks[0], "abcd");
  os << "e";
  // "e" leaves room for three bytes, so "fgh" fits and "ij" remains. Only the joined text is
  // checked afterwards, which leaves open how that remainder is cut into chunks.
  os << "fghij"; // more than the room left: the buffer is topped up first
  // Also empties the buffer, which the oversized write further down relies on to arrive as one
  // chunk.
  os.flush();
  EXPECT_EQ(os.all(), "abcdefghij");
  EXPECT_EQ(os.tell(), 10u);
  // A write larger than the whole buffer bypasses an empty buffer.
  os << "0123456789";
  EXPECT_EQ(os.chunks.back(), "0123456789");
  EXPECT_EQ(os.tell(), 20u);
}

TEST(RawOstream, SwitchingModesKeepsOrder) {
  RecordingStream os(RecordingStream::Mode::Buffered, 64);
  os << "buffered ";
  EXPECT_TRUE(os.chunks.empty());
  os.SetUnbuffered(); // flushes what is pending first
  ASSERT_EQ(os.chunks.size(), 1u);
  os << "direct";
  EXPECT_EQ(os.chunks.size(), 2u);
  // The next write must wait again, so the chunk count stays at 2 until the flush.
  os.SetBuffered();
  os << " later";
  EXPECT_EQ(os.chunks.size(), 2u);
  os.flush();
  EXPECT_EQ(os.all(), "buffered direct later");
}

TEST(RawOstream, EmptyWritesAreHarmless) {
  // A StringRef without data must reach neither memcpy nor the sink as junk.
  RecordingStream buffered(RecordingStream::Mode::Buffered, 16);
  buffered << StringRef() << "" << std::string();
  buffered.write(nullptr, 0);
  buffered.flush();
  EXPECT_EQ(buffered.all(), "");
  RecordingStream unbuffered(RecordingStream::Mode::Unbuffered);
  unbuffered << StringRef();
  unbuffered.write(nullptr, 0);
  EXPECT_EQ(unbuffered.all(), "");
  EXPECT_EQ(unbuffered.tell(), 0u);
  // A subclass never sees an empty write, so its write_impl may hand what
  // it gets to memcpy without a null check.
  EXPECT_TRUE(unbuffered.chunks.empty());
}

TEST(RawOstream, NumbersOfBothSigns) {
  std::string text;
  raw_string_ostream os(text);
  // Each case holds a whole write instead of a value, so that every argument keeps its own type
  // and picks its own overload. A table of values would turn them all into one type.
  struct Case {
    std::function<void()> write;
    const char *expected;
  };
  const Case cases[] = {
      {[&] { os << int64_t(0); }, "0"},
      {[&] { os << int64_t(-1); }, "-1"},
      {[&] { os << std::numeric_limits<int64_t>::min(); },
       "-9223372036854775808"},
      {[&] { os << std::numeric_limits<int64_t>::max(); },
       "9223372036854775807"},
      {[&] { os << std::numeric_limits<uint64_t>::max(); },
       "18446744073709551615"},
      {[&] { os << uint64_t(0); }, "0"},
      {[&] { os << INT_MIN; }, "-2147483648"},
      {[&] { os << UINT_MAX; }, "4294967295"},
      {[&] { os << LLONG_MIN; }, "-9223372036854775808"},
      {[&] { os << ULLONG_MAX; }, "18446744073709551615"},
      {[&] { os << size_t(1234567); }, "1234567"},
      {[&] { os << 'x'; }, "x"},
  };
  for (const Case &c : cases) {
    // Clearing the string behind the stream's back works only because raw_string_ostream holds no
    // text back; pending text would otherwise show up in the next case.
    text.clear();
    c.write();
    EXPECT_EQ(text, c.expected);
  }
}

TEST(RawOstream, Indent) {
  std::string text;
  raw_string_ostream os(text);
  os.indent(0);
  EXPECT_EQ(text, "");
  os << '[';
  os.indent(3) << ']';
  EXPECT_EQ(text, "[   ]");
  text.clear();
  // A wide indent catches an implementation that writes from one fixed run of blanks and stops at
  // its end.
  os.indent(1000);
  EXPECT_EQ(text, std::string(1000, ' '));
}

TEST(RawOstream, StringStreamIsCurrentAfterEveryWrite) {
  std::string text = "pre:";
  raw_string_ostream os(text);
  EXPECT_EQ(os.tell(), 4u); // position counts what the string held
  os << "a";
  EXPECT_EQ(text, "pre:a");
  // The plus binds tighter than the shift, so the stream receives one Twine that holds both
  // pieces.
  os << Twine("b") + Twine(uint64_t(12));
  EXPECT_EQ(text, "pre:ab12");
  EXPECT_EQ(&os.str(), &text);
  EXPECT_EQ(os.tell(), text.size());
}

// Past a few megabytes the string grows into a fresh block of its own
// making: what it held, the pieces written, and the caller's prefix must
// all survive every step, reserved or not.
TEST(RawOstream, StringStreamKeepsEveryByteAsItGrowsLarge) {
  std::string text = "pre:";
  std::string expected = text;
  raw_string_ostream os(text);
  uint32_t seed = 1;
  size_t piece = 1;
  while (expected.size() < (size_t(20) << 20)) {
    seed = seed * 1103515245u + 12345u;
    std::string chunk(piece, char('a' + seed % 26));
    os << chunk;
    expected += chunk;
    piece = piece * 3 % 100003 + 1;
    if (seed % 7 == 0)
      os.reserveExtraSpace(seed % (size_t(3) << 20));
    ASSERT_EQ(text.size(), expected.size());
  }
  EXPECT_TRUE(text == expected);
  os.reserveExtraSpace(size_t(8) << 20);
  EXPECT_GE(text.capacity(), expected.size() + (size_t(8) << 20));
  EXPECT_TRUE(text == expected);
}

TEST(RawOstream, ColorsOnlyWhenEnabled) {
  std::string text;
  raw_string_ostream os(text);
  // Colors are off until enabled, so both calls must leave the string empty.
  os.changeColor(raw_ostream::Colors::RED, true);
  os.resetColor();
  EXPECT_EQ(text, "");
  os.enable_colors(true);
  os.changeColor(raw_ostream::Colors::RED, /*bold=*/true);
  os << "x";
  os.resetColor();
  // In the ANSI sequence 1 selects bold and 31 red; the closing 0 resets both.
  EXPECT_EQ(text, "\033[1;31mx\033[0m");
}

// The process id keeps test programs that run side by side apart. Within one process the same name
// gives the same path, so each test passes its own. An empty TMPDIR counts as unset.
std::string temporaryPath(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  return path + "/zorv-fw-" + std::to_string(::getpid()) + "-" + name;
}

// Opened in binary mode so that sizes match the bytes written. A file that cannot be opened reads
// as an empty string.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

TEST(RawFdOstream, WritesAFileThatIsCompleteAfterClose) {
  std::string path = temporaryPath("out.txt");
  {
    std::error_code ec;
    raw_fd_ostream os(path, ec);
    ASSERT_FALSE(ec);
    os << "line " << int64_t(-3) << '\n';
    // "line " is 5 bytes, "-3" is 2 and the newline 1. The position is right even while the text
    // is still in the buffer.
    EXPECT_EQ(os.tell(), 8u);
    std::string big(100000, 'z');
    os << big;
    // Closing writes out what is pending, so has_error() is asked only afterwards and covers the
    // last write too.
    os.close();
    EXPECT_FALSE(os.has_error());
  }
  std::string contents = readFile(path);
  EXPECT_EQ(contents.substr(0, 8), "line -3\n");
  EXPECT_EQ(contents.size(), 100008u);
  // Reopening truncates.
  {
    std::error_code ec;
    raw_fd_ostream os(path, ec);
    ASSERT_FALSE(ec);
    // Far shorter than the 100008 bytes already there; without truncation the old tail would
    // follow these five.
    os << "short";
  } // the destructor flushes
  EXPECT_EQ(readFile(path), "short");
  std::remove(path.c_str());
}

TEST(RawFdOstream, OpenFailureIsReported) {
  std::error_code ec;
  // The parent directory does not exist, so creating the file fails with ENOENT.
  raw_fd_ostream os("/nonexistent-dir-zorv/file", ec);
  EXPECT_TRUE(ec);
  EXPECT_EQ(ec.value(), ENOENT);
  EXPECT_TRUE(os.has_error());
  // Writing to a stream that never opened must be tolerated, and it must not wipe out the error.
  os << "dropped";
  os.flush();
  EXPECT_TRUE(os.has_error());
}

TEST(RawFdOstream, WriteErrorOnFullDeviceSetsHasError) {
  std::error_code ec;
  // On Linux this device opens normally but refuses each write with ENOSPC, which gives a write
  // error without filling a disk.
  raw_fd_ostream os("/dev/full", ec);
  if (ec)
    GTEST_SKIP() << "/dev/full is not available";
  os << "text that cannot be stored";
  EXPECT_FALSE(os.has_error()); // still in the buffer
  os.flush();
  EXPECT_TRUE(os.has_error());
  EXPECT_EQ(os.error().value(), ENOSPC);
  // Without clearing, the error from the flush would still be set and the unbuffered write below
  // would prove nothing.
  os.clear_error();
  EXPECT_FALSE(os.has_error());
  // Unbuffered writes fail at once.
  os.SetUnbuffered();
  os << "more";
  EXPECT_TRUE(os.has_error());
}

TEST(RawFdOstream, WritesAfterCloseAreErrors) {
  std::string path = temporaryPath("closed.txt");
  std::error_code ec;
  raw_fd_ostream os(path, ec);
  ASSERT_FALSE(ec);
  os << "kept";
  os.close();
  EXPECT_FALSE(os.has_error());
  os << "lost";
  // The error is looked at only after the flush, so the test does not fix whether the write or the
  // flush raises it.
  os.flush();
  EXPECT_TRUE(os.has_error());
  EXPECT_EQ(readFile(path), "kept");
  std::remove(path.c_str());
}

TEST(RawFdOstream, StandardStreams) {
  EXPECT_EQ(outs().get_fd(), 1);
  EXPECT_EQ(errs().get_fd(), 2);
  // Standard error is unbuffered: nothing waits in it.
  testing::internal::CaptureStderr();
  // No flush before the captured text is read: the text must have reached descriptor 2 already.
  errs() << "to stderr " << int64_t(5);
  EXPECT_EQ(errs().GetNumBytesInBuffer(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr 5");
}

TEST(RawNullOstream, CountsButDrops) {
  raw_null_ostream os;
  os << "abc" << uint64_t(12);
  // Three bytes for "abc" and two for "12": a dropped number counts by its printed length.
  EXPECT_EQ(os.tell(), 5u);
}

} // namespace
