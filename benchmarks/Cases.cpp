//===- Cases.cpp - The measured activities --------------------------------===//
#include "Cases.h"
#include "Measure.h"
#include "Peers.h"

#include "zorv/IR/OwningOpRef.h"
#include "zorv/IR/Visitors.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "dravn/raw_ostream.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"
#include "zorv/Target/SMTLIB/ImportSMTLIB.h"

#include <algorithm>
#include <functional>
#include <map>

using namespace zorv;
using namespace zorv::bench;

// Defined out of line, which gives the class's virtual table one home in this source.
Case::~Case() = default;

namespace {

// The name is the key under which cases share an input: workload, size and suffix. With the
// default directory and n = 10000 it reads "/tmp/WORKLOAD-10000.zorv", so two contents must never
// use one suffix.
std::string inputPath(const CaseConfig &config, Workload w, size_t n,
                      const char *suffix) {
  return config.scratchDir + "/" + workloadName(w) + "-" + std::to_string(n) +
         suffix;
}

/// Writes the workload's textual IR once per workload and size.
bool writeIRFile(const std::string &path, Workload w, size_t n,
                 std::string &error) {
  // A non-empty file is taken as it stands, without comparing its contents. After a change to the
  // generator, old files in the scratch directory have to be deleted, or the cases keep measuring
  // the old text.
  if (fileSize(path) > 0)
    return true;
  if (!writeFile(path, makeIRText(w, n))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// Reuses files like `writeIRFile`. The encoding does not enter the check, so the caller must pass
// a path whose suffix matches `encoding`.
bool writeSMTLIBFile(const std::string &path, Workload w, size_t n,
                     SMTLIBEncoding encoding, std::string &error) {
  if (fileSize(path) > 0)
    return true;
  if (!writeFile(path, makeSMTLIBText(w, n, encoding))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

} // namespace

bool zorv::bench::prepareInputs(Workload w, size_t n, const CaseConfig &config,
                                std::string &error) {
  // The chain stops at the first file that cannot be written, so `error` names that one.
  return writeIRFile(inputPath(config, w, n, ".zorv"), w, n, error) &&
         writeSMTLIBFile(inputPath(config, w, n, ".let.smt2"), w, n,
                         SMTLIBEncoding::Let, error) &&
         writeSMTLIBFile(inputPath(config, w, n, ".flat.smt2"), w, n,
                         SMTLIBEncoding::Flat, error);
}

namespace {

uint64_t countOperations(Operation *top) {
  uint64_t count = 0;
  walk(top, [&](Operation *) { ++count; });
  return count;
}

/// Diagnostics of the measured code go into a string, not to the terminal.
void captureDiagnostics(ZORVContext &context, std::string &sink) {
  // Keeps the first message and ignores later ones, which are often consequences of it. The sink
  // is held by reference and must outlive the reporting.
  context.setDiagnosticHandler([&sink](const Diagnostic &d) {
    if (sink.empty())
      sink = d.message;
  });
}

//===----------------------------------------------------------------------===//
// Ours
//===----------------------------------------------------------------------===//

/// A case that reads one file of the workload into a fresh context in each
/// run (reading the file is timed, as it is for the peers' parsers).
class ReadCase : public Case {
public:
  // The context and the module are stored in members rather than locals, so that their destruction
  // falls into `tearDownRun`, outside the measured time. Creating the context is part of the run.
  RunResult run() override {
    RunResult result;
    context = std::make_unique<ZORVContext>();
    captureDiagnostics(*context, result.error);
    top = read(*context);
    // A null module is the sign of failure; the handler has by then put the first diagnostic, if
    // one was reported, into `result.error`.
    result.ok = bool(top);
    result.bytes = fileSize(path);
    return result;
  }
  void tearDownRun() override {
    // Counting needs the module alive, so it happens here, untimed and before the reset. Zero
    // means "not counted yet"; later runs read the same file and skip the walk.
    if (!ops && top)
      ops = countOperations(top.get());
    // The module goes before the context it was read into. The member order below gives the same
    // sequence when a case is destroyed without this call.
    top.reset();
    context.reset();
  }
  uint64_t operations() const override { return ops; }
  uint64_t inputBytes() const override { return fileSize(path); }

protected:
  virtual OwningOpRef<Operation *> read(ZORVContext &context) = 0;
  std::string path;

private:
  uint64_t ops = 0;
  std::unique_ptr<ZORVContext> context;
  OwningOpRef<Operation *> top;
};

/// parseSourceFile on the workload's file, with or without verification.
class ParseCase : public ReadCase {
public:
  explicit ParseCase(bool verify) : verify(verify) {}
  bool setUp(Workload w, size_t n, const CaseConfig &config,
             std::string &error) override {
    // Nothing else is parsed or kept in this process, so the memory of
    // the first run is that of a fresh process reading the file.
    path = inputPath(config, w, n, ".zorv");
    return writeIRFile(path, w, n, error);
  }

private:
  OwningOpRef<Operation *> read(ZORVContext &context) override {
    ParserConfig config;
    // The two registered variants differ in this flag alone, so the difference of their times is
    // the cost of verification.
    config.verify = verify;
    return parseSourceFile(path, context, config);
  }
  bool verify;
};

/// importSMTLIB on the workload written as SMT-LIB, the same file z3's
/// parser reads, with the verification of the module it builds.
class ImportCase : public ReadCase {
public:
  explicit ImportCase(SMTLIBEncoding encoding) : encoding(encoding) {}
  bool setUp(Workload w, size_t n, const CaseConfig &config,
             std::string &error) override {
    // The suffix has to follow the encoding here, since it selects which cached file is read.
    // `Z3ParseCase` builds the same path, so both parsers get identical bytes.
    path = inputPath(config, w, n,
                     encoding == SMTLIBEncoding::Let ? ".let.smt2" : ".flat.smt2");
    return writeSMTLIBFile(path, w, n, encoding, error);
  }

private:
  OwningOpRef<Operation *> read(ZORVContext &context) override {
    // Buffer id 0 means the file could not be loaded; the null module returned then makes `run`
    // report a failure.
    if (uint32_t bufferId = loadSourceFile(path, context))
      return smt::importSMTLIBBuffer(bufferId, context);
    return nullptr;
  }
  SMTLIBEncoding encoding;
};

/// The workload's IR, parsed once and kept for the export runs.
class ParsedWorkload {
public:
  // Runs within the `setUp` of its users, so parsing stays out of their measured time. On a parse
  // failure the diagnostic handler fills `error`, which is why nothing is assigned to it here.
  bool load(Workload w, size_t n, const CaseConfig &config,
            std::string &error) {
    std::string path = inputPath(config, w, n, ".zorv");
    if (!writeIRFile(path, w, n, error))
      return false;
    captureDiagnostics(context, error);
    top = parseSourceFile(path, context);
    if (!top)
      return false;
    ops = countOperations(top.get());
    return true;
  }
  Operation *get() const { return top.get(); }
  uint64_t operations() const { return ops; }

private:
  // Declared before `top`, so that it is destroyed after the module parsed into it.
  ZORVContext context;
  OwningOpRef<Operation *> top;
  uint64_t ops = 0;
};

/// exportSMTLIB into a string.
class ExportCase : public Case {
public:
  explicit ExportCase(bool inlineSingleUse) {
    options.inlineSingleUseValues = inlineSingleUse;
  }
  bool setUp(Workload w, size_t n, const CaseConfig &config,
             std::string &error) override {
    return workload.load(w, n, config, error);
  }
  RunResult run() override {
    RunResult result;
    // A new string for each run makes its growth part of the measurement, as it is in `FloorCase`;
    // a reused buffer would hide that cost after the first run.
    std::string out;
    dravn::raw_string_ostream os(out);
    result.ok = dravn::succeeded(smt::exportSMTLIB(workload.get(), os, options));
    // Flushed before the size is taken, so that text still held by the stream would be counted.
    os.flush();
    if (!result.ok)
      result.error = "export failed";
    result.bytes = out.size();
    return result;
  }
  uint64_t operations() const override { return workload.operations(); }

private:
  smt::SMTEmissionOptions options;
  ParsedWorkload workload;
};

/// The least a writer of the same output must do: a loop that puts the same
/// number of bytes into the same kind of stream, one piece per operation of
/// the workload (each piece the average size of an operation's text).
class FloorCase : public Case {
public:
  explicit FloorCase(bool inlineSingleUse) {
    options.inlineSingleUseValues = inlineSingleUse;
  }
  bool setUp(Workload w, size_t n, const CaseConfig &config,
             std::string &error) override {
    // The parsed module is local: once the byte count and the line are known it is released, and
    // the runs do not hold it in memory.
    ParsedWorkload workload;
    if (!workload.load(w, n, config, error))
      return false;
    std::string out;
    dravn::raw_string_ostream os(out);
    if (dravn::failed(smt::exportSMTLIB(workload.get(), os, options))) {
      error = "export failed";
      return false;
    }
    os.flush();
    bytes = out.size();
    // Both lower bounds matter: the first prevents a division by zero, the second keeps `line`
    // non-empty, without which `back()` would be invalid and the loop in `run` would not end. With
    // 1,005,050 bytes and 10,000 operations a line has 100 bytes, newline included.
    size_t pieces = std::max<uint64_t>(1, workload.operations());
    line.assign(std::max<size_t>(1, bytes / pieces), 'x');
    line.back() = '\n';
    return true;
  }
  RunResult run() override {
    RunResult result;
    std::string out;
    dravn::raw_string_ostream os(out);
    uint64_t left = bytes;
    // The total is exact, while the number of pieces is approximate because the line length was
    // rounded down. 1,005,050 bytes at 100 a line make 10,050 full lines, and the remaining 50
    // bytes follow as a partial one, which may be empty in other cases.
    while (left >= line.size()) {
      os << dravn::StringRef(line.data(), line.size());
      left -= line.size();
    }
    os << dravn::StringRef(line.data(), size_t(left));
    os.flush();
    result.bytes = out.size();
    return result;
  }

private:
  smt::SMTEmissionOptions options;
  uint64_t bytes = 0;
  std::string line;
};

/// The host tool, end to end, as a child process writing to /dev/null.
class ToolCase : public Case {
public:
  explicit ToolCase(bool inlineSingleUse) : inlineSingleUse(inlineSingleUse) {}
  bool setUp(Workload w, size_t n, const CaseConfig &config,
             std::string &error) override {
    // The path has no default, so a driver that does not set it gets a setup failure here rather
    // than a failed child process in each run.
    if (config.toolPath.empty()) {
      error = "no host tool given";
      return false;
    }
    path = inputPath(config, w, n, ".zorv");
    if (!writeIRFile(path, w, n, error))
      return false;
    // Built once and reused by each run. The inlining flag is the one difference between the two
    // tool cases.
    argv = {config.toolPath, "--export-smtlib", path};
    if (inlineSingleUse)
      argv.push_back("--smtlibexport-inline-single-use-values");
    return true;
  }
  RunResult run() override {
    RunResult result;
    ProcessResult child = runProcess(argv);
    result.ok = child.started && child.exitStatus == 0;
    if (!result.ok)
      result.error = "tool exited with status " +
                     std::to_string(child.exitStatus);
    // A value of zero or more replaces the driver's own clock, so the case reports the child's CPU
    // time and not the time the parent spent waiting.
    result.seconds = child.cpuSeconds;
    result.wallSeconds = child.seconds;
    result.peakBytes = child.peakBytes;
    // The child's output is not collected here, so this is the size of the input, unlike the
    // in-process export cases, which give the size of their output.
    result.bytes = fileSize(path);
    return result;
  }
  uint64_t inputBytes() const override { return fileSize(path); }

private:
  bool inlineSingleUse;
  std::string path;
  std::vector<std::string> argv;
};

//===----------------------------------------------------------------------===//
// Peers
//===----------------------------------------------------------------------===//

class Z3PrintCase : public Case {
public:
  // Builds the terms untimed and keeps them in `workload`, so each run prints the same terms
  // again. No file or configuration is needed, hence the unnamed parameters.
  bool setUp(Workload w, size_t n, const CaseConfig &,
             std::string &) override {
    workload.build(w, n);
    return true;
  }
  RunResult run() override {
    RunResult result;
    result.bytes = workload.print();
    // Printing nothing counts as a failure. The error text is copied in either case, but the
    // driver reads it only when `ok` is false.
    result.ok = result.bytes > 0;
    result.error = workload.error();
    return result;
  }

private:
  Z3Workload workload;
};

class Cvc5PrintCase : public Case {
public:
  bool setUp(Workload w, size_t n, const CaseConfig &,
             std::string &) override {
    workload.build(w, n);
    return true;
  }
  // The text goes into a string that is new in each run. `ok` keeps its default of true, as this
  // case checks for no failure.
  RunResult run() override {
    RunResult result;
    std::string out;
    result.bytes = workload.print(out);
    return result;
  }

private:
  Cvc5Workload workload;
};

class Z3ParseCase : public Case {
public:
  explicit Z3ParseCase(SMTLIBEncoding encoding) : encoding(encoding) {}
  bool setUp(Workload w, size_t n, const CaseConfig &config,
             std::string &error) override {
    path = inputPath(config, w, n,
                     encoding == SMTLIBEncoding::Let ? ".let.smt2" : ".flat.smt2");
    return writeSMTLIBFile(path, w, n, encoding, error);
  }
  RunResult run() override {
    RunResult result;
    // A negative count stands for failure. A file with zero assertions is still a successful
    // parse, so the test must not be for a positive number.
    long assertions = z3ParseFile(path, result.error);
    result.ok = assertions >= 0;
    result.bytes = fileSize(path);
    return result;
  }
  uint64_t inputBytes() const override { return fileSize(path); }

private:
  SMTLIBEncoding encoding;
  std::string path;
};

/// cvc5 --parse-only on the file, less what the same command costs on an
/// empty script (process start and library loading).
class Cvc5ParseCase : public Case {
public:
  Cvc5ParseCase(SMTLIBEncoding encoding, bool echo)
      : encoding(encoding), echo(echo) {}
  bool setUp(Workload w, size_t n, const CaseConfig &config,
             std::string &error) override {
    path = inputPath(config, w, n,
                     encoding == SMTLIBEncoding::Let ? ".let.smt2" : ".flat.smt2");
    if (!writeSMTLIBFile(path, w, n, encoding, error))
      return false;
    std::string empty = config.scratchDir + "/empty.smt2";
    // Rewritten at each setup, unlike the workload files. It holds a single command, so running it
    // costs little beyond starting the process.
    if (!writeFile(empty, "(set-logic ALL)\n")) {
      error = "cannot write " + empty;
      return false;
    }
    argv = {config.cvc5Path, "--parse-only"};
    if (echo) {
      argv.push_back("-o");
      argv.push_back("raw-benchmark");
    }
    // Copied before the workload's path is appended, so the two commands have the same options and
    // differ in the file alone.
    std::vector<std::string> baseArgv = argv;
    baseArgv.push_back(empty);
    argv.push_back(path);
    // Echoing is an end-to-end run, reported whole like the host tool's.
    if (echo)
      return true;
    // The minimum of five runs is the start-up cost least disturbed by other load; CPU 0.012,
    // 0.010 and 0.011 would give 0.010. Each measure has its own minimum, possibly from different
    // runs. The first run is taken as is, because a minimum with the initial zero would stay zero.
    for (int i = 0; i < 5; ++i) {
      ProcessResult base = runProcess(baseArgv);
      if (!base.started || base.exitStatus != 0) {
        error = "cannot run " + config.cvc5Path;
        return false;
      }
      startSeconds =
          i ? std::min(startSeconds, base.cpuSeconds) : base.cpuSeconds;
      startWall = i ? std::min(startWall, base.seconds) : base.seconds;
      startBytes = i ? std::min(startBytes, base.peakBytes) : base.peakBytes;
    }
    return true;
  }
  RunResult run() override {
    RunResult result;
    ProcessResult child = runProcess(argv);
    result.ok = child.started && child.exitStatus == 0;
    if (!result.ok)
      result.error = "cvc5 exited with status " +
                     std::to_string(child.exitStatus);
    // With a child time of 0.250 and a start of 0.010 the result is 0.240. The clamp does more
    // than tidy up noise: a negative value would tell the driver to use its own clock, which
    // includes the start-up.
    result.seconds = echo ? child.cpuSeconds
                          : std::max(0.0, child.cpuSeconds - startSeconds);
    result.wallSeconds =
        echo ? child.seconds : std::max(0.0, child.seconds - startWall);
    // Compared before subtracting because the values are unsigned: a child smaller than the
    // baseline would otherwise wrap to a huge number.
    result.peakBytes =
        child.peakBytes > startBytes ? child.peakBytes - startBytes : 0;
    result.bytes = fileSize(path);
    return result;
  }
  uint64_t inputBytes() const override { return fileSize(path); }

private:
  SMTLIBEncoding encoding;
  bool echo;
  std::string path;
  std::vector<std::string> argv;
  double startSeconds = 0, startWall = 0;
  uint64_t startBytes = 0;
};

// Pairs what is listed with a factory, so listing the cases constructs none, and each request gets
// an instance with no state from an earlier measurement.
struct Registered {
  CaseInfo info;
  std::function<std::unique_ptr<Case>()> make;
};

// The single table behind `allCases` and `makeCase`, built on first use. Its order is the order of
// the report, and names must be unique, since the lookup stops at the first match.
const std::vector<Registered> &registry() {
  static const std::vector<Registered> cases = {
      {{"export", "exportSMTLIB into a string, inlining off"},
       [] { return std::make_unique<ExportCase>(false); }},
      {{"export-inline", "exportSMTLIB into a string, inlining on"},
       [] { return std::make_unique<ExportCase>(true); }},
      {{"floor", "write-only loop, same bytes as export"},
       [] { return std::make_unique<FloorCase>(false); }},
      {{"floor-inline", "write-only loop, same bytes as export-inline"},
       [] { return std::make_unique<FloorCase>(true); }},
      {{"z3-print", "Z3_benchmark_to_smtlib_string on the z3 DAG"},
       [] { return std::make_unique<Z3PrintCase>(); }},
      {{"cvc5-print", "Term::toString and Sort::toString on the cvc5 DAG"},
       [] { return std::make_unique<Cvc5PrintCase>(); }},
      {{"parse", "parseSourceFile, with verification"},
       [] { return std::make_unique<ParseCase>(true); }},
      {{"parse-noverify", "parseSourceFile, without verification"},
       [] { return std::make_unique<ParseCase>(false); }},
      {{"import-let", "importSMTLIB, nested lets"},
       [] { return std::make_unique<ImportCase>(SMTLIBEncoding::Let); }},
      {{"import-flat", "importSMTLIB, one define-fun per op"},
       [] { return std::make_unique<ImportCase>(SMTLIBEncoding::Flat); }},
      {{"z3-parse-let", "Z3_parse_smtlib2_file, nested lets"},
       [] { return std::make_unique<Z3ParseCase>(SMTLIBEncoding::Let); }},
      {{"z3-parse-flat", "Z3_parse_smtlib2_file, one define-fun per op"},
       [] { return std::make_unique<Z3ParseCase>(SMTLIBEncoding::Flat); }},
      {{"cvc5-parse-let", "cvc5 --parse-only, nested lets, less start-up"},
       [] {
         return std::make_unique<Cvc5ParseCase>(SMTLIBEncoding::Let, false);
       }},
      {{"cvc5-parse-flat", "cvc5 --parse-only, define-funs, less start-up"},
       [] {
         return std::make_unique<Cvc5ParseCase>(SMTLIBEncoding::Flat, false);
       }},
      {{"tool", "zorv-translate --export-smtlib, whole process"},
       [] { return std::make_unique<ToolCase>(false); }},
      {{"tool-inline", "zorv-translate --export-smtlib with inlining"},
       [] { return std::make_unique<ToolCase>(true); }},
      {{"cvc5-echo", "cvc5 --parse-only -o raw-benchmark, define-funs, whole"},
       [] {
         // The last argument turns echoing on, which skips the start-up baseline, so this entry
         // reports the whole process.
         return std::make_unique<Cvc5ParseCase>(SMTLIBEncoding::Flat, true);
       }},
  };
  return cases;
}

} // namespace

const std::vector<CaseInfo> &zorv::bench::allCases() {
  // Copied from the registry once, so callers may keep the reference for the rest of the program.
  // The copied pointers refer to string literals and stay valid.
  static const std::vector<CaseInfo> infos = [] {
    std::vector<CaseInfo> list;
    for (const Registered &r : registry())
      list.push_back(r.info);
    return list;
  }();
  return infos;
}

// Returns a new case on which `setUp` must succeed before `run`. An unknown name gives null, so a
// caller taking names from outside has to check.
std::unique_ptr<Case> zorv::bench::makeCase(const std::string &name) {
  for (const Registered &r : registry())
    if (name == r.info.name)
      return r.make();
  return nullptr;
}
