//===- Workloads.h - The formulas every benchmark measures ----------------===//
//
// Each workload is written once, against a small builder interface, and
// replayed into every representation that is measured: the textual IR, our
// IR, z3's and cvc5's term graphs, and SMT-LIB text for the solvers' parsers.
// So every tool sees exactly the same DAG.
//
// A builder B provides a handle type B::Term and:
//   beginScope(), endScope()          one solver scope (one script)
//   declareBV(name), declareIntFun(name), bvConst(k)
//   bvAdd(a, b), bvUlt(a, b), eq(a, b)
//   intConst(k), intAdd(a, b), intGe(a, b), apply(f, a)
//   beginForall(name) -> bound variable
//   beginPattern(body) -> the bound variable as seen by the pattern
//   endForall(pattern) -> the quantifier
//   assertTerm(t), checkSat()
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_BENCHMARKS_WORKLOADS_H
#define ZORV_BENCHMARKS_WORKLOADS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorv::bench {

enum class Workload { Ladder, Chain, Tree, Quantifiers, Scopes };

inline constexpr Workload allWorkloads[] = {
    Workload::Ladder, Workload::Chain, Workload::Tree, Workload::Quantifiers,
    Workload::Scopes};

const char *workloadName(Workload w);
std::optional<Workload> parseWorkload(const std::string &name);

/// IR operations per repeated unit of the quantifier and scope workloads, so
/// that every workload of size n holds about n operations.
inline constexpr size_t opsPerQuantifier = 12;
inline constexpr size_t opsPerScope = 10;

template <typename B> void buildWorkload(Workload w, size_t n, B &b) {
  using Term = typename B::Term;
  switch (w) {
  case Workload::Ladder: {
    // n_i = n_{i-1} + n_{i-2}: every node has two uses.
    b.beginScope();
    Term x = b.declareBV("x"), y = b.declareBV("y");
    Term older = x, newer = y;
    for (size_t i = 0; i < n; ++i) {
      Term next = b.bvAdd(newer, older);
      older = newer;
      newer = next;
    }
    b.assertTerm(b.eq(newer, x));
    b.checkSat();
    b.endScope();
    return;
  }
  case Workload::Chain: {
    // n_i = n_{i-1} + y: every node has one use.
    b.beginScope();
    Term x = b.declareBV("x"), y = b.declareBV("y");
    Term last = x;
    for (size_t i = 0; i < n; ++i)
      last = b.bvAdd(last, y);
    b.assertTerm(b.eq(last, x));
    b.checkSat();
    b.endScope();
    return;
  }
  case Workload::Tree: {
    // A complete binary tree in heap order: node i has children 2i and
    // 2i+1. Half the operations are additions, the other half the leaves,
    // distinct constants, so that no two subtrees are equal (the solvers
    // would otherwise share them). Every node has one use.
    b.beginScope();
    Term x = b.declareBV("x");
    size_t inner = std::max<size_t>(1, n / 2);
    std::vector<Term> nodes(inner + 1);
    auto child = [&](size_t i) {
      return i > inner ? b.bvConst(uint64_t(i)) : nodes[i];
    };
    for (size_t i = inner; i >= 1; --i) {
      Term left = child(2 * i);
      nodes[i] = b.bvAdd(left, child(2 * i + 1));
    }
    b.assertTerm(b.eq(nodes[1], x));
    b.checkSat();
    b.endScope();
    return;
  }
  case Workload::Quantifiers: {
    // forall x. f(x) + k >= f(x + 1), with the pattern f(x), once per k.
    b.beginScope();
    Term f = b.declareIntFun("f");
    size_t count = std::max<size_t>(1, n / opsPerQuantifier);
    for (size_t k = 0; k < count; ++k) {
      Term x = b.beginForall("x");
      Term body = b.intGe(b.intAdd(b.apply(f, x), b.intConst(int64_t(k))),
                          b.apply(f, b.intAdd(x, b.intConst(1))));
      Term px = b.beginPattern(body);
      b.assertTerm(b.endForall(b.apply(f, px)));
    }
    b.checkSat();
    b.endScope();
    return;
  }
  case Workload::Scopes: {
    // Many small scripts: is there x, y with x + y < x (unsigned)?
    size_t count = std::max<size_t>(1, n / opsPerScope);
    for (size_t k = 0; k < count; ++k) {
      b.beginScope();
      Term x = b.declareBV("x"), y = b.declareBV("y");
      b.assertTerm(b.bvUlt(b.bvAdd(x, y), x));
      b.checkSat();
      b.endScope();
    }
    return;
  }
  }
}

/// The workload as textual IR.
std::string makeIRText(Workload w, size_t n);

/// How SMT-LIB text for the solvers' parsers shares subterms.
enum class SMTLIBEncoding {
  /// Nested lets inside each assertion, one per operation, as our export
  /// writes them without inlining.
  Let,
  /// One zero-argument define-fun per operation; assertions name the root.
  Flat,
};
const char *encodingName(SMTLIBEncoding e);

/// The workload as an SMT-LIB script.
std::string makeSMTLIBText(Workload w, size_t n, SMTLIBEncoding encoding);

} // namespace zorv::bench

#endif
