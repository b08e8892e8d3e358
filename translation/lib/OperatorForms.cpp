//===- OperatorForms.cpp - The checks that the forms agree with the ops --===//
#include "OperatorForms.h"

using namespace zorv::smt;
using namespace zorv::smt::detail;

namespace {

/// Whether the forms are in opcode order and every fixed shape writes the
/// number of operands that its op has.
constexpr bool formsAreConsistent() {
  for (size_t i = 0; i < std::size(forms::byOpcode); ++i) {
    const OperatorForm &form = forms::byOpcode[i];
    if (form.opcode != SMTOpcode(i))
      return false;
    unsigned fixed = form.shape == Shape::Unary     ? 1
                     : form.shape == Shape::Binary  ? 2
                     : form.shape == Shape::Ternary ? 3
                                                    : 0;
    if (fixed && (form.minOperands != fixed || form.maxOperands != fixed))
      return false;
    if (form.shape == Shape::Variadic && form.maxOperands != forms::Many)
      return false;
  }
  return true;
}

static_assert(std::size(forms::byOpcode) == size_t(SMTOpcode::NumOpcodes),
              "one form per op class");
static_assert(formsAreConsistent(),
              "forms in opcode order, fixed shapes with their operand counts");

} // namespace
