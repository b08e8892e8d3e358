//===- TermBuilder.cpp - SMT-LIB applications onto the SMT dialect --------===//
#include "TermBuilder.h"

#include "zorv/IR/ZORVContext.h"

#include <limits>
#include <type_traits>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::import;

// Turns a function symbol and its already built arguments into operations of the SMT dialect,
// after checking indices, argument counts and sorts. applyBuiltin checks the number of indices and
// passes the call to applyCore, applyInt or applyBV, while applyFunction handles function values
// and constantArray handles constant arrays. A mismatch is reported through fail, whose null Value
// travels back to the caller in place of a term. The check helpers return false after reporting,
// so the code behind them can rely on the sorts it casts to. describeSort supplies the SMT-LIB
// notation used in the messages.
std::string zorv::smt::import::describeSort(Type type) {
  // Sorts in messages are short; a deep one is cut off rather than walked.
  struct Writer {
    std::string text;
    void write(Type t, unsigned depth) {
      // The outermost sort has depth 0, so nine levels are written and the tenth becomes "...".
      if (depth > 8) {
        text += "...";
        return;
      }
      if (t.isa<BoolType>()) {
        text += "Bool";
      } else if (t.isa<IntType>()) {
        text += "Int";
      } else if (auto bv = t.dyn_cast<BitVectorType>()) {
        text += "(_ BitVec " + std::to_string(bv.getWidth()) + ")";
      } else if (auto array = t.dyn_cast<ArrayType>()) {
        text += "(Array ";
        write(array.getDomainType(), depth + 1);
        text += " ";
        write(array.getRangeType(), depth + 1);
        text += ")";
      } else if (auto sort = t.dyn_cast<SortType>()) {
        TypeRange params = sort.getSortParams();
        // A sort without parameters is written bare, as S, and one with parameters as (Pair Int
        // Bool).
        if (params.size())
          text += "(";
        text += sort.getIdentifier().getValue().str();
        for (size_t i = 0; i < params.size(); ++i) {
          text += " ";
          write(params[i], depth + 1);
        }
        if (params.size())
          text += ")";
      } else if (auto func = t.dyn_cast<SMTFuncType>()) {
        // A function type reads as its domain in parentheses and then its range, for example "(Int
        // Bool) Int".
        text += "(";
        TypeRange domain = func.getDomainTypes();
        for (size_t i = 0; i < domain.size(); ++i) {
          if (i)
            text += " ";
          write(domain[i], depth + 1);
        }
        text += ") ";
        write(func.getRangeType(), depth + 1);
      } else {
        text += "?";
      }
    }
  } writer;
  writer.write(type, 0);
  return writer.text;
}

// opNames is filled in the order of smtOpNames and indexed by opcode number in createQuantifier,
// so that list and SMTOpcode must keep the same order.
TermBuilder::TermBuilder(ZORVContext *context)
    : context(context), builder(context), boolType(BoolType::get(context)),
      intType(IntType::get(context)), attributes(context) {
  for (dravn::StringRef name : smt::detail::smtOpNames)
    opNames.emplace_back(name, context);
}

// Reports the error and returns a null Value, which lets a caller report and leave in one return
// statement.
Value TermBuilder::fail(Location location, const std::string &message) {
  context->emitError(location) << message;
  return Value();
}

Value TermBuilder::boolConstant(bool value, Location location) {
  return createWith<BoolConstantOp>(location, attributes.boolValue(value),
                                    boolType)
      .getResult();
}

Value TermBuilder::intConstant(const dravn::APInt &value, Location location) {
  return createWith<IntConstantOp>(location, attributes.intValue(value),
                                   intType)
      .getResult();
}

// `value` may be wider than `width`: the one-bit constants of BVComp are passed as 64-bit integers
// with width 1.
Value TermBuilder::bvConstant(const dravn::APInt &value, unsigned width,
                              Location location) {
  return createWith<BVConstantOp>(location, attributes.bvValue(value, width),
                                  BitVectorType::get(context, width))
      .getResult();
}

// Builds the operation with one region per block given and a single Bool result. The parameter
// `attributes` hides the member of that name here.
Operation *TermBuilder::createQuantifier(bool forall, Location location,
                                         DictionaryAttr attributes,
                                         dravn::ArrayRef<Block *> regions) {
  SMTOpcode opcode = forall ? ForallOp::getOpcode() : ExistsOp::getOpcode();
  Operation *op = Operation::create(
      location, opNames[unsigned(opcode)], TypeRange(dravn::ArrayRef<Type>(&boolType, 1)),
      ValueRange(), attributes, unsigned(regions.size()));
  // The number of regions was fixed when the operation was created, so block i goes into region i.
  for (size_t i = 0; i < regions.size(); ++i)
    op->getRegion(unsigned(i)).push_back(regions[i]);
  // Without an insertion block the operation stays detached, and placing it is up to the caller.
  if (Block *block = builder.getInsertionBlock())
    block->push_back(op);
  return op;
}

// Does no checking of its own; applyInt has already established that the operands are Int.
Value TermBuilder::intCompare(IntPredicate pred, Value lhs, Value rhs,
                              Location loc) {
  Value operands[] = {lhs, rhs};
  return createWith<IntCmpOp>(loc, attributes.intPredicate(pred), boolType,
                              ValueRange(operands, 2))
      .getResult();
}

//===----------------------------------------------------------------------===//
// Checks
//===----------------------------------------------------------------------===//

namespace {
std::string quote(Builtin builtin) {
  return "'" + getBuiltinSpelling(builtin).str() + "'";
}
std::string countText(size_t n) {
  return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}
} // namespace

// Both bounds are inclusive, and SIZE_MAX as `max` means no upper bound. The message follows the
// bounds: 3 and 3 give "3 arguments", 2 and SIZE_MAX give "at least 2 arguments".
bool TermBuilder::checkCount(Builtin builtin, dravn::ArrayRef<Value> args,
                             size_t min, size_t max, Location loc) {
  if (args.size() >= min && args.size() <= max)
    return true;
  std::string expected =
      min == max ? countText(min)
      : max == SIZE_MAX ? "at least " + countText(min)
                        : std::to_string(min) + " to " + countText(max);
  fail(loc, quote(builtin) + " expects " + expected + ", got " +
                std::to_string(args.size()));
  return false;
}

// An empty list passes, so callers that need arguments must also call checkCount. The argument
// number in the message counts from 1.
bool TermBuilder::checkAll(Builtin builtin, dravn::ArrayRef<Value> args,
                           Type sort, Location loc) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].getType() != sort) {
      fail(loc, quote(builtin) + " expects " + describeSort(sort) +
                    " arguments, got " + describeSort(args[i].getType()) +
                    " as argument " + std::to_string(i + 1));
      return false;
    }
  return true;
}

// With sameWidth false the widths may differ, as 'concat' and 'bvite' need. An empty list passes.
bool TermBuilder::checkBitVectors(Builtin builtin, dravn::ArrayRef<Value> args,
                                  bool sameWidth, Location loc) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (!args[i].getType().isa<BitVectorType>()) {
      fail(loc, quote(builtin) + " expects bit-vector arguments, got " +
                    describeSort(args[i].getType()) + " as argument " +
                    std::to_string(i + 1));
      return false;
    }
    // Argument 0 was found to be a bit-vector in the first round, so comparing whole types
    // compares widths.
    if (sameWidth && args[i].getType() != args[0].getType()) {
      fail(loc, quote(builtin) + " expects bit-vectors of one width, got " +
                    describeSort(args[0].getType()) + " and " +
                    describeSort(args[i].getType()));
      return false;
    }
  }
  return true;
}

// Compares each argument with the first, so a list of one or none passes without a look at its
// sort.
bool TermBuilder::checkSameSort(Builtin builtin, dravn::ArrayRef<Value> args,
                                Location loc) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i].getType() != args[0].getType()) {
      fail(loc, quote(builtin) + " expects arguments of one sort, got " +
                    describeSort(args[0].getType()) + " and " +
                    describeSort(args[i].getType()));
      return false;
    }
  return true;
}

//===----------------------------------------------------------------------===//
// Applications
//===----------------------------------------------------------------------===//

namespace {
/// Indexed symbols and how many indices each takes.
size_t indexCount(Builtin builtin) {
  // A builtin not named here counts as taking no index, and applyBuiltin then refuses any it is
  // given. A new indexed builtin has to be added here before its case can read `indices`.
  switch (builtin) {
  case Builtin::Extract:
    return 2;
  case Builtin::Repeat:
  case Builtin::ZeroExtend:
  case Builtin::SignExtend:
  case Builtin::RotateLeft:
  case Builtin::RotateRight:
  case Builtin::Divisible:
  case Builtin::Nat2BV:
  case Builtin::Int2BV:
  case Builtin::IntToBV:
    return 1;
  default:
    return 0;
  }
}

/// (op a b c) read left-associatively: (op (op a b) c).
template <typename OpTy>
Value foldLeft(TermBuilder &tb, dravn::ArrayRef<Value> args, Location loc) {
  // `args` must not be empty; the callers have required at least one or two arguments. A single
  // argument comes back unchanged.
  Value result = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    // Concatenation is the case where the result's type changes at each step: widths 8, 4 and 4
    // give 12 and then 16. No fixed result type can be passed for it.
    if constexpr (std::is_same_v<OpTy, ConcatOp>) {
      result = tb.create<OpTy>(loc, result, args[i]).getResult();
    } else {
      // The arguments have one sort, and so has the result.
      Value pair[] = {result, args[i]};
      result = tb.createPlain<OpTy>(loc, args[0].getType(), ValueRange(pair, 2));
    }
  }
  return result;
}
} // namespace

// Entry point for predefined symbols. It settles the index count for all of them, then chooses the
// theory; sorts and argument counts are left to the method it calls.
Value TermBuilder::applyBuiltin(Builtin builtin,
                                dravn::ArrayRef<uint64_t> indices,
                                dravn::ArrayRef<Value> args,
                                Location location) {
  size_t wanted = indexCount(builtin);
  // Passing this test is what makes the later reads of indices[0] and indices[1] valid.
  if (indices.size() != wanted) {
    if (!wanted)
      return fail(location, quote(builtin) + " takes no indices");
    // For 'extract' with one index this reads: 'extract' needs 2 indices: (_ extract i j).
    return fail(location, quote(builtin) + " needs " + std::to_string(wanted) +
                              (wanted == 1 ? " index" : " indices") +
                              ": (_ " + getBuiltinSpelling(builtin).str() +
                              (wanted == 1 ? " i)" : " i j)"));
  }
  switch (builtin) {
  case Builtin::None:
    break;
  case Builtin::True:
  case Builtin::False:
  case Builtin::Not:
  case Builtin::Implies:
  case Builtin::And:
  case Builtin::Or:
  case Builtin::Xor:
  case Builtin::Eq:
  case Builtin::Distinct:
  case Builtin::Ite:
  case Builtin::Select:
  case Builtin::Store:
    return applyCore(builtin, args, location);
  case Builtin::IntNeg:
  case Builtin::IntAdd:
  case Builtin::IntMul:
  case Builtin::IntDiv:
  case Builtin::IntMod:
  case Builtin::IntAbs:
  case Builtin::IntLe:
  case Builtin::IntLt:
  case Builtin::IntGe:
  case Builtin::IntGt:
  case Builtin::Divisible:
    return applyInt(builtin, indices, args, location);
  // Whatever is neither core nor integer lands here, including the conversions between Int and
  // bit-vectors. applyBV reports the ones it has no case for.
  default:
    return applyBV(builtin, indices, args, location);
  }
  return fail(location, "unknown function symbol");
}

// Handles the Boolean connectives, equality, 'ite' and arrays. Each case checks its arguments
// before it builds anything, so a refused application leaves no operation behind.
Value TermBuilder::applyCore(Builtin builtin, dravn::ArrayRef<Value> args,
                             Location loc) {
  switch (builtin) {
  case Builtin::True:
  case Builtin::False:
    if (!checkCount(builtin, args, 0, 0, loc))
      return Value();
    return boolConstant(builtin == Builtin::True, loc);
  case Builtin::Not:
    if (!checkCount(builtin, args, 1, 1, loc) ||
        !checkAll(builtin, args, boolType, loc))
      return Value();
    return createPlain<NotOp>(loc, boolType, ValueRange(args.data(), 1));
  case Builtin::Implies: {
    // Right-associative: (=> a b c) is (=> a (=> b c)).
    if (!checkCount(builtin, args, 2, SIZE_MAX, loc) ||
        !checkAll(builtin, args, boolType, loc))
      return Value();
    // The fold starts from the last argument. For (=> a b c) the result is c, then (=> b c), then
    // (=> a (=> b c)).
    Value result = args.back();
    // The index is tested before it is lowered, so the body runs down to 0 and the unsigned
    // counter does not wrap inside it.
    for (size_t i = args.size() - 1; i-- > 0;)
    {
      Value pair[] = {args[i], result};
      result = createPlain<ImpliesOp>(loc, boolType, ValueRange(pair, 2));
    }
    return result;
  }
  case Builtin::And:
  case Builtin::Or:
    if (!checkAll(builtin, args, boolType, loc))
      return Value();
    // No arguments give the neutral element: true for 'and', false for 'or'. checkAll lets the
    // empty list through to this point.
    if (args.empty())
      return boolConstant(builtin == Builtin::And, loc);
    if (builtin == Builtin::And)
      return createPlain<AndOp>(loc, boolType,
                                ValueRange(args.data(), args.size()));
    return createPlain<OrOp>(loc, boolType,
                             ValueRange(args.data(), args.size()));
  case Builtin::Xor:
    // The dialect's n-ary xor is parity, which is what the left-associative
    // reading gives.
    if (!checkCount(builtin, args, 2, SIZE_MAX, loc) ||
        !checkAll(builtin, args, boolType, loc))
      return Value();
    // With three true arguments the left-associative reading gives (xor false true), which is
    // true, and three is odd.
    return createPlain<XOrOp>(loc, boolType,
                              ValueRange(args.data(), args.size()));
  // The arguments may have any sort as long as they share it. They all become operands of one
  // operation, so (= a b c) is not split into pairs.
  case Builtin::Eq:
  case Builtin::Distinct:
    if (!checkCount(builtin, args, 2, SIZE_MAX, loc) ||
        !checkSameSort(builtin, args, loc))
      return Value();
    if (builtin == Builtin::Eq)
      return createPlain<EqOp>(loc, boolType,
                               ValueRange(args.data(), args.size()));
    return createPlain<DistinctOp>(loc, boolType,
                                   ValueRange(args.data(), args.size()));
  case Builtin::Ite:
    if (!checkCount(builtin, args, 3, 3, loc))
      return Value();
    // The condition is tested apart from the branches because its sort is fixed while theirs just
    // has to match.
    if (args[0].getType() != boolType)
      return fail(loc, "'ite' expects a Bool condition, got " +
                           describeSort(args[0].getType()));
    // Leaving the condition out of the span keeps it from being compared with the branches, whose
    // common sort becomes the result's.
    if (!checkSameSort(builtin, args.subspan(1), loc))
      return Value();
    return createPlain<IteOp>(loc, args[1].getType(),
                              ValueRange(args.data(), 3));
  case Builtin::Select: {
    if (!checkCount(builtin, args, 2, 2, loc))
      return Value();
    auto array = args[0].getType().dyn_cast<ArrayType>();
    if (!array)
      return fail(loc, "'select' expects an array, got " +
                           describeSort(args[0].getType()));
    // The domain type is the index sort: an (Array Int Bool) takes an Int here.
    if (args[1].getType() != array.getDomainType())
      return fail(loc, "'select' expects an index of sort " +
                           describeSort(array.getDomainType()) + ", got " +
                           describeSort(args[1].getType()));
    return create<ArraySelectOp>(loc, args[0], args[1]).getResult();
  }
  case Builtin::Store: {
    if (!checkCount(builtin, args, 3, 3, loc))
      return Value();
    auto array = args[0].getType().dyn_cast<ArrayType>();
    if (!array)
      return fail(loc, "'store' expects an array, got " +
                           describeSort(args[0].getType()));
    // The index is checked against the domain and the element against the range, so swapped
    // arguments are caught whenever the two sorts differ.
    if (args[1].getType() != array.getDomainType())
      return fail(loc, "'store' expects an index of sort " +
                           describeSort(array.getDomainType()) + ", got " +
                           describeSort(args[1].getType()));
    if (args[2].getType() != array.getRangeType())
      return fail(loc, "'store' expects an element of sort " +
                           describeSort(array.getRangeType()) + ", got " +
                           describeSort(args[2].getType()));
    return create<ArrayStoreOp>(loc, args[0], args[1], args[2]).getResult();
  }
  default:
    break;
  }
  return fail(loc, "unknown function symbol");
}

// Negates a literal while building, and turns anything else into 0 - input. An input without a
// defining operation takes the second way, through the empty IntConstantOp in the test below.
Value TermBuilder::intNegate(Value input, Location loc) {
  // A negated literal stays a literal, so "(- 5)" reads back as -5.
  Operation *def = input.getDefiningOp();
  if (auto constant = def ? dyn_cast<IntConstantOp>(def) : IntConstantOp()) {
    // The value has to be read before the erase below, which destroys the operation it comes from.
    dravn::APInt negated = -constant.getValue();
    // The old literal goes away if nothing else uses it; a literal shared with another term must
    // stay. After this call the caller may not rely on `input` any more.
    if (input.use_empty())
      constant.getOperation()->erase();
    return intConstant(negated, loc);
  }
  Value zero = intConstant(dravn::APInt(64, 0), loc);
  return create<IntSubOp>(loc, zero, input).getResult();
}

// Handles operations on Int. The sorts are checked before the count, so for a call with both
// mistakes the message names the sort.
Value TermBuilder::applyInt(Builtin builtin, dravn::ArrayRef<uint64_t> indices,
                            dravn::ArrayRef<Value> args, Location loc) {
  if (!checkAll(builtin, args, intType, loc))
    return Value();
  switch (builtin) {
  case Builtin::IntNeg:
    if (!checkCount(builtin, args, 1, SIZE_MAX, loc))
      return Value();
    // One argument means negation and more mean subtraction from the left: (- 10 3 2) is (10 - 3)
    // - 2, which is 5.
    if (args.size() == 1)
      return intNegate(args[0], loc);
    return foldLeft<IntSubOp>(*this, args, loc);
  case Builtin::IntAdd:
  case Builtin::IntMul:
    if (!checkCount(builtin, args, 1, SIZE_MAX, loc))
      return Value();
    // A sum or product of one argument is that argument, and no operation is made for it.
    if (args.size() == 1)
      return args[0];
    if (builtin == Builtin::IntAdd)
      return createPlain<IntAddOp>(loc, intType,
                                   ValueRange(args.data(), args.size()));
    return createPlain<IntMulOp>(loc, intType,
                                 ValueRange(args.data(), args.size()));
  case Builtin::IntDiv:
    if (!checkCount(builtin, args, 2, SIZE_MAX, loc))
      return Value();
    // Division groups from the left: (div 100 5 2) is (100 div 5) div 2, which is 10.
    return foldLeft<IntDivOp>(*this, args, loc);
  case Builtin::IntMod:
    if (!checkCount(builtin, args, 2, 2, loc))
      return Value();
    return create<IntModOp>(loc, args[0], args[1]).getResult();
  case Builtin::IntAbs: {
    if (!checkCount(builtin, args, 1, 1, loc))
      return Value();
    // The absolute value is built as (ite (>= x 0) x (- 0 x)). For x = -3 the test is false and 0
    // - (-3) gives 3. The same zero serves the comparison and the subtraction.
    Value zero = intConstant(dravn::APInt(64, 0), loc);
    Value nonNegative =
        intCompare(IntPredicate::ge, args[0], zero, loc);
    Value negated = create<IntSubOp>(loc, zero, args[0]).getResult();
    return create<IteOp>(loc, nonNegative, args[0], negated).getResult();
  }
  case Builtin::IntLe:
  case Builtin::IntLt:
  case Builtin::IntGe:
  case Builtin::IntGt: {
    // Chainable: (< a b c) is (and (< a b) (< b c)).
    if (!checkCount(builtin, args, 2, SIZE_MAX, loc))
      return Value();
    IntPredicate pred = builtin == Builtin::IntLe   ? IntPredicate::le
                        : builtin == Builtin::IntLt ? IntPredicate::lt
                        : builtin == Builtin::IntGe ? IntPredicate::ge
                                                    : IntPredicate::gt;
    // Two arguments need no conjunction, so the comparison itself is the result.
    if (args.size() == 2)
      return intCompare(pred, args[0], args[1], loc);
    std::vector<Value> links;
    // n arguments give n - 1 links. For (< 1 5 3) they are 1 < 5 and 5 < 3, and the second makes
    // the conjunction false. A middle argument is used in two links but is not built twice.
    for (size_t i = 0; i + 1 < args.size(); ++i)
      links.push_back(
          intCompare(pred, args[i], args[i + 1], loc));
    return create<AndOp>(loc, ValueRange(links.data(), links.size()))
        .getResult();
  }
  case Builtin::Divisible: {
    if (!checkCount(builtin, args, 1, 1, loc))
      return Value();
    // Refused because the index becomes the divisor of the 'mod' below.
    if (indices[0] == 0)
      return fail(loc, "the index of 'divisible' must be at least 1");
    Value divisor = intConstant(dravn::APInt(64, indices[0]), loc);
    // Divisibility is expressed as a remainder equal to zero: with index 3 and argument 9, 9 mod 3
    // is 0 and the result is true.
    Value remainder = create<IntModOp>(loc, args[0], divisor).getResult();
    Value zero = intConstant(dravn::APInt(64, 0), loc);
    Value pair[] = {remainder, zero};
    return create<EqOp>(loc, ValueRange(pair, 2)).getResult();
  }
  default:
    break;
  }
  return fail(loc, "unknown function symbol");
}

// Both ends are inclusive, so bits 7 to 4 give a width of 4. Nothing is checked here; callers must
// pass bits that lie within the input, with high not below low.
Value TermBuilder::extract(Value input, int64_t high, int64_t low,
                           Location loc) {
  Type type = BitVectorType::get(context, high - low + 1);
  return create<ExtractOp>(loc, type, uint32_t(low), input).getResult();
}

// Handles bit-vector operations and the conversions to and from Int. The local helpers report a
// mismatch themselves, so a case just returns a null Value when one of them says no.
Value TermBuilder::applyBV(Builtin builtin, dravn::ArrayRef<uint64_t> indices,
                           dravn::ArrayRef<Value> args, Location loc) {
  // The repeat and extract operations are given their index as a uint32_t, so larger ones must be
  // refused before the casts.
  constexpr uint64_t maxIndex = std::numeric_limits<uint32_t>::max();
  // The cast requires a bit-vector, so this may be called only after checkBitVectors has passed.
  auto width = [&](Value v) { return v.getType().cast<BitVectorType>().getWidth(); };
  auto unary = [&]() {
    return checkCount(builtin, args, 1, 1, loc) &&
           checkBitVectors(builtin, args, true, loc);
  };
  auto binary = [&]() {
    return checkCount(builtin, args, 2, 2, loc) &&
           checkBitVectors(builtin, args, true, loc);
  };
  // For operations that take two or more arguments and are folded from the left; all widths must
  // agree.
  auto nary = [&]() {
    return checkCount(builtin, args, 2, SIZE_MAX, loc) &&
           checkBitVectors(builtin, args, true, loc);
  };
  // The result is a Bool. BVComp is the comparison that yields a one-bit vector.
  auto compare = [&](BVCmpPredicate pred) -> Value {
    if (!binary())
      return Value();
    return createWith<BVCmpOp>(loc, attributes.bvPredicate(pred), boolType,
                               ValueRange(args.data(), 2))
        .getResult();
  };
  switch (builtin) {
  case Builtin::Concat: {
    if (!checkCount(builtin, args, 2, SIZE_MAX, loc) ||
        !checkBitVectors(builtin, args, false, loc))
      return Value();
    // The whole width is added up before folding, so an overflow is found while no partial
    // concatenation exists.
    int64_t total = 0;
    for (Value v : args)
      if (__builtin_add_overflow(total, width(v), &total))
        return fail(loc, "the width of 'concat' is too large");
    return foldLeft<ConcatOp>(*this, args, loc);
  }
  case Builtin::Extract: {
    if (!unary())
      return Value();
    // The first index is the high bit, the second the low one: (_ extract 7 4) takes four bits.
    uint64_t high = indices[0], low = indices[1];
    if (high < low)
      return fail(loc, "'extract' needs i >= j in (_ extract i j), got " +
                           std::to_string(high) + " and " + std::to_string(low));
    // Since low is not above high, this test bounds both. It also keeps the casts to int64_t below
    // within range.
    if (high >= uint64_t(width(args[0])))
      return fail(loc, "'extract' of bit " + std::to_string(high) +
                           " from a bit-vector of width " +
                           std::to_string(width(args[0])));
    // In a very wide vector a bit can lie inside the width and still not fit the uint32_t that
    // extract passes on.
    if (low > maxIndex)
      return fail(loc, "the low bit of 'extract' is too large");
    return extract(args[0], int64_t(high), int64_t(low), loc);
  }
  case Builtin::Repeat: {
    if (!unary())
      return Value();
    int64_t total;
    if (indices[0] == 0)
      return fail(loc, "the index of 'repeat' must be at least 1");
    // The limit is tested first, so the cast to int64_t keeps the value. Width 8 repeated 3 times
    // gives 24; `total` itself serves just to detect overflow.
    if (indices[0] > maxIndex ||
        __builtin_mul_overflow(width(args[0]), int64_t(indices[0]), &total))
      return fail(loc, "the width of 'repeat' is too large");
    if (indices[0] == 1)
      return args[0];
    return create<RepeatOp>(loc, uint32_t(indices[0]), args[0]).getResult();
  }
  case Builtin::ZeroExtend:
  case Builtin::SignExtend: {
    if (!unary())
      return Value();
    // The index counts the bits added, not the final width: extending 8 bits by 8 gives 16.
    uint64_t count = indices[0];
    int64_t total;
    if (count > maxIndex ||
        __builtin_add_overflow(width(args[0]), int64_t(count), &total))
      return fail(loc, quote(builtin) + " gives a width that is too large");
    // Without this, extending by 0 would need an upper part of width 0, and bit-vector sorts start
    // at width 1.
    if (count == 0)
      return args[0];
    Value high;
    if (builtin == Builtin::ZeroExtend) {
      // Zero extension puts a constant of `count` zero bits above the argument.
      high = bvConstant(dravn::APInt(64, 0), unsigned(count), loc);
    } else {
      // Sign extension copies the top bit. For #b1010 extended by 2 the top bit 1 is repeated to
      // 11, and the result is #b111010.
      int64_t top = width(args[0]) - 1;
      high = extract(args[0], top, top, loc);
      if (count > 1)
        high = create<RepeatOp>(loc, uint32_t(count), high).getResult();
    }
    // The first operand of a concatenation holds the upper bits, so the added part comes before
    // the argument.
    return create<ConcatOp>(loc, high, args[0]).getResult();
  }
  case Builtin::RotateLeft:
  case Builtin::RotateRight: {
    if (!unary())
      return Value();
    int64_t w = width(args[0]);
    // Full turns drop out: rotating 8 bits by 10 is rotating by 2. Taking the remainder before the
    // cast lets any 64-bit index through.
    int64_t r = int64_t(indices[0] % uint64_t(w));
    // A right rotation becomes a left one: with 8 bits, right by 3 is left by 5. An r of 0 is left
    // alone, as w - 0 would pass the test below and ask for an empty low part.
    if (builtin == Builtin::RotateRight && r)
      r = w - r;
    if (r == 0)
      return args[0];
    // Rotating left by r moves the low w-r bits to the top.
    Value low = extract(args[0], w - r - 1, 0, loc);
    // With w = 8 and r = 3, `low` is bits 4 to 0 and `high` is bits 7 to 5. For #b10110001 these
    // are 10001 and 101, and joined they give #b10001101.
    Value high = extract(args[0], w - 1, w - r, loc);
    return create<ConcatOp>(loc, low, high).getResult();
  }
  case Builtin::BVNot:
    return unary() ? createPlain<BVNotOp>(loc, args[0].getType(),
                                          ValueRange(args.data(), 1))
                   : Value();
  case Builtin::BVNeg:
    return unary() ? createPlain<BVNegOp>(loc, args[0].getType(),
                                          ValueRange(args.data(), 1))
                   : Value();
  // These five operations accept two or more arguments. Each step of foldLeft has the type of the
  // first argument, which nary() has shown to be that of the rest.
  case Builtin::BVAnd:
    return nary() ? foldLeft<BVAndOp>(*this, args, loc) : Value();
  case Builtin::BVOr:
    return nary() ? foldLeft<BVOrOp>(*this, args, loc) : Value();
  case Builtin::BVXor:
    return nary() ? foldLeft<BVXOrOp>(*this, args, loc) : Value();
  case Builtin::BVAdd:
    return nary() ? foldLeft<BVAddOp>(*this, args, loc) : Value();
  case Builtin::BVMul:
    return nary() ? foldLeft<BVMulOp>(*this, args, loc) : Value();
  // The negated forms take exactly two arguments and are built as the plain operation under a
  // 'not'. For #b1100 and #b1010, 'and' gives 1000 and the result is 0111.
  case Builtin::BVNand:
    if (!binary())
      return Value();
    return create<BVNotOp>(loc, create<BVAndOp>(loc, args[0], args[1]).getResult())
        .getResult();
  case Builtin::BVNor:
    if (!binary())
      return Value();
    return create<BVNotOp>(loc, create<BVOrOp>(loc, args[0], args[1]).getResult())
        .getResult();
  // Sets the bits in which the operands agree: #b1100 and #b1010 differ in 0110, so the result is
  // 1001.
  case Builtin::BVXnor:
    if (!binary())
      return Value();
    return create<BVNotOp>(loc, create<BVXOrOp>(loc, args[0], args[1]).getResult())
        .getResult();
  case Builtin::BVSub: {
    // a - b is a + (-b) in two's complement.
    if (!binary())
      return Value();
    // With four bits, 3 - 5 becomes 0011 + 1011, which is 1110, the pattern of -2.
    Value negated = create<BVNegOp>(loc, args[1]).getResult();
    return create<BVAddOp>(loc, args[0], negated).getResult();
  }
  // The divisor is not examined for zero in this case or the division and remainder cases after
  // it; the operation is built either way.
  case Builtin::BVUDiv:
    return binary() ? createPlain<BVUDivOp>(loc, args[0].getType(),
                                       ValueRange(args.data(), 2))
                    : Value();
  case Builtin::BVURem:
    return binary() ? createPlain<BVURemOp>(loc, args[0].getType(),
                                       ValueRange(args.data(), 2))
                    : Value();
  case Builtin::BVSDiv:
    return binary() ? createPlain<BVSDivOp>(loc, args[0].getType(),
                                       ValueRange(args.data(), 2))
                    : Value();
  case Builtin::BVSRem:
    return binary() ? createPlain<BVSRemOp>(loc, args[0].getType(),
                                       ValueRange(args.data(), 2))
                    : Value();
  // Kept apart from BVSRem because the two differ when the signs do: -7 by 3 leaves -1 with the
  // dividend's sign and 2 with the divisor's.
  case Builtin::BVSMod:
    return binary() ? createPlain<BVSModOp>(loc, args[0].getType(),
                                       ValueRange(args.data(), 2))
                    : Value();
  // The shift amount is itself a bit-vector, and binary() requires it to have the width of the
  // value shifted.
  case Builtin::BVShl:
    return binary() ? createPlain<BVShlOp>(loc, args[0].getType(),
                                       ValueRange(args.data(), 2))
                    : Value();
  case Builtin::BVLShr:
    return binary() ? createPlain<BVLShrOp>(loc, args[0].getType(),
                                       ValueRange(args.data(), 2))
                    : Value();
  case Builtin::BVAShr:
    return binary() ? createPlain<BVAShrOp>(loc, args[0].getType(),
                                       ValueRange(args.data(), 2))
                    : Value();
  case Builtin::BVComp: {
    if (!binary())
      return Value();
    Value pair[] = {args[0], args[1]};
    // Equality yields a Bool while 'bvcomp' yields one bit, so the 'ite' below turns true into #b1
    // and false into #b0.
    Value equal = create<EqOp>(loc, ValueRange(pair, 2)).getResult();
    Value one = bvConstant(dravn::APInt(64, 1), 1, loc);
    Value zero = bvConstant(dravn::APInt(64, 0), 1, loc);
    return create<IteOp>(loc, equal, one, zero).getResult();
  }
  // The eight comparisons differ just in the predicate; the 'u' ones read the operands as
  // unsigned, the 's' ones as signed.
  case Builtin::BVUlt:
    return compare(BVCmpPredicate::ult);
  case Builtin::BVUle:
    return compare(BVCmpPredicate::ule);
  case Builtin::BVUgt:
    return compare(BVCmpPredicate::ugt);
  case Builtin::BVUge:
    return compare(BVCmpPredicate::uge);
  case Builtin::BVSlt:
    return compare(BVCmpPredicate::slt);
  case Builtin::BVSle:
    return compare(BVCmpPredicate::sle);
  case Builtin::BVSgt:
    return compare(BVCmpPredicate::sgt);
  case Builtin::BVSge:
    return compare(BVCmpPredicate::sge);
  case Builtin::BVIte: {
    // (bvite c t e) with c of one bit: t where c is #b1.
    if (!checkCount(builtin, args, 3, 3, loc) ||
        !checkBitVectors(builtin, args, false, loc))
      return Value();
    // Relies on checkBitVectors above for the cast inside width(). The condition may differ in
    // width from the branches, which is why they are compared separately.
    if (width(args[0]) != 1)
      return fail(loc, "'bvite' expects a condition of width 1, got " +
                           describeSort(args[0].getType()));
    if (!checkSameSort(builtin, args.subspan(1), loc))
      return Value();
    // The 'ite' operation is given a Bool condition, so the one-bit condition is first compared
    // with #b1.
    Value one = bvConstant(dravn::APInt(64, 1), 1, loc);
    Value pair[] = {args[0], one};
    Value set = create<EqOp>(loc, ValueRange(pair, 2)).getResult();
    return create<IteOp>(loc, set, args[1], args[2]).getResult();
  }
  // The first two names read the bits as unsigned and the third as signed: #b1111 becomes 15 or
  // -1.
  case Builtin::BV2Nat:
  case Builtin::UBVToInt:
  case Builtin::SBVToInt:
    return unary() ? create<BV2IntOp>(loc, args[0], builtin == Builtin::SBVToInt)
                         .getResult()
                   : Value();
  case Builtin::Nat2BV:
  case Builtin::Int2BV:
  case Builtin::IntToBV:
    if (!checkCount(builtin, args, 1, 1, loc) ||
        !checkAll(builtin, args, intType, loc))
      return Value();
    // The index is the width of the result. Zero has no bit-vector sort, and a value above
    // INT64_MAX would turn negative in the cast below.
    if (indices[0] == 0 || indices[0] > uint64_t(INT64_MAX))
      return fail(loc, "the width of " + quote(builtin) + " must be at least 1");
    return create<Int2BVOp>(loc, BitVectorType::get(context, int64_t(indices[0])),
                            args[0])
        .getResult();
  default:
    break;
  }
  return fail(loc, "unknown function symbol");
}

// Applies a function value whose type must be an SMTFuncType, as the cast requires. `name` serves
// the messages only.
Value TermBuilder::applyFunction(dravn::StringRef name, Value function,
                                 dravn::ArrayRef<Value> args,
                                 Location location) {
  auto type = function.getType().cast<SMTFuncType>();
  TypeRange domain = type.getDomainTypes();
  // The counts must agree before the loop below, which indexes the domain by argument position.
  if (args.size() != domain.size())
    return fail(location, "'" + name.str() + "' expects " +
                              countText(domain.size()) + ", got " +
                              std::to_string(args.size()));
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].getType() != domain[i])
      return fail(location, "argument " + std::to_string(i + 1) + " of '" +
                                name.str() + "' must be " +
                                describeSort(domain[i]) + ", got " +
                                describeSort(args[i].getType()));
  dravn::SmallVector<Value, 8> operands;
  // The function itself is operand 0 and the arguments follow in order, so (f x y) has the
  // operands f, x, y.
  operands.push_back(function);
  operands.insert(operands.end(), args.begin(), args.end());
  return createPlain<ApplyFuncOp>(location, type.getRangeType(),
                                  ValueRange(operands.data(), operands.size()));
}

// Builds an array that holds `value` at each index. The sort comes from the script's '(as const
// S)', so it may turn out not to be an array at all.
Value TermBuilder::constantArray(Type arrayType, Value value,
                                 Location location) {
  auto array = arrayType.dyn_cast<ArrayType>();
  if (!array)
    return fail(location, "'(as const S)' needs an array sort, got " +
                              describeSort(arrayType));
  if (value.getType() != array.getRangeType())
    return fail(location, "a constant array of " + describeSort(arrayType) +
                              " needs an element of sort " +
                              describeSort(array.getRangeType()) + ", got " +
                              describeSort(value.getType()));
  // The array type is passed along because the value fixes just the element sort and says nothing
  // about the index sort.
  return create<ArrayBroadcastOp>(location, arrayType, value).getResult();
}
