//===- Z3Peer.cpp - The workloads through z3's C API ----------------------===//
#include "Peers.h"

#include <z3.h>

#include <cassert>
#include <cstring>
#include <vector>

using namespace zorv::bench;

namespace {

/// The errors of one context, kept instead of aborting.
thread_local std::string *z3Errors = nullptr;
// Keeps the first message only, since later errors often just follow from it. An error raised
// while z3Errors is null is dropped.
void recordError(Z3_context context, Z3_error_code code) {
  if (z3Errors && z3Errors->empty())
    *z3Errors = Z3_get_error_msg(context, code);
}

Z3_context makeContext() {
  Z3_config config = Z3_mk_config();
  // A context made this way keeps its terms alive without reference counting, so handles stay
  // valid until Z3_del_context. The configuration is read only during creation and can go right
  // after.
  Z3_context context = Z3_mk_context(config);
  Z3_del_config(config);
  Z3_set_error_handler(context, recordError);
  Z3_set_ast_print_mode(context, Z3_PRINT_SMTLIB2_COMPLIANT);
  return context;
}

/// The workload builder over z3's C API.
class Z3Builder {
public:
  using Term = Z3_ast;
  struct Script {
    std::vector<Z3_ast> assertions;
  };

  explicit Z3Builder(Z3_context c)
      : c(c), bv(Z3_mk_bv_sort(c, 32)), integer(Z3_mk_int_sort(c)) {}

  std::vector<Script> scripts;

  // Each scope becomes a separate script, and assertTerm adds to the newest, so a scope must be
  // open before the first assertion.
  void beginScope() { scripts.emplace_back(); }
  void endScope() {}
  Term declareBV(const std::string &name) {
    return Z3_mk_const(c, Z3_mk_string_symbol(c, name.c_str()), bv);
  }
  Term declareIntFun(const std::string &name) {
    Z3_func_decl f = Z3_mk_func_decl(c, Z3_mk_string_symbol(c, name.c_str()),
                                     1, &integer, integer);
    // Term is a single handle type, so the declaration travels as an AST and apply converts it
    // back.
    return Z3_func_decl_to_ast(c, f);
  }
  Term bvConst(uint64_t k) {
    return Z3_mk_unsigned_int64(c, k & 0xffffffff, bv);
  }
  Term bvAdd(Term a, Term b) { return Z3_mk_bvadd(c, a, b); }
  Term bvUlt(Term a, Term b) { return Z3_mk_bvult(c, a, b); }
  Term eq(Term a, Term b) { return Z3_mk_eq(c, a, b); }
  Term intConst(int64_t k) { return Z3_mk_int64(c, k, integer); }
  Term intAdd(Term a, Term b) {
    Z3_ast args[] = {a, b};
    return Z3_mk_add(c, 2, args);
  }
  Term intGe(Term a, Term b) { return Z3_mk_ge(c, a, b); }
  Term apply(Term f, Term a) {
    return Z3_mk_app(c, Z3_to_func_decl(c, f), 1, &a);
  }
  Term beginForall(const std::string &name) {
    // The bound variable is an ordinary constant that Z3_mk_forall_const later abstracts, so body
    // and pattern can share this handle.
    bound = Z3_mk_const(c, Z3_mk_string_symbol(c, name.c_str()), integer);
    return bound;
  }
  Term beginPattern(Term b) {
    body = b;
    return bound;
  }
  Term endForall(Term pattern) {
    Z3_pattern p = Z3_mk_pattern(c, 1, &pattern);
    Z3_app var = Z3_to_app(c, bound);
    return Z3_mk_forall_const(c, 0, 1, &var, 1, &p, body);
  }
  void assertTerm(Term t) { scripts.back().assertions.push_back(t); }
  // Nothing to record: the printer adds the (check-sat) itself.
  void checkSat() {}

private:
  Z3_context c;
  Z3_sort bv, integer;
  Z3_ast bound = nullptr, body = nullptr;
};

} // namespace

// The scripts hold handles owned by the context, so they must not be used after the State is
// destroyed.
struct Z3Workload::State {
  Z3_context context = makeContext();
  std::vector<Z3Builder::Script> scripts;
  std::string error;
  ~State() { Z3_del_context(context); }
};

Z3Workload::Z3Workload() : state(std::make_unique<State>()) {}
Z3Workload::~Z3Workload() = default;
const std::string &Z3Workload::error() const { return state->error; }

void Z3Workload::build(Workload w, size_t n) {
  Z3Builder builder(state->context);
  buildWorkload(w, n, builder);
  state->scripts = std::move(builder.scripts);
}

uint64_t Z3Workload::print() {
  // Set only for the duration of the call; both ways out of the loop reach the reset below.
  z3Errors = &state->error;
  uint64_t bytes = 0;
  for (const Z3Builder::Script &script : state->scripts) {
    // Every assertion but the last is an assumption; the printer writes
    // them all as assertions, then (check-sat).
    size_t count = script.assertions.size();
    // With three assertions, two go in as assumptions and the third as the formula. buildWorkload
    // puts at least one in every script, so count - 1 does not wrap.
    const char *text = Z3_benchmark_to_smtlib_string(
        state->context, "", "", "unknown", "", unsigned(count - 1),
        script.assertions.data(), script.assertions[count - 1]);
    if (!state->error.empty() || !text)
      break;
    // The string belongs to z3 and may be overwritten by the next call, so it is measured at once.
    bytes += std::strlen(text);
  }
  z3Errors = nullptr;
  return state->error.empty() ? bytes : 0;
}

// Returns the number of assertions parsed, or -1 on failure. The error string must be empty on
// entry, since any text in it counts as a failure.
long zorv::bench::z3ParseFile(const std::string &path, std::string &error) {
  Z3_context context = makeContext();
  z3Errors = &error;
  Z3_ast_vector assertions = Z3_parse_smtlib2_file(
      context, path.c_str(), 0, nullptr, nullptr, 0, nullptr, nullptr);
  long count = error.empty() && assertions
                   ? long(Z3_ast_vector_size(context, assertions))
                   : -1;
  z3Errors = nullptr;
  Z3_del_context(context);
  return count;
}
