//===- SolveOverhead.cpp - zorv-solve against the solver on its own -------===//
//
// What running a program through zorv-solve costs beyond the solver: for
// each workload, the time of `zorv-solve --solver=S FILE.zorv` (parse,
// export streamed over a pipe, every check answered) against the time of
// the solver reading the exported script from a file, and against the
// solver reading that script in its interactive mode from standard input
// (the mode zorv-solve must use, and which z3 reads more slowly than a
// file). Runs alternate, so that all see the same load; the medians and
// the ratios are printed, one JSON line per workload and solver.
//
//   zorv-solve-overhead [--size N] [--runs R] [--solver z3|cvc5]
//                       [--workload NAME]... [--scratch DIR]
//
//===----------------------------------------------------------------------===//
#include "Measure.h"
#include "Workloads.h"

#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/raw_ostream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace zorv;
using namespace zorv::bench;

namespace {

/// Wall seconds of running `argv` with its output and errors discarded and
/// `input` (or nothing) as its standard input; negative if it failed.
double timeCommand(const std::vector<std::string> &argv,
                   const std::string &input = "/dev/null") {
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(),
                                   O_RDONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  size_t size = 100000;
  int runs = 7;
  std::string solver = "z3", scratch = "/tmp";
  std::vector<Workload> workloads;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--size")
      size = std::stoul(value);
    else if (flag == "--runs")
      runs = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--solver")
      solver = value;
    else if (flag == "--scratch")
      scratch = value;
    else if (flag == "--workload" && parseWorkload(value))
      workloads.push_back(*parseWorkload(value));
    else {
      std::fprintf(stderr, "zorv-solve-overhead: unknown option %s\n", argv[i]);
      return 1;
    }
  }
  if (workloads.empty())
    workloads = {Workload::Chain, Workload::Ladder, Workload::Scopes};
  std::vector<std::string> solverCommand =
      solver == "cvc5" ? std::vector<std::string>{"cvc5", "--lang=smt2",
                                                  "--incremental"}
                       : std::vector<std::string>{"z3", "-smt2"};
  std::vector<std::string> interactive = solverCommand;
  if (solver != "cvc5")
    interactive.push_back("-in");

  for (Workload w : workloads) {
    std::string stem = scratch + "/solve-overhead-" + workloadName(w) + "-" +
                       std::to_string(size);
    std::string irPath = stem + ".zorv", scriptPath = stem + ".smt2";
    if (!writeFile(irPath, makeIRText(w, size))) {
      std::fprintf(stderr, "cannot write %s\n", irPath.c_str());
      return 1;
    }
    // The exported script, as zorv-translate writes it.
    {
      ZORVContext context;
      OwningOpRef<Operation *> module = parseSourceFile(irPath, context);
      std::error_code ec;
      dravn::raw_fd_ostream out(scriptPath, ec);
      if (!module || ec || failed(smt::exportSMTLIB(module.get(), out))) {
        std::fprintf(stderr, "cannot export %s\n", irPath.c_str());
        return 1;
      }
    }
    std::vector<std::string> direct = solverCommand;
    direct.push_back(scriptPath);
    std::vector<std::string> through = {ZORV_SOLVE_TOOL, "--solver=" + solver,
                                        irPath};
    std::vector<double> directTimes, stdinTimes, throughTimes;
    for (int r = 0; r < runs; ++r) {
      double a = timeCommand(direct), i = timeCommand(interactive, scriptPath),
             b = timeCommand(through);
      if (a < 0 || i < 0 || b < 0) {
        std::fprintf(stderr, "a run of %s failed\n", workloadName(w));
        return 1;
      }
      directTimes.push_back(a);
      stdinTimes.push_back(i);
      throughTimes.push_back(b);
    }
    double a = median(directTimes), i = median(stdinTimes),
           b = median(throughTimes);
    std::printf("{\"case\": \"solve-overhead\", \"workload\": \"%s\", "
                "\"n\": %zu, \"ok\": true, \"operations\": %zu, \"solver\": "
                "\"%s\", \"runs\": %d, \"solver_file_s\": %.4f, "
                "\"solver_stdin_s\": %.4f, \"zorv_solve_s\": %.4f, "
                "\"ratio_to_file\": %.3f, \"ratio_to_stdin\": %.3f}\n",
                workloadName(w), size, size, solver.c_str(), runs, a, i, b, b / a,
                b / i);
    std::fflush(stdout);
  }
  return 0;
}
