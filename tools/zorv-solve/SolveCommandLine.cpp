//===- SolveCommandLine.cpp - The options of zorv-solve and one file's run ===//
#include "SolveCommandLine.h"

#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Solve/SolverProcess.h"

#include "dravn/raw_ostream.h"

#include <csignal>
#include <unistd.h>

namespace zorv::solvetool {

void addSolveOptions(CLI::App &app, ToolOptions &options) {
  app.add_option("--solver", options.solverList,
                 "the solvers, comma-separated: z3, cvc5, boolector "
                 "(default z3); several run as a portfolio")
      ->type_name("NAMES");
  app.add_option("--solver-command", options.solve.solverCommand,
                 "run this SMT-LIB solver (no shell), alone or with --solver")
      ->type_name("COMMAND");
  app.add_flag("--model", options.solve.model,
               "after each sat, read and check the values of the declarations");
  app.add_option("--timeout", options.solve.timeoutSeconds,
                 "time limit of each check; then the answer is unknown")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber);
  app.add_flag("--cross-check", options.solve.crossCheck,
               "wait for every solver; exit status 3 when two disagree");
  app.add_option("--response-timeout", options.solve.responseSeconds,
                 "how long a solver may take to answer anything but a "
                 "check (default 30); longer counts as hung")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber);
  app.add_flag("--json", options.json, "write the report as one JSON document");
  app.add_flag("--smtlibexport-inline-single-use-values",
               options.solve.emission.inlineSingleUseValues,
               "write values used once in place");
  app.add_option("--color", options.color,
                 "colour diagnostics: auto, always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
}

// Splits the `--solver` list at its commas into `options.solve.solvers`, picks the default and
// checks `--cross-check`. On failure `error` is set and `solvers` is left as it was.
bool finishOptions(ToolOptions &options, std::string &error) {
  std::vector<std::string> names;
  size_t from = 0;
  // The `<=` lets a trailing comma be seen. For "z3," (size 3) the first pass takes "z3" and sets
  // `from` to 3, and the second finds an empty name and fails. For "z3" `from` becomes 3, past
  // size 2, and the loop ends. An empty list skips the loop, so it is no error.
  while (!options.solverList.empty() && from <= options.solverList.size()) {
    size_t to = options.solverList.find(',', from);
    if (to == std::string::npos)
      to = options.solverList.size();
    std::string name = options.solverList.substr(from, to - from);
    if (name.empty()) {
      error = "--solver: empty solver name in '" + options.solverList + "'";
      return false;
    }
    names.push_back(name);
    from = to + 1;
  }
  // A solver command given alone runs alone; z3 is added only when neither option names a solver.
  if (names.empty() && options.solve.solverCommand.empty())
    names.push_back("z3");
  options.solve.solvers = names;
  // The negated `empty()` counts as 0 or 1. `--cross-check` alone gives 1 + 0 and fails, while
  // `--solver z3` with a solver command gives 1 + 1 and passes.
  if (options.solve.crossCheck &&
      names.size() + !options.solve.solverCommand.empty() < 2) {
    error = "--cross-check needs at least two solvers";
    return false;
  }
  return true;
}

int solveFile(const std::string &path, const ToolOptions &options,
              std::string &report, FileDiagnostics *diagnostics,
              const std::function<void(const std::string &)> &deliver) {
  // The solvers start while the program is read, and are reaped last,
  // after the program is freed: declared before the context, the pool
  // goes after it.
  smt::SolverPool pool;
  // `options` is shared by the jobs of a batch, so each call sets its own pool in a copy.
  smt::SolveOptions solveOptions = options.solve;
  solveOptions.pool = &pool;
  smt::startSolvers(solveOptions);
  ZORVContext context;
  // The terminal test is on standard error, where diagnostics go, so redirecting the report does
  // not change "auto".
  bool colors = options.color == "always" ||
                (options.color == "auto" && ::isatty(STDERR_FILENO));
  context.setDiagnosticColors(colors);
  if (diagnostics)
    context.setDiagnosticHandler([&](const Diagnostic &diagnostic) {
      std::string text;
      dravn::raw_string_ostream os(text);
      // An error is printed twice: first without colour, so that its first line can go into
      // `errors` free of escape sequences, then in the chosen colours for `text`.
      if (diagnostic.severity == DiagnosticSeverity::Error) {
        context.setDiagnosticColors(false);
        context.printDiagnostic(diagnostic, os);
        os.flush();
        diagnostics->errors.push_back(text.substr(0, text.find('\n')));
        // The stream appends to `text`, so the plain copy must be dropped before the second print.
        text.clear();
        context.setDiagnosticColors(colors);
      }
      context.printDiagnostic(diagnostic, os);
      os.flush();
      diagnostics->text += text;
    });
  OwningOpRef<Operation *> parsed = parseSourceFile(path, context);
  if (!parsed)
    return 1;
  smt::SolveResult result = smt::solve(parsed.get(), solveOptions);
  report = options.json ? smt::formatSolveResultJSON(result)
                        : smt::formatSolveResultText(result);
  // This comes before the interrupt test, so an interrupted run still hands over the report it
  // has.
  if (deliver)
    deliver(report);
  if (smt::solverInterruptRequested())
    return 130;
  // The enumerators of the result status are the exit status, so renumbering them would change
  // what `solveBatch` and the shell see.
  return int(result.status);
}

namespace {
// Runs in signal context, so whatever it calls must be async-signal-safe. It does not end the
// process: `solveFile` returns 130 once it sees the request.
void onInterrupt(int) { smt::interruptSolverProcesses(); }
} // namespace

void installInterruptHandler() {
  // Zeroed flags mean no SA_RESTART, so a blocking call that the signal interrupts can fail with
  // EINTR, and the handler stays installed for later signals.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

} // namespace zorv::solvetool
