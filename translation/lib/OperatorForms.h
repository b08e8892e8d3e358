//===- OperatorForms.h - How each SMT operation is written as a term -----===//
//
// The SMT-LIB form of every op class, taken from its row of the op table: a
// few shapes (an application of a symbol to one, two, three or all
// operands, or a form with a visit of its own) and the symbol applied.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_OPERATORFORMS_H
#define ZORV_TARGET_SMTLIB_OPERATORFORMS_H

#include "zorv/Dialect/SMT/SMTOps.h"

#include "dravn/StringRef.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

namespace zorv::smt::detail {

/// How an operation's term is laid out around its operands.
enum class Shape : uint8_t {
  /// The operation has no term: constants and declarations are named by
  /// the statement pass, statements define nothing that is printed.
  NoTerm,
  /// The operation has no SMT-LIB form.
  Unsupported,
  Unary,    // (N a)
  Binary,   // (N a b)
  Ternary,  // (N a b c)
  Variadic, // (N a ...), every operand
  /// Written by a visit of its own.
  Special,
};

struct OperatorForm {
  SMTOpcode opcode;
  Shape shape;
  /// The symbol applied; empty for forms without one. Its length is
  /// counted once, when the table is built.
  dravn::StringRef name;
  unsigned minOperands, maxOperands;
};

namespace forms {
constexpr unsigned Many = std::numeric_limits<unsigned>::max();

/// The forms by opcode.
inline constexpr OperatorForm byOpcode[] = {
#define ZORV_SMT_FORM(CLASS, NAME, FAMILY, OPERANDS, MIN, MAX, RESULT, ATTRS,  \
                      MIN_REGIONS, MAX_REGIONS, OWN, SHAPE, SMTLIB)            \
  {SMTOpcode::CLASS, Shape::SHAPE, SMTLIB, MIN, MAX},
    ZORV_SMT_OPS(ZORV_SMT_FORM)
#undef ZORV_SMT_FORM
};
} // namespace forms

inline const OperatorForm &getOperatorForm(SMTOpcode opcode) {
  return forms::byOpcode[size_t(opcode)];
}

/// Whether `op` is of an SMT class that has no term of its own.
inline bool hasNoTerm(Operation *op) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(op);
  if (!opcode)
    return false;
  Shape shape = getOperatorForm(*opcode).shape;
  return shape == Shape::NoTerm || shape == Shape::Unsupported;
}

/// Whether `op` is of an SMT class that SMT-LIB cannot write.
inline bool isUnsupported(Operation *op) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(op);
  return opcode && getOperatorForm(*opcode).shape == Shape::Unsupported;
}

/// How many operands the term of `op` in one of the plain forms writes;
/// none for a form without a term or with a visit of its own.
inline std::optional<unsigned> plainOperandCount(const OperatorForm &form,
                                                 Operation *op) {
  switch (form.shape) {
  case Shape::NoTerm:
  case Shape::Unsupported:
  case Shape::Special:
    return std::nullopt;
  case Shape::Unary:
    return 1;
  case Shape::Binary:
    return 2;
  case Shape::Ternary:
    return 3;
  case Shape::Variadic:
    return op->getNumOperands();
  }
  return std::nullopt;
}

} // namespace zorv::smt::detail

#endif
