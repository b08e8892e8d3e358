//===- Reducer.h - Shrinking a program while its failure persists ---------===//
//
// Greedy reduction over the textual program. Each candidate is the current
// program parsed into a fresh context and copied with one change: statements
// deleted (in halves, quarters, ... down to single ones), an operation
// replaced by one of its operands or by a constant, an operand of a
// variadic operation, a pattern or a quantifier attribute dropped. Values
// left without uses are removed. A candidate is kept when the judge still
// reports a failure with the same signature.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_REDUCER_H
#define SOLVERCHECK_REDUCER_H

#include "Judge.h"

#include <string>

namespace solvercheck {

struct ReductionResult {
  std::string text;
  unsigned candidatesTried = 0;
  unsigned operations = 0;
  /// The failure as the smallest program shows it.
  Failure failure;
};

/// Shrinks `text` while judging it still fails with `failure`'s signature.
/// Stops after `maxCandidates` candidates.
ReductionResult reduceProgram(const std::string &text, Expectation expectation,
                              const std::string &marker, const Failure &failure,
                              const JudgeOptions &options,
                              unsigned maxCandidates);

/// Operations in the program, nested ones included.
unsigned countOperations(zorv::Operation *module);

} // namespace solvercheck

#endif
