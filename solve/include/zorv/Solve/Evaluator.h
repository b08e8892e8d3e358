//===- Evaluator.h - Values of ground terms of the SMT dialect ------------===//
//
// Computes the value of an IR value whose term is ground: built from
// constants and from declared symbols that a model fixes. Bound variables,
// quantifiers and symbols the model does not fix have no value here.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_EVALUATOR_H
#define ZORV_SOLVE_EVALUATOR_H

#include "zorv/Solve/GroundValue.h"

#include "zorv/IR/Operation.h"
#include "zorv/IR/Types.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace zorv::smt {

/// What the declared symbols of a solver scope stand for: constants by
/// value, functions as whole tables or at some argument tuples.
class Model {
public:
  using Arguments = std::vector<GroundValue>;

  /// `symbol` is the result of an smt.declare_fun.
  void setConstant(Value symbol, GroundValue value);
  const GroundValue *getConstant(Value symbol) const;

  /// `table` is a function value: the symbol's whole interpretation.
  void setFunction(Value function, GroundValue table);
  void setApplication(Value function, Arguments arguments, GroundValue value);
  /// The value at `arguments`, or nothing when it is not fixed or comparing
  /// the arguments with a fixed tuple is undecided (then `undecided`, if
  /// given, is set).
  std::optional<GroundValue> getApplication(Value function,
                                            const Arguments &arguments,
                                            bool *undecided = nullptr) const;

  bool empty() const { return constants.empty() && functions.empty(); }

private:
  std::unordered_map<const void *, GroundValue> constants;
  std::unordered_map<const void *, std::vector<std::pair<Arguments, GroundValue>>>
      functions;
};

/// How many elements the sort of `type` has.
Cardinality cardinalityOf(Type type);

class Evaluator {
public:
  explicit Evaluator(const Model &model) : model(model) {}

  /// The value of `value`, or nothing when it is not ground under the
  /// model. Deep terms are walked without recursion.
  std::optional<GroundValue> evaluate(Value value);
  /// Forgets computed values; call it after the model changed.
  void forget() { memo.clear(); }

private:
  std::optional<GroundValue> compute(Operation *op);

  const Model &model;
  std::unordered_map<const void *, std::optional<GroundValue>> memo;
};

} // namespace zorv::smt

#endif
