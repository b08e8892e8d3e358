//===- Oracle.h - The answers that checks of ground programs must get -----===//
//
// Replays the statements of every solver scope as a solver would (the
// assertion stack with push, pop and reset) and, at each check, decides the
// answer when every active assertion is ground.
//
// A declared symbol gets a value from an active assertion that equates it
// (or an application of it to ground arguments) with a ground term: every
// model satisfies that equation, so the value is forced. Then each other
// assertion has one value in every model: if all are true the check is sat,
// if one is false it is unsat. Anything else (a quantifier, a free symbol,
// an integer division by zero) leaves the check without a verdict.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_ORACLE_H
#define SOLVERCHECK_ORACLE_H

#include "zorv/IR/Operation.h"

#include <optional>
#include <string>
#include <vector>

namespace solvercheck {

enum class Answer { Sat, Unsat, Unknown };
const char *toString(Answer answer);

/// The expected answer of every check, in the order the script has them:
/// solver scopes in post-order, statements in post-order within each.
/// Nothing where no answer is forced.
std::vector<std::optional<Answer>> expectedAnswers(zorv::Operation *module);

} // namespace solvercheck

#endif
