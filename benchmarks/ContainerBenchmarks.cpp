//===- ContainerBenchmarks.cpp - The export's value numbers against abseil ===//
//
// The export gives every value of a solver scope a number the first time it
// meets it, in a table of its own (ValueNumbers) rather than abseil's
// flat_hash_map. This measures both on the export's access pattern: the
// ladder n_i = bvadd(n_i-1, n_i-2) built with the op builders, each result
// numbered in program order after its two operands are looked up, both
// tables reserved for the value count first, as the export does.
//
//===----------------------------------------------------------------------===//
#include "ValueBindings.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/ZORVContext.h"

#include "absl/container/flat_hash_map.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace zorv;

namespace {

/// The ladder's operations in program order, with the IR that holds them.
struct Ladder {
  explicit Ladder(int64_t n) {
    module = ModuleOp::create(&context);
    OpBuilder builder(&context);
    builder.setInsertionPointToEnd(module.getBody());
    Location loc = Location::unknown();
    Type bv32 = smt::BitVectorType::get(&context, 32);
    Value a = builder.create<smt::DeclareFunOp>(loc, bv32, "a").getResult();
    Value b = builder.create<smt::DeclareFunOp>(loc, bv32, "b").getResult();
    values = {a, b};
    for (int64_t i = 2; i < n; ++i) {
      Operation *op = builder
                          .create<smt::BVAddOp>(loc, values[size_t(i - 1)],
                                                values[size_t(i - 2)])
                          .getOperation();
      ops.push_back(op);
      values.push_back(op->getResult(0));
    }
  }
  ZORVContext context;
  ModuleOp module;
  std::vector<Operation *> ops;
  std::vector<Value> values;
};

void BM_ValueNumbersExportTable(benchmark::State &state) {
  Ladder ladder(state.range(0));
  for (auto _ : state) {
    smt::detail::ValueNumbers numbers;
    numbers.reserve(ladder.values.size());
    uint32_t next = 0;
    bool inserted;
    for (Operation *op : ladder.ops) {
      for (unsigned i = 0; i < 2; ++i) {
        uint32_t id =
            numbers.findOrInsert(op->getOperand(i).getImpl(), next, inserted);
        next += inserted;
        benchmark::DoNotOptimize(id);
      }
      numbers.findOrInsert(op->getResult(0).getImpl(), next, inserted);
      next += inserted;
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(ladder.ops.size()));
}

void BM_ValueNumbersAbseilMap(benchmark::State &state) {
  Ladder ladder(state.range(0));
  for (auto _ : state) {
    absl::flat_hash_map<const detail::ValueImpl *, uint32_t> numbers;
    numbers.reserve(ladder.values.size());
    for (Operation *op : ladder.ops) {
      for (unsigned i = 0; i < 2; ++i) {
        auto [entry, inserted] = numbers.try_emplace(
            op->getOperand(i).getImpl(), uint32_t(numbers.size()));
        benchmark::DoNotOptimize(entry->second);
      }
      numbers.try_emplace(op->getResult(0).getImpl(), uint32_t(numbers.size()));
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(ladder.ops.size()));
}

} // namespace

BENCHMARK(BM_ValueNumbersExportTable)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueNumbersAbseilMap)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
