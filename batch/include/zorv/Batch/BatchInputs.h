//===- BatchInputs.h - The programs a batch runs ---------------------------===//
//
// Turns command-line arguments into the list of program files of a batch:
// a file stands for itself, a directory for every `.zorv` file below it.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_BATCH_BATCHINPUTS_H
#define ZORV_BATCH_BATCHINPUTS_H

#include <string>
#include <vector>

namespace zorv::batch {

struct BatchInputs {
  /// The programs, in the order of the arguments; the files of one
  /// directory in the byte order of their paths.
  std::vector<std::string> files;
  /// One message per argument that gave no program (a directory that
  /// cannot be read or holds no `.zorv` file), "PATH: reason".
  std::vector<std::string> problems;
};

/// Expands `arguments`. A path that names no directory is taken as a file
/// as it is, so a missing file fails as an input of its own, in its place.
/// Directories are searched at every depth; hidden entries (a name
/// starting with '.') are skipped.
BatchInputs collectBatchInputs(const std::vector<std::string> &arguments);

} // namespace zorv::batch

#endif
