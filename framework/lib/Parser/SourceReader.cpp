//===- SourceReader.cpp - Reading a whole input in pieces ----------------===//
#include "SourceReader.h"

#include "zorv/IR/ZORVContext.h"

#include "dravn/HugePages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorv;
using namespace zorv::detail;

void BinaryByteFinder::follow(dravn::StringRef text, size_t end) {
  for (size_t i = followed; i < end; ++i) {
    char c = text[i];
    if (c == '\n') {
      ++currentLine;
      lineStart = i + 1;
      // No string or comment goes on past the end of its line.
      state = State::Code;
      continue;
    }
    switch (state) {
    case State::Slash:
      if (c == '/') {
        state = State::Comment;
        break;
      }
      state = State::Code;
      [[fallthrough]];
    case State::Code:
      if (c == '"')
        state = State::String;
      else if (c == '/')
        state = State::Slash;
      break;
    case State::String:
      if (c == '"')
        state = State::Code;
      else if (c == '\\')
        state = State::StringEscape;
      break;
    case State::StringEscape:
      state = State::String;
      break;
    case State::Comment:
      break;
    }
  }
  followed = end;
}

size_t BinaryByteFinder::find(dravn::StringRef text) {
  while (searched < text.size()) {
    const void *hit =
        std::memchr(text.data() + searched, 0, text.size() - searched);
    if (!hit) {
      searched = text.size();
      return npos;
    }
    size_t offset = size_t(static_cast<const char *>(hit) - text.data());
    follow(text, offset);
    searched = offset + 1;
    if (state == State::Code || state == State::Slash)
      return offset;
    // Inside a string or a comment the byte is text like any other.
    follow(text, offset + 1);
  }
  return npos;
}

uint32_t zorv::readSourceBuffer(int fd, dravn::StringRef name,
                                ZORVContext &context) {
  // Positions in the buffer (value names, columns) are 32-bit.
  constexpr size_t maxInput = std::numeric_limits<uint32_t>::max();
  constexpr size_t pieceSize = size_t(256) << 10;
  std::string text;
  // A regular file is read into a buffer of its exact size: growing the
  // buffer as it fills would briefly need twice the input's memory.
  struct stat info;
  bool sizeKnown =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  if (sizeKnown) {
    text.reserve(std::min(size_t(info.st_size), maxInput + 1) + 1);
    // The input is written once front to back.
    dravn::offerHugePages(text.data(), text.capacity());
  }

  BinaryByteFinder finder;
  while (true) {
    size_t size = text.size();
    // A regular file's exact buffer grows only when full (the file grew).
    size_t room = text.capacity() - size;
    if (room == 0 || (!sizeKnown && room < pieceSize))
      text.reserve(std::max(text.capacity() * 2, size + pieceSize));
    text.resize(size + std::min(pieceSize, text.capacity() - size));
    ssize_t n;
    do {
      n = ::read(fd, text.data() + size, text.size() - size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      int error = errno;
      context.emitError(Location::unknown())
          << "cannot read '" << name << "': " << std::strerror(error);
      return 0;
    }
    text.resize(size + size_t(n));
    if (n == 0)
      break;

    size_t nul = finder.find(text);
    if (nul != BinaryByteFinder::npos) {
      Location at{0, finder.line(), finder.column(nul)};
      // The error shows the line it stands on: keep the text up to its end.
      size_t lineEnd = text.find('\n', nul);
      if (lineEnd != std::string::npos)
        text.resize(lineEnd);
      at.bufferId = context.addSourceBuffer(name.str(), std::move(text));
      context.emitError(at) << "unexpected byte 0x00: the input is not IR text";
      return 0;
    }
    if (text.size() > maxInput) {
      text.resize(std::min(text.find('\n'), text.size()));
      uint32_t id = context.addSourceBuffer(name.str(), std::move(text));
      context.emitError(Location{id, 1, 1}) << "input is larger than 4 GiB";
      return 0;
    }
  }
  return context.addSourceBuffer(name.str(), std::move(text));
}
