//===- FuzzSupport.h - What every fuzz target checks after an export -------===//
//
// A fuzz target must not only survive its input: an export that succeeds
// must have written a well-formed script, and one that fails must have said
// why. These checks abort, so libFuzzer keeps the input as a finding.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_FUZZ_FUZZSUPPORT_H
#define ZORV_FUZZ_FUZZSUPPORT_H

#include "zorv/IR/Operation.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/raw_ostream.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef ZORV_FUZZ_HAVE_EXPORT
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"
#endif

namespace zorv::fuzz {

[[noreturn]] inline void fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

/// Counts the errors reported to a context and renders each one, so that the
/// diagnostic printer (source line, caret) runs on every fuzz input too.
class DiagnosticCounter {
public:
  explicit DiagnosticCounter(ZORVContext &context) : context(context) {
    context.setDiagnosticHandler([this](const Diagnostic &diagnostic) {
      if (diagnostic.severity == DiagnosticSeverity::Error)
        ++errors;
      std::string text;
      dravn::raw_string_ostream os(text);
      this->context.printDiagnostic(diagnostic, os);
      if (text.empty())
        fail("a diagnostic printed as nothing", diagnostic.message);
    });
  }
  ~DiagnosticCounter() { context.setDiagnosticHandler(nullptr); }
  unsigned errors = 0;

private:
  ZORVContext &context;
};

/// The heads of the top-level commands of a script, or a description of
/// what makes it malformed. Well-formed means: only comments, blanks and
/// parenthesised commands at the top level; balanced parentheses; quoted
/// symbols closed and free of '\' ; no control bytes but the line feed; no
/// bytes above 0x7e outside quoted symbols.
inline bool scanScript(const std::string &script,
                       std::vector<std::string> &heads, std::string &problem) {
  size_t depth = 0;
  bool wantHead = false;
  for (size_t i = 0; i < script.size(); ++i) {
    unsigned char c = (unsigned char)script[i];
    auto at = [&](const char *what) {
      problem = std::string(what) + " at byte " + std::to_string(i);
      return false;
    };
    if (c == '|') {
      size_t close = script.find('|', i + 1);
      if (close == std::string::npos)
        return at("unterminated quoted symbol");
      for (size_t j = i + 1; j < close; ++j) {
        unsigned char q = (unsigned char)script[j];
        if (q == '\\' || q < 0x20 || q == 0x7f)
          return at("'\\' or a control byte in a quoted symbol");
      }
      if (depth == 0)
        return at("quoted symbol outside a command");
      if (wantHead) {
        heads.push_back(script.substr(i, close + 1 - i));
        wantHead = false;
      }
      i = close;
      continue;
    }
    if (c == ';' && depth == 0) {
      while (i < script.size() && script[i] != '\n')
        ++i;
      continue;
    }
    if (c == '\n' || c == ' ')
      continue;
    if (c < 0x20 || c >= 0x7f)
      return at("control or non-ASCII byte outside a quoted symbol");
    if (c == '(') {
      if (depth == 0)
        wantHead = true;
      ++depth;
      continue;
    }
    if (c == ')') {
      if (depth == 0)
        return at("unbalanced ')'");
      --depth;
      wantHead = false;
      continue;
    }
    if (depth == 0)
      return at("text outside a command");
    if (wantHead) {
      size_t end = script.find_first_of(" \n()|", i);
      heads.push_back(script.substr(i, end - i));
      wantHead = false;
    }
  }
  if (depth != 0) {
    problem = "unclosed '(' at the end";
    return false;
  }
  return true;
}

#ifdef ZORV_FUZZ_HAVE_EXPORT
/// Exports `top` with and without inlining, and with values shared across
/// assertions, and checks every run: a failure comes with an error
/// diagnostic, a success with a well-formed script and none, and all runs
/// agree on success and on the commands written (sharing only adds
/// define-funs).
inline void exportAndCheck(Operation *top, DiagnosticCounter &diagnostics) {
  constexpr int runs = 3;
  static const char *const runNames[runs] = {"the run without inlining",
                                             "the run with inlining",
                                             "the run with sharing"};
  std::vector<std::string> heads[runs];
  bool succeeded[runs];
  for (int run = 0; run < runs; ++run) {
    smt::SMTEmissionOptions options;
    options.inlineSingleUseValues = run == 1;
    options.nestLetIndentation = run == 1; // both layouts get exercised
    options.emitResetAfterScope = true;
    options.shareAcrossAssertions = run == 2;
    std::string script;
    dravn::raw_string_ostream os(script);
    unsigned errorsBefore = diagnostics.errors;
    succeeded[run] = dravn::succeeded(smt::exportSMTLIB(top, os, options));
    unsigned reported = diagnostics.errors - errorsBefore;
    if (!succeeded[run]) {
      if (reported == 0)
        fail("the export failed without an error diagnostic", script);
      continue;
    }
    if (reported != 0)
      fail("the export succeeded but reported an error", script);
    std::string problem;
    if (!scanScript(script, heads[run], problem))
      fail(("malformed script: " + problem).c_str(), script);
  }
  std::erase(heads[2], "define-fun");
  for (int run = 1; run < runs; ++run) {
    if (succeeded[0] != succeeded[run])
      fail("an option changed whether the export succeeds",
           std::string("only one of the run without inlining and ") +
               runNames[run] + " succeeded");
    if (succeeded[0] && heads[0] != heads[run])
      fail("an option changed the commands written", runNames[run]);
  }
}
#endif

} // namespace zorv::fuzz

#endif
