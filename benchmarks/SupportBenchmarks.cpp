//===- SupportBenchmarks.cpp - The name generator and the indenting stream ===//
//
// Micro benchmarks of the two pieces every exported symbol and every byte of
// output pass through, at 10^5 and 10^6 names or let lines per iteration.
//
//===----------------------------------------------------------------------===//
#include "zorv/Support/IndentedOstream.h"
#include "zorv/Support/Namespace.h"

#include "dravn/Twine.h"
#include "dravn/raw_ostream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace zorv;

namespace {

void addCounters(benchmark::State &state, int64_t perIteration) {
  state.SetItemsProcessed(state.iterations() * perIteration);
}

/// The let names of one large assertion: "tmp" asked for over and over.
void BM_NamespaceSameBase(benchmark::State &state) {
  int64_t n = state.range(0);
  for (auto _ : state) {
    Namespace names;
    names.reserve("");
    for (int64_t i = 0; i < n; ++i)
      benchmark::DoNotOptimize(names.newName("tmp").data());
  }
  addCounters(state, n);
}

/// A scope with declarations, quantifiers and lets: fresh names rendered
/// from twines (some of them shaped like numbered names, as "c_12" is),
/// bound-variable names that repeat, and let names.
void BM_NamespaceMixedBases(benchmark::State &state) {
  int64_t n = state.range(0);
  const char *bound[] = {"x", "y", "z", "i", "j", "k", "p", "q"};
  for (auto _ : state) {
    Namespace names;
    names.reserve("");
    for (int64_t i = 0; i < n; ++i) {
      dravn::StringRef name;
      switch (i % 10) {
      case 0:
        name = names.newName(dravn::Twine("c_") + dravn::Twine(uint64_t(i)));
        break;
      case 1:
        name = names.newName(dravn::Twine("f") + dravn::Twine(uint64_t(i)));
        break;
      case 2:
      case 3:
        name = names.newName(bound[i % 8]);
        break;
      default:
        name = names.newName("tmp");
        break;
      }
      benchmark::DoNotOptimize(name.data());
    }
  }
  addCounters(state, n);
}

/// The let lines of the export, piece by piece as the expression printer
/// writes them, into `sink`.
void writeLetLines(dravn::raw_ostream &sink, int64_t n,
                   const std::vector<std::string> &letNames) {
  raw_indented_ostream os(sink);
  os << "(assert ";
  os.indentTo(8);
  for (int64_t i = 2; i < n; ++i) {
    os << "(let ((" << letNames[size_t(i)] << " ";
    os << "(" << "bvadd";
    os << " " << letNames[size_t(i - 1)];
    os << " " << letNames[size_t(i - 2)];
    os << ")";
    os << "))\n";
    os.indentTo(8);
  }
  os << letNames[size_t(n - 1)] << ")\n";
}

std::vector<std::string> letNamesFor(int64_t n) {
  std::vector<std::string> letNames;
  for (int64_t i = 0; i < n; ++i)
    letNames.push_back("tmp_" + std::to_string(i));
  return letNames;
}

void BM_IndentedLetLinesIntoString(benchmark::State &state) {
  int64_t n = state.range(0);
  std::vector<std::string> letNames = letNamesFor(n);
  std::string text;
  for (auto _ : state) {
    text.clear();
    dravn::raw_string_ostream sink(text);
    writeLetLines(sink, n, letNames);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
  addCounters(state, n);
}

/// The same into a buffered stream that drops the text: the stream's own
/// cost, without the string's.
void BM_IndentedLetLinesIntoBuffer(benchmark::State &state) {
  int64_t n = state.range(0);
  std::vector<std::string> letNames = letNamesFor(n);
  uint64_t bytes = 0;
  for (auto _ : state) {
    dravn::raw_null_ostream sink;
    writeLetLines(sink, n, letNames);
    bytes = sink.tell();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(bytes));
  addCounters(state, n);
}

BENCHMARK(BM_NamespaceSameBase)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NamespaceMixedBases)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentedLetLinesIntoString)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentedLetLinesIntoBuffer)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace
