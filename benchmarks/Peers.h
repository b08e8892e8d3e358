//===- Peers.h - The same workloads through the solvers' own APIs ---------===//
//
// What a user who writes SMT-LIB through a solver would do instead of using
// this library: build the formula with the solver's API and print it with
// the solver's printer, or hand the solver SMT-LIB text to parse.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_BENCHMARKS_PEERS_H
#define ZORV_BENCHMARKS_PEERS_H

#include "Workloads.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zorv::bench {

/// A workload built through z3's C API, one benchmark per solver scope.
class Z3Workload {
public:
  Z3Workload();
  ~Z3Workload();
  Z3Workload(const Z3Workload &) = delete;
  Z3Workload &operator=(const Z3Workload &) = delete;

  void build(Workload w, size_t n);
  /// Prints every scope with Z3_benchmark_to_smtlib_string; returns the
  /// number of bytes printed, 0 on an error (see error()).
  uint64_t print();
  const std::string &error() const;

  struct State;

private:
  std::unique_ptr<State> state;
};

/// Parses the SMT-LIB file at `path` with Z3_parse_smtlib2_file in a fresh
/// context; returns the number of assertions, -1 on an error.
long z3ParseFile(const std::string &path, std::string &error);

/// A workload built through cvc5's C++ API.
class Cvc5Workload {
public:
  Cvc5Workload();
  ~Cvc5Workload();
  Cvc5Workload(const Cvc5Workload &) = delete;
  Cvc5Workload &operator=(const Cvc5Workload &) = delete;

  void build(Workload w, size_t n);
  /// Writes every scope as a script made of Sort::toString and
  /// Term::toString pieces into `out`; returns its size.
  uint64_t print(std::string &out);

  struct State;

private:
  std::unique_ptr<State> state;
};

} // namespace zorv::bench

#endif
