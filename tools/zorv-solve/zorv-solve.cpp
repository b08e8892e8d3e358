//===- zorv-solve.cpp - Solve the checks of a program with real solvers ---===//
//
// Reads one IR file, runs its solver scopes against the chosen solvers and
// prints one line per check (or a JSON document), with models on request.
//
//===----------------------------------------------------------------------===//
#include "SolveBatch.h"
#include "SolveCommandLine.h"

#include "dravn/raw_ostream.h"

int main(int argc, char **argv) {
  CLI::App app{"Runs every solver scope of an IR file against real solvers, "
               "answering each check as the script is written.",
               "zorv-solve"};
  app.set_version_flag("--version", std::string("zorv-solve ") + ZORV_VERSION);
  app.get_formatter()->column_width(40);
  zorv::solvetool::ToolOptions options;
  std::vector<std::string> inputs;
  app.add_option("INPUT", inputs,
                 "the IR files or directories (their .zorv files); '-' or "
                 "nothing reads standard input");
  unsigned jobs = 0;
  CLI::Option *jobsOption =
      app.add_option("--jobs,-j", jobs,
                     "solve up to N programs at once (default: one per core)")
          ->type_name("N")
          ->check(CLI::PositiveNumber);
  zorv::solvetool::addSolveOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e);
  }
  std::string error;
  if (!zorv::solvetool::finishOptions(options, error)) {
    dravn::errs() << "zorv-solve: error: " << error << '\n';
    return 1;
  }
  zorv::solvetool::installInterruptHandler();
  if (zorv::solvetool::isBatch(inputs, jobsOption->count() > 0))
    return zorv::solvetool::solveBatch(inputs, jobs, options);
  std::string input = inputs.empty() ? "-" : inputs[0];
  std::string report;
  return zorv::solvetool::solveFile(
      input, options, report, nullptr, [](const std::string &text) {
        dravn::outs() << text;
        dravn::outs().flush();
      });
}
