//===- Evaluator.cpp - Values of ground terms of the SMT dialect ----------===//
#include "zorv/Solve/Evaluator.h"

#include "zorv/Dialect/SMT/SMTOps.h"


namespace zorv::smt {

// Symbols are keyed by the identity of their value, not by name. A second call for the same symbol
// replaces the first.
void Model::setConstant(Value symbol, GroundValue value) {
  constants.insert_or_assign(symbol.getImpl(), std::move(value));
}

// Null means the model says nothing about the symbol. The pointer refers into the map, so it must
// not be kept across a later setConstant() for that symbol.
const GroundValue *Model::getConstant(Value symbol) const {
  auto it = constants.find(symbol.getImpl());
  return it == constants.end() ? nullptr : &it->second;
}

// Replaces whatever was known about the function by one complete table, stored under an empty
// argument list. getApplication() recognises it by that and by its kind.
void Model::setFunction(Value function, GroundValue table) {
  auto &points = functions[function.getImpl()];
  points.clear();
  points.emplace_back(Arguments{}, std::move(table));
}

// Adds a single known point. Points are searched in the order they were added and the first match
// wins, so a later point with equal arguments has no effect, nor has one added after a whole
// table.
void Model::setApplication(Value function, Arguments arguments,
                           GroundValue value) {
  functions[function.getImpl()].emplace_back(std::move(arguments),
                                             std::move(value));
}

// Looks the application up among the known points. An empty result has two meanings: no point
// matches, or a comparison could not be decided, in which case `undecided` is set if the caller
// passed it. `arguments` must be at least as long as the stored lists, since it is indexed by
// their length.
std::optional<GroundValue> Model::getApplication(Value function,
                                                 const Arguments &arguments,
                                                 bool *undecided) const {
  if (undecided)
    *undecided = false;
  auto it = functions.find(function.getImpl());
  if (it == functions.end())
    return std::nullopt;
  for (const auto &[fixed, value] : it->second) {
    // A whole table is kept as the one point without arguments.
    if (fixed.empty() && value.getKind() == GroundValue::Kind::Function)
      return applyFunction(value, arguments);
    bool same = true;
    for (size_t i = 0; i < fixed.size() && same; ++i) {
      std::optional<bool> equal = groundEquals(fixed[i], arguments[i]);
      // Going on to later points would be wrong: this one may be the match, and a later one could
      // then supply a different value.
      if (!equal) {
        if (undecided)
          *undecided = true;
        return std::nullopt;
      }
      same = *equal;
    }
    if (same)
      return value;
  }
  return std::nullopt;
}

// Counts the values of a type, which groundEquals() needs to tell whether the stored indices of an
// array cover its whole domain. Bool has 2 values and an 8-bit vector 256; function types and
// declared sorts are unknown.
Cardinality cardinalityOf(Type type) {
  switch (type.getKind()) {
  case TypeKind::Bool:
    return Cardinality::finite(dravn::APInt(64, 2));
  case TypeKind::BitVector: {
    dravn::APInt count;
    mpz_ui_pow_ui(count.raw(), 2,
                  (unsigned long)type.cast<BitVectorType>().getWidth());
    return Cardinality::finite(std::move(count));
  }
  case TypeKind::Int:
    return Cardinality::infinite();
  case TypeKind::Array: {
    auto array = type.cast<ArrayType>();
    Cardinality domain = cardinalityOf(array.getDomainType());
    Cardinality range = cardinalityOf(array.getRangeType());
    if (domain.kind == Cardinality::Kind::Unknown ||
        range.kind == Cardinality::Kind::Unknown)
      return Cardinality::unknown();
    // With a single possible element there is exactly one array, even over an infinite domain, so
    // this must come before the test for infinity.
    if (range.kind == Cardinality::Kind::Finite && range.count == 1)
      return Cardinality::finite(dravn::APInt(64, 1));
    if (domain.kind == Cardinality::Kind::Infinite ||
        range.kind == Cardinality::Kind::Infinite)
      return Cardinality::infinite();
    // |R|^|D|; only ever compared with small index counts, so a huge
    // exponent is as good as infinite.
    if (mpz_cmp_ui(domain.count.raw(), 4096) > 0)
      return Cardinality::infinite();
    dravn::APInt count;
    // The exponent is at most 4096 here, so it fits. An array from 2-bit to 8-bit vectors has
    // 256^4 = 4294967296 values; one from 16-bit vectors to Bool has a domain of 65536 and was
    // already called infinite above.
    mpz_pow_ui(count.raw(), range.count.raw(), mpz_get_ui(domain.count.raw()));
    return Cardinality::finite(std::move(count));
  }
  case TypeKind::Func:
  case TypeKind::Sort:
  case TypeKind::Integer:
    break;
  }
  return Cardinality::unknown();
}

// Walks the term bottom-up with its own stack, so deeply nested terms do not exhaust the call
// stack. A value stays on the stack until all operands it needs are in `memo`, and only then is it
// computed. `memo` also keeps failures as empty entries, so a shared subterm is worked out once
// whether or not it has a value, and entries stay for later calls.
std::optional<GroundValue> Evaluator::evaluate(Value root) {
  std::vector<Value> stack{root};
  while (!stack.empty()) {
    Value value = stack.back();
    // A value can be on the stack twice, as x is for x + x; the second visit ends here.
    if (memo.count(value.getImpl())) {
      stack.pop_back();
      continue;
    }
    Operation *op = value.getDefiningOp();
    if (!op || op->getNumRegions() != 0) {
      // Bound variables and quantifiers.
      memo[value.getImpl()] = std::nullopt;
      stack.pop_back();
      continue;
    }
    bool ready = true;
    // The function operand of an application is not evaluated itself; compute() looks it up in the
    // model instead.
    unsigned first = isa<ApplyFuncOp>(op) ? 1 : 0;
    for (unsigned i = first; i < op->getNumOperands(); ++i) {
      Value operand = op->getOperand(i);
      if (!memo.count(operand.getImpl())) {
        stack.push_back(operand);
        ready = false;
      }
    }
    if (!ready)
      continue;
    stack.pop_back();
    memo[value.getImpl()] = compute(op);
  }
  return memo[root.getImpl()];
}

// Computes one operation from operand values already in `memo`. Evaluation is strict: one unknown
// operand makes the result unknown, even where the others would decide it, as in an `and` with a
// false operand or an `ite` whose unknown branch is not taken.
std::optional<GroundValue> Evaluator::compute(Operation *op) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(op);
  if (!opcode || op->getNumResults() != 1)
    return std::nullopt;
  Type resultType = op->getResult(0).getType();

  // Operand values; every one must be known except the function of an
  // application.
  std::vector<GroundValue> args;
  unsigned first = *opcode == SMTOpcode::ApplyFuncOp ? 1 : 0;
  for (unsigned i = first; i < op->getNumOperands(); ++i) {
    const std::optional<GroundValue> &known = memo[op->getOperand(i).getImpl()];
    if (!known)
      return std::nullopt;
    args.push_back(*known);
  }
  auto boolean = [](bool b) { return GroundValue::boolean(b); };

  switch (*opcode) {
  case SMTOpcode::BoolConstantOp:
    return boolean(BoolConstantOp(op).getValue());
  case SMTOpcode::IntConstantOp:
    return GroundValue::integer(IntConstantOp(op).getValue());
  case SMTOpcode::BVConstantOp: {
    BitVectorAttr attr = BVConstantOp(op).getValue();
    return GroundValue::bitVector(attr.getValue(), attr.getWidth());
  }
  // A symbol the model leaves out is unknown; no default is invented for it.
  case SMTOpcode::DeclareFunOp:
    if (const GroundValue *v = model.getConstant(op->getResult(0)))
      return *v;
    return std::nullopt;
  case SMTOpcode::ApplyFuncOp: {
    Value function = op->getOperand(0);
    // Only functions declared by name can be looked up; an application of any other function term
    // stays unknown.
    if (!isa<DeclareFunOp>(function.getDefiningOp()))
      return std::nullopt;
    // The reason for an empty result is not needed here: a missing point and an undecided one both
    // make the term unknown.
    return model.getApplication(function, args);
  }
  case SMTOpcode::BVNegOp:
    return bvNeg(args[0]);
  case SMTOpcode::BVNotOp:
    return bvNot(args[0]);
  case SMTOpcode::BVAddOp:
    return bvAdd(args[0], args[1]);
  case SMTOpcode::BVMulOp:
    return bvMul(args[0], args[1]);
  case SMTOpcode::BVURemOp:
    return bvURem(args[0], args[1]);
  case SMTOpcode::BVSRemOp:
    return bvSRem(args[0], args[1]);
  case SMTOpcode::BVSModOp:
    return bvSMod(args[0], args[1]);
  case SMTOpcode::BVShlOp:
    return bvShl(args[0], args[1]);
  case SMTOpcode::BVLShrOp:
    return bvLShr(args[0], args[1]);
  case SMTOpcode::BVAShrOp:
    return bvAShr(args[0], args[1]);
  case SMTOpcode::BVUDivOp:
    return bvUDiv(args[0], args[1]);
  case SMTOpcode::BVSDivOp:
    return bvSDiv(args[0], args[1]);
  case SMTOpcode::BVAndOp:
    return bvAnd(args[0], args[1]);
  case SMTOpcode::BVOrOp:
    return bvOr(args[0], args[1]);
  case SMTOpcode::BVXOrOp:
    return bvXor(args[0], args[1]);
  case SMTOpcode::ConcatOp:
    return bvConcat(args[0], args[1]);
  // The width comes from the result type, as the operation itself supplies only the low bit. Low
  // bit 4 and a 4-bit result turn #xa5 into #xa.
  case SMTOpcode::ExtractOp:
    return bvExtract(args[0], ExtractOp(op).getLowBit(),
                     unsigned(resultType.cast<BitVectorType>().getWidth()));
  case SMTOpcode::RepeatOp:
    return bvRepeat(args[0], RepeatOp(op).getCount());
  case SMTOpcode::BVCmpOp:
    return boolean(bvCompare(
        stringifyBVCmpPredicate(BVCmpOp(op).getPred()).str(), args[0], args[1]));
  // The bits #xff become -1 when signed and 255 otherwise.
  case SMTOpcode::BV2IntOp:
    return GroundValue::integer(BV2IntOp(op).getIsSigned() ? bvSigned(args[0])
                                                           : args[0].getNumber());
  case SMTOpcode::Int2BVOp:
    // bitVector() reduces modulo 2^width, so the integer -1 becomes 255 in 8 bits and 300 becomes
    // 44.
    return GroundValue::bitVector(
        args[0].getNumber(),
        unsigned(resultType.cast<BitVectorType>().getWidth()));
  case SMTOpcode::IntAddOp: {
    dravn::APInt sum;
    for (const GroundValue &a : args)
      sum = sum + a.getNumber();
    return GroundValue::integer(std::move(sum));
  }
  case SMTOpcode::IntMulOp: {
    dravn::APInt product(64, 1);
    for (const GroundValue &a : args)
      product = product * a.getNumber();
    return GroundValue::integer(std::move(product));
  }
  case SMTOpcode::IntSubOp:
    return GroundValue::integer(args[0].getNumber() - args[1].getNumber());
  // A zero divisor gives an empty result, which makes the whole term unknown.
  case SMTOpcode::IntDivOp:
    return intDiv(args[0], args[1]);
  case SMTOpcode::IntModOp:
    return intMod(args[0], args[1]);
  case SMTOpcode::IntCmpOp:
    return boolean(intCompare(stringifyIntPredicate(IntCmpOp(op).getPred()).str(),
                              args[0], args[1]));
  case SMTOpcode::EqOp: {
    // Chainable: every neighbour pair equal; a definite difference decides
    // even when another pair is undecided.
    bool undecided = false;
    // Neighbours are enough because equality is transitive.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
      std::optional<bool> equal = groundEquals(args[i], args[i + 1]);
      if (equal && !*equal)
        return boolean(false);
      undecided = undecided || !equal;
    }
    if (undecided)
      return std::nullopt;
    return boolean(true);
  }
  case SMTOpcode::DistinctOp: {
    bool undecided = false;
    // Unlike equality, this needs all pairs: 1, 2, 1 has distinct neighbours but is not distinct.
    // One pair known to be equal decides, whatever the undecided pairs would say.
    for (size_t i = 0; i < args.size(); ++i)
      for (size_t j = i + 1; j < args.size(); ++j) {
        std::optional<bool> equal = groundEquals(args[i], args[j]);
        if (equal && *equal)
          return boolean(false);
        undecided = undecided || !equal;
      }
    if (undecided)
      return std::nullopt;
    return boolean(true);
  }
  case SMTOpcode::IteOp:
    return args[0].getBool() ? args[1] : args[2];
  case SMTOpcode::NotOp:
    return boolean(!args[0].getBool());
  case SMTOpcode::AndOp: {
    bool all = true;
    for (const GroundValue &a : args)
      all = all && a.getBool();
    return boolean(all);
  }
  case SMTOpcode::OrOp: {
    bool any = false;
    for (const GroundValue &a : args)
      any = any || a.getBool();
    return boolean(any);
  }
  case SMTOpcode::XOrOp: {
    // Left-associative, so the chain is the parity of its operands.
    bool parity = false;
    for (const GroundValue &a : args)
      parity = parity != a.getBool();
    return boolean(parity);
  }
  case SMTOpcode::ImpliesOp:
    return boolean(!args[0].getBool() || args[1].getBool());
  case SMTOpcode::ArrayStoreOp:
    return arrayStore(args[0], args[1], args[2]);
  case SMTOpcode::ArraySelectOp:
    return arraySelect(args[0], args[1]);
  case SMTOpcode::ArrayBroadcastOp:
    // The size of the domain travels with the array, so that a later comparison can tell whether
    // stores have covered every index.
    return GroundValue::constantArray(
        args[0], cardinalityOf(resultType.cast<ArrayType>().getDomainType()));
  // Operators without a case, quantifiers among them, have no value here.
  default:
    return std::nullopt;
  }
}

} // namespace zorv::smt
