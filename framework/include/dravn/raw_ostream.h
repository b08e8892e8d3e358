//===- raw_ostream.h - Fast, buffered output streams ----------------------===//
//
// raw_ostream is the base of every output stream: a buffer in front of one
// virtual sink, write_impl. A stream may be set unbuffered, in which case
// every write reaches write_impl at once, in the order it was issued.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_RAW_OSTREAM_H
#define DRAVN_RAW_OSTREAM_H

#include "dravn/StringRef.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace dravn {

class Twine;

class raw_ostream {
public:
  enum class BufferKind { Unbuffered, InternalBuffer, ExternalBuffer };
  enum class Colors { BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE,
                      SAVEDCOLOR, RESET };

  explicit raw_ostream(bool unbuffered = false)
      : bufferMode(unbuffered ? BufferKind::Unbuffered
                              : BufferKind::InternalBuffer) {}
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  virtual ~raw_ostream();

  /// The number of bytes written so far, buffered ones included.
  uint64_t tell() const { return current_pos() + GetNumBytesInBuffer(); }

  void flush() {
    if (outBufCur != outBufStart)
      flushNonEmpty();
  }

  void SetBuffered();
  void SetBufferSize(size_t size) {
    flush();
    SetBufferAndMode(new char[size], size, BufferKind::InternalBuffer);
  }
  void SetUnbuffered() {
    flush();
    SetBufferAndMode(nullptr, 0, BufferKind::Unbuffered);
  }
  size_t GetBufferSize() const {
    if (bufferMode != BufferKind::Unbuffered && outBufStart == nullptr)
      return preferred_buffer_size();
    return size_t(outBufEnd - outBufStart);
  }
  size_t GetNumBytesInBuffer() const { return size_t(outBufCur - outBufStart); }

  raw_ostream &write(const char *data, size_t size) {
    if (size_t(outBufEnd - outBufCur) > size) {
      // An empty StringRef may have no data at all, and memcpy must not be
      // handed a null pointer even for zero bytes.
      if (size)
        std::memcpy(outBufCur, data, size);
      outBufCur += size;
      return *this;
    }
    return writeSlow(data, size);
  }
  raw_ostream &write(unsigned char c) {
    if (outBufCur < outBufEnd) {
      *outBufCur++ = char(c);
      return *this;
    }
    return writeSlow(reinterpret_cast<const char *>(&c), 1);
  }

  raw_ostream &operator<<(char c) { return write((unsigned char)c); }
  raw_ostream &operator<<(unsigned char c) { return write(c); }
  raw_ostream &operator<<(signed char c) { return write((unsigned char)c); }
  raw_ostream &operator<<(StringRef str) { return write(str.data(), str.size()); }
  raw_ostream &operator<<(std::string_view str) {
    return write(str.data(), str.size());
  }
  raw_ostream &operator<<(const char *str) {
    return str ? write(str, std::strlen(str)) : *this;
  }
  raw_ostream &operator<<(const std::string &str) {
    return write(str.data(), str.size());
  }
  raw_ostream &operator<<(unsigned long long n) { return writeUnsigned(n, false); }
  raw_ostream &operator<<(unsigned long n) { return writeUnsigned(n, false); }
  raw_ostream &operator<<(unsigned n) { return writeUnsigned(n, false); }
  raw_ostream &operator<<(long long n) { return writeSigned(n); }
  raw_ostream &operator<<(long n) { return writeSigned(n); }
  raw_ostream &operator<<(int n) { return writeSigned(n); }
  raw_ostream &operator<<(const Twine &twine);
  raw_ostream &operator<<(const void *pointer);

  /// Appends `count` blanks.
  raw_ostream &indent(unsigned count);

  // Colours are escape sequences, written only where enabled.
  virtual void reserveExtraSpace(uint64_t extraSize);
  virtual raw_ostream &changeColor(Colors color, bool bold = false,
                                   bool background = false);
  virtual raw_ostream &resetColor();
  virtual raw_ostream &reverseColor();
  virtual bool is_displayed() const;
  virtual bool has_colors() const;
  virtual void enable_colors(bool enable) { colorEnabled = enable; }
  bool colors_enabled() const { return colorEnabled; }

protected:
  /// Installs a buffer (owned by the stream for InternalBuffer) or switches
  /// to unbuffered mode. Pending buffered text must have been flushed.
  void SetBufferAndMode(char *bufferStart, size_t size, BufferKind mode);
  virtual size_t preferred_buffer_size() const;

  /// For a subclass that fills its own buffer in place: where the next
  /// byte goes, how many fit before the buffer is full, and moving past
  /// `size` bytes that were put there.
  char *bufferCursor() const { return outBufCur; }
  size_t bufferRoom() const { return size_t(outBufEnd - outBufCur); }
  void advanceBufferCursor(size_t size) { outBufCur += size; }

private:
  /// Receives every byte that leaves the buffer, in order.
  virtual void write_impl(const char *data, size_t size) = 0;
  /// Bytes accepted by write_impl so far.
  virtual uint64_t current_pos() const = 0;
  virtual void anchor();

  raw_ostream &writeSlow(const char *data, size_t size);
  raw_ostream &writeUnsigned(unsigned long long n, bool negative);
  raw_ostream &writeSigned(long long n) {
    return n < 0 ? writeUnsigned(0ULL - (unsigned long long)n, true)
                 : writeUnsigned((unsigned long long)n, false);
  }
  void flushNonEmpty();
  void copyToBuffer(const char *data, size_t size);

  char *outBufStart = nullptr, *outBufEnd = nullptr, *outBufCur = nullptr;
  BufferKind bufferMode;
  bool colorEnabled = false;
};

/// Appends everything written to a string that the caller owns. Unbuffered:
/// the string is up to date after every write.
class raw_string_ostream : public raw_ostream {
public:
  explicit raw_string_ostream(std::string &target)
      : raw_ostream(/*unbuffered=*/true), target(target) {}
  ~raw_string_ostream() override;
  std::string &str() { return target; }
  void reserveExtraSpace(uint64_t extraSize) override;

private:
  void makeRoom(size_t needed);
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return target.size(); }
  std::string &target;
};

/// Writes to a file descriptor: a file it opened, or standard output or
/// error. Write errors are kept, not thrown: check has_error().
class raw_fd_ostream : public raw_ostream {
public:
  /// Creates or truncates `path`; on failure `ec` is set and every write is
  /// dropped.
  raw_fd_ostream(StringRef path, std::error_code &ec);
  raw_fd_ostream(int fd, bool shouldClose, bool unbuffered = false);
  ~raw_fd_ostream() override;

  /// Flushes and closes the descriptor; errors are recorded.
  void close();
  bool has_error() const { return bool(lastError); }
  std::error_code error() const { return lastError; }
  void clear_error() { lastError = {}; }
  int get_fd() const { return fd; }

  bool is_displayed() const override;
  bool has_colors() const override;

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return position; }
  size_t preferred_buffer_size() const override;

  int fd;
  bool shouldClose;
  uint64_t position = 0;
  std::error_code lastError;
};

/// Standard output (buffered) and standard error (unbuffered).
raw_fd_ostream &outs();
raw_fd_ostream &errs();

/// Drops everything written to it.
class raw_null_ostream : public raw_ostream {
public:
  ~raw_null_ostream() override;

private:
  void write_impl(const char *, size_t size) override { position += size; }
  uint64_t current_pos() const override { return position; }
  uint64_t position = 0;
};

} // namespace dravn

#endif
