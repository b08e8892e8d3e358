//===- raw_ostream.cpp - Buffered output streams --------------------------===//
#include "dravn/raw_ostream.h"
#include "dravn/HugePages.h"
#include "dravn/Twine.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace dravn;

// Collects written text in a buffer and hands it to a subclass's write_impl when the buffer fills
// or is flushed. writeSlow makes the buffer on first use, splits text that does not fit and lets
// large writes go around it. The string stream appends to its target, at least doubling the
// capacity when it grows; the descriptor stream loops over the system call and keeps failures in
// lastError instead of returning them. A derived stream has to flush in its own destructor,
// because its write_impl can no longer be reached from here.
raw_ostream::~raw_ostream() {
  // Derived streams flush in their own destructors; a buffer left here
  // belongs to a stream that had nowhere to send it any more.
  if (bufferMode == BufferKind::InternalBuffer)
    delete[] outBufStart;
}

void raw_ostream::anchor() {}

void raw_ostream::SetBuffered() {
  // Pending text has to go out first, because SetBufferAndMode resets the cursor without writing
  // what the old buffer holds.
  flush();
  if (size_t size = preferred_buffer_size())
    SetBufferSize(size);
  else
    SetUnbuffered();
}

void raw_ostream::SetBufferAndMode(char *bufferStart, size_t size,
                                   BufferKind mode) {
  // Only an internal buffer is owned by the stream; memory set in another mode is let go without
  // being freed.
  if (bufferMode == BufferKind::InternalBuffer)
    delete[] outBufStart;
  outBufStart = bufferStart;
  outBufEnd = bufferStart + size;
  outBufCur = bufferStart;
  bufferMode = mode;
}

size_t raw_ostream::preferred_buffer_size() const { return 16384; }

void raw_ostream::flushNonEmpty() {
  size_t length = size_t(outBufCur - outBufStart);
  // The cursor goes back before write_impl runs, so the buffer already counts as empty during that
  // call.
  outBufCur = outBufStart;
  write_impl(outBufStart, length);
}

// The caller must have made sure that `size` bytes fit before outBufEnd; nothing is checked here.
void raw_ostream::copyToBuffer(const char *data, size_t size) {
  if (size == 0)
    return;
  std::memcpy(outBufCur, data, size);
  outBufCur += size;
}

raw_ostream &raw_ostream::writeSlow(const char *data, size_t size) {
  // An empty write (a StringRef without data) reaches no subclass.
  if (size == 0)
    return *this;
  if (bufferMode == BufferKind::Unbuffered) {
    write_impl(data, size);
    return *this;
  }
  if (outBufStart == nullptr) {
    // The buffer is made on the first write, so streams that are never
    // written cost nothing.
    size_t bufferSize = preferred_buffer_size();
    // A subclass that wants no buffer is switched over here, so that later writes take the direct
    // path above.
    if (bufferSize == 0) {
      SetUnbuffered();
      write_impl(data, size);
      return *this;
    }
    SetBufferAndMode(new char[bufferSize], bufferSize,
                     BufferKind::InternalBuffer);
    return write(data, size);
  }
  size_t room = size_t(outBufEnd - outBufCur);
  // Going around the buffer is allowed only while it is empty, or this data would overtake text
  // still waiting in it.
  if (outBufCur == outBufStart && size >= size_t(outBufEnd - outBufStart)) {
    // Larger than the whole buffer: bypass it.
    write_impl(data, size);
    return *this;
  }
  if (size <= room) {
    copyToBuffer(data, size);
    if (outBufCur == outBufEnd)
      flushNonEmpty();
    return *this;
  }
  // Fills the buffer, flushes it and passes on the rest: with 10 bytes of room and 25 to write, 10
  // are copied and 15 go to the next write, which finds the buffer empty.
  copyToBuffer(data, room);
  flushNonEmpty();
  return write(data + room, size - room);
}

// `n` is the magnitude and `negative` only adds the sign, so 42 with true prints -42. Digits are
// made from the last one backwards, and the do-while yields a single 0 for zero.
raw_ostream &raw_ostream::writeUnsigned(unsigned long long n, bool negative) {
  char digits[24];
  char *end = digits + sizeof(digits), *cur = end;
  do {
    *--cur = char('0' + n % 10);
    n /= 10;
  } while (n);
  if (negative)
    *--cur = '-';
  return write(cur, size_t(end - cur));
}

raw_ostream &raw_ostream::operator<<(const Twine &twine) {
  twine.print(*this);
  return *this;
}

raw_ostream &raw_ostream::operator<<(const void *pointer) {
  static const char hex[] = "0123456789abcdef";
  auto value = reinterpret_cast<uintptr_t>(pointer);
  // Room for the 0x prefix and two hex digits per byte; a null pointer prints as 0x0.
  char digits[2 + 2 * sizeof(uintptr_t)];
  char *end = digits + sizeof(digits), *cur = end;
  do {
    *--cur = hex[value & 15];
    value >>= 4;
  } while (value);
  *--cur = 'x';
  *--cur = '0';
  return write(cur, size_t(end - cur));
}

raw_ostream &raw_ostream::indent(unsigned count) {
  static const char blanks[] = "                                        ";
  // Leaves out the terminating NUL, which sizeof counts but which must not be written.
  constexpr unsigned chunk = sizeof(blanks) - 1;
  while (count > chunk) {
    write(blanks, chunk);
    count -= chunk;
  }
  return write(blanks, count);
}

void raw_ostream::reserveExtraSpace(uint64_t) {}

raw_ostream &raw_ostream::changeColor(Colors color, bool bold,
                                      bool background) {
  if (!colorEnabled || color == Colors::SAVEDCOLOR)
    return *this;
  if (color == Colors::RESET)
    return resetColor();
  char code[16];
  // The color's value is added to the base, so value 1 gives 31 as text color and 41 as
  // background.
  int base = background ? 40 : 30;
  int length = std::snprintf(code, sizeof(code), "\033[%s%dm",
                             bold ? "1;" : "", base + int(color));
  return write(code, size_t(length));
}

raw_ostream &raw_ostream::resetColor() {
  return colorEnabled ? write("\033[0m", 4) : *this;
}

raw_ostream &raw_ostream::reverseColor() {
  return colorEnabled ? write("\033[7m", 4) : *this;
}

bool raw_ostream::is_displayed() const { return false; }
bool raw_ostream::has_colors() const { return is_displayed(); }

//===----------------------------------------------------------------------===//

raw_string_ostream::~raw_string_ostream() = default;

// The request counts from the end of the present text, while makeRoom takes a total size.
void raw_string_ostream::reserveExtraSpace(uint64_t extraSize) {
  makeRoom(target.size() + size_t(extraSize));
}

// A string of many megabytes grows into a block whose huge pages are
// offered before anything is copied into it, so that the copy and the text
// that follows fault in 2 MiB at a time. (The string's own growth would
// copy into the new block first, in small pages.) Smaller strings grow as
// strings do.
void raw_string_ostream::makeRoom(size_t needed) {
  if (needed <= target.capacity())
    return;
  // At least doubling keeps the copying linear in the final length: a capacity of 100 that needs
  // 101 grows to 200.
  size_t capacity = std::max(needed, 2 * target.capacity());
  if (capacity < hugePageBufferThreshold) {
    target.reserve(capacity);
    return;
  }
  std::string grown;
  grown.reserve(capacity);
  offerHugePages(grown.data(), grown.capacity());
  grown.append(target);
  // The old storage goes away with `grown`, so pointers into the earlier text end here.
  target.swap(grown);
}

void raw_string_ostream::write_impl(const char *data, size_t size) {
  // Checked before append, which would otherwise reallocate by itself and bypass the offer of huge
  // pages.
  if (target.size() + size > target.capacity())
    makeRoom(target.size() + size);
  target.append(data, size);
}

raw_null_ostream::~raw_null_ostream() = default;

//===----------------------------------------------------------------------===//

raw_fd_ostream::raw_fd_ostream(StringRef path, std::error_code &ec)
    : fd(-1), shouldClose(true) {
  // open needs a terminated string, which a StringRef does not promise.
  std::string pathText = path.str();
  do {
    fd = ::open(pathText.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // The failure is kept in `ec` for the caller and in lastError for the stream, whose later
    // writes then do nothing.
    ec = std::error_code(errno, std::generic_category());
    lastError = ec;
    shouldClose = false;
  } else {
    ec = {};
  }
}

raw_fd_ostream::raw_fd_ostream(int fd, bool shouldClose, bool unbuffered)
    : raw_ostream(unbuffered), fd(fd), shouldClose(shouldClose) {}

raw_fd_ostream::~raw_fd_ostream() {
  if (fd >= 0) {
    flush();
    // The result of closing is dropped here; a caller that wants it recorded calls close() first.
    if (shouldClose)
      ::close(fd);
  }
}

void raw_fd_ostream::close() {
  flush();
  if (fd >= 0 && shouldClose && ::close(fd) != 0 && !lastError)
    lastError = std::error_code(errno, std::generic_category());
  // Makes the destructor skip its work and sends later writes into the bad-descriptor branch of
  // write_impl.
  fd = -1;
}

void raw_fd_ostream::write_impl(const char *data, size_t size) {
  position += size;
  if (fd < 0) {
    if (!lastError)
      lastError = std::make_error_code(std::errc::bad_file_descriptor);
    return;
  }
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      lastError = std::error_code(errno, std::generic_category());
      return;
    }
    // The system may accept fewer bytes than offered, so the loop goes on with the remainder.
    data += written;
    size -= size_t(written);
  }
}

size_t raw_fd_ostream::preferred_buffer_size() const { return 65536; }

bool raw_fd_ostream::is_displayed() const { return fd >= 0 && ::isatty(fd); }
bool raw_fd_ostream::has_colors() const { return is_displayed(); }

raw_fd_ostream &dravn::outs() {
  // Made on first use; its destructor flushes at program exit and leaves the descriptor open.
  static raw_fd_ostream stream(STDOUT_FILENO, /*shouldClose=*/false);
  return stream;
}

raw_fd_ostream &dravn::errs() {
  static raw_fd_ostream stream(STDERR_FILENO, /*shouldClose=*/false,
                               /*unbuffered=*/true);
  return stream;
}

//===----------------------------------------------------------------------===//

std::string Twine::str() const {
  if (isSingleStringRef())
    return getSingleStringRef().str();
  SmallVector<char, 64> buffer;
  toVector(buffer);
  return std::string(buffer.data(), buffer.size());
}

void Twine::print(raw_ostream &os) const {
  renderInto([&](const char *data, size_t size) { os.write(data, size); });
}
