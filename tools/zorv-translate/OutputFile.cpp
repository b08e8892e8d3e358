//===- OutputFile.cpp - Replacing an output file only on success ----------===//
#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<OutputFile> OutputFile::create(const std::string &path,
                                               std::string &error) {
  std::string pattern = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot create a temporary file beside '" + path +
            "': " + std::strerror(errno);
    return nullptr;
  }
  // Keep the permissions a newly created file would get, or those of the
  // file that is being replaced.
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) {
    (void)::fchmod(fd, existing.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  return std::unique_ptr<OutputFile>(new OutputFile(path, pattern, fd));
}

OutputFile::OutputFile(std::string path, std::string tempPath, int fd)
    : path(std::move(path)), tempPath(std::move(tempPath)),
      stream(std::make_unique<dravn::raw_fd_ostream>(fd, /*shouldClose=*/true)) {}

OutputFile::~OutputFile() {
  if (!committed) {
    stream.reset();
    ::unlink(tempPath.c_str());
  }
}

bool OutputFile::commit(std::string &error) {
  stream->close();
  if (stream->has_error()) {
    error = "cannot write '" + path + "': " + stream->error().message();
    return false;
  }
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    error = "cannot replace '" + path + "': " + std::strerror(errno);
    return false;
  }
  committed = true;
  return true;
}
