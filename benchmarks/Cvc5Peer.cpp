//===- Cvc5Peer.cpp - The workloads through cvc5's C++ API ----------------===//
#include "Peers.h"

#include <cvc5/cvc5.h>

#include <vector>

using namespace zorv::bench;

namespace {

/// The workload builder over cvc5's C++ API.
class Cvc5Builder {
public:
  using Term = cvc5::Term;
  // What one scope declares and asserts, each in the order of the calls, which is also the order
  // print() writes them in.
  struct Script {
    std::vector<cvc5::Term> declarations;
    std::vector<cvc5::Term> assertions;
  };

  explicit Cvc5Builder(cvc5::Solver &s)
      : s(s), bv(s.mkBitVectorSort(32)), integer(s.getIntegerSort()) {}

  // One entry per beginScope. Declarations and assertions go to the last entry, so beginScope must
  // come before the first of them.
  std::vector<Script> scripts;

  void beginScope() { scripts.emplace_back(); }
  void endScope() {}
  Term declareBV(const std::string &name) { return declare(bv, name); }
  Term declareIntFun(const std::string &name) {
    return declare(s.mkFunctionSort({integer}, integer), name);
  }
  // Keeps the low 32 bits, so larger values wrap: 0x100000005 becomes 5.
  Term bvConst(uint64_t k) { return s.mkBitVector(32, k & 0xffffffff); }
  Term bvAdd(Term a, Term b) {
    return s.mkTerm(cvc5::Kind::BITVECTOR_ADD, {a, b});
  }
  Term bvUlt(Term a, Term b) {
    return s.mkTerm(cvc5::Kind::BITVECTOR_ULT, {a, b});
  }
  Term eq(Term a, Term b) { return s.mkTerm(cvc5::Kind::EQUAL, {a, b}); }
  Term intConst(int64_t k) { return s.mkInteger(k); }
  Term intAdd(Term a, Term b) { return s.mkTerm(cvc5::Kind::ADD, {a, b}); }
  Term intGe(Term a, Term b) { return s.mkTerm(cvc5::Kind::GEQ, {a, b}); }
  Term apply(Term f, Term a) {
    return s.mkTerm(cvc5::Kind::APPLY_UF, {f, a});
  }
  // The calls must come as beginForall, beginPattern, endForall. There is one slot each for the
  // variable and the body, so a quantifier has to be finished before the next begins.
  Term beginForall(const std::string &name) {
    bound = s.mkVar(integer, name);
    return bound;
  }
  Term beginPattern(Term b) {
    // The body is parked here until endForall; returning the same variable lets the pattern refer
    // to the one the body uses.
    body = b;
    return bound;
  }
  Term endForall(Term pattern) {
    Term vars = s.mkTerm(cvc5::Kind::VARIABLE_LIST, {bound});
    Term patterns = s.mkTerm(
        cvc5::Kind::INST_PATTERN_LIST,
        {s.mkTerm(cvc5::Kind::INST_PATTERN, {pattern})});
    return s.mkTerm(cvc5::Kind::FORALL, {vars, body, patterns});
  }
  void assertTerm(Term t) { scripts.back().assertions.push_back(t); }
  // Nothing to record, because print() ends every script with its own check-sat.
  void checkSat() {}

private:
  Term declare(cvc5::Sort sort, const std::string &name) {
    Term t = s.mkConst(sort, name);
    scripts.back().declarations.push_back(t);
    return t;
  }
  cvc5::Solver &s;
  cvc5::Sort bv, integer;
  Term bound, body;
};

} // namespace

// The solver is declared first, so the terms in `scripts` are destroyed before it.
struct Cvc5Workload::State {
  cvc5::Solver solver;
  std::vector<Cvc5Builder::Script> scripts;
};

Cvc5Workload::Cvc5Workload() : state(std::make_unique<State>()) {}
// Defined here because State is incomplete in the header, and unique_ptr needs the full type to
// delete it.
Cvc5Workload::~Cvc5Workload() = default;

void Cvc5Workload::build(Workload w, size_t n) {
  Cvc5Builder builder(state->solver);
  buildWorkload(w, n, builder);
  state->scripts = std::move(builder.scripts);
}

uint64_t Cvc5Workload::print(std::string &out) {
  for (const Cvc5Builder::Script &script : state->scripts) {
    out += "(set-logic ALL)\n";
    for (const cvc5::Term &d : script.declarations) {
      cvc5::Sort sort = d.getSort();
      out += "(declare-fun ";
      out += d.toString();
      out += " (";
      // A function sort is split into domain and codomain: an Int to Int function `f` prints as
      // "(declare-fun f (Int) Int)". Other sorts leave the parentheses empty.
      if (sort.isFunction()) {
        bool first = true;
        for (const cvc5::Sort &domain : sort.getFunctionDomainSorts()) {
          if (!first)
            out += ' ';
          first = false;
          out += domain.toString();
        }
        sort = sort.getFunctionCodomainSort();
      }
      out += ") ";
      out += sort.toString();
      out += ")\n";
    }
    for (const cvc5::Term &a : script.assertions) {
      out += "(assert ";
      out += a.toString();
      out += ")\n";
    }
    // The reset clears the declarations and the logic, so the next scope can start with its own
    // set-logic.
    out += "(check-sat)\n(reset)\n";
  }
  return out.size();
}
