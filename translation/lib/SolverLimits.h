//===- SolverLimits.h - Valid scripts that known solvers cannot take -----===//
//
// Some scripts are valid SMT-LIB and mean what the IR means, yet a known
// solver rejects them or never finishes reading them. The export writes
// them all the same; this tells a user who asks (the tool's --verbose).
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_SOLVERLIMITS_H
#define ZORV_TARGET_SMTLIB_SOLVERLIMITS_H

#include <cstdint>

namespace zorv {
class Operation;
} // namespace zorv

namespace zorv::smt::detail {

/// The narrowest bit-vector that z3 (4.8.12) rejects: "Overflow encountered
/// when expanding vector".
constexpr int64_t z3WidestBitVector = 459730910;
/// From this many scopes on, a push takes solvers long: z3 and cvc5 open
/// them one by one, in time and memory that grow with the count.
constexpr uint32_t slowPushCount = 1000000;

/// Reports a note on each operation of `top` whose script meets one of the
/// limits above: the first of each bit-vector width, every slow push.
void noteSolverLimits(Operation *top);

} // namespace zorv::smt::detail

#endif
