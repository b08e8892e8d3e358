//===- zorv-solve.cpp - Solve the checks of a program with real solvers ---===//
//
// Reads one IR file, runs its solver scopes against the chosen solvers and
// prints one line per check (or a JSON document), with models on request.
//
//===----------------------------------------------------------------------===//
#include "SolveCommandLine.h"

#include "dravn/raw_ostream.h"

int main(int argc, char **argv) {
  CLI::App app{"Runs every solver scope of an IR file against real solvers, "
               "answering each check as the script is written.",
               "zorv-solve"};
  app.set_version_flag("--version", std::string("zorv-solve ") + ZORV_VERSION);
  app.get_formatter()->column_width(40);
  zorv::solvetool::ToolOptions options;
  std::string input = "-";
  app.add_option("INPUT", input, "the IR file; '-' or nothing reads standard input");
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
  std::string report;
  int status = zorv::solvetool::solveFile(input, options, report);
  dravn::outs() << report;
  dravn::outs().flush();
  return status;
}
