//===- OutputFile.h - Replacing an output file only on success ------------===//
#ifndef ZORV_TRANSLATE_OUTPUTFILE_H
#define ZORV_TRANSLATE_OUTPUTFILE_H

#include "dravn/raw_ostream.h"

#include <memory>
#include <string>

/// Writes to a temporary file beside the target and renames it over the
/// target on commit, so a failed run leaves an existing target unchanged.
class OutputFile {
public:
  /// Creates the temporary file; on failure `error` says why.
  static std::unique_ptr<OutputFile> create(const std::string &path,
                                            std::string &error);
  ~OutputFile();

  dravn::raw_ostream &os() { return *stream; }
  /// Flushes, closes and renames over the target. On failure the temporary
  /// file is removed and `error` says why.
  bool commit(std::string &error);

private:
  OutputFile(std::string path, std::string tempPath, int fd);
  std::string path, tempPath;
  std::unique_ptr<dravn::raw_fd_ostream> stream;
  bool committed = false;
};

#endif
