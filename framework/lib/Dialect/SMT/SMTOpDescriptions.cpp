//===- SMTOpDescriptions.cpp - One description per op, from the op table -===//
#include "SMTOpDescriptions.h"

#include <iterator>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;

namespace {

using O = OperandRule;
using R = ResultRule;
using A = AttrRule;

constexpr OpDescription opDescriptions[] = {
#define ATTR(NAME, RULE, REQUIRED) AttrDescription{NAME, A::RULE, REQUIRED}
#define ZORV_SMT_DESCRIBE(CLASS, NAME, FAMILY, OPERANDS, MIN, MAX, RESULT,     \
                          ATTRS, MIN_REGIONS, MAX_REGIONS, OWN, ...)           \
  {SMTOpcode::CLASS, O::OPERANDS, MIN, MAX, R::RESULT,                         \
   {ZORV_SMT_UNPAREN ATTRS}, MIN_REGIONS, MAX_REGIONS, verify##OWN},
    ZORV_SMT_OPS(ZORV_SMT_DESCRIBE)
#undef ZORV_SMT_DESCRIBE
#undef ATTR
};

/// The classes that the op table makes from their rows alone, with how
/// many operands each takes.
enum class Family : uint8_t { Unary, Binary, Variadic, Custom };
constexpr Family families[] = {
#define ZORV_SMT_FAMILY(CLASS, NAME, FAMILY, ...) Family::FAMILY,
    ZORV_SMT_OPS(ZORV_SMT_FAMILY)
#undef ZORV_SMT_FAMILY
};

/// Whether the rows are in opcode order, and every class made from its row
/// alone has the operand counts of its family and a result type that
/// follows from its operands.
constexpr bool rowsAreConsistent() {
  for (size_t i = 0; i < std::size(opDescriptions); ++i) {
    const OpDescription &d = opDescriptions[i];
    if (d.opcode != SMTOpcode(i))
      return false;
    bool inferred = d.results == R::Bool || d.results == R::Int ||
                    d.results == R::SameAsOperand;
    switch (families[i]) {
    case Family::Unary:
      if (!inferred || d.minOperands != 1 || d.maxOperands != 1)
        return false;
      break;
    case Family::Binary:
      if (!inferred || d.minOperands != 2 || d.maxOperands != 2)
        return false;
      break;
    case Family::Variadic:
      if (!inferred || d.maxOperands != Many)
        return false;
      break;
    case Family::Custom:
      break;
    }
  }
  return true;
}

static_assert(std::size(opDescriptions) == size_t(SMTOpcode::NumOpcodes),
              "one row per op class");
static_assert(rowsAreConsistent(),
              "rows in opcode order, families with their operand counts");

} // namespace

const OpDescription &smt::detail::describe(SMTOpcode opcode) {
  return opDescriptions[size_t(opcode)];
}
