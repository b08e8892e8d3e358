//===- Evaluator.h - Values of ground terms of the SMT dialect ------------===//
//
// Computes the value of an IR value whose term is ground: built from
// constants and from declared symbols that a model fixes. Bound variables,
// quantifiers, uninterpreted sorts and symbols the model does not fix have
// no value here.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_EVALUATOR_H
#define SOLVERCHECK_EVALUATOR_H

#include "GroundValue.h"

#include "zorv/IR/Operation.h"
#include "zorv/IR/Types.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace solvercheck {

/// What the declared symbols of a solver scope stand for: constants by
/// value, functions at some argument tuples.
class Model {
public:
  using Arguments = std::vector<GroundValue>;

  /// `symbol` is the result of an smt.declare_fun.
  void setConstant(zorv::Value symbol, GroundValue value);
  const GroundValue *getConstant(zorv::Value symbol) const;

  void setApplication(zorv::Value function, Arguments arguments,
                      GroundValue value);
  /// The value at `arguments`; null when not fixed, or when comparing the
  /// arguments with a fixed tuple is undecided (then `undecided` is set).
  const GroundValue *getApplication(zorv::Value function,
                                    const Arguments &arguments,
                                    bool &undecided) const;

  bool empty() const { return constants.empty() && functions.empty(); }

private:
  std::unordered_map<const void *, GroundValue> constants;
  std::unordered_map<const void *, std::vector<std::pair<Arguments, GroundValue>>>
      functions;
};

/// How many elements the sort of `type` has.
Cardinality cardinalityOf(zorv::Type type);

class Evaluator {
public:
  explicit Evaluator(const Model &model) : model(model) {}

  /// The value of `value`, or nothing when it is not ground under the
  /// model. Deep terms are walked without recursion.
  std::optional<GroundValue> evaluate(zorv::Value value);
  /// Forgets computed values; call it after the model changed.
  void forget() { memo.clear(); }

private:
  std::optional<GroundValue> compute(zorv::Operation *op);

  const Model &model;
  std::unordered_map<const void *, std::optional<GroundValue>> memo;
};

} // namespace solvercheck

#endif
