//===- Evaluator.h - The library's ground values, as solver-check names them ===//
//
// solver-check computes the answers it expects with the evaluator of ground
// terms that solving uses to check models.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_EVALUATOR_H
#define SOLVERCHECK_EVALUATOR_H

#include "zorv/Solve/Evaluator.h"

namespace solvercheck {
using zorv::smt::Cardinality;
using zorv::smt::Evaluator;
using zorv::smt::GroundValue;
using zorv::smt::Model;
} // namespace solvercheck

#endif
