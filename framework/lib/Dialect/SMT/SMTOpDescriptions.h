//===- SMTOpDescriptions.h - What the verifier reads from the op table ---===//
//
// The rules of the op table's columns as values: what the operands, the
// result and each attribute of an op must be. The table of one description
// per op class (SMTOpDescriptions.cpp) is made from the op table; the
// verifier (SMTVerifier.cpp) checks an operation against its description
// and then the op's own rule, which the description names; the builders
// infer result types from it.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_LIB_DIALECT_SMT_SMTOPDESCRIPTIONS_H
#define ZORV_LIB_DIALECT_SMT_SMTOPDESCRIPTIONS_H

#include "zorv/Dialect/SMT/SMTOps.h"

#include "dravn/LogicalResult.h"

#include <array>
#include <cstdint>
#include <limits>

namespace zorv::smt::detail {

using dravn::LogicalResult;

/// What the operands of an op must be.
enum class OperandRule : uint8_t {
  None,        // no operands
  Any,         // any number, any types
  Bool,        // all bool
  Int,         // all int
  SameBV,      // all the same bit-vector type
  SameNonFunc, // all of one type, not a function type
  Custom,      // counted here, typed by the op's own check
};

/// What the results of an op must be.
enum class ResultRule : uint8_t {
  None,          // no results
  Any,           // any number, any types
  Bool,          // one bool
  Int,           // one int
  SameAsOperand, // one, of the type of operand 0
  AnySMT,        // one, of any SMT type
  BitVector,     // one bit-vector (width checked by the op's own check)
  Custom,        // one, checked by the op's own check
};

/// What the value of an attribute must be.
enum class AttrRule : uint8_t {
  Bool,
  String,
  Integer,
  UInt32,         // integer in 0..4294967295
  PositiveUInt32, // integer in 1..4294967295
  BitVector,
  BVPredicate,  // slt ... uge
  IntPredicate, // lt, le, gt, ge, or 0 to 3
  StringArray,
};

struct AttrDescription {
  const char *name = nullptr;
  AttrRule rule = AttrRule::Bool;
  bool required = false;
};

/// A maximum count that means "no upper bound".
constexpr unsigned Many = std::numeric_limits<unsigned>::max();
constexpr bool Required = true;
constexpr bool Optional = false;

/// What the verifier reads from one row of the op table.
struct OpDescription {
  SMTOpcode opcode;
  OperandRule operands;
  unsigned minOperands, maxOperands;
  ResultRule results;
  /// The attributes the op may carry; unused entries have no name.
  std::array<AttrDescription, 3> attrs;
  unsigned minRegions, maxRegions;
  LogicalResult (*verifyOwn)(Operation *);
};

/// The description of the op class `opcode`.
const OpDescription &describe(SMTOpcode opcode);

/// Checks `op` against its description, then against its own rule.
LogicalResult verifyDescribed(Operation *op);

/// The width of a bit-vector type.
int64_t widthOf(Type type);

/// The own rules of the ops (SMTVerifier.cpp), named by their rows.
LogicalResult verifyNothing(Operation *op);
LogicalResult verifyBVConstant(Operation *op);
LogicalResult verifySolver(Operation *op);
LogicalResult verifyIte(Operation *op);
LogicalResult verifyConcat(Operation *op);
LogicalResult verifyExtract(Operation *op);
LogicalResult verifyRepeat(Operation *op);
LogicalResult verifyArrayStore(Operation *op);
LogicalResult verifyArraySelect(Operation *op);
LogicalResult verifyArrayBroadcast(Operation *op);
LogicalResult verifyApplyFunc(Operation *op);
LogicalResult verifyQuantifier(Operation *op);

} // namespace zorv::smt::detail

#endif
