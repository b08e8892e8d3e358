//===- OutputFile.cpp - Replacing an output file only on success ----------===//
#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file of the run, removed if a signal ends the process
// before the file was committed. Only async-signal-safe calls touch it in
// the handler.
char pendingTemp[PATH_MAX + 1];
volatile std::sig_atomic_t hasPendingTemp = 0;
const int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removePendingTemp(int signal) {
  if (hasPendingTemp)
    ::unlink(pendingTemp);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void setPendingTemp(const std::string &tempPath) {
  if (tempPath.size() > PATH_MAX)
    return;
  std::memcpy(pendingTemp, tempPath.c_str(), tempPath.size() + 1);
  hasPendingTemp = 1;
  struct sigaction action = {};
  action.sa_handler = removePendingTemp;
  sigemptyset(&action.sa_mask);
  for (int signal : cleanupSignals)
    ::sigaction(signal, &action, nullptr);
}

void clearPendingTemp() { hasPendingTemp = 0; }

std::string folderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string systemError() { return std::strerror(errno); }

} // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string &path,
                                               const struct stat *input,
                                               std::string &error) {
  if (path.empty()) {
    error = "the output file name is empty";
    return nullptr;
  }
  // Replace the file a symbolic link points to, not the link.
  std::string target = path;
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    if (char *resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }

  bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = "cannot write '" + path + "': " + std::strerror(EISDIR);
    return nullptr;
  }
  if (exists && S_ISREG(info.st_mode) && input &&
      input->st_dev == info.st_dev && input->st_ino == info.st_ino) {
    error = "cannot write '" + path + "': it is the input file";
    return nullptr;
  }
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    error = "cannot write '" + path + "': " + systemError();
    return nullptr;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a pipe: renaming over it would destroy it, and it holds
    // nothing to keep.
    int fd;
    do {
      fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error = "cannot open '" + path + "': " + systemError();
      return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(path, "", fd));
  }

  // A short name of its own, so a target whose name is near the length
  // limit still gets a temporary file.
  std::string pattern = folderOf(target) + "/.zorv-translate-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot create a temporary file beside '" + path +
            "': " + systemError();
    return nullptr;
  }
  // Keep the permissions and owner of the file that is being replaced, or
  // the permissions a newly created file would get.
  if (exists) {
    (void)::fchmod(fd, info.st_mode & 07777);
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
      (void)::fchown(fd, info.st_uid, info.st_gid);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  setPendingTemp(pattern);
  auto file = std::unique_ptr<OutputFile>(new OutputFile(path, pattern, fd));
  file->targetPath = target;
  return file;
}

OutputFile::OutputFile(std::string path, std::string tempPath, int fd)
    : path(std::move(path)), tempPath(std::move(tempPath)),
      stream(std::make_unique<dravn::raw_fd_ostream>(fd, /*shouldClose=*/true)) {}

OutputFile::~OutputFile() {
  if (!committed && !tempPath.empty()) {
    stream.reset();
    ::unlink(tempPath.c_str());
    clearPendingTemp();
  }
}

bool OutputFile::commit(std::string &error) {
  stream->flush();
  // Some file systems report a full disk only when the data reaches it;
  // the sync also makes sure the renamed file is complete after a crash.
  if (!tempPath.empty() && !stream->has_error() &&
      ::fsync(stream->get_fd()) != 0) {
    error = "cannot write '" + path + "': " + systemError();
    return false;
  }
  stream->close();
  if (stream->has_error()) {
    error = "cannot write '" + path + "': " + stream->error().message();
    return false;
  }
  if (tempPath.empty()) {
    committed = true;
    return true;
  }
  if (::rename(tempPath.c_str(), targetPath.c_str()) != 0) {
    error = "cannot replace '" + path + "': " + systemError();
    return false;
  }
  committed = true;
  clearPendingTemp();
  return true;
}
