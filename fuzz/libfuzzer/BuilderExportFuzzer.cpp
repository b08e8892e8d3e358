//===- BuilderExportFuzzer.cpp - Export of IR made by random builder calls ===//
//
// The input is read as a program of builder calls: typed builders of the SMT
// dialect where their preconditions hold, and generic operations of any
// name with any operands, attributes, regions and result types. Such IR
// needs no parser and may have shapes no text verifies: missing attributes,
// attributes of the wrong kind, regions without blocks or terminators,
// values used outside their scope, values that depend on themselves. The
// module is then verified, printed and exported; only the export's own
// checks (FuzzSupport.h) decide a finding.
//
//===----------------------------------------------------------------------===//
#include "FuzzSupport.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Builders.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/OwningOpRef.h"
#include "zorv/IR/Verifier.h"

#include "dravn/APInt.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::smt;

namespace {

// Turns fuzzer bytes into IR through random builder calls, then verifies, prints and, where that
// is built in, exports it. ProgramBuilder::run takes steps until the bytes or the budget are used
// up; most steps append an operation to the innermost block. record puts its results and block
// arguments into one pool of values, from which later steps draw operands. Choices come from the
// input in the order they are asked for, so adding or moving a draw changes what a saved input
// builds.
constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t uint32Max = std::numeric_limits<uint32_t>::max();

/// Widths and counts where arithmetic on them overflows, or nearly does.
const int64_t edgeWidths[] = {1,          2,          3,
                              4,          8,          31,
                              32,         64,         65,
                              int64_t(uint32Max) - 1, int64_t(uint32Max),
                              int64_t(uint32Max) + 1, int64Max / 2,
                              int64Max / 2 + 1,       int64Max - 1,
                              int64Max};
// Some users narrow these: uint32Max + 1 becomes 0 as a uint32_t, and the last entry becomes -1 as
// an int64_t.
const uint64_t edgeCounts[] = {0,
                               1,
                               2,
                               3,
                               31,
                               32,
                               uint32Max - 1,
                               uint32Max,
                               uint32Max + 1,
                               uint64_t(int64Max),
                               std::numeric_limits<uint64_t>::max()};

// Mixes plain names with ones that strain quoting and name clashes: empty, reserved words, blanks,
// bars, a backslash, a newline, non-ASCII bytes and text that would close an expression early.
const char *const names[] = {
    "x",      "y",     "tmp",  "tmp_0", "",     "and",   "true",
    "bvadd",  "Bool",  "Int",  "a b",   "|q|",  "a\\b",  "a\nb",
    "@x",     ".x",    "x Int) (assert false) (declare-const y",
    "\xc3\xa9", "\x01", "ALL", "QF_BV", "let",  "_",     "!"};

// The macro expands to the name of each operation in ZORV_SMT_OPS, so operations added to that
// list are drawn here without further change.
const char *const opNames[] = {
#define ZORV_FUZZ_OP_NAME(CLASS, NAME, ...) NAME,
    ZORV_SMT_OPS(ZORV_FUZZ_OP_NAME)
#undef ZORV_FUZZ_OP_NAME
        "module",
    "func.func", "func.return", "arith.constant", "test.op", "smt.unknown",
    "builtin.other"};

// Drawn independently of the operation and of the attribute's value, so a name can meet a value of
// the wrong kind.
const char *const attrNames[] = {"value",       "count",      "low_bit",
                                 "pred",        "weight",     "no_pattern",
                                 "bound_var_names", "name_prefix", "logic",
                                 "signed",      "name",       "other"};

class ProgramBuilder {
public:
  ProgramBuilder(FuzzedDataProvider &in, ZORVContext &context)
      : in(in), context(context), builder(&context) {}

  /// Runs builder calls until the input or the budget runs out.
  void run(Block *top) {
    // The first block is the bottom of the stack; `floor` keeps it from being popped, so step
    // always finds an insertion block.
    blocks.push_back(top);
    while (in.remaining_bytes() && budget-- > 0)
      step();
  }

  // Pointers only, in order of creation. The entry point reads this list to choose another top
  // level for the export.
  std::vector<Operation *> created;

private:
  template <typename T> const T &pick(const T *items, size_t count) {
    // `count` must not be zero, or count - 1 would wrap around and the index could be anything.
    return items[in.ConsumeIntegralInRange<size_t>(0, count - 1)];
  }
  template <typename T, size_t N> const T &pick(const T (&items)[N]) {
    return pick(items, N);
  }
  std::string pickName() {
    if (in.ConsumeBool())
      return pick(names);
    return in.ConsumeRandomLengthString(16);
  }
  Location loc() { return Location::unknown(); }

  Type pickType(unsigned depth = 0) {
    // Beyond depth 3 only the first four cases remain, none of which recurses, so nesting comes to
    // an end. A caller that starts at depth 2 gets composite types at depths 2 and 3 only.
    switch (in.ConsumeIntegralInRange<int>(0, depth > 3 ? 3 : 8)) {
    case 0:
      return BoolType::get(&context);
    case 1:
      return IntType::get(&context);
    case 2:
      return BitVectorType::get(&context, in.ConsumeIntegralInRange<int>(1, 64));
    case 3:
      return BitVectorType::get(&context, pick(edgeWidths));
    case 4:
      return ArrayType::get(&context, pickType(depth + 1), pickType(depth + 1));
    case 5: {
      // A domain of no types is possible, so function types without parameters occur too.
      std::vector<Type> domain(in.ConsumeIntegralInRange<size_t>(0, 3));
      for (Type &t : domain)
        t = pickType(depth + 1);
      return SMTFuncType::get(&context, TypeRange(dravn::ArrayRef<Type>(domain)),
                              pickType(depth + 1));
    }
    case 6:
    case 7: {
      std::vector<Type> params(in.ConsumeIntegralInRange<size_t>(0, 2));
      for (Type &t : params)
        t = pickType(depth + 1);
      return SortType::get(&context, pickName(),
                           TypeRange(dravn::ArrayRef<Type>(params)));
    }
    default:
      return IntegerType::get(&context, in.ConsumeIntegralInRange<int>(1, 64));
    }
  }

  dravn::APInt pickInteger() {
    std::string digits;
    if (in.ConsumeBool())
      digits.push_back('-');
    // At least one digit follows the optional minus, so the text is a decimal number and the
    // result below is dereferenced untested. Leading zeros and -0 can occur.
    size_t length = in.ConsumeIntegralInRange<size_t>(1, 40);
    for (size_t i = 0; i < length; ++i)
      digits.push_back(char('0' + in.ConsumeIntegralInRange<int>(0, 9)));
    return *dravn::APInt::fromDecimal(digits);
  }

  Attribute pickAttribute(unsigned depth = 0) {
    // Arrays are made at depths 0 to 2 only; at depth 3 the range stops at 5, which leaves the
    // plain attributes.
    switch (in.ConsumeIntegralInRange<int>(0, depth > 2 ? 5 : 6)) {
    case 0:
      return IntegerAttr::get(&context, int64_t(pick(edgeCounts)));
    case 1:
      return IntegerAttr::get(&context, pickInteger());
    case 2:
      return StringAttr::get(&context, pickName());
    case 3:
      return BoolAttr::get(&context, in.ConsumeBool());
    case 4:
      // Value and width are drawn apart, so the value may need more bits than the width has, and
      // the width may exceed 64.
      return BitVectorAttr::get(&context, in.ConsumeIntegral<uint64_t>(),
                                in.ConsumeIntegralInRange<unsigned>(1, 130));
    case 5:
      return IdentifierAttr::get(&context, pickName());
    default: {
      std::vector<Attribute> elements(in.ConsumeIntegralInRange<size_t>(0, 4));
      for (Attribute &a : elements)
        a = pickAttribute(depth + 1);
      return ArrayAttr::get(&context, {elements.data(), elements.size()});
    }
    }
  }

  /// Any value made so far, in scope or not; null when there is none.
  Value pickValue() {
    // The range below ends at size - 1, which would wrap around for an empty pool.
    if (values.empty())
      return Value();
    return values[in.ConsumeIntegralInRange<size_t>(0, values.size() - 1)];
  }
  /// A value of `type`, preferring recent ones; null when there is none.
  Value pickValueOf(Type type) {
    // Passes over up to three matches, newest first: with a skip of 1, the second newest value of
    // the type is returned.
    size_t skip = in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t i = values.size(); i-- > 0;)
      if (values[i].getType() == type && skip-- == 0)
        return values[i];
    // There were too few matches to skip, so the newest one is taken; with a skip of 2 and a
    // single match, that match is returned here.
    for (size_t i = values.size(); i-- > 0;)
      if (values[i].getType() == type)
        return values[i];
    return Value();
  }
  Value pickValueWhere(bool (*accept)(Type)) {
    // The two newest matches are each taken on a coin flip and the third without one. A null
    // result can therefore also mean that one or two matches were turned down, so callers have to
    // test for it.
    for (size_t i = values.size(), seen = 0; i-- > 0;)
      if (accept(values[i].getType()) && (++seen > 2 || in.ConsumeBool()))
        return values[i];
    return Value();
  }
  Value boolValue() {
    if (Value v = pickValueOf(BoolType::get(&context)))
      return v;
    // With no Boolean in the pool a constant is appended at the insertion point, so a call may
    // grow both the IR and `values`.
    return add(builder.create<BoolConstantOp>(loc(), in.ConsumeBool()));
  }

  template <typename OpTy> Value add(OpTy op) {
    record(op.getOperation());
    Operation *o = op.getOperation();
    // Operations without results, such as an assertion, give a null value.
    return o->getNumResults() ? o->getResult(0) : Value();
  }
  void record(Operation *op) {
    created.push_back(op);
    // Taken before the results are added, so that retarget can leave out the operation's own
    // results. It must be pushed together with `created`, as both are read with the same index.
    valuesBefore.push_back(values.size());
    for (Value result : op->getResults())
      values.push_back(result);
    for (Region &region : op->getRegions())
      for (Block &block : region) {
        // Remembered so that a later step can enter the block again, even after it was left.
        innerBlocks.push_back(&block);
        for (Value arg : block.getArguments())
          values.push_back(arg);
      }
  }

  void step() {
    // The previous step may have entered or left a block. Appending at the end holds even after a
    // yield, so a terminator can end up in the middle of its block.
    builder.setInsertionPointToEnd(blocks.back());
    switch (in.ConsumeIntegralInRange<int>(0, 17)) {
    case 0: {
      // Kept in a local because the StringRef below only points at the text, which has to live
      // until the builder has run.
      std::string prefix = pickName();
      add(builder.create<DeclareFunOp>(
          loc(), pickType(),
          in.ConsumeBool() ? std::optional<dravn::StringRef>(prefix)
                           : std::nullopt));
      break;
    }
    case 1:
      add(builder.create<IntConstantOp>(loc(), pickInteger()));
      break;
    case 2:
      add(builder.create<BVConstantOp>(
          loc(), in.ConsumeIntegral<uint64_t>(),
          in.ConsumeIntegralInRange<unsigned>(1, 200)));
      break;
    case 3:
      add(builder.create<BoolConstantOp>(loc(), in.ConsumeBool()));
      break;
    case 4:
      typedTerm();
      break;
    case 5:
    case 6:
      genericOperation();
      break;
    case 7:
      quantifier();
      break;
    case 8:
      // One way insists on a Boolean; the other takes a value of whatever type, so ill-typed
      // assertions arise too.
      add(builder.create<AssertOp>(loc(), in.ConsumeBool() ? boolValue()
                                                           : pickValueOr()));
      break;
    case 9: {
      uint32_t count = uint32_t(pick(edgeCounts));
      if (in.ConsumeBool())
        add(builder.create<PushOp>(loc(), count));
      else
        add(builder.create<PopOp>(loc(), count));
      break;
    }
    case 10:
      switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0:
        add(builder.create<CheckOp>(loc()));
        break;
      case 1:
        add(builder.create<ResetOp>(loc()));
        break;
      default:
        add(builder.create<SetLogicOp>(loc(), pickName()));
        break;
      }
      break;
    case 11: {
      SolverOp solver = builder.create<SolverOp>(loc());
      add(solver);
      // If the body is not entered now, case 12 can still reach it, since record has listed its
      // block.
      if (in.ConsumeBool())
        blocks.push_back(solver.getBody());
      break;
    }
    case 12:
      // Go into a block made earlier, wherever it is.
      if (!innerBlocks.empty())
        blocks.push_back(innerBlocks[in.ConsumeIntegralInRange<size_t>(
            0, innerBlocks.size() - 1)]);
      break;
    case 13:
      // Inside a quantifier `floor` already counts the quantifier's block, so this leaves only
      // blocks entered after it.
      if (blocks.size() > floor)
        blocks.pop_back();
      break;
    case 14:
      retarget();
      break;
    case 15:
    {
      // The yield goes into the current block with up to three values, whatever the enclosing
      // operation expects.
      std::vector<Value> yielded = someValues(3);
      add(builder.create<YieldOp>(loc(),
                                  ValueRange(yielded.data(), yielded.size())));
      break;
    }
    case 16:
      bitVectorIndexed();
      break;
    default:
      arrayOrFunction();
      break;
    }
  }

  Value pickValueOr() {
    // Falls back on a Boolean while the pool is empty, so callers need no null test.
    if (Value v = pickValue())
      return v;
    return boolValue();
  }
  std::vector<Value> someValues(size_t most) {
    std::vector<Value> result;
    // pickValue gives null only for an empty pool, so the result has exactly `count` values or
    // none.
    size_t count = in.ConsumeIntegralInRange<size_t>(0, most);
    for (size_t i = 0; i < count; ++i)
      if (Value v = pickValue())
        result.push_back(v);
    return result;
  }

  static bool isBV(Type t) { return t.isa<BitVectorType>(); }
  static bool isInt(Type t) { return t.isa<IntType>(); }
  static bool isBool(Type t) { return t.isa<BoolType>(); }
  static bool isArray(Type t) { return t.isa<ArrayType>(); }
  static bool isFunc(Type t) { return t.isa<SMTFuncType>(); }
  // Function values are kept out of the equality, if-then-else and array broadcast terms that use
  // this filter.
  static bool isValueType(Type t) { return isAnySMTValueType(t) && !isFunc(t); }

  /// Terms through their typed builders, on operands of the right types.
  void typedTerm() {
    // The range runs to 9 while the cases stop at 5, so four of ten draws go to concatenation and
    // repetition.
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: {
      Value a = pickValueWhere(isBV);
      if (!a)
        return;
      // Drawing `b` by the type of `a` gives both the same width; otherwise `a` serves as both
      // operands.
      Value b = in.ConsumeBool() ? pickValueOf(a.getType()) : a;
      if (!b)
        b = a;
      switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        add(builder.create<BVAddOp>(loc(), a, b));
        break;
      case 1:
        add(builder.create<BVSDivOp>(loc(), a, b));
        break;
      case 2:
        add(builder.create<BVAShrOp>(loc(), a, b));
        break;
      case 3:
        add(builder.create<BVNegOp>(loc(), a));
        break;
      case 4:
        add(builder.create<BVXOrOp>(loc(), a, b));
        break;
      default:
        add(builder.create<BVCmpOp>(
            loc(), BVCmpPredicate(in.ConsumeIntegralInRange<uint32_t>(0, 7)), a,
            b));
        break;
      }
      return;
    }
    case 1: {
      std::vector<Value> ints;
      // A draw may be turned down even when integers exist, so the list can end up shorter than
      // asked for, or empty.
      for (int i = in.ConsumeIntegralInRange<int>(1, 4); i > 0; --i)
        if (Value v = pickValueWhere(isInt))
          ints.push_back(v);
      if (ints.empty())
        return;
      ValueRange range(ints.data(), ints.size());
      switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        add(builder.create<IntAddOp>(loc(), range));
        break;
      case 1:
        add(builder.create<IntMulOp>(loc(), range));
        break;
      case 2:
        // With a single element, front and back are the same value, which gives x - x.
        add(builder.create<IntSubOp>(loc(), ints.front(), ints.back()));
        break;
      case 3:
        add(builder.create<IntCmpOp>(
            loc(), IntPredicate(in.ConsumeIntegralInRange<uint32_t>(0, 3)),
            ints.front(), ints.back()));
        break;
      default:
        // The result type is drawn freely and need not be a bit-vector.
        add(builder.create<Int2BVOp>(loc(), pickType(), ints.front()));
        break;
      }
      return;
    }
    case 2: {
      std::vector<Value> bools;
      // boolValue makes a constant when it finds nothing, so this list needs no test for being
      // empty.
      for (int i = in.ConsumeIntegralInRange<int>(1, 4); i > 0; --i)
        bools.push_back(boolValue());
      ValueRange range(bools.data(), bools.size());
      switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        add(builder.create<AndOp>(loc(), range));
        break;
      case 1:
        add(builder.create<OrOp>(loc(), range));
        break;
      case 2:
        add(builder.create<XOrOp>(loc(), range));
        break;
      case 3:
        add(builder.create<NotOp>(loc(), bools.front()));
        break;
      default:
        add(builder.create<ImpliesOp>(loc(), bools.front(), bools.back()));
        break;
      }
      return;
    }
    case 3:
    case 4: {
      Value a = pickValueWhere(isValueType);
      if (!a)
        return;
      // Starts with `a`, so it is never empty; when no more are drawn, equality and distinctness
      // get a single operand.
      std::vector<Value> same{a};
      for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; --i)
        if (Value v = pickValueOf(a.getType()))
          same.push_back(v);
      ValueRange range(same.data(), same.size());
      // Half of the draws give an equality, a quarter a distinctness and a quarter an
      // if-then-else.
      if (in.ConsumeBool())
        add(builder.create<EqOp>(loc(), range));
      else if (in.ConsumeBool())
        add(builder.create<DistinctOp>(loc(), range));
      else
        add(builder.create<IteOp>(loc(), boolValue(), a, same.back()));
      return;
    }
    case 5: {
      Value a = pickValueWhere(isBV);
      if (!a)
        return;
      add(builder.create<BV2IntOp>(loc(), a, in.ConsumeBool()));
      return;
    }
    default: {
      // Drawn separately, as widths may differ here. The widths of a concatenation add up, so
      // operands of edge widths can bring the sum past the range of int64_t.
      Value a = pickValueWhere(isBV), b = pickValueWhere(isBV);
      if (!a || !b)
        return;
      if (in.ConsumeBool())
        add(builder.create<ConcatOp>(loc(), a, b));
      else
        add(builder.create<RepeatOp>(loc(), uint32_t(pick(edgeCounts)), a));
      return;
    }
    }
  }

  /// Extracts with low bits and result widths at and past the input width.
  void bitVectorIndexed() {
    Value a = pickValueWhere(isBV);
    if (!a)
      return;
    int64_t width = a.getType().cast<BitVectorType>().getWidth();
    // The upper bound is included on purpose: for a width of 8 the low bit runs from 0 to 8, and 8
    // lies just past the top bit.
    uint32_t lowBit = in.ConsumeBool()
                          ? uint32_t(pick(edgeCounts))
                          : uint32_t(in.ConsumeIntegralInRange<int64_t>(
                                0, width < 70 ? width : 70));
    // Not tied to the low bit or the input width: 8 bits with low bit 4 may be asked for a result
    // of 70 bits.
    int64_t resultWidth = in.ConsumeBool()
                              ? pick(edgeWidths)
                              : in.ConsumeIntegralInRange<int64_t>(1, 70);
    add(builder.create<ExtractOp>(
        loc(), BitVectorType::get(&context, resultWidth), lowBit, a));
  }

  void arrayOrFunction() {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
      Value array = pickValueWhere(isArray);
      if (!array)
        return;
      auto type = array.getType().cast<ArrayType>();
      // A store needs both an index and a value of the array's types; a select is built only when
      // no value of the range type exists.
      Value index = pickValueOf(type.getDomainType());
      Value value = pickValueOf(type.getRangeType());
      if (index && value)
        add(builder.create<ArrayStoreOp>(loc(), array, index, value));
      else if (index)
        add(builder.create<ArraySelectOp>(loc(), array, index));
      return;
    }
    case 1: {
      Value value = pickValueWhere(isValueType);
      if (!value)
        return;
      // The range type comes from the value, so the two agree; the domain type is free.
      add(builder.create<ArrayBroadcastOp>(
          loc(), ArrayType::get(&context, pickType(), value.getType()), value));
      return;
    }
    default: {
      Value func = pickValueWhere(isFunc);
      if (!func)
        return;
      std::vector<Value> args;
      // A parameter type without a value in the pool is left out, so the call may have fewer
      // arguments than the function has parameters, with later ones moved forward.
      for (Type t : func.getType().cast<SMTFuncType>().getDomainTypes())
        if (Value v = pickValueOf(t))
          args.push_back(v);
      add(builder.create<ApplyFuncOp>(loc(), func,
                                      ValueRange(args.data(), args.size())));
      return;
    }
    }
  }

  /// A quantifier through its typed builder; body and patterns are built by
  /// further steps inside their blocks.
  void quantifier() {
    std::vector<Type> boundTypes(in.ConsumeIntegralInRange<size_t>(0, 3));
    for (Type &t : boundTypes)
      t = pickType(2);
    std::vector<std::string> nameTexts;
    std::vector<dravn::StringRef> boundNames;
    if (in.ConsumeBool()) {
      // Can reach one more than the number of bound variables, so the two lists may differ in
      // length either way.
      size_t count = in.ConsumeIntegralInRange<size_t>(0, boundTypes.size() + 1);
      for (size_t i = 0; i < count; ++i)
        nameTexts.push_back(pickName());
      // A separate loop, because `nameTexts` may move its strings while it grows, and references
      // taken earlier would dangle.
      for (const std::string &n : nameTexts)
        boundNames.push_back(n);
    }
    // Shared by the body and the patterns: adds the block's arguments to the pool, takes up to
    // four steps inside the block and then restores the block stack, the floor and the insertion
    // points.
    auto nested = [&](OpBuilder &inner, ValueRange args) {
      for (Value arg : args)
        values.push_back(arg);
      // The quantifier is created at `outer` once its blocks are built.
      Block *block = inner.getInsertionBlock();
      Block *outer = builder.getInsertionBlock();
      size_t outerSize = blocks.size(), outerFloor = floor;
      blocks.push_back(block);
      // Set after the push, so the quantifier's own block is counted and case 13 cannot pop it.
      floor = blocks.size();
      // These steps spend the same budget as run. As a step may open a further quantifier, that
      // also bounds the recursion.
      for (int i = in.ConsumeIntegralInRange<int>(0, 4); i > 0 && budget-- > 0;
           --i)
        step();
      // Drops blocks that the steps entered and did not leave.
      blocks.resize(outerSize);
      floor = outerFloor;
      // The steps appended through `builder`, so `inner` is moved behind what they added before
      // the quantifier's builder goes on.
      inner.setInsertionPointToEnd(block);
      builder.setInsertionPointToEnd(outer);
    };
    QuantifierBodyBuilder body = [&](OpBuilder &inner, ValueRange args) {
      nested(inner, args);
      // The second choice may return a value of another type, so a body need not yield a Boolean.
      return in.ConsumeBool() ? boolValue() : pickValueOr();
    };
    // Up to two copies of one callback. They hold references to locals of this function and must
    // not be called after it returns.
    std::vector<QuantifierPatternBuilder> patterns(
        in.ConsumeIntegralInRange<size_t>(0, 2),
        [&](OpBuilder &inner, ValueRange args) {
          nested(inner, args);
          return someValues(2);
        });
    TypeRange bound{dravn::ArrayRef<Type>(boundTypes)};
    uint32_t weight = in.ConsumeBool() ? uint32_t(pick(edgeCounts)) : 0;
    // True for one draw in eight on average, so that most quantifiers keep their patterns.
    bool noPattern = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    if (in.ConsumeBool())
      add(builder.create<ForallOp>(loc(), bound, body, patterns, boundNames,
                                   weight, noPattern));
    else
      add(builder.create<ExistsOp>(loc(), bound, body, patterns, boundNames,
                                   weight, noPattern));
  }

  /// An operation of any name, with whatever operands, attributes, regions
  /// and result types the input asks for.
  void genericOperation() {
    // The name may belong to a known operation, while everything added below ignores what that
    // operation requires.
    OperationState state(loc(), pick(opNames), &context);
    for (Value v : someValues(4))
      state.operands.push_back(v);
    for (int i = in.ConsumeIntegralInRange<int>(0, 2); i > 0; --i)
      state.addType(pickType());
    std::vector<StringAttr> used;
    for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; --i) {
      StringAttr name = StringAttr::get(&context, pick(attrNames));
      // Each attribute name is used once per operation; a repeated name is skipped before a value
      // is drawn for it.
      bool duplicate = false;
      for (StringAttr u : used)
        duplicate |= u == name;
      if (duplicate)
        continue;
      used.push_back(name);
      state.addAttribute(name, pickAttribute());
    }
    for (int r = in.ConsumeIntegralInRange<int>(0, 3); r > 0; --r) {
      std::vector<Block *> &region = state.addRegion();
      // Zero blocks leave the region empty, and new blocks hold no operations, hence no
      // terminator.
      for (int b = in.ConsumeIntegralInRange<int>(0, 2); b > 0; --b) {
        std::vector<Type> argTypes(in.ConsumeIntegralInRange<size_t>(0, 3));
        for (Type &t : argTypes)
          t = pickType(2);
        region.push_back(
            Block::create(&context, TypeRange(dravn::ArrayRef<Type>(argTypes))));
      }
    }
    Operation *op = builder.create(state);
    record(op);
    // Only the first block is entered here; others are reached through `innerBlocks`, which record
    // has filled.
    if (op->getNumRegions() && in.ConsumeBool()) {
      Region &region = op->getRegion(
          in.ConsumeIntegralInRange<unsigned>(0, op->getNumRegions() - 1));
      // A region without blocks has no front to enter.
      if (!region.empty())
        blocks.push_back(&region.front());
    }
  }

  /// Points an operand of an earlier operation at another value. Mostly at
  /// one that existed when that operation was made (scopes may break, the
  /// graph stays acyclic); sometimes at any value, so that a value may
  /// depend on itself.
  void retarget() {
    if (created.empty())
      return;
    size_t which = in.ConsumeIntegralInRange<size_t>(0, created.size() - 1);
    Operation *op = created[which];
    // If 5 values existed before the operation, indices 0 to 4 are allowed and its own results,
    // from 5 on, are not. About one draw in four opens the whole pool.
    size_t candidates = in.ConsumeIntegralInRange<int>(0, 3) == 0
                            ? values.size()
                            : valuesBefore[which];
    // Without candidates the range below would wrap around, and without operands there is nothing
    // to replace.
    if (!op->getNumOperands() || candidates == 0)
      return;
    op->setOperand(
        in.ConsumeIntegralInRange<unsigned>(0, op->getNumOperands() - 1),
        values[in.ConsumeIntegralInRange<size_t>(0, candidates - 1)]);
  }

  // Input and context are borrowed from the caller and have to outlive this object.
  FuzzedDataProvider &in;
  ZORVContext &context;
  OpBuilder builder;
  // Only ever appended to, so the counts in `valuesBefore` stay valid as prefixes of this list.
  std::vector<Value> values;
  /// The insertion blocks, innermost last; steps inside a quantifier's
  /// block never leave it (below `floor`).
  std::vector<Block *> blocks, innerBlocks;
  // The size below which `blocks` is not popped; outside quantifiers the one block left is the
  // module's.
  size_t floor = 1;
  /// For each created operation, how many values existed before it.
  std::vector<size_t> valuesBefore;
  // Limits the steps of the whole program, nested ones included, however long the input is.
  int budget = 400;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Declared before the diagnostics and the module, so that it is destroyed after them.
  ZORVContext context;
  fuzz::DiagnosticCounter diagnostics(context);
  OwningOpRef<ModuleOp> module = ModuleOp::create(&context);
  ProgramBuilder program(in, context);
  program.run(module.get().getBody());

  (void)verify(module.get().getOperation());
  std::string text;
  dravn::raw_string_ostream os(text);
  // Printing runs for each input, as the printer has to cope with unverified IR as well; the
  // verifier's result above is ignored for the same reason.
  module.get().getOperation()->print(os);
  // For triage: ZORV_FUZZ_PRINT=1 shows the IR an input builds.
  if (std::getenv("ZORV_FUZZ_PRINT"))
    std::fprintf(stderr, "%s\n", text.c_str());

#ifdef ZORV_FUZZ_HAVE_EXPORT
  // The second export below reads data[0] without a size test: a created operation means that run
  // took a step, which needs at least one byte of input.
  fuzz::exportAndCheck(module.get().getOperation(), diagnostics);
  // Any operation may be handed to the export as its top level.
  if (!program.created.empty())
    fuzz::exportAndCheck(program.created[size_t(data[0]) %
                                         program.created.size()],
                         diagnostics);
#endif
  return 0;
}
