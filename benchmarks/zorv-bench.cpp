//===- zorv-bench.cpp - Runs one case and reports it as a JSON line -------===//
//
//   zorv-bench CASE WORKLOAD N [--min-runs R] [--min-time S] [--max-time M]
//              [--scratch DIR] [--tool PATH] [--cvc5 PATH]
//   zorv-bench --prepare WORKLOAD N [--scratch DIR]
//   zorv-bench --list
//
// --prepare writes the input files of a workload, so that the processes
// that measure do not first build and free large texts.
// The case runs at least R times and until S seconds have passed, but stops
// repeating once M seconds have passed (default 60); the
// report gives the fastest and the median run in CPU seconds (user and
// system, of this process or of the child the case runs) and the fastest
// in wall-clock seconds. Peak memory is measured on
// the first run, which starts from a fresh high-water mark.
//
//===----------------------------------------------------------------------===//
#include "Cases.h"
#include "Measure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zorv::bench;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: zorv-bench CASE WORKLOAD N [--min-runs R] "
               "[--min-time S] [--max-time M] [--scratch DIR] [--tool PATH] "
               "[--cvc5 PATH]\n"
               "       zorv-bench --prepare WORKLOAD N [--scratch DIR]\n"
               "       zorv-bench --list\n");
  return 2;
}

std::string jsonString(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if ((unsigned char)c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const CaseInfo &info : allCases())
      std::printf("%-16s %s\n", info.name, info.description);
    return 0;
  }
  if (argc < 4)
    return usage();
  std::string caseName = argv[1];
  std::optional<Workload> workload = parseWorkload(argv[2]);
  char *end = nullptr;
  size_t n = std::strtoull(argv[3], &end, 10);
  if (!workload || *end || n == 0)
    return usage();
  CaseConfig config;
  config.toolPath = ZORV_BENCH_TOOL;
  unsigned minRuns = 3;
  double minTime = 1.0, maxTime = 60.0;
  for (int i = 4; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc)
      return usage();
    std::string value = argv[++i];
    if (flag == "--min-runs")
      minRuns = unsigned(std::max(1, std::atoi(value.c_str())));
    else if (flag == "--min-time")
      minTime = std::atof(value.c_str());
    else if (flag == "--max-time")
      maxTime = std::atof(value.c_str());
    else if (flag == "--scratch")
      config.scratchDir = value;
    else if (flag == "--tool")
      config.toolPath = value;
    else if (flag == "--cvc5")
      config.cvc5Path = value;
    else
      return usage();
  }
  if (caseName == "--prepare") {
    std::string error;
    if (!prepareInputs(*workload, n, config, error)) {
      std::fprintf(stderr, "zorv-bench: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (!makeCase(caseName)) {
    std::fprintf(stderr, "zorv-bench: unknown case '%s' (see --list)\n",
                 caseName.c_str());
    return 2;
  }

  std::string error;
  bool ok = true;
  std::vector<double> times, wallTimes;
  uint64_t bytes = 0, peak = 0, ops = 0, inputBytes = 0;
  // The solvers' printers recurse as deep as the formula. The case lives
  // and dies on that one thread: cvc5 keeps its term store per thread.
  runWithStack(size_t(4) << 30, [&] {
    std::unique_ptr<Case> measured = makeCase(caseName);
    auto finish = [&] {
      ops = measured->operations();
      inputBytes = measured->inputBytes();
    };
    if (!measured->setUp(*workload, n, config, error)) {
      ok = false;
      return;
    }
    double started = now();
    auto more = [&] {
      double spent = now() - started;
      if (times.empty())
        return true;
      if (spent >= maxTime || times.size() >= 100)
        return false;
      return times.size() < minRuns || spent < minTime;
    };
    while (more()) {
      uint64_t base = times.empty() ? startMemoryWindow() : 0;
      double t0 = now(), c0 = cpuNow();
      RunResult result = measured->run();
      double elapsed = now() - t0, cpu = cpuNow() - c0;
      if (times.empty())
        peak = result.seconds >= 0 ? result.peakBytes
               : peakRSS() > base  ? peakRSS() - base
                                   : 0;
      if (!result.ok) {
        ok = false;
        error = result.error.empty() ? "run failed" : result.error;
        finish();
        return;
      }
      times.push_back(result.seconds >= 0 ? result.seconds : cpu);
      wallTimes.push_back(result.wallSeconds >= 0 ? result.wallSeconds
                                                  : elapsed);
      bytes = result.bytes;
      measured->tearDownRun();
    }
    finish();
  });

  std::sort(times.begin(), times.end());
  std::sort(wallTimes.begin(), wallTimes.end());
  double best = times.empty() ? 0 : times.front();
  double median = times.empty() ? 0 : times[times.size() / 2];
  double wallBest = wallTimes.empty() ? 0 : wallTimes.front();
  std::printf("{\"case\": %s, \"workload\": %s, \"n\": %zu, \"ok\": %s, "
              "\"error\": %s, \"ops\": %llu, \"input_bytes\": %llu, "
              "\"bytes\": %llu, \"runs\": %zu, \"seconds_min\": %.6f, "
              "\"seconds_median\": %.6f, \"wall_seconds_min\": %.6f, "
              "\"peak_bytes\": %llu}\n",
              jsonString(caseName).c_str(),
              jsonString(workloadName(*workload)).c_str(), n,
              ok ? "true" : "false", jsonString(error).c_str(),
              (unsigned long long)ops, (unsigned long long)inputBytes,
              (unsigned long long)bytes, times.size(), best, median, wallBest,
              (unsigned long long)peak);
  return ok ? 0 : 1;
}
