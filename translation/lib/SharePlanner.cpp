//===- SharePlanner.cpp - Which values the assertions of a scope share ---===//
#include "SharePlanner.h"

#include "OperatorForms.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Visitors.h"

#include <cstdint>
#include <vector>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;

bool smt::detail::canBeShared(Value value) {
  Operation *def = value.getDefiningOp();
  return def && def->getNumOperands() > 0 && def->getNumResults() == 1 &&
         !hasNoTerm(def) && !isa<ForallOp>(def) && !isa<ExistsOp>(def);
}

namespace {

/// The context a value is written in: an assertion's number, or, past the
/// assertions, a define-fun's.
using Context = uint32_t;
constexpr Context noContext = UINT32_MAX;
constexpr Context twoContexts = UINT32_MAX - 1;

class SharePlan {
public:
  /// Numbers the values that `root` reaches, each after its operands.
  void addRoot(Value root) {
    if (!canBeShared(root))
      return;
    // An explicit stack: expressions are deep. Each frame is a value and
    // the next operand to look at.
    std::vector<std::pair<Value, unsigned>> stack;
    if (!enter(root))
      return;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto &[value, next] = stack.back();
      Operation *def = value.getDefiningOp();
      if (next < def->getNumOperands()) {
        Value operand = def->getOperand(next++);
        if (canBeShared(operand) && enter(operand))
          stack.push_back({operand, 0});
        continue;
      }
      order.push_back(value);
      stack.pop_back();
    }
  }

  /// Gives the root of assertion `index` to that assertion.
  void assign(Value root, Context index) {
    auto it = numbers.find(root);
    if (it != numbers.end())
      merge(contexts[it->second], index);
  }

  /// Goes from users to operands, handing each value its context.
  dravn::DenseSet<Value> shared(Context assertions) {
    dravn::DenseSet<Value> result;
    for (size_t i = order.size(); i-- > 0;) {
      Value value = order[i];
      uint32_t number = numbers.find(value)->second;
      Context context = contexts[number];
      if (context == twoContexts) {
        result.insert(value);
        context = assertions + number;
      }
      Operation *def = value.getDefiningOp();
      for (unsigned k = 0, e = def->getNumOperands(); k < e; ++k) {
        auto it = numbers.find(def->getOperand(k));
        if (it != numbers.end())
          merge(contexts[it->second], context);
      }
    }
    return result;
  }

private:
  /// Numbers `value` if it is new; false if it had a number.
  bool enter(Value value) {
    auto [it, inserted] = numbers.try_emplace(value, uint32_t(contexts.size()));
    if (inserted)
      contexts.push_back(noContext);
    return inserted;
  }
  static void merge(Context &slot, Context context) {
    if (slot == noContext)
      slot = context;
    else if (slot != context)
      slot = twoContexts;
  }

  dravn::DenseMap<Value, uint32_t> numbers;
  std::vector<Context> contexts;
  /// Every value after its operands. A cycle (in IR that was never
  /// verified) is cut where the walk meets a value it has entered; the
  /// writer reports it.
  std::vector<Value> order;
};

} // namespace

dravn::DenseSet<Value> smt::detail::findSharedValues(Block *body) {
  std::vector<Value> roots;
  for (Operation &op : *body)
    walk(&op, [&](Operation *nested) {
      if (auto assertion = dyn_cast<AssertOp>(nested))
        roots.push_back(assertion.getInput());
    });
  SharePlan plan;
  for (Value root : roots)
    plan.addRoot(root);
  for (size_t i = 0; i < roots.size(); ++i)
    plan.assign(roots[i], Context(i));
  return plan.shared(Context(roots.size()));
}
