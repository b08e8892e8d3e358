//===- solver-check.cpp - Generated programs judged by z3 and cvc5 --------===//
//
// Runs N generated programs from a seed (program i has seed S + i), each in
// a worker process of its own, through the export and both solvers. Prints
// the totals, and for every failure the seed and the smallest program that
// still shows it; with --regressions DIR, each such program is also written
// there as a golden test.
//
//===----------------------------------------------------------------------===//
#include "Generator.h"
#include "Judge.h"
#include "Reducer.h"

#include "zorv/IR/Verifier.h"
#include "zorv/IR/Visitors.h"
#include "zorv/IR/ZORVContext.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace solvercheck;

namespace {

// Generates programs from consecutive seeds, has them judged in forked workers and prints totals
// and failures. main keeps up to `jobs` workers running; a worker calls runOne, which generates,
// judges and, if asked, reduces one program, and sends the report through a pipe. The parent polls
// the pipes; at end of file, finish collects the worker's status and absorb adds the decoded
// report to the totals. The writers putField, encodeTally and runOne must agree with the readers
// getField, decodeTally and decode on the order and form of the data.
struct Options {
  uint64_t seed = 1;
  unsigned count = 100;
  // 0 stands for the number of processors online, which parseOptions fills in.
  unsigned jobs = 0;
  JudgeOptions judge;
  GeneratorLimits limits;
  std::string regressions;
  std::string workRoot = "/tmp";
  bool reduce = true;
  bool keep = false;
  unsigned reduceCandidates = 1500;
  bool printOnly = false;
  bool generateOnly = false;
  // Programs then run one after another in this process, and `jobs` has no effect.
  bool noFork = false;
};

void usage() {
  std::fprintf(stderr,
               "usage: solver-check --tool ZORV-TRANSLATE [--seed S] [--count N]\n"
               "         [--jobs J] [--z3 PATH] [--cvc5 PATH] [--timeout-ms T]\n"
               "         [--memory-mb M]\n"
               "         [--min-ops N] [--max-ops N] [--rejection-percent P]\n"
               "         [--regressions DIR] [--no-reduce] [--reduce-candidates N]\n"
               "         [--tool-only]\n"
               "         [--work DIR] [--keep] [--print] [--generate-only]\n"
               "  --print writes the program of --seed and exits\n"
               "  --generate-only makes and verifies the programs, runs nothing\n"
               "  --no-fork judges the programs one by one in this process\n"
               "  --tool-only skips comparing the tool with the linked export\n");
}

// Fills `o` from the arguments; false means a usage error, for which main returns 2. Two cases end
// the process here instead: --help with status 0, and an option without its value with status 2.
bool parseOptions(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "solver-check: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      // Moves the loop on to the value, so that it is not read as an option itself.
      return argv[++i];
    };
    if (arg == "--seed")
      o.seed = std::strtoull(value(), nullptr, 10);
    else if (arg == "--count")
      o.count = unsigned(std::strtoul(value(), nullptr, 10));
    else if (arg == "--jobs")
      o.jobs = unsigned(std::strtoul(value(), nullptr, 10));
    else if (arg == "--tool")
      o.judge.tool = value();
    else if (arg == "--z3")
      o.judge.solvers.z3 = value();
    else if (arg == "--cvc5")
      o.judge.solvers.cvc5 = value();
    else if (arg == "--timeout-ms")
      o.judge.solvers.queryTimeoutMs = unsigned(std::strtoul(value(), nullptr, 10));
    else if (arg == "--memory-mb")
      o.judge.solvers.memoryLimitMB = unsigned(std::strtoul(value(), nullptr, 10));
    else if (arg == "--min-ops")
      o.limits.minOps = unsigned(std::strtoul(value(), nullptr, 10));
    else if (arg == "--max-ops")
      o.limits.maxOps = unsigned(std::strtoul(value(), nullptr, 10));
    else if (arg == "--rejection-percent")
      o.limits.rejectionPercent = unsigned(std::strtoul(value(), nullptr, 10));
    else if (arg == "--regressions")
      o.regressions = value();
    else if (arg == "--tool-only")
      o.judge.compareWithLibrary = false;
    else if (arg == "--no-reduce")
      o.reduce = false;
    else if (arg == "--reduce-candidates")
      o.reduceCandidates = unsigned(std::strtoul(value(), nullptr, 10));
    else if (arg == "--work")
      o.workRoot = value();
    else if (arg == "--keep")
      o.keep = true;
    else if (arg == "--print")
      o.printOnly = true;
    else if (arg == "--generate-only")
      o.generateOnly = true;
    else if (arg == "--no-fork")
      o.noFork = true;
    else if (arg == "--help" || arg == "-h") {
      usage();
      std::exit(0);
    } else {
      std::fprintf(stderr, "solver-check: unknown argument %s\n", arg.c_str());
      usage();
      return false;
    }
  }
  // Only judging needs the tool, so --print and --generate-only work without it.
  if (!o.printOnly && !o.generateOnly && o.judge.tool.empty()) {
    usage();
    return false;
  }
  // Programs run in their own folders: paths must not be relative.
  for (std::string *path : {&o.judge.tool, &o.judge.solvers.z3, &o.judge.solvers.cvc5}) {
    // A bare name such as `z3` is not a path and stays as it is.
    if (path->find('/') == std::string::npos)
      continue;
    // With a null buffer realpath allocates the result, which has to be freed. On failure the path
    // stays as given.
    if (char *absolute = realpath(path->c_str(), nullptr)) {
      *path = absolute;
      std::free(absolute);
    }
  }
  if (!o.jobs) {
    // sysconf may give -1 when the number is unknown, and main starts nothing unless at least one
    // job is allowed.
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    o.jobs = n > 0 ? unsigned(n) : 1;
  }
  return true;
}

// A worker's report travels through a pipe as length-prefixed fields.
void putField(std::string &out, const std::string &value) {
  // The length in front lets the content hold colons and line breaks without escapes: `a:b`
  // travels as `3:a:b`.
  out += std::to_string(value.size()) + ":" + value;
}

// Reads the field at `pos` and moves `pos` past it; on failure `pos` and `value` are left alone.
// In `3:abc2:de` the first call gives `abc` and leaves `pos` at 5, where the next field starts.
bool getField(const std::string &in, size_t &pos, std::string &value) {
  size_t colon = in.find(':', pos);
  if (colon == std::string::npos)
    return false;
  size_t length = std::strtoul(in.c_str() + pos, nullptr, 10);
  // A report that was cut short fails here rather than giving part of a field.
  if (colon + 1 + length > in.size())
    return false;
  value = in.substr(colon + 1, length);
  pos = colon + 1 + length;
  return true;
}

// The counters go out as plain numbers parted by spaces. decodeTally reads them by position, so a
// new counter has to be added to both at the same place.
std::string encodeTally(const Tally &t) {
  std::ostringstream os;
  os << t.programs << ' ' << t.rejectionCases << ' ' << t.scripts << ' '
     << t.scriptsAccepted << ' ' << t.checks << ' ' << t.oracleAnswers << ' '
     << t.comparedAnswers << ' ' << t.unknownAnswers << ' '
     << t.expectedRejections << ' ' << t.refusedDoubtful << ' '
     << t.doubtfulWritten << ' '
     << t.disagreements << ' ' << t.wrongAnswers << ' ' << t.rejectedScripts
     << ' ' << t.exportFaults << ' ' << t.solverLimits;
  return os.str();
}

Tally decodeTally(const std::string &text) {
  Tally t;
  std::istringstream is(text);
  is >> t.programs >> t.rejectionCases >> t.scripts >> t.scriptsAccepted >>
      t.checks >> t.oracleAnswers >> t.comparedAnswers >> t.unknownAnswers >>
      t.expectedRejections >> t.refusedDoubtful >> t.doubtfulWritten >>
      t.disagreements >>
      t.wrongAnswers >> t.rejectedScripts >> t.exportFaults >> t.solverLimits;
  return t;
}

struct Report {
  uint64_t seed = 0;
  Tally tally;
  std::string label;
  std::string notes;
  // One entry per failure: kind, detail, smallest program, its size.
  struct Found {
    // The two counts stay text because they are only printed.
    std::string kind, signature, detail, program, operations, originalOperations;
  };
  std::vector<Found> found;
};

/// The whole job of one program, in the worker process.
std::string runOne(const Options &o, uint64_t seed) {
  std::string out;
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s/solver-check-XXXXXX", o.workRoot.c_str());
  // mkdtemp writes the final name into `pattern`, which is why that is a writable array. A folder
  // of its own for the program keeps parallel workers apart.
  if (!mkdtemp(pattern)) {
    std::perror("solver-check: mkdtemp");
    // Ends the worker, and finish in the parent counts the status as a failure. With --no-fork it
    // ends the whole run.
    std::exit(3);
  }
  JudgeOptions judge = o.judge;
  judge.workDir = pattern;

  // Declared before the program, whose operations live in it, so that it is destroyed after them.
  zorv::ZORVContext context;
  Program program = generateProgram(context, seed, o.limits);
  std::string text = printProgram(program.module.get());
  // Only a program meant to be accepted has to verify. One that does not is a fault of the
  // generator, so the worker stops with status 4 before anything is judged.
  if (program.expectation == Expectation::Accept &&
      failed(zorv::verify(program.module.get()))) {
    std::fprintf(stderr, "solver-check: seed %llu made a program that does not "
                         "verify:\n%s\n", (unsigned long long)seed, text.c_str());
    std::exit(4);
  }
  Verdict verdict = judgeProgram(program.module.get(), text, program.expectation,
                                 program.marker, judge);
  // From here the order of fields is the one decode reads: tally, label, notes, then six fields
  // for a failure.
  putField(out, encodeTally(verdict.tally));
  putField(out, program.label);
  std::string notes;
  for (const std::string &note : verdict.notes)
    notes += note + "\n";
  putField(out, notes);
  // Taken before any reduction, so that the report can show both sizes.
  unsigned originalOps = countOperations(program.module.get());
  // One failure per program is enough: the rest are usually the same fault.
  for (size_t i = 0; i < verdict.failures.size() && i < 1; ++i) {
    Failure failure = verdict.failures[i];
    std::string smallest = text;
    unsigned ops = originalOps;
    if (o.reduce) {
      // `judge` carries the folder made above, so reduction is given the same one.
      ReductionResult reduced =
          reduceProgram(text, program.expectation, program.marker, failure, judge,
                        o.reduceCandidates);
      smallest = reduced.text;
      ops = reduced.operations;
      failure = reduced.failure;
    }
    putField(out, failure.kind);
    putField(out, failure.signature);
    putField(out, failure.detail);
    putField(out, smallest);
    putField(out, std::to_string(ops));
    putField(out, std::to_string(originalOps));
  }
  if (!o.keep) {
    std::string command = "rm -rf '" + std::string(pattern) + "'";
    if (std::system(command.c_str()) != 0)
      std::fprintf(stderr, "solver-check: could not remove %s\n", pattern);
  }
  return out;
}

// Takes runOne's report apart. If one of the first three fields is missing, the tally keeps its
// defaults and no failure is read; a failure that lacks one of its six fields is dropped.
Report decode(uint64_t seed, const std::string &data) {
  Report r;
  r.seed = seed;
  size_t pos = 0;
  std::string tally;
  if (!getField(data, pos, tally) || !getField(data, pos, r.label) ||
      !getField(data, pos, r.notes))
    return r;
  r.tally = decodeTally(tally);
  for (;;) {
    Report::Found f;
    // A failed read is also the normal end: after the last failure there is no further length to
    // find.
    if (!getField(data, pos, f.kind) || !getField(data, pos, f.signature) ||
        !getField(data, pos, f.detail) ||
        !getField(data, pos, f.program) || !getField(data, pos, f.operations) ||
        !getField(data, pos, f.originalOperations))
      break;
    r.found.push_back(std::move(f));
  }
  return r;
}

// Makes a text fit for a file name: letters and digits in lower case, other runs as a single dash,
// none at either end. `Wrong answer (z3)` gives `wrong-answer-z3`.
std::string slug(const std::string &text) {
  std::string s;
  for (char c : text) {
    if (std::isalnum((unsigned char)c))
      s += char(std::tolower((unsigned char)c));
    else if (!s.empty() && s.back() != '-')
      s += '-';
  }
  while (!s.empty() && s.back() == '-')
    s.pop_back();
  return s;
}

/// The command that makes and judges one program again: the seed and every
/// option that changes what the generator makes.
std::string reproduction(const Options &o, uint64_t seed) {
  // Limits are named only where they differ from these. Seed 7 with default limits gives
  // `scripts/solver-check.sh --seed 7 --count 1`.
  GeneratorLimits defaults;
  std::string command = "scripts/solver-check.sh --seed " + std::to_string(seed) +
                        " --count 1";
  if (o.limits.minOps != defaults.minOps)
    command += " --min-ops " + std::to_string(o.limits.minOps);
  if (o.limits.maxOps != defaults.maxOps)
    command += " --max-ops " + std::to_string(o.limits.maxOps);
  if (o.limits.rejectionPercent != defaults.rejectionPercent)
    command += " --rejection-percent " + std::to_string(o.limits.rejectionPercent);
  return command;
}

void writeRegression(const Options &o, const Report &r, const Report::Found &f) {
  // This fails when the folder exists already, which does no harm. Only the last part of the path
  // is created.
  mkdir(o.regressions.c_str(), 0755);
  // Kind and seed make the name, so a later run that finds the same kind for the same seed writes
  // over the file.
  std::string name = slug(f.kind) + "-seed" + std::to_string(r.seed);
  std::string path = o.regressions + "/" + name + ".zorv";
  std::ofstream file(path, std::ios::binary);
  file << "// RUN: --export-smtlib\n"
       << "// RUN(inline): --export-smtlib --smtlibexport-inline-single-use-values\n"
       << "// " << f.kind << " (" << reproduction(o, r.seed) << ", reduced)\n"
       << f.program;
  std::printf("  written to %s; give it its expected outputs with "
              "tests/golden/run_golden.py --update and correct them by hand\n",
              path.c_str());
}

void printFailure(const Options &o, const Report &r, const Report::Found &f) {
  std::printf("\nFAIL seed %llu (%s): %s\n", (unsigned long long)r.seed,
              r.label.c_str(), f.kind.c_str());
  std::printf("  reproduce: %s\n", reproduction(o, r.seed).c_str());
  std::printf("  smallest program (%s of %s operations):\n%s",
              f.operations.c_str(), f.originalOperations.c_str(),
              f.program.c_str());
  std::printf("  what the judges saw:\n%s\n", f.detail.c_str());
}

} // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parseOptions(argc, argv, o))
    return 2;
  // Tested before --generate-only, so with both options one program is printed and nothing else
  // happens.
  if (o.printOnly) {
    zorv::ZORVContext context;
    Program program = generateProgram(context, o.seed, o.limits);
    std::printf("// %s (%s)\n%s", program.label.c_str(),
                toString(program.expectation),
                printProgram(program.module.get()).c_str());
    return 0;
  }
  if (o.generateOnly) {
    // The generator's own check: every valid program must verify. The
    // operations it made, by name, show what the programs cover.
    unsigned bad = 0;
    std::map<std::string, uint64_t> made;
    for (uint64_t i = 0; i < o.count; ++i) {
      zorv::ZORVContext context;
      Program program = generateProgram(context, o.seed + i, o.limits);
      if (program.expectation == Expectation::Accept &&
          failed(zorv::verify(program.module.get()))) {
        std::printf("seed %llu: the program does not verify\n",
                    (unsigned long long)(o.seed + i));
        ++bad;
      }
      // Counts nested operations and the module itself as well.
      zorv::walk(program.module.get(), [&](zorv::Operation *op) {
        ++made[op->getName().getStringRef().str()];
      });
    }
    for (const auto &[name, n] : made)
      std::printf("  %10llu %s\n", (unsigned long long)n, name.c_str());
    std::printf("%u programs made, %u do not verify\n", o.count, bad);
    return bad ? 1 : 0;
  }
  // fork copies unwritten stdio buffers, and a worker that leaves through std::exit would print
  // that copy again. Nothing should be pending when the workers start.
  std::fflush(stdout);

  auto start = std::chrono::steady_clock::now();
  // A started child with the parent's end of its pipe. `data` collects the report until end of
  // file, since a long one arrives in several reads.
  struct Worker {
    pid_t pid;
    int fd;
    uint64_t seed;
    std::string data;
  };
  std::vector<Worker> running;
  Tally total;
  // `failures` includes the crashed workers and decides the exit status.
  unsigned failures = 0, crashedWorkers = 0;
  std::map<std::string, unsigned> failureKinds;
  // Distinct faults: how often, and the first seed that showed each.
  std::map<std::string, std::pair<unsigned, uint64_t>> signatures;
  uint64_t next = 0;

  auto absorb = [&](const Report &r) {
    total.add(r.tally);
    if (total.programs % 1000 == 0 && total.programs < o.count)
      std::fprintf(stderr, "solver-check: %u of %u programs, %u failures so far\n",
                   total.programs, o.count, failures);
    std::istringstream notes(r.notes);
    for (std::string note; std::getline(notes, note);)
      std::printf("note: seed %llu: %s\n", (unsigned long long)r.seed, note.c_str());
    for (const Report::Found &f : r.found) {
      ++failures;
      ++failureKinds[f.kind];
      // A new signature starts at count 0 with this seed, and a known one is left as it is.
      // Workers finish in no fixed order, so the lowest seed is kept: seed 12 followed by seed 9
      // ends as count 2, seed 9.
      auto &seen = signatures.try_emplace(f.signature, 0, r.seed).first->second;
      ++seen.first;
      seen.second = std::min(seen.second, r.seed);
      printFailure(o, r, f);
      if (!o.regressions.empty())
        writeRegression(o, r, f);
    }
    // Shows the result at once and leaves nothing in the buffer for the next fork to copy.
    std::fflush(stdout);
  };
  // Called once the worker's pipe has ended. waitpid collects the status, without which the dead
  // child would stay behind as a zombie.
  auto finish = [&](Worker &w) {
    int status = 0;
    waitpid(w.pid, &status, 0);
    close(w.fd);
    // The data of such a worker may be incomplete, so it is not decoded: the program counts as a
    // failure but adds nothing to `total`.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++crashedWorkers;
      ++failures;
      std::printf("\nFAIL seed %llu: the worker %s %d (rerun: %s --no-fork)\n",
                  (unsigned long long)w.seed,
                  WIFSIGNALED(status) ? "died of signal" : "exited with status",
                  WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                  reproduction(o, w.seed).c_str());
      return;
    }
    absorb(decode(w.seed, w.data));
  };

  // Starts workers while there is room, then waits for output, until the last seed has been
  // started and the last worker has finished.
  while (next < o.count || !running.empty()) {
    while (next < o.count && running.size() < o.jobs) {
      int fds[2];
      // Close-on-exec keeps the programs a worker runs from inheriting the write end. One that
      // outlived the worker would hold the pipe open and delay its end of file.
      if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("solver-check: pipe");
        return 3;
      }
      uint64_t seed = o.seed + next++;
      if (o.noFork) {
        // For debuggers: no worker, no protection against crashes.
        close(fds[0]);
        close(fds[1]);
        // Goes through the same encoding as a worker's report, so that absorb sees no difference.
        absorb(decode(seed, runOne(o, seed)));
        continue;
      }
      pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        std::string report = runOne(o, seed);
        size_t written = 0;
        while (written < report.size()) {
          // write may accept only part of the report, so the loop goes on from `written`.
          ssize_t n = write(fds[1], report.data() + written, report.size() - written);
          if (n <= 0)
            _exit(5);
          written += size_t(n);
        }
        // Leaves without running exit handlers or flushing stdio buffers that were copied from the
        // parent.
        _exit(0);
      }
      // The parent must give up its write end, or read would not report the end of the data after
      // the worker has gone. Later workers would inherit it too.
      close(fds[1]);
      running.push_back({pid, fds[0], seed, ""});
    }
    std::vector<pollfd> fds;
    for (Worker &w : running)
      fds.push_back({w.fd, POLLIN, 0});
    // Zero means that the wait of one second ran out, a negative value an error such as an
    // interrupting signal; both start the loop again.
    if (poll(fds.data(), fds.size(), 1000) <= 0)
      continue;
    // Goes from the back, because erasing entry `i` leaves the lower ones in place, where they
    // still match `fds`.
    for (size_t i = fds.size(); i-- > 0;) {
      // POLLHUP counts as well, because a worker that has gone may have left nothing to read and
      // still has to be finished.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char buffer[65536];
      ssize_t n = read(running[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        // Reading while the worker still runs is needed: a pipe holds a limited amount, and a
        // worker with a longer report waits in write until there is room.
        running[i].data.append(buffer, size_t(n));
        continue;
      }
      finish(running[i]);
      running.erase(running.begin() + long(i));
    }
  }

  double seconds = std::chrono::duration<double>(
                       std::chrono::steady_clock::now() - start)
                       .count();
  // The last seed follows from the first and the count: seed 10 with 5 programs covers 10 to 14.
  std::printf("\nseeds %llu to %llu, %u jobs, query time limit %u ms, solver "
              "memory limit %u MB\n",
              (unsigned long long)o.seed,
              (unsigned long long)(o.seed + o.count - 1), o.jobs,
              o.judge.solvers.queryTimeoutMs, o.judge.solvers.memoryLimitMB);
  // These numbers come from decoded reports, so programs of crashed workers are missing here and
  // are counted on a line of their own below.
  std::printf("programs run:       %u (%u valid, %u rejection cases)\n",
              total.programs, total.programs - total.rejectionCases,
              total.rejectionCases);
  std::printf("scripts accepted:   %u of %u exported scripts read by both solvers\n",
              total.scriptsAccepted, total.scripts);
  std::printf("answers checked:    %u against the evaluator, %u against each "
              "other (%u checks; %u answers unknown or timed out)\n",
              total.oracleAnswers, total.comparedAnswers, total.checks,
              total.unknownAnswers);
  std::printf("rejection cases:    %u refused as they must be; doubtful cases: "
              "%u refused, %u written and read by both solvers\n",
              total.expectedRejections, total.refusedDoubtful,
              total.doubtfulWritten);
  std::printf("disagreements:      %u\n", total.disagreements);
  std::printf("wrong answers:      %u\n", total.wrongAnswers);
  std::printf("rejected scripts:   %u\n", total.rejectedScripts);
  std::printf("export faults:      %u\n", total.exportFaults);
  std::printf("solver gave up:     %u runs on scripts they read (limits or "
              "faults of the solver, see the notes)\n",
              total.solverLimits);
  if (crashedWorkers)
    std::printf("crashed workers:    %u\n", crashedWorkers);
  for (const auto &[kind, n] : failureKinds)
    std::printf("  %u x %s\n", n, kind.c_str());
  if (!signatures.empty())
    std::printf("distinct failures (count, first seed, signature):\n");
  // Ordered by the text of the signature, not by count.
  for (const auto &[signature, seen] : signatures)
    std::printf("  %4u  seed %-8llu %s\n", seen.first,
                (unsigned long long)seen.second, signature.c_str());
  std::printf("time:               %.1f s\n", seconds);
  // Crashed workers are part of `failures`, so they too make the run end with status 1.
  return failures ? 1 : 0;
}
