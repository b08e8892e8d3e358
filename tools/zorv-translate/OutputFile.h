//===- OutputFile.h - Replacing an output file only on success ------------===//
#ifndef ZORV_TRANSLATE_OUTPUTFILE_H
#define ZORV_TRANSLATE_OUTPUTFILE_H

#include "dravn/raw_ostream.h"

#include <memory>
#include <string>
#include <sys/stat.h>

/// Writes to a temporary file beside the target and renames it over the
/// target on commit, so a failed run leaves an existing target unchanged.
/// A target that is a symbolic link is replaced through the link; one that
/// is no regular file (a device, a pipe) cannot be replaced and is written
/// directly. A replaced file keeps its permissions.
class OutputFile {
public:
  /// Creates the temporary file (or opens the device); on failure `error`
  /// says why. The target must not be the input file, whose status is
  /// `input` (when known), by any name or link; and a target that exists
  /// must be writable by the caller: replacing it would otherwise go around
  /// its permissions.
  static std::unique_ptr<OutputFile> create(const std::string &path,
                                            const struct stat *input,
                                            std::string &error);
  ~OutputFile();

  dravn::raw_ostream &os() { return *stream; }
  /// Flushes, syncs, closes and renames over the target. On failure the
  /// temporary file is removed and `error` says why.
  bool commit(std::string &error);

private:
  OutputFile(std::string path, std::string tempPath, int fd);
  /// The target as the user named it, for messages.
  std::string path;
  /// The file that is renamed over, and the temporary file; empty when the
  /// target is written directly.
  std::string targetPath, tempPath;
  std::unique_ptr<dravn::raw_fd_ostream> stream;
  bool committed = false;
};

#endif
