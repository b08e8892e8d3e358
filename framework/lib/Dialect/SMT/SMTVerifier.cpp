//===- SMTVerifier.cpp - Operations checked against their descriptions ---===//
//
// The generic verifier checks an operation against its op's description:
// counts, operand and result types, attributes and the types of the values
// it defines. The few rules a row cannot say (widths that must add up,
// quantifier blocks, ...) are the op's own, below.
//
//===----------------------------------------------------------------------===//
#include "SMTOpDescriptions.h"

#include "zorv/IR/Diagnostics.h"

#include "dravn/SmallVector.h"
#include "dravn/raw_ostream.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::success;

namespace {

using O = OperandRule;
using R = ResultRule;
using A = AttrRule;

//===----------------------------------------------------------------------===//
// The generic verifier of one row
//===----------------------------------------------------------------------===//

LogicalResult verifyCount(Operation *op, const char *what, unsigned count,
                          unsigned min, unsigned max) {
  // Both bounds are inclusive, and a count in range returns before any diagnostic is started, so
  // the wording work below is done for failures alone.
  if (count >= min && count <= max)
    return success();
  auto diag = op->emitOpError();
  diag << "expected ";
  // The bound is worded by shape: 1 to Many with no operands gives "expected at least 1 operand,
  // got 0", 2 to 2 gives "expected 2 operands", and 1 to 2 gives "expected 1 to 2 operands".
  if (max == Many)
    diag << "at least " << min;
  else if (min == max)
    diag << min;
  else
    diag << min << " to " << max;
  // The noun agrees with the number just written: "at least 1 operand".
  bool singular = min == 1 && (max == Many || max == min);
  diag << " " << what << (singular ? "" : "s") << ", got " << count;
  return failure();
}

// Checks the operand count first, then each operand against the row's one operand rule, stopping
// at the first mismatch. Rules that differ from operand to operand cannot be expressed here and
// belong in the op's own verifier.
LogicalResult verifyOperands(Operation *op, const OpDescription &d) {
  if (failed(verifyCount(op, "operand", op->getNumOperands(), d.minOperands,
                         d.maxOperands)))
    return failure();
  unsigned n = op->getNumOperands();
  for (unsigned i = 0; i < n; ++i) {
    Type type = op->getOperand(i).getType();
    // None, Any and Custom accept every type here. An op under such a rule must test its operand
    // types itself before casting them, as verifyIte and verifyConcat do.
    switch (d.operands) {
    case O::None:
    case O::Any:
    case O::Custom:
      break;
    case O::Bool:
      if (!type.isa<BoolType>())
        return op->emitOpError() << "operand " << i << " must be bool, got "
                                 << type;
      break;
    case O::Int:
      if (!type.isa<IntType>())
        return op->emitOpError() << "operand " << i << " must be int, got "
                                 << type;
      break;
    // SameBV is SameNonFunc with one stricter test in front. Falling through adds the check
    // against operand 0, so bv<8> with bv<8> passes while bv<8> with bv<16> is reported at operand
    // 1.
    case O::SameBV:
      if (!type.isa<BitVectorType>())
        return op->emitOpError() << "operand " << i
                                 << " must be a bit-vector, got " << type;
      [[fallthrough]];
    case O::SameNonFunc:
      // Functions are refused before the general SMT type test so that they get their own message.
      if (type.isa<SMTFuncType>())
        return op->emitOpError() << "operand " << i
                                 << " must not be a function, got " << type;
      if (!isAnySMTValueType(type))
        return op->emitOpError() << "operand " << i
                                 << " must have an SMT type, got " << type;
      // Comparing with operand 0 alone is enough to make all operands equal, and a lone operand
      // has nothing to compare with.
      if (i > 0 && type != op->getOperand(0).getType())
        return op->emitOpError()
               << "operand " << i << " must have the type of operand 0 ("
               << op->getOperand(0).getType() << "), got " << type;
      break;
    }
  }
  return success();
}

// Settles the number of results in a first switch and the type of the single result in a second.
// SameAsOperand reads operand 0, so a row using it must require at least one operand;
// verifyDescribed checks operands before results for that reason.
LogicalResult verifyResults(Operation *op, const OpDescription &d) {
  unsigned n = op->getNumResults();
  // None and Any return from this switch. Every other rule demands exactly one result, which is
  // what makes getResult(0) below valid.
  switch (d.results) {
  case R::None:
    return verifyCount(op, "result", n, 0, 0);
  case R::Any:
    return success();
  default:
    if (failed(verifyCount(op, "result", n, 1, 1)))
      return failure();
  }
  Type type = op->getResult(0).getType();
  switch (d.results) {
  case R::Bool:
    if (!type.isa<BoolType>())
      return op->emitOpError() << "result must be bool, got " << type;
    break;
  case R::Int:
    if (!type.isa<IntType>())
      return op->emitOpError() << "result must be int, got " << type;
    break;
  case R::SameAsOperand:
    if (type != op->getOperand(0).getType())
      return op->emitOpError() << "result must have the type of operand 0 ("
                               << op->getOperand(0).getType() << "), got "
                               << type;
    break;
  case R::AnySMT:
    if (!isAnySMTValueType(type))
      return op->emitOpError() << "result must have an SMT type, got " << type;
    break;
  case R::BitVector:
    if (!type.isa<BitVectorType>())
      return op->emitOpError() << "result must be a bit-vector, got " << type;
    break;
  default:
    break;
  }
  return success();
}

// Tells whether the attribute is an integer that fits in 32 bits unsigned, and with `positive`
// also that it is not zero. So -1 and 4294967296 fail in both modes, and 0 fails only when
// `positive` is set.
bool isUInt32(Attribute value, bool positive) {
  auto integer = value.dyn_cast<IntegerAttr>();
  if (!integer)
    return false;
  const dravn::APInt &v = integer.getValue();
  // The order matters: the value may be wider than 64 bits, so its sign and size are tested before
  // getZExtValue reads it as one 64-bit word.
  return !v.isNegative() && v.fitsUnsigned64() &&
         v.getZExtValue() <= 0xffffffffULL && (!positive || !v.isZero());
}

// Checks one attribute value against the rule for its name. Ops' own verifiers cast attributes
// without testing them again, so loosening a rule here can break those casts.
LogicalResult verifyAttribute(Operation *op, const AttrDescription &a,
                              Attribute value) {
  auto fail = [&](const char *expected) -> LogicalResult {
    return op->emitOpError() << "attribute '" << a.name << "' must be "
                             << expected;
  };
  switch (a.rule) {
  case A::Bool:
    return value.isa<BoolAttr>() ? success() : fail("true or false");
  case A::String:
    return value.isa<StringAttr>() ? success() : fail("a string");
  case A::Integer:
    return value.isa<IntegerAttr>() ? success() : fail("an integer");
  case A::UInt32:
    return isUInt32(value, false) ? success()
                                  : fail("an integer in 0..4294967295");
  case A::PositiveUInt32:
    return isUInt32(value, true) ? success()
                                 : fail("an integer in 1..4294967295");
  case A::BitVector:
    return value.isa<BitVectorAttr>() ? success() : fail("a bit-vector literal");
  // Only a bare identifier is accepted: a string attribute spelling the same predicate fails the
  // cast to IdentifierAttr and is rejected.
  case A::BVPredicate: {
    auto id = value.dyn_cast<IdentifierAttr>();
    if (id && symbolizeBVCmpPredicate(id.getValue()))
      return success();
    return fail("one of slt, sle, sgt, sge, ult, ule, ugt, uge");
  }
  // Two spellings are accepted, an identifier or an integer from 0 to 3. Code that reads this
  // attribute has to handle both forms.
  case A::IntPredicate: {
    if (auto id = value.dyn_cast<IdentifierAttr>())
      if (symbolizeIntPredicate(id.getValue()))
        return success();
    if (auto integer = value.dyn_cast<IntegerAttr>())
      if (!integer.getValue().isNegative() && integer.getValue().fitsUnsigned64() &&
          integer.getValue().getZExtValue() <= 3)
        return success();
    return fail("one of lt, le, gt, ge (or 0 to 3)");
  }
  case A::StringArray: {
    auto array = value.dyn_cast<ArrayAttr>();
    if (!array)
      return fail("an array of strings");
    // An empty array passes, since there is no element to refuse.
    for (Attribute element : array.getValue())
      if (!element.isa<StringAttr>())
        return fail("an array of strings");
    return success();
  }
  }
  return success();
}

/// Whether `text` is the attribute name `name`, read without measuring
/// `name` first: every operation's attributes are checked against the
/// names of its description.
bool isName(dravn::StringRef text, const char *name) {
  // Testing for the terminator before comparing keeps the read inside `name` when `text` is
  // longer. For "lowest" against "low", the loop stops at index 3, where `name` ends.
  for (size_t i = 0; i < text.size(); ++i)
    if (name[i] == '\0' || name[i] != text[i])
      return false;
  // All of `text` matched, so this index is at most the terminator's. The test refuses a `name`
  // that merely starts with `text`, such as "count" for "cou".
  return name[text.size()] == '\0';
}

// Works in two passes: every attribute given must be known, unique and well formed, then every
// required attribute must be present. Both passes search linearly, so the cost grows with the
// square of the attribute count.
LogicalResult verifyAttributes(Operation *op, const OpDescription &d) {
  DictionaryAttr dict = op->getAttrDictionary();
  for (size_t i = 0; i < dict.size(); ++i) {
    NamedAttribute named = dict[i];
    const AttrDescription *known = nullptr;
    // An entry with a null name is an unused slot of the row and is skipped, here and in the
    // second pass.
    for (const AttrDescription &a : d.attrs)
      if (a.name && isName(named.name.getValue(), a.name))
        known = &a;
    if (!known)
      return op->emitOpError() << "unknown attribute '"
                               << named.name.getValue() << "'";
    // Looking only at earlier entries finds each duplicate pair once, and the error is raised at
    // the second occurrence.
    for (size_t j = 0; j < i; ++j)
      if (dict[j].name == named.name)
        return op->emitOpError() << "attribute '" << named.name.getValue()
                                 << "' is given twice";
    if (failed(verifyAttribute(op, *known, named.value)))
      return failure();
  }
  for (const AttrDescription &a : d.attrs) {
    if (!a.name || !a.required)
      continue;
    bool given = false;
    for (size_t i = 0; i < dict.size() && !given; ++i)
      given = isName(dict[i].name.getValue(), a.name);
    if (!given)
      return op->emitOpError() << "requires attribute '" << a.name << "'";
  }
  return success();
}

/// Checks that `type` is one the textual IR can spell, looking through
/// arrays, functions and sort parameters: bit-vectors are at least 1 bit
/// wide and no function returns a function.
LogicalResult verifySpellableType(Operation *op, Type type) {
  // Most values are of a type with nothing nested in it.
  if (type.getNestedTypes().empty()) {
    if (auto bitVector = type.dyn_cast<BitVectorType>())
      if (bitVector.getWidth() < 1)
        return op->emitOpError()
               << "bit-vector width must be at least 1, got " << type;
    return success();
  }
  // Types can nest deeply, so the walk keeps its own worklist instead of recursing, and its depth
  // is not bounded by the C++ stack.
  dravn::SmallVector<Type, 8> worklist{type};
  while (!worklist.empty()) {
    Type t = worklist.back();
    worklist.pop_back();
    if (auto bitVector = t.dyn_cast<BitVectorType>())
      if (bitVector.getWidth() < 1)
        return op->emitOpError()
               << "bit-vector width must be at least 1, got " << t;
    // Only the range is restricted. A function type among the domain types is not refused here,
    // but it is still visited and its own range checked.
    if (auto func = t.dyn_cast<SMTFuncType>())
      if (func.getRangeType().isa<SMTFuncType>())
        return op->emitOpError()
               << "function range must not be a function type, got " << t;
    TypeRange nested = t.getNestedTypes();
    // Nested types are pushed last to first so that they are popped in their original order. The
    // first error reported is therefore the leftmost one in the type.
    for (size_t k = nested.size(); k > 0; --k)
      worklist.push_back(nested[k - 1]);
  }
  return success();
}

/// Every value an op defines (results and the arguments of its blocks) has
/// a spellable type. Operands need no check: their defining op had one.
LogicalResult verifyDefinedTypes(Operation *op) {
  for (unsigned i = 0; i < op->getNumResults(); ++i)
    if (failed(verifySpellableType(op, op->getResult(i).getType())))
      return failure();
  // Only the block arguments are looked at. Operations inside the regions are not visited, as
  // their results are for their own verification to check.
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Value arg : block.getArguments())
        if (failed(verifySpellableType(op, arg.getType())))
          return failure();
  return success();
}

} // namespace

namespace zorv::smt::detail {

using O = OperandRule;
using R = ResultRule;

// Entry point for an op that has a description. It runs the generic checks in a fixed order, stops
// at the first failure, and calls the op's own verifier only when all of them passed.
LogicalResult verifyDescribed(Operation *op) {
  // The cast is unchecked: the op's registered info must hold a pointer to an OpDescription, so
  // this function must not be installed for ops registered with any other kind of definition.
  const auto &d = *static_cast<const OpDescription *>(
      op->getName().getInfo()->definition);
  // Later steps build on earlier ones. The op verifiers index regions and operands and cast
  // attributes and result types without testing them, relying on the counts and rules established
  // here.
  if (failed(verifyCount(op, "region", op->getNumRegions(), d.minRegions,
                         d.maxRegions)) ||
      failed(verifyOperands(op, d)) || failed(verifyAttributes(op, d)) ||
      failed(verifyResults(op, d)) || failed(verifyDefinedTypes(op)))
    return failure();
  // The pointer is called without a null test, so each row has to name a function; verifyNothing
  // serves ops with no rules of their own.
  return d.verifyOwn(op);
}

//===----------------------------------------------------------------------===//
// The rules of single ops
//===----------------------------------------------------------------------===//

LogicalResult verifyNothing(Operation *) { return success(); }

// The cast requires a bit-vector type. Callers must have established that, through the row's rules
// or a test of their own. The signed 64-bit result suits the overflow checks in verifyConcat and
// verifyRepeat.
int64_t widthOf(Type type) { return type.cast<BitVectorType>().getWidth(); }

// The literal carries its own width, which the result type has to repeat: an 8-bit literal needs a
// bv<8> result.
LogicalResult verifyBVConstant(Operation *op) {
  auto value = op->getAttr("value").cast<BitVectorAttr>();
  if (widthOf(op->getResult(0).getType()) != int64_t(value.getWidth()))
    return op->emitOpError() << "result must be bv<" << value.getWidth()
                             << "> to match the literal, got "
                             << op->getResult(0).getType();
  return success();
}

// Block arguments stand for the op's inputs by position, so both the number and the types must
// agree. Comparing the counts first keeps getOperand(i) in range in the loop.
LogicalResult verifySolver(Operation *op) {
  Region &body = op->getRegion(0);
  if (!body.hasOneBlock())
    return op->emitOpError("body must have exactly one block");
  Block &block = body.front();
  if (block.getNumArguments() != op->getNumOperands())
    return op->emitOpError() << "body must have " << op->getNumOperands()
                             << " arguments, one per input, got "
                             << block.getNumArguments();
  for (unsigned i = 0; i < block.getNumArguments(); ++i)
    if (block.getArgument(i).getType() != op->getOperand(i).getType())
      return op->emitOpError() << "body argument " << i
                               << " must have the type of input " << i;
  return success();
}

// The operands do not share one type, so no single operand rule covers them: operand 0 is the bool
// condition, while operands 1 and 2 and the result must all have the same SMT type.
LogicalResult verifyIte(Operation *op) {
  if (!op->getOperand(0).getType().isa<BoolType>())
    return op->emitOpError() << "condition must be bool, got "
                             << op->getOperand(0).getType();
  Type type = op->getOperand(1).getType();
  if (!isAnySMTValueType(type))
    return op->emitOpError() << "operand 1 must have an SMT type, got " << type;
  if (op->getOperand(2).getType() != type)
    return op->emitOpError() << "operands 1 and 2 must have one type, got "
                             << type << " and " << op->getOperand(2).getType();
  if (op->getResult(0).getType() != type)
    return op->emitOpError() << "result must have the type of operand 1 ("
                             << type << "), got " << op->getResult(0).getType();
  return success();
}

// The operands may differ in width, so each is tested for being a bit-vector here, before widthOf
// casts it. With bv<8> and bv<24> the result must be bv<32>.
LogicalResult verifyConcat(Operation *op) {
  for (unsigned i = 0; i < 2; ++i)
    if (!op->getOperand(i).getType().isa<BitVectorType>())
      return op->emitOpError() << "operand " << i
                               << " must be a bit-vector, got "
                               << op->getOperand(i).getType();
  int64_t sum;
  // The builtin returns true when the sum does not fit in int64_t. Two widths that are each valid
  // can still add up past that limit.
  if (__builtin_add_overflow(widthOf(op->getOperand(0).getType()),
                             widthOf(op->getOperand(1).getType()), &sum))
    return op->emitOpError("result width overflows");
  if (widthOf(op->getResult(0).getType()) != sum)
    return op->emitOpError() << "result must be bv<" << sum << ">, got "
                             << op->getResult(0).getType();
  return success();
}

// Takes as many bits as the result is wide, starting at low_bit. From bv<16> to bv<8>, low_bit 8
// passes since 8 + 8 = 16, while 9 gives 17 and is reported as bits 9 to 16.
LogicalResult verifyExtract(Operation *op) {
  int64_t inputWidth = widthOf(op->getOperand(0).getType());
  int64_t resultWidth = widthOf(op->getResult(0).getType());
  // Reading the value as one word relies on verifyAttributes having already bounded it.
  uint64_t lowBit =
      op->getAttr("low_bit").cast<IntegerAttr>().getValue().getZExtValue();
  // lowBit < 2^32 and resultWidth < 2^63, so the sum cannot overflow 64 bits
  // unsigned.
  if (lowBit + uint64_t(resultWidth) > uint64_t(inputWidth))
    return op->emitOpError() << "bits " << lowBit << " to "
                             << (lowBit + uint64_t(resultWidth) - 1)
                             << " are out of range of the " << inputWidth
                             << "-bit operand";
  return success();
}

// The result width is the operand width times count: bv<8> with count 4 needs bv<32>. A product of
// 0 could never match, as a result is at least 1 bit wide.
LogicalResult verifyRepeat(Operation *op) {
  int64_t width = widthOf(op->getOperand(0).getType());
  auto count = int64_t(
      op->getAttr("count").cast<IntegerAttr>().getValue().getZExtValue());
  int64_t product;
  // Small inputs can still overflow when multiplied: a width of 2^40 with a count of 2^24 gives
  // 2^64, which does not fit in int64_t.
  if (__builtin_mul_overflow(width, count, &product))
    return op->emitOpError("result width overflows");
  if (widthOf(op->getResult(0).getType()) != product)
    return op->emitOpError() << "result must be bv<" << product << ">, got "
                             << op->getResult(0).getType();
  return success();
}

// Hands the array type back through `array`. On failure it is left null, so callers must return
// before asking for its domain or range.
LogicalResult verifyArrayOperand(Operation *op, ArrayType &array) {
  array = op->getOperand(0).getType().dyn_cast<ArrayType>();
  if (!array)
    return op->emitOpError() << "operand 0 must be an array, got "
                             << op->getOperand(0).getType();
  return success();
}

LogicalResult expectType(Operation *op, const char *what, Type actual,
                         Type expected) {
  if (actual == expected)
    return success();
  return op->emitOpError() << what << " must be " << expected << ", got "
                           << actual;
}

LogicalResult verifyArrayStore(Operation *op) {
  ArrayType array;
  // The short circuit is needed: the domain and range are read only after verifyArrayOperand has
  // filled in `array`.
  if (failed(verifyArrayOperand(op, array)) ||
      failed(expectType(op, "index", op->getOperand(1).getType(),
                        array.getDomainType())) ||
      failed(expectType(op, "value", op->getOperand(2).getType(),
                        array.getRangeType())))
    return failure();
  // A store yields a whole array of the same type as operand 0. For array<int -> bool> the index
  // is int, the value bool and the result array<int -> bool>.
  return expectType(op, "result", op->getResult(0).getType(), array);
}

LogicalResult verifyArraySelect(Operation *op) {
  ArrayType array;
  if (failed(verifyArrayOperand(op, array)) ||
      failed(expectType(op, "index", op->getOperand(1).getType(),
                        array.getDomainType())))
    return failure();
  // Unlike a store, a select yields one element, so its result has the array's range type.
  return expectType(op, "result", op->getResult(0).getType(),
                    array.getRangeType());
}

// The only operand is the value, so the array type is taken from the result. The domain is left
// free, because no operand could determine it.
LogicalResult verifyArrayBroadcast(Operation *op) {
  auto array = op->getResult(0).getType().dyn_cast<ArrayType>();
  if (!array)
    return op->emitOpError() << "result must be an array, got "
                             << op->getResult(0).getType();
  return expectType(op, "value", op->getOperand(0).getType(),
                    array.getRangeType());
}

// Operand 0 is the function and argument i is operand i + 1. A func<(int, bool) -> int> thus takes
// three operands and gives an int.
LogicalResult verifyApplyFunc(Operation *op) {
  auto func = op->getOperand(0).getType().dyn_cast<SMTFuncType>();
  if (!func)
    return op->emitOpError() << "operand 0 must be a function, got "
                             << op->getOperand(0).getType();
  TypeRange domain = func.getDomainTypes();
  // The count must match before the loop, which indexes the operands by the size of the domain.
  if (op->getNumOperands() - 1 != domain.size())
    return op->emitOpError() << "expected " << domain.size()
                             << " arguments, got " << (op->getNumOperands() - 1);
  for (unsigned i = 0; i < domain.size(); ++i)
    if (op->getOperand(i + 1).getType() != domain[i])
      return op->emitOpError() << "argument " << i << " must be " << domain[i]
                               << ", got " << op->getOperand(i + 1).getType();
  return expectType(op, "result", op->getResult(0).getType(),
                    func.getRangeType());
}

/// A quantifier region's single block, ending in smt.yield.
Block *verifyQuantifierBlock(Operation *op, Region &region, const char *what,
                             Operation *&yield) {
  // Failures are reported here and signalled by a null block, so callers just return failure
  // without a second diagnostic. `yield` may be used only when a block is returned.
  if (!region.hasOneBlock()) {
    op->emitOpError() << what << " must have exactly one block";
    return nullptr;
  }
  Block &block = region.front();
  yield = block.getTerminator();
  if (!yield || !isa<YieldOp>(yield)) {
    op->emitOpError() << what << " must end in smt.yield";
    return nullptr;
  }
  return &block;
}

// Region 0 is the body and any further regions are patterns. The body is checked first because
// each pattern is then measured against the variables it binds.
LogicalResult verifyQuantifier(Operation *op) {
  Operation *yield = nullptr;
  Block *body = verifyQuantifierBlock(op, op->getRegion(0), "body", yield);
  if (!body)
    return failure();
  if (body->getNumArguments() == 0)
    return op->emitOpError("body must bind at least one variable");
  for (Value arg : body->getArguments())
    if (!isAnySMTValueType(arg.getType()) || arg.getType().isa<SMTFuncType>())
      return op->emitOpError() << "bound variable must have a sort, got "
                               << arg.getType();
  // The count is tested first so that operand 0 is read only when it exists.
  if (yield->getNumOperands() != 1 ||
      !yield->getOperand(0).getType().isa<BoolType>())
    return op->emitOpError("body must yield exactly one bool");
  // The names are compared only when they are given as an array; then there must be exactly one
  // per bound variable.
  if (auto names = op->getAttr("bound_var_names").dyn_cast<ArrayAttr>())
    if (names.size() != body->getNumArguments())
      return op->emitOpError() << "'bound_var_names' must name "
                               << body->getNumArguments()
                               << " bound variables, got " << names.size();

  for (unsigned r = 1; r < op->getNumRegions(); ++r) {
    Operation *patternYield = nullptr;
    Block *pattern =
        verifyQuantifierBlock(op, op->getRegion(r), "pattern", patternYield);
    if (!pattern)
      return failure();
    // A pattern may bind fewer variables than the body, but only by dropping them from the end,
    // since argument i stands for bound variable i. For a body over (int, bool), a pattern over
    // (int) passes and one over (bool) fails.
    if (pattern->getNumArguments() > body->getNumArguments())
      return op->emitOpError() << "pattern must have at most "
                               << body->getNumArguments() << " arguments, got "
                               << pattern->getNumArguments();
    for (unsigned i = 0; i < pattern->getNumArguments(); ++i)
      if (pattern->getArgument(i).getType() != body->getArgument(i).getType())
        return op->emitOpError() << "pattern argument " << i
                                 << " must have the type of bound variable "
                                 << i;
    if (patternYield->getNumOperands() == 0)
      return op->emitOpError("pattern must yield at least one term");
    for (unsigned i = 0; i < patternYield->getNumOperands(); ++i) {
      Value term = patternYield->getOperand(i);
      Operation *def = term.getDefiningOp();
      // A bare variable has no defining op, a value from outside belongs to another block, and a
      // constant has no operands. None of these is an application that a pattern could match on.
      if (!def || def->getBlock() != pattern || def->getNumOperands() == 0)
        return op->emitOpError() << "pattern term " << i
                                 << " must be an application computed in the "
                                    "pattern block";
      // This compares values, not structure: yielding one value twice is refused, while two
      // separate ops that compute the same term are both accepted.
      for (unsigned j = 0; j < i; ++j)
        if (patternYield->getOperand(j) == term)
          return op->emitOpError() << "pattern term " << i
                                   << " repeats term " << j;
    }
  }
  return success();
}

} // namespace zorv::smt::detail
