//===- SolveTest.cpp - Solving through the C++ API, faults included -------===//
//
// Real solvers answer real checks; a fake solver (fake-solver.py) crashes,
// hangs, prints garbage or an error line on purpose. After every run no
// child process, running or zombie, may be left.
//
//===----------------------------------------------------------------------===//
#include "zorv/Solve/Solve.h"

#include "DiagnosticCapture.h"
#include "RunTogether.h"

#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/raw_ostream.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorv;
using namespace zorv::smt;

namespace {

/// The processes whose parent is this one, zombies included.
unsigned childCount() {
  unsigned count = 0;
  DIR *proc = opendir("/proc");
  while (dirent *entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text;
    if (!std::getline(stat, text))
      continue;
    // pid (comm) state ppid ...: comm may hold blanks, so parse after ')'.
    size_t close = text.rfind(')');
    char state;
    long parent;
    if (close != std::string::npos &&
        sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
        parent == long(getpid()))
      ++count;
  }
  closedir(proc);
  return count;
}

std::string fake(const char *mode) {
  return std::string(ZORV_FAKE_SOLVER) + " " + mode;
}

const char *const incremental = R"(smt.solver {
  %x = smt.declare_fun [name_prefix = "x"] : int
  %y = smt.declare_fun [name_prefix = "y"] : int
  %zero = smt.int.constant [value = 0] : int
  %ten = smt.int.constant [value = 10] : int
  %sum = smt.int.add(%x, %y) : int
  %total = smt.eq(%sum, %ten) : bool
  smt.assert(%total)
  %pos = smt.int.cmp(%y, %zero) [pred = gt] : bool
  smt.assert(%pos)
  smt.check { smt.yield } { smt.yield } { smt.yield }
  smt.push [count = 1]
  %neg = smt.int.cmp(%x, %ten) [pred = gt] : bool
  %neg2 = smt.int.cmp(%y, %zero) [pred = ge] : bool
  %both = smt.and(%neg, %neg2) : bool
  smt.assert(%both)
  smt.check { smt.yield } { smt.yield } { smt.yield }
  smt.pop [count = 1]
  smt.check { smt.yield } { smt.yield } { smt.yield }
}
)";

struct SolveRun {
  SolveResult result;
  std::vector<std::string> diagnostics;
  std::vector<std::string> results() const {
    std::vector<std::string> r;
    for (const CheckRecord &c : result.checks)
      r.push_back(c.result);
    return r;
  }
};

SolveRun solveText(const std::string &text, const SolveOptions &options) {
  ZORVContext context;
  test::DiagnosticCapture capture(context);
  OwningOpRef<Operation *> module = parseSourceString(text, context, ParserConfig(), "input.zorv");
  EXPECT_TRUE(module);
  SolveRun run;
  run.result = solve(module.get(), options);
  for (const Diagnostic &d : capture.diagnostics)
    run.diagnostics.push_back(std::to_string(d.location.line) + ": " + d.message);
  return run;
}

TEST(Solve, EverySolverAnswersAndTheRegionsFollowTheAnswers) {
  for (const char *solver : {"z3", "cvc5"}) {
    SolveOptions options;
    options.solvers = {solver};
    options.model = true;
    SolveRun run = solveText(incremental, options);
    EXPECT_EQ(run.result.status, SolveStatus::Answered) << solver;
    EXPECT_EQ(run.results(),
              (std::vector<std::string>{"sat", "unsat", "sat"}))
        << solver;
    ASSERT_EQ(run.result.checks.size(), 3u);
    const CheckRecord &first = run.result.checks[0];
    EXPECT_EQ(first.location, "input.zorv:11:3");
    EXPECT_EQ(first.solver, solver);
    ASSERT_EQ(first.model.size(), 2u);
    EXPECT_EQ(first.model[0].name, "x");
    EXPECT_EQ(first.model[0].location, "input.zorv:2:8");
    // The model was held against both assertions, which it satisfies.
    EXPECT_EQ(first.assertionsChecked, 2u);
    EXPECT_TRUE(run.diagnostics.empty());
  }
  EXPECT_EQ(childCount(), 0u);
}

TEST(Solve, FaultsAreDiagnosedAndEveryChildIsReaped) {
  struct Case {
    const char *name;
    std::vector<std::string> solvers;
    std::string command;
    bool crossCheck;
    bool model;
    SolveStatus status;
    std::vector<std::string> diagnostics;
    std::vector<std::string> results;
  } cases[] = {
      {"crash", {}, fake("crash"), false, false, SolveStatus::Error,
       {"11: fake-solver.py ended by signal 11 (Segmentation fault)"}, {}},
      {"garbage", {}, fake("garbage"), false, false, SolveStatus::Error,
       {"11: fake-solver.py answered check-sat with 'hello world', not sat, "
        "unsat or unknown"},
       {}},
      // The solver names line 4 of its input, the first assertion's, which
      // stands at line 8 of the program.
      {"error line", {}, fake("error-line"), false, false, SolveStatus::Error,
       {"8: fake-solver.py: line 4 column 1: this solver rejects the "
        "assertion"},
       {}},
      // It answers check-sat but never the get-value after it.
      {"stops responding", {}, fake("hang-query"), false, true,
       SolveStatus::Error,
       {"11: fake-solver.py stopped responding (no answer to get-value in 1 "
        "s)"},
       {}},
      {"crash in a portfolio", {"z3"}, fake("crash"), true, false,
       SolveStatus::Answered,
       {"11: fake-solver.py ended by signal 11 (Segmentation fault); the "
        "other solvers go on"},
       {"sat", "unsat", "sat"}},
      {"disagreement", {"z3"}, fake("unsat"), true, false, SolveStatus::Disagreement,
       {"11: the solvers disagree on this check: z3 answered sat, "
        "fake-solver.py answered unsat"},
       {"disagreement"}},
      // It answers sat with every symbol 0, which breaks x + y = 10.
      {"wrong model", {}, fake("sat"), false, true, SolveStatus::Error,
       {"8: the model from fake-solver.py does not satisfy this assertion"},
       {}},
      {"missing", {}, "no-such-solver-program", false, false, SolveStatus::Error,
       {"0: solver 'no-such-solver-program' not found"}, {}},
  };
  for (const Case &c : cases) {
    SolveOptions options;
    options.solvers = c.solvers;
    options.solverCommand = c.command;
    options.crossCheck = c.crossCheck;
    options.model = c.model;
    options.responseSeconds = 1;
    SolveRun run = solveText(incremental, options);
    EXPECT_EQ(run.result.status, c.status) << c.name;
    EXPECT_EQ(run.diagnostics, c.diagnostics) << c.name;
    EXPECT_EQ(run.results(), c.results) << c.name;
    EXPECT_EQ(childCount(), 0u) << c.name;
  }
}

TEST(Solve, ACheckPastItsTimeLimitIsUnknownAndTheSolverStartsAgain) {
  SolveOptions options;
  options.solvers = {};
  options.solverCommand = fake("hang");
  options.timeoutSeconds = 0.2;
  SolveRun run = solveText(incremental, options);
  EXPECT_EQ(run.result.status, SolveStatus::Answered);
  EXPECT_EQ(run.results(),
            (std::vector<std::string>{"unknown", "unknown", "unknown"}));
  for (const CheckRecord &check : run.result.checks)
    EXPECT_EQ(check.reason, "timeout");
  EXPECT_EQ(childCount(), 0u);
}

TEST(Solve, APortfolioTakesTheFirstDefiniteAnswer) {
  SolveOptions options;
  options.solvers = {"z3"};
  // Two seconds per check: z3 answers first, and the slow one is stopped
  // and started again where the script goes on.
  options.solverCommand = fake("slow-sat");
  SolveRun run = solveText(incremental, options);
  EXPECT_EQ(run.result.status, SolveStatus::Answered);
  EXPECT_EQ(run.results(), (std::vector<std::string>{"sat", "unsat", "sat"}));
  // Only z3 answered: the slow one was not waited for.
  for (const CheckRecord &check : run.result.checks) {
    EXPECT_EQ(check.solver, "z3");
    EXPECT_EQ(check.answers,
              (std::vector<std::pair<std::string, std::string>>{{"z3", check.result}}));
  }
  EXPECT_EQ(childCount(), 0u);
}

unsigned openDescriptors() {
  unsigned count = 0;
  DIR *fds = opendir("/proc/self/fd");
  while (readdir(fds))
    ++count;
  closedir(fds);
  return count;
}

/// The script that the export writes for the program `text`.
std::string scriptOf(const std::string &text) {
  ZORVContext context;
  OwningOpRef<Operation *> module = parseSourceString(text, context);
  std::string script;
  dravn::raw_string_ostream os(script);
  EXPECT_TRUE(module && succeeded(exportSMTLIB(module.get(), os)));
  os.flush();
  return script;
}

/// The line (from 1) of `text` that offset `at` is on.
unsigned lineAt(const std::string &text, size_t at) {
  return 1 + unsigned(std::count(text.begin(), text.begin() + at, '\n'));
}

/// `run` ended with one error of z3, placed on the operation at `irLine`
/// and naming `scriptLine` of the script, as if z3 had read it from its
/// input, whichever way the text was handed over.
void expectOneZ3Error(const SolveRun &run, unsigned irLine,
                      unsigned scriptLine) {
  ASSERT_EQ(run.diagnostics.size(), 1u);
  const std::string &message = run.diagnostics[0];
  EXPECT_EQ(message.rfind(std::to_string(irLine) + ": z3: line " +
                              std::to_string(scriptLine) + " column ",
                          0),
            0u)
      << message;
  EXPECT_EQ(message.find("/proc/"), std::string::npos) << message;
}

/// Solves `text` with z3, which must reject it with one error as
/// expectOneZ3Error says; no descriptor stays open and no child is left.
SolveRun solveExpectingOneZ3Error(const std::string &text, unsigned irLine,
                                  unsigned scriptLine) {
  unsigned descriptors = openDescriptors();
  SolveOptions options;
  options.solvers = {"z3"};
  SolveRun run = solveText(text, options);
  EXPECT_EQ(run.result.status, SolveStatus::Error);
  expectOneZ3Error(run, irLine, scriptLine);
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(childCount(), 0u);
  return run;
}

// A script large enough that z3 is handed it in files, not through its
// slower standard input: the answers, and an error z3 finds deep in the
// script, must come out as they do through the pipe, the error naming the
// line of the script and placed on its operation; no file stays open.
TEST(Solve, ALargeScriptGoesToZ3InFilesAndItsErrorsStillPointHome) {
  const int pairs = 3000;
  std::string text = "smt.solver {\n  smt.set_logic [logic = \"QF_BV\"]\n";
  unsigned irLine = 2, badLine = 0;
  auto line = [&](const std::string &l) {
    text += "  " + l + "\n";
    ++irLine;
  };
  for (int i = 0; i < pairs; ++i) {
    std::string n = std::to_string(i);
    line("%b" + n + " = smt.declare_fun [name_prefix = \"b\"] : bv<32>");
    char value[16];
    std::snprintf(value, sizeof value, "#x%08x", unsigned(i));
    line("%c" + n + " = smt.bv.constant [value = " + value + "] : bv<32>");
    line("%e" + n + " = smt.eq(%b" + n + ", %c" + n + ") : bool");
    line("smt.assert(%e" + n + ")");
    if (i == pairs / 2)
      line("smt.check { smt.yield } { smt.yield } { smt.yield }");
    if (i == pairs * 3 / 4) {
      // QF_BV has no integers: z3 rejects this declaration.
      line("%x = smt.declare_fun [name_prefix = \"x\"] : int");
      badLine = irLine;
    }
  }
  line("smt.check { smt.yield } { smt.yield } { smt.yield }");
  text += "}\n";

  // The line of the rejected command in the script z3 reads.
  std::string script = scriptOf(text);
  size_t at = script.find("(declare-const x Int)");
  ASSERT_NE(at, std::string::npos);
  ASSERT_GT(at, size_t(64) << 10) << "the script is too small to need files";
  unsigned scriptLine = lineAt(script, at);

  SolveRun run = solveExpectingOneZ3Error(text, badLine, scriptLine);
  EXPECT_EQ(run.results(), (std::vector<std::string>{"sat"}));
}

// One assertion far larger than the pipe, which z3 reads as it is written:
// an integer sum deep inside it, which QF_BV does not have, is rejected
// while the text is still streaming; the error names the line of the script
// and lands on the assertion. A z3 that dies while it reads such a text is
// reported as a crash, and nothing waits for it.
TEST(Solve, OneHugeAssertionStreamsToZ3AndItsFaultsAreFound) {
  const int chain = 60000;
  std::string text = "smt.solver {\n  smt.set_logic [logic = \"QF_BV\"]\n"
                     "  %x = smt.declare_fun [name_prefix = \"x\"] : bv<32>\n"
                     "  %v0 = smt.bv.add(%x, %x) : bv<32>\n";
  for (int i = 1; i < chain; ++i) {
    std::string n = std::to_string(i), previous = std::to_string(i - 1);
    text += "  %v" + n + " = smt.bv.add(%v" + previous + ", %x) : bv<32>\n";
    if (i == chain / 2)
      text += "  %one = smt.int.constant [value = 1] : int\n"
              "  %sum = smt.int.add(%one, %one) : int\n"
              "  %odd = smt.eq(%sum, %one) : bool\n";
  }
  text += "  %last = smt.eq(%v" + std::to_string(chain - 1) +
          ", %x) : bool\n"
          "  %both = smt.and(%odd, %last) : bool\n"
          "  smt.assert(%both)\n"
          "  smt.check { smt.yield } { smt.yield } { smt.yield }\n}\n";
  unsigned assertLine = unsigned(chain) + 9;

  std::string script = scriptOf(text);
  size_t assertAt = script.find("(assert "), sumAt = script.find("(+ ");
  ASSERT_NE(sumAt, std::string::npos);
  ASSERT_GT(sumAt - assertAt, size_t(2) << 20)
      << "the sum must come well after the pipe's first filling";
  unsigned sumLine = lineAt(script, sumAt);

  solveExpectingOneZ3Error(text, assertLine, sumLine);

  // A "z3" that reads a little of the stream and crashes.
  unsigned descriptors = openDescriptors();
  SolveOptions options;
  options.solvers = {"z3"};
  char directory[] = "/tmp/zorv-fake-z3-XXXXXX";
  ASSERT_TRUE(mkdtemp(directory));
  std::string fakeZ3 = std::string(directory) + "/z3";
  {
    std::ofstream wrapper(fakeZ3);
    wrapper << "#!/bin/sh\nexec " << fake("include-crash") << "\n";
  }
  chmod(fakeZ3.c_str(), 0755);
  std::string path = getenv("PATH");
  setenv("PATH", (std::string(directory) + ":" + path).c_str(), 1);
  SolveRun run = solveText(text, options);
  setenv("PATH", path.c_str(), 1);
  std::remove(fakeZ3.c_str());
  rmdir(directory);
  EXPECT_EQ(run.result.status, SolveStatus::Error);
  EXPECT_EQ(run.diagnostics,
            (std::vector<std::string>{
                std::to_string(assertLine + 1) +
                ": z3 ended by signal 11 (Segmentation fault)"}));
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(childCount(), 0u);
}

} // namespace

namespace {

// Runs on several threads at once, as batches do: each with its own context
// and solvers, sharing only the registry of running children.
TEST(SolveThreads, ThreadsSolveAtOnce) {
  const int threads = 4;
  std::vector<std::vector<std::string>> results(threads);
  test::runTogether(threads, [&](int i) {
    SolveOptions options;
    options.solvers = {i % 2 ? "cvc5" : "z3"};
    options.model = true;
    results[i] = solveText(incremental, options).results();
  });
  for (const auto &r : results)
    EXPECT_EQ(r, (std::vector<std::string>{"sat", "unsat", "sat"}));
  EXPECT_EQ(childCount(), 0u);
}

} // namespace
