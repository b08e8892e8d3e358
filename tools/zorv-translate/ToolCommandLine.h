//===- ToolCommandLine.h - The command line of zorv-translate ------------===//
//
// CLI11 reads the whole command line: the tool's own options, one flag per
// registered translation and the options that libraries registered through
// dravn::cl. Usage errors are reported in the tool's one message form.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TRANSLATE_TOOLCOMMANDLINE_H
#define ZORV_TRANSLATE_TOOLCOMMANDLINE_H

#include <optional>
#include <string>

namespace zorv {
struct Translation;
} // namespace zorv

struct ToolOptions {
  /// The input file; "-" is standard input.
  std::string input = "-";
  /// The output file; "-" is standard output.
  std::string output = "-";
  const zorv::Translation *translation = nullptr;
  bool allowUnregistered = false;
  bool noImplicitModule = false;
  /// Notes on known limits of the programs that read the output.
  bool verbose = false;
  /// "auto", "always" or "never".
  std::string color = "auto";
};

/// Reads the command line into `options` and sets the registered options.
/// Returns the exit status when the run ends here: 0 after --help or
/// --version, 1 after a usage error, which it has reported.
std::optional<int> readCommandLine(int argc, char **argv, ToolOptions &options);

/// Writes "zorv-translate: error: MESSAGE" to standard error; returns 1.
int reportError(const std::string &message);

#endif
