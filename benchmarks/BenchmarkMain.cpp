//===- BenchmarkMain.cpp - The cases under Google Benchmark ---------------===//
//
// One benchmark per case and workload, named CASE/WORKLOAD/N, at 10^4 and
// 10^5 operations; --zorv_large adds 10^6. Output bytes and IR operations
// are reported as counters. Peak memory needs a process per case: see
// zorv-bench.
//
//===----------------------------------------------------------------------===//
#include "Cases.h"
#include "Measure.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace zorv::bench;

namespace {

CaseConfig benchConfig() {
  CaseConfig config;
  config.toolPath = ZORV_BENCH_TOOL;
  if (const char *scratch = std::getenv("ZORV_BENCH_SCRATCH"))
    config.scratchDir = scratch;
  return config;
}

void runCase(benchmark::State &state, std::string name, Workload w) {
  size_t n = size_t(state.range(0));
  std::unique_ptr<Case> measured = makeCase(name);
  std::string error;
  if (!measured->setUp(w, n, benchConfig(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    double t0 = now();
    RunResult result = measured->run();
    double elapsed = now() - t0;
    if (!result.ok) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    state.SetIterationTime(result.seconds >= 0 ? result.seconds : elapsed);
    bytes = result.bytes;
    measured->tearDownRun();
  }
  state.counters["bytes"] = double(bytes);
  if (uint64_t ops = measured->operations())
    state.counters["ops"] = double(ops);
}

} // namespace

int main(int argc, char **argv) {
  bool large = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--zorv_large") == 0) {
      large = true;
      for (int j = i; j + 1 < argc; ++j)
        argv[j] = argv[j + 1];
      --argc;
      break;
    }
  for (const CaseInfo &info : allCases())
    for (Workload w : allWorkloads) {
      auto *b = benchmark::RegisterBenchmark(
          (std::string(info.name) + "/" + workloadName(w)).c_str(), runCase,
          std::string(info.name), w);
      b->Arg(10000)->Arg(100000);
      if (large)
        b->Arg(1000000);
      b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // The solvers' printers recurse as deep as the formula.
  runWithStack(size_t(4) << 30, [] { benchmark::RunSpecifiedBenchmarks(); });
  benchmark::Shutdown();
  return 0;
}
