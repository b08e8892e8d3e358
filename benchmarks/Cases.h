//===- Cases.h - One measured activity on one workload --------------------===//
//
// A case prepares everything it needs untimed (setUp), then does the
// measured work once per run. Both drivers, Google Benchmark and the
// standalone one, run the same cases.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_BENCHMARKS_CASES_H
#define ZORV_BENCHMARKS_CASES_H

#include "Workloads.h"

#include <memory>
#include <string>
#include <vector>

namespace zorv::bench {

struct CaseConfig {
  /// Where input files are written.
  std::string scratchDir = "/tmp";
  /// The host tool, for the end-to-end cases.
  std::string toolPath;
  /// The cvc5 executable, for its parser.
  std::string cvc5Path = "cvc5";
};

struct RunResult {
  bool ok = true;
  std::string error;
  /// Bytes written (printers) or read (parsers).
  uint64_t bytes = 0;
  /// Cases that run a child process time and measure it themselves (CPU
  /// and wall seconds); negative means the driver's clocks and memory
  /// window apply.
  double seconds = -1;
  double wallSeconds = -1;
  uint64_t peakBytes = 0;
};

class Case {
public:
  virtual ~Case();
  /// Untimed preparation; false (with `error`) when the case cannot run.
  virtual bool setUp(Workload w, size_t n, const CaseConfig &config,
                     std::string &error) = 0;
  /// One measured run.
  virtual RunResult run() = 0;
  /// Untimed cleanup after each run.
  virtual void tearDownRun() {}
  /// Operations in the IR of the workload, if the case knows them.
  virtual uint64_t operations() const { return 0; }
  /// Size of the input file the case reads, if any.
  virtual uint64_t inputBytes() const { return 0; }
};

struct CaseInfo {
  const char *name;
  const char *description;
};
/// Writes the input files of a workload (textual IR, SMT-LIB with lets and
/// with define-funs) into the scratch directory, unless they exist.
bool prepareInputs(Workload w, size_t n, const CaseConfig &config,
                   std::string &error);

/// Every case, in the order the report lists them.
const std::vector<CaseInfo> &allCases();
std::unique_ptr<Case> makeCase(const std::string &name);

} // namespace zorv::bench

#endif
