//===- SharePlanner.h - Which values the assertions of a scope share -----===//
//
// A let lives in one assertion, so a value that many assertions use is
// written out again in each of them: one term under 2,000 assertions is
// written 2,000 times. When asked to (shareAcrossAssertions), the export
// writes such a value once, as a define-fun of no arguments, and the
// assertions refer to its name. This decides which values those are.
//
// Each place a term is written is a context: an assertion, or the body of a
// define-fun. Going from the assertions down to their operands, users before
// operands, a value whose users all stand in one context is written there
// (let-bound or in place, as without sharing); a value with users in two
// contexts becomes a context of its own, a define-fun. Every value is then
// written in exactly one context, so the script is linear in the IR.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_SHAREPLANNER_H
#define ZORV_TARGET_SMTLIB_SHAREPLANNER_H

#include "zorv/IR/Operation.h"

#include "dravn/DenseMap.h"

namespace zorv::smt::detail {

/// The values that the assertions in `body` (at any depth) share, each to
/// be written once as a define-fun. Values inside quantifiers are not
/// looked at: they may depend on a bound variable.
dravn::DenseSet<Value> findSharedValues(Block *body);

/// Whether a define-fun can stand for `value`: it is the result of an
/// operation with operands that is written as a term.
bool canBeShared(Value value);

} // namespace zorv::smt::detail

#endif
