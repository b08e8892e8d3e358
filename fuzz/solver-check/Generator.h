//===- Generator.h - Seeded random programs in the SMT dialect ------------===//
//
// A program is a module of one or more solver scopes, built with the op
// builders. Scopes are of two kinds. Ground scopes use only constants and
// declared symbols that an assertion fixes to a ground value right after
// their declaration, so that the evaluator knows the answer of every check.
// Symbolic scopes use free symbols, uninterpreted sorts with and without
// parameters, functions, arrays and nested quantifiers with names, weights
// and patterns; their answers are compared between solvers and between
// export options. Both kinds share subexpressions, nest terms deeply, push
// and pop, and give their symbols names that need quoting or a variant.
//
// A share of the programs carries one construct that the export must refuse
// (a name it cannot write, an operation it does not support, ...), or one
// that it may refuse or write, as long as what it writes is read.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_GENERATOR_H
#define SOLVERCHECK_GENERATOR_H

#include "zorv/IR/OwningOpRef.h"
#include "zorv/IR/ZORVContext.h"

#include <cstdint>
#include <string>

namespace solvercheck {

enum class Expectation {
  /// The export must write it and both solvers must read every script.
  Accept,
  /// The export must refuse it with a diagnostic on the marked operation.
  Reject,
  /// Either refused, or written and read by both solvers.
  AcceptOrReject,
};

const char *toString(Expectation expectation);

struct Program {
  zorv::OwningOpRef<zorv::Operation *> module;
  Expectation expectation = Expectation::Accept;
  /// What the program tests, for reports ("valid", or the case's name).
  std::string label = "valid";
  /// For Reject: text that the source line of the diagnosed operation holds.
  std::string marker;
};

struct GeneratorLimits {
  /// Operations per program, drawn log-uniformly between the two.
  unsigned minOps = 5;
  unsigned maxOps = 3000;
  /// Percent of programs that are rejection cases of either kind.
  unsigned rejectionPercent = 12;
};

/// The program of `seed`; the same seed always gives the same program.
Program generateProgram(zorv::ZORVContext &context, uint64_t seed,
                        const GeneratorLimits &limits);

} // namespace solvercheck

#endif
