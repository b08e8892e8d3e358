//===- ScriptSpool.h - Large script text handed over in files -------------===//
//
// Some solvers read their standard input much more slowly than a file (z3
// takes about twice as long on a script of 10^5 operations), yet they
// accept (include "PATH") there, and read a pipe opened by its path at the
// speed of a file. A spool hands large pieces of the script over through
// pipes (streamed while the export still writes them) or, where a pipe
// cannot be made, unnamed files; the solver opens either as
// /proc/PID/fd/N, so that its input carries only the include commands and
// the queries. Neither has a name in any directory: they go when they are
// closed, and with the process however it ends, so nothing is left behind.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_LIB_SCRIPTSPOOL_H
#define ZORV_SOLVE_LIB_SCRIPTSPOOL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::smt::detail {

class ScriptSpool {
public:
  /// A spool whose files live in $TMPDIR (or /tmp); nothing when unnamed
  /// files cannot be made there, and then the text goes through the pipe.
  static std::optional<ScriptSpool> create();
  ScriptSpool(ScriptSpool &&other) noexcept;
  ScriptSpool &operator=(ScriptSpool &&other) noexcept;
  ScriptSpool(const ScriptSpool &) = delete;
  ScriptSpool &operator=(const ScriptSpool &) = delete;
  ~ScriptSpool() { releaseAll(); }

  /// Writes `text` (whole commands, whose first line is input line
  /// `firstLine` of the solver) into a new file and returns the command
  /// that makes the solver read it; nothing if the file cannot be written.
  std::optional<std::string> write(std::string_view text, uint64_t firstLine);

  /// Opens a pipe for text whose first line is input line `firstLine` of
  /// the solver, and returns the command that makes the solver read it;
  /// its write end goes to `writeEnd`. The read end stays open here until
  /// releaseAll, so that the solver can open it whenever it gets to the
  /// command. Nothing if no pipe can be made.
  std::optional<std::string> openStream(uint64_t firstLine, int &writeEnd);

  /// Everything handed over so far has been read: the files and the read
  /// ends of the pipes are closed.
  void releaseAll();

  /// Where a message of the solver points into one of the open files
  /// ("PATH: line 3 column 5: ..."): the input line it stands for, and
  /// the message without the file's path.
  struct Place {
    uint64_t line;
    std::string message;
  };
  std::optional<Place> locate(const std::string &message,
                              unsigned long lineInFile) const;

private:
  ScriptSpool(std::string directory, std::string procPrefix)
      : directory(std::move(directory)), procPrefix(std::move(procPrefix)) {}
  struct File {
    /// An unnamed file, or the read end of a pipe.
    int fd;
    uint64_t firstLine;
  };
  std::string includeCommand(int fd) const;

  /// Where the unnamed files are made.
  std::string directory;
  /// "/proc/PID/fd/": a file's path is this and its descriptor.
  std::string procPrefix;
  std::vector<File> files;
};

} // namespace zorv::smt::detail

#endif
