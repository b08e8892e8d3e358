//===- SolveBatch.h - zorv-solve over many programs at once ---------------===//
//
// The front of zorv-solve for a list of programs or a directory: every
// program solved on a pool of threads, the reports printed in input order,
// one failing program reported while the others go on.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_TOOL_SOLVEBATCH_H
#define ZORV_SOLVE_TOOL_SOLVEBATCH_H

#include "SolveCommandLine.h"

#include <string>
#include <vector>

namespace zorv::solvetool {

/// Whether the command line asks for a batch: --jobs, several inputs, or a
/// directory. One plain file keeps the single-program report.
bool isBatch(const std::vector<std::string> &inputs, bool jobsGiven);

/// Solves every program that `inputs` name, `jobs` at once (0: one per
/// core). Reports go to standard output in input order: with --json one
/// JSON document per line, the single-program form with "file" (and
/// "error" for a program that failed); otherwise each program's report
/// under a line naming it. Diagnostics go to standard error, in the same
/// order. Returns 0 when every program was answered, 1 when one failed, 3
/// when none failed but a cross-check disagreed, 130 when interrupted.
int solveBatch(const std::vector<std::string> &inputs, unsigned jobs,
               const ToolOptions &options);

} // namespace zorv::solvetool

#endif
