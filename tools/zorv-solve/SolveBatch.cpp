//===- SolveBatch.cpp - zorv-solve over many programs at once -------------===//
#include "SolveBatch.h"

#include "zorv/Batch/BatchInputs.h"
#include "zorv/Batch/BatchRunner.h"
#include "zorv/Batch/ProgressLine.h"
#include "zorv/Solve/SolverProcess.h"

#include "dravn/raw_ostream.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace zorv::solvetool {

namespace {

// The JSON document of one program as one line: the single-program
// document is formatted over several lines, but none of its strings holds
// a raw line break, so dropping every line break and the indentation after
// it leaves the same document.
std::string jsonLine(const std::string &file, const std::string &report,
                     const FileDiagnostics &diagnostics, int status) {
  std::string line = "{\"file\": " + smt::formatJSONString(file);
  if (status == 1 || status == 130) {
    std::string errors;
    for (const std::string &error : diagnostics.errors)
      errors += (errors.empty() ? "" : "\n") + error;
    if (status == 130)
      errors = errors.empty() ? "interrupted" : "interrupted: " + errors;
    line += ", \"error\": " +
            smt::formatJSONString(errors.empty() ? "failed" : errors);
  }
  if (report.empty()) {
    line += ", \"checks\": []}\n";
    return line;
  }
  line += ", ";
  for (size_t i = 1; i < report.size(); ++i) {
    if (report[i] != '\n') {
      line += report[i];
      continue;
    }
    while (i + 1 < report.size() && report[i + 1] == ' ')
      ++i;
  }
  line += '\n';
  return line;
}

// The line that names a program above its readable report.
std::string reportHeader(const std::string &file, int status) {
  switch (status) {
  case 0:
    return file + ":\n";
  case 3:
    return file + ": the solvers disagree\n";
  case 130:
    return file + ": interrupted\n";
  default:
    return file + ": failed\n";
  }
}

// The exit status of the whole batch from those of its programs: an error
// outweighs a disagreement, an interrupt outweighs both.
int combineStatus(int batch, int program) {
  auto rank = [](int status) {
    switch (status) {
    case 0:
      return 0;
    case 3:
      return 1;
    case 130:
      return 3;
    default:
      return 2;
    }
  };
  return rank(program) > rank(batch) ? program : batch;
}

} // namespace

bool isBatch(const std::vector<std::string> &inputs, bool jobsGiven) {
  if (jobsGiven || inputs.size() > 1)
    return true;
  std::error_code error;
  return inputs.size() == 1 && std::filesystem::is_directory(inputs[0], error);
}

int solveBatch(const std::vector<std::string> &inputs, unsigned jobs,
               const ToolOptions &options) {
  batch::BatchInputs programs = batch::collectBatchInputs(inputs);
  int status = 0;
  for (const std::string &problem : programs.problems) {
    dravn::errs() << "zorv-solve: error: " << problem << '\n';
    status = 1;
  }
  dravn::errs().flush();
  const std::vector<std::string> &files = programs.files;

  batch::ProgressLine progress(dravn::errs(), ::isatty(STDERR_FILENO));
  batch::BatchOptions batchOptions;
  batchOptions.jobs = jobs;
  batchOptions.progress = &progress;
  batchOptions.stopRequested = [] { return smt::solverInterruptRequested(); };

  auto job = [&](size_t index) {
    batch::JobReport report;
    FileDiagnostics diagnostics;
    report.status = solveFile(files[index], options, report.output, &diagnostics);
    report.diagnostics = std::move(diagnostics.text);
    if (options.json)
      report.output = jsonLine(files[index], report.output, diagnostics,
                               report.status);
    else
      report.output = reportHeader(files[index], report.status) + report.output;
    return report;
  };
  auto deliver = [&](size_t, batch::JobReport &report) {
    // Standard output first: when both go to one terminal, a program's
    // report then stands before the diagnostics that explain it.
    dravn::outs() << report.output;
    dravn::outs().flush();
    dravn::errs() << report.diagnostics;
    dravn::errs().flush();
    status = combineStatus(status, report.status);
  };
  batch::BatchSummary summary =
      batch::runBatch(files.size(), job, deliver, batchOptions);
  if (summary.interrupted)
    status = combineStatus(status, 130);
  if (summary.failed || summary.interrupted) {
    dravn::errs() << "zorv-solve: " << summary.failed << " of " << files.size()
                  << " programs failed";
    if (summary.interrupted)
      dravn::errs() << ", " << (files.size() - summary.delivered)
                    << " not run (interrupted)";
    dravn::errs() << '\n';
    dravn::errs().flush();
  }
  return status;
}

} // namespace zorv::solvetool
