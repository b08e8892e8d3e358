//===- SolveCommandLine.h - The options of zorv-solve and one file's run --===//
#ifndef ZORV_SOLVE_TOOL_SOLVECOMMANDLINE_H
#define ZORV_SOLVE_TOOL_SOLVECOMMANDLINE_H

#include "zorv/Solve/Solve.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zorv::solvetool {

struct ToolOptions {
  smt::SolveOptions solve;
  std::string solverList;
  bool json = false;
  std::string color = "auto";
};

/// Adds the solving options to `app`; `finishOptions` turns what was
/// parsed into `options.solve`.
void addSolveOptions(CLI::App &app, ToolOptions &options);
/// Fails with a message when the options do not fit together.
bool finishOptions(ToolOptions &options, std::string &error);

/// The diagnostics of one file's run, kept instead of printed: the whole
/// text as it would have gone to standard error, and the first line of
/// each error ("file:line:col: error: message").
struct FileDiagnostics {
  std::string text;
  std::vector<std::string> errors;
};

/// Parses and solves the IR file `path` ("-" is standard input); the report
/// goes to `report`, diagnostics to standard error, or to `diagnostics`
/// when it is given. `deliver`, if given, gets the report as soon as it is
/// made, while the solvers exit and the program is freed. Returns the exit
/// status: 0 every check answered, 1 an error, 3 a cross-check
/// disagreement, 130 interrupted.
int solveFile(const std::string &path, const ToolOptions &options,
              std::string &report, FileDiagnostics *diagnostics = nullptr,
              const std::function<void(const std::string &)> &deliver = {});

/// Makes SIGINT and SIGTERM stop every solver process (the run then ends
/// with status 130).
void installInterruptHandler();

} // namespace zorv::solvetool

#endif
