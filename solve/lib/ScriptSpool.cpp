//===- ScriptSpool.cpp - Large script text handed over in files -----------===//
#include "ScriptSpool.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace zorv::smt::detail {

namespace {

/// The size asked for a stream's pipe (the largest an unprivileged process
/// may ask for by default).
constexpr size_t streamPipeBytes = size_t(1) << 20;

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    text.remove_prefix(size_t(n));
  }
  return true;
}

int openUnnamed(const std::string &directory) {
  return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

} // namespace

std::optional<ScriptSpool> ScriptSpool::create() {
  const char *tmp = std::getenv("TMPDIR");
  std::string directory = tmp && *tmp ? tmp : "/tmp";
  // The file system must know unnamed files, and the solver must be able
  // to open ours by their descriptors.
  int probe = openUnnamed(directory);
  if (probe < 0)
    return std::nullopt;
  std::string procPrefix = "/proc/" + std::to_string(::getpid()) + "/fd/";
  bool visible = ::access((procPrefix + std::to_string(probe)).c_str(), R_OK) == 0;
  ::close(probe);
  if (!visible)
    return std::nullopt;
  return ScriptSpool(std::move(directory), std::move(procPrefix));
}

ScriptSpool::ScriptSpool(ScriptSpool &&other) noexcept
    : directory(std::move(other.directory)),
      procPrefix(std::move(other.procPrefix)), files(std::move(other.files)) {
  other.files.clear();
}

ScriptSpool &ScriptSpool::operator=(ScriptSpool &&other) noexcept {
  if (this != &other) {
    releaseAll();
    directory = std::move(other.directory);
    procPrefix = std::move(other.procPrefix);
    files = std::move(other.files);
    other.files.clear();
  }
  return *this;
}

std::optional<std::string> ScriptSpool::write(std::string_view text,
                                              uint64_t firstLine) {
  int fd = openUnnamed(directory);
  if (fd < 0)
    return std::nullopt;
  if (!writeAll(fd, text)) {
    ::close(fd);
    return std::nullopt;
  }
  files.push_back({fd, firstLine});
  return includeCommand(fd);
}

std::optional<std::string> ScriptSpool::openStream(uint64_t firstLine,
                                                   int &writeEnd) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return std::nullopt;
  // A larger pipe lets the solver read on while this process is busy with
  // the export between two rounds of writing; the default still works.
  ::fcntl(ends[1], F_SETPIPE_SZ, int(streamPipeBytes));
  files.push_back({ends[0], firstLine});
  writeEnd = ends[1];
  return includeCommand(ends[0]);
}

std::string ScriptSpool::includeCommand(int fd) const {
  return "(include \"" + procPrefix + std::to_string(fd) + "\")\n";
}

void ScriptSpool::releaseAll() {
  for (const File &file : files)
    ::close(file.fd);
  files.clear();
}

std::optional<ScriptSpool::Place>
ScriptSpool::locate(const std::string &message, unsigned long lineInFile) const {
  if (files.empty() || lineInFile == 0)
    return std::nullopt;
  size_t at = message.find(procPrefix);
  if (at == std::string::npos)
    return std::nullopt;
  size_t digits = at + procPrefix.size(), end = digits;
  long fd = 0;
  while (end < message.size() && end - digits < 9 &&
         std::isdigit(static_cast<unsigned char>(message[end])))
    fd = fd * 10 + (message[end++] - '0');
  if (end == digits)
    return std::nullopt;
  for (const File &file : files) {
    if (file.fd != fd)
      continue;
    // "PATH: rest" reads as "rest".
    if (message.compare(end, 2, ": ") == 0)
      end += 2;
    return Place{file.firstLine + lineInFile - 1,
                 message.substr(0, at) + message.substr(end)};
  }
  return std::nullopt;
}

} // namespace zorv::smt::detail
