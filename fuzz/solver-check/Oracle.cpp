//===- Oracle.cpp - The answers that checks of ground programs must get ---===//
#include "Oracle.h"

#include "Evaluator.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Visitors.h"

using namespace zorv;
using namespace zorv::smt;

namespace solvercheck {

// The words are those the solvers print for check-sat.
const char *toString(Answer answer) {
  switch (answer) {
  case Answer::Sat:
    return "sat";
  case Answer::Unsat:
    return "unsat";
  case Answer::Unknown:
    return "unknown";
  }
  return "";
}

namespace {

/// Fixes `target` to `source`'s value when target is a symbol (or an
/// application of one to ground arguments) that the model leaves open.
bool defineFrom(Value target, Value source, Model &model, Evaluator &evaluator) {
  Operation *op = target.getDefiningOp();
  if (!op)
    return false;
  if (auto decl = dyn_cast<DeclareFunOp>(op)) {
    // A function has no single value; its applications are fixed one by one below. A symbol that
    // already has a value keeps it: with x = 1 and then x = 2, the second equation stays an
    // ordinary assertion, evaluates to false and gives unsat.
    if (target.getType().isa<SMTFuncType>() || model.getConstant(target))
      return false;
    std::optional<GroundValue> value = evaluator.evaluate(source);
    if (!value)
      return false;
    model.setConstant(target, *value);
    // Terms that had no value while the symbol was open may have one now, so earlier results must
    // not be reused.
    evaluator.forget();
    return true;
  }
  if (auto apply = dyn_cast<ApplyFuncOp>(op)) {
    Value function = op->getOperand(0);
    if (!isa<DeclareFunOp>(function.getDefiningOp()))
      return false;
    Model::Arguments args;
    for (unsigned i = 1; i < op->getNumOperands(); ++i) {
      // Applications are recorded by the values of their arguments, not by their terms, so each
      // argument needs a value first.
      std::optional<GroundValue> arg = evaluator.evaluate(op->getOperand(i));
      if (!arg)
        return false;
      args.push_back(*arg);
    }
    bool undecided = false;
    // An application that has a value, or that the model cannot decide, gets no new entry, since
    // that could contradict an earlier one.
    if (model.getApplication(function, args, &undecided) || undecided)
      return false;
    std::optional<GroundValue> value = evaluator.evaluate(source);
    if (!value)
      return false;
    model.setApplication(function, std::move(args), *value);
    evaluator.forget();
    return true;
  }
  return false;
}

// Collects definitions first, then evaluates the remaining assertions under the finished model. An
// empty list is sat.
std::optional<Answer> judge(const std::vector<Value> &assertions) {
  Model model;
  Evaluator evaluator(model);
  std::vector<bool> isDefinition(assertions.size(), false);
  // Definitions may build on each other in any order: repeat until none
  // is added.
  for (bool changed = true; changed;) {
    // For y = x + 1, x = 2, y < 3, the first round fixes only x, the second gives y = 3, and the
    // third adds nothing. The last assertion is then false, so the answer is unsat. Every further
    // round needs a new definition, so the loop ends.
    changed = false;
    for (size_t i = 0; i < assertions.size(); ++i) {
      if (isDefinition[i])
        continue;
      Operation *op = assertions[i].getDefiningOp();
      if (!op || !isa<EqOp>(op) || op->getNumOperands() != 2)
        continue;
      Value lhs = op->getOperand(0), rhs = op->getOperand(1);
      // Either side may be the symbol, so 5 = x defines x too. At most one side is defined per
      // equation.
      if (defineFrom(lhs, rhs, model, evaluator) ||
          defineFrom(rhs, lhs, model, evaluator)) {
        isDefinition[i] = true;
        changed = true;
      }
    }
  }
  bool undecided = false;
  for (size_t i = 0; i < assertions.size(); ++i) {
    // A definition holds by construction, as its symbol took the value of the other side.
    if (isDefinition[i])
      continue;
    std::optional<GroundValue> value = evaluator.evaluate(assertions[i]);
    if (!value) {
      // Keep going: a later false assertion makes the check unsat whatever this one turns out to
      // be.
      undecided = true;
      continue;
    }
    if (!value->getBool())
      return Answer::Unsat;
  }
  if (undecided)
    return std::nullopt;
  return Answer::Sat;
}

} // namespace

std::vector<std::optional<Answer>> expectedAnswers(Operation *module) {
  std::vector<std::optional<Answer>> answers;
  walk(module, [&](Operation *op) {
    if (!isa<SolverOp>(op))
      return;
    // Each scope ends with a reset, so every scope starts afresh.
    std::vector<std::vector<Value>> frames(1);
    // Once set, this holds for the rest of the scope, even after a reset.
    bool broken = false;
    Block *body = SolverOp(op).getBody();
    if (!body)
      return;
    for (Operation &top : *body) {
      walk(&top, [&](Operation *statement) {
        if (auto assertion = dyn_cast<AssertOp>(statement)) {
          frames.back().push_back(assertion.getInput());
        } else if (auto push = dyn_cast<PushOp>(statement)) {
          // Deeper stacks than any program here uses are left unjudged.
          if (push.getCount() > 1000)
            broken = true;
          else
            frames.resize(frames.size() + push.getCount());
        } else if (auto pop = dyn_cast<PopOp>(statement)) {
          // The bottom frame cannot be popped: with three frames, a pop of 2 leaves one, and a pop
          // of 3 ends judging.
          if (pop.getCount() >= frames.size())
            broken = true;
          else
            frames.resize(frames.size() - pop.getCount());
        } else if (isa<ResetOp>(statement)) {
          frames.assign(1, {});
        } else if (isa<CheckOp>(statement)) {
          std::vector<Value> active;
          for (const auto &frame : frames)
            active.insert(active.end(), frame.begin(), frame.end());
          // A check without a verdict still adds an entry, so that positions keep matching the
          // checks in the script.
          answers.push_back(broken ? std::nullopt : judge(active));
        }
      });
    }
  });
  return answers;
}

} // namespace solvercheck
