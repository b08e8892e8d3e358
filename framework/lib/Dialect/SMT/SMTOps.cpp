//===- SMTOps.cpp - The op table, verification and builders ---------------===//
//
// Each op is described once, by its row of the op table (SMTOpTable.h): its
// operands, result, attributes and regions. The generic verifier checks a
// row; the few rules a row cannot say (widths that must add up, quantifier
// blocks, ...) live in a per-op function that the row names. Builders infer
// result types from the same rows.
//
//===----------------------------------------------------------------------===//
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Diagnostics.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/SmallVector.h"
#include "dravn/raw_ostream.h"

#include <array>
#include <iterator>
#include <limits>

using namespace zorv;
using namespace zorv::smt;
using dravn::failure;
using dravn::LogicalResult;
using dravn::success;

namespace {

/// What the operands of an op must be.
enum class OperandRule : uint8_t {
  None,        // no operands
  Any,         // any number, any types
  Bool,        // all bool
  Int,         // all int
  SameBV,      // all the same bit-vector type
  SameNonFunc, // all of one type, not a function type
  Custom,      // counted here, typed by the op's own check
};

/// What the results of an op must be.
enum class ResultRule : uint8_t {
  None,          // no results
  Any,           // any number, any types
  Bool,          // one bool
  Int,           // one int
  SameAsOperand, // one, of the type of operand 0
  AnySMT,        // one, of any SMT type
  BitVector,     // one bit-vector (width checked by the op's own check)
  Custom,        // one, checked by the op's own check
};

/// What the value of an attribute must be.
enum class AttrRule : uint8_t {
  Bool,
  String,
  Integer,
  UInt32,         // integer in 0..4294967295
  PositiveUInt32, // integer in 1..4294967295
  BitVector,
  BVPredicate,  // slt ... uge
  IntPredicate, // lt, le, gt, ge, or 0 to 3
  StringArray,
};

struct AttrDescription {
  const char *name = nullptr;
  AttrRule rule = AttrRule::Bool;
  bool required = false;
};

/// A maximum count that means "no upper bound".
constexpr unsigned Many = std::numeric_limits<unsigned>::max();
constexpr bool Required = true;
constexpr bool Optional = false;

/// What the verifier reads from one row of the op table.
struct OpDescription {
  SMTOpcode opcode;
  OperandRule operands;
  unsigned minOperands, maxOperands;
  ResultRule results;
  /// The attributes the op may carry; unused entries have no name.
  std::array<AttrDescription, 3> attrs;
  unsigned minRegions, maxRegions;
  LogicalResult (*verifyOwn)(Operation *);
};

LogicalResult verifyNothing(Operation *) { return success(); }
LogicalResult verifyBVConstant(Operation *op);
LogicalResult verifySolver(Operation *op);
LogicalResult verifyIte(Operation *op);
LogicalResult verifyConcat(Operation *op);
LogicalResult verifyExtract(Operation *op);
LogicalResult verifyRepeat(Operation *op);
LogicalResult verifyArrayStore(Operation *op);
LogicalResult verifyArraySelect(Operation *op);
LogicalResult verifyArrayBroadcast(Operation *op);
LogicalResult verifyApplyFunc(Operation *op);
LogicalResult verifyQuantifier(Operation *op);

using O = OperandRule;
using R = ResultRule;
using A = AttrRule;

constexpr OpDescription opDescriptions[] = {
#define ATTR(NAME, RULE, REQUIRED) AttrDescription{NAME, A::RULE, REQUIRED}
#define ZORV_SMT_DESCRIBE(CLASS, NAME, FAMILY, OPERANDS, MIN, MAX, RESULT,     \
                          ATTRS, MIN_REGIONS, MAX_REGIONS, OWN, ...)           \
  {SMTOpcode::CLASS, O::OPERANDS, MIN, MAX, R::RESULT,                         \
   {ZORV_SMT_UNPAREN ATTRS}, MIN_REGIONS, MAX_REGIONS, verify##OWN},
    ZORV_SMT_OPS(ZORV_SMT_DESCRIBE)
#undef ZORV_SMT_DESCRIBE
#undef ATTR
};

/// The classes that the op table makes from their rows alone, with how
/// many operands each takes.
enum class Family : uint8_t { Unary, Binary, Variadic, Custom };
constexpr Family families[] = {
#define ZORV_SMT_FAMILY(CLASS, NAME, FAMILY, ...) Family::FAMILY,
    ZORV_SMT_OPS(ZORV_SMT_FAMILY)
#undef ZORV_SMT_FAMILY
};

/// Whether the rows are in opcode order, and every class made from its row
/// alone has the operand counts of its family and a result type that
/// follows from its operands.
constexpr bool rowsAreConsistent() {
  for (size_t i = 0; i < std::size(opDescriptions); ++i) {
    const OpDescription &d = opDescriptions[i];
    if (d.opcode != SMTOpcode(i))
      return false;
    bool inferred = d.results == R::Bool || d.results == R::Int ||
                    d.results == R::SameAsOperand;
    switch (families[i]) {
    case Family::Unary:
      if (!inferred || d.minOperands != 1 || d.maxOperands != 1)
        return false;
      break;
    case Family::Binary:
      if (!inferred || d.minOperands != 2 || d.maxOperands != 2)
        return false;
      break;
    case Family::Variadic:
      if (!inferred || d.maxOperands != Many)
        return false;
      break;
    case Family::Custom:
      break;
    }
  }
  return true;
}

static_assert(std::size(opDescriptions) == size_t(SMTOpcode::NumOpcodes),
              "one row per op class");
static_assert(rowsAreConsistent(),
              "rows in opcode order, families with their operand counts");

const OpDescription &describe(SMTOpcode opcode) {
  return opDescriptions[size_t(opcode)];
}

//===----------------------------------------------------------------------===//
// The generic verifier of one row
//===----------------------------------------------------------------------===//

LogicalResult verifyCount(Operation *op, const char *what, unsigned count,
                          unsigned min, unsigned max) {
  if (count >= min && count <= max)
    return success();
  auto diag = op->emitOpError();
  diag << "expected ";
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

LogicalResult verifyOperands(Operation *op, const OpDescription &d) {
  if (failed(verifyCount(op, "operand", op->getNumOperands(), d.minOperands,
                         d.maxOperands)))
    return failure();
  unsigned n = op->getNumOperands();
  for (unsigned i = 0; i < n; ++i) {
    Type type = op->getOperand(i).getType();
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
    case O::SameBV:
      if (!type.isa<BitVectorType>())
        return op->emitOpError() << "operand " << i
                                 << " must be a bit-vector, got " << type;
      [[fallthrough]];
    case O::SameNonFunc:
      if (type.isa<SMTFuncType>())
        return op->emitOpError() << "operand " << i
                                 << " must not be a function, got " << type;
      if (!isAnySMTValueType(type))
        return op->emitOpError() << "operand " << i
                                 << " must have an SMT type, got " << type;
      if (i > 0 && type != op->getOperand(0).getType())
        return op->emitOpError()
               << "operand " << i << " must have the type of operand 0 ("
               << op->getOperand(0).getType() << "), got " << type;
      break;
    }
  }
  return success();
}

LogicalResult verifyResults(Operation *op, const OpDescription &d) {
  unsigned n = op->getNumResults();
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

bool isUInt32(Attribute value, bool positive) {
  auto integer = value.dyn_cast<IntegerAttr>();
  if (!integer)
    return false;
  const dravn::APInt &v = integer.getValue();
  return !v.isNegative() && v.fitsUnsigned64() &&
         v.getZExtValue() <= 0xffffffffULL && (!positive || !v.isZero());
}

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
  case A::BVPredicate: {
    auto id = value.dyn_cast<IdentifierAttr>();
    if (id && symbolizeBVCmpPredicate(id.getValue()))
      return success();
    return fail("one of slt, sle, sgt, sge, ult, ule, ugt, uge");
  }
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
    for (Attribute element : array.getValue())
      if (!element.isa<StringAttr>())
        return fail("an array of strings");
    return success();
  }
  }
  return success();
}

LogicalResult verifyAttributes(Operation *op, const OpDescription &d) {
  DictionaryAttr dict = op->getAttrDictionary();
  for (size_t i = 0; i < dict.size(); ++i) {
    NamedAttribute named = dict[i];
    const AttrDescription *known = nullptr;
    for (const AttrDescription &a : d.attrs)
      if (a.name && named.name.getValue() == a.name)
        known = &a;
    if (!known)
      return op->emitOpError() << "unknown attribute '"
                               << named.name.getValue() << "'";
    for (size_t j = 0; j < i; ++j)
      if (dict[j].name == named.name)
        return op->emitOpError() << "attribute '" << named.name.getValue()
                                 << "' is given twice";
    if (failed(verifyAttribute(op, *known, named.value)))
      return failure();
  }
  for (const AttrDescription &a : d.attrs)
    if (a.name && a.required && !dict.get(a.name))
      return op->emitOpError() << "requires attribute '" << a.name << "'";
  return success();
}

/// Checks that `type` is one the textual IR can spell, looking through
/// arrays, functions and sort parameters: bit-vectors are at least 1 bit
/// wide and no function returns a function.
LogicalResult verifySpellableType(Operation *op, Type type) {
  dravn::SmallVector<Type, 8> worklist{type};
  while (!worklist.empty()) {
    Type t = worklist.back();
    worklist.pop_back();
    if (auto bitVector = t.dyn_cast<BitVectorType>())
      if (bitVector.getWidth() < 1)
        return op->emitOpError()
               << "bit-vector width must be at least 1, got " << t;
    if (auto func = t.dyn_cast<SMTFuncType>())
      if (func.getRangeType().isa<SMTFuncType>())
        return op->emitOpError()
               << "function range must not be a function type, got " << t;
    TypeRange nested = t.getNestedTypes();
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
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Value arg : block.getArguments())
        if (failed(verifySpellableType(op, arg.getType())))
          return failure();
  return success();
}

LogicalResult verifyDescribed(Operation *op) {
  const auto &d = *static_cast<const OpDescription *>(
      op->getName().getInfo()->definition);
  if (failed(verifyCount(op, "region", op->getNumRegions(), d.minRegions,
                         d.maxRegions)) ||
      failed(verifyOperands(op, d)) || failed(verifyAttributes(op, d)) ||
      failed(verifyResults(op, d)) || failed(verifyDefinedTypes(op)))
    return failure();
  return d.verifyOwn(op);
}

//===----------------------------------------------------------------------===//
// The rules of single ops
//===----------------------------------------------------------------------===//

int64_t widthOf(Type type) { return type.cast<BitVectorType>().getWidth(); }

LogicalResult verifyBVConstant(Operation *op) {
  auto value = op->getAttr("value").cast<BitVectorAttr>();
  if (widthOf(op->getResult(0).getType()) != int64_t(value.getWidth()))
    return op->emitOpError() << "result must be bv<" << value.getWidth()
                             << "> to match the literal, got "
                             << op->getResult(0).getType();
  return success();
}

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

LogicalResult verifyConcat(Operation *op) {
  for (unsigned i = 0; i < 2; ++i)
    if (!op->getOperand(i).getType().isa<BitVectorType>())
      return op->emitOpError() << "operand " << i
                               << " must be a bit-vector, got "
                               << op->getOperand(i).getType();
  int64_t sum;
  if (__builtin_add_overflow(widthOf(op->getOperand(0).getType()),
                             widthOf(op->getOperand(1).getType()), &sum))
    return op->emitOpError("result width overflows");
  if (widthOf(op->getResult(0).getType()) != sum)
    return op->emitOpError() << "result must be bv<" << sum << ">, got "
                             << op->getResult(0).getType();
  return success();
}

LogicalResult verifyExtract(Operation *op) {
  int64_t inputWidth = widthOf(op->getOperand(0).getType());
  int64_t resultWidth = widthOf(op->getResult(0).getType());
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

LogicalResult verifyRepeat(Operation *op) {
  int64_t width = widthOf(op->getOperand(0).getType());
  auto count = int64_t(
      op->getAttr("count").cast<IntegerAttr>().getValue().getZExtValue());
  int64_t product;
  if (__builtin_mul_overflow(width, count, &product))
    return op->emitOpError("result width overflows");
  if (widthOf(op->getResult(0).getType()) != product)
    return op->emitOpError() << "result must be bv<" << product << ">, got "
                             << op->getResult(0).getType();
  return success();
}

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
  if (failed(verifyArrayOperand(op, array)) ||
      failed(expectType(op, "index", op->getOperand(1).getType(),
                        array.getDomainType())) ||
      failed(expectType(op, "value", op->getOperand(2).getType(),
                        array.getRangeType())))
    return failure();
  return expectType(op, "result", op->getResult(0).getType(), array);
}

LogicalResult verifyArraySelect(Operation *op) {
  ArrayType array;
  if (failed(verifyArrayOperand(op, array)) ||
      failed(expectType(op, "index", op->getOperand(1).getType(),
                        array.getDomainType())))
    return failure();
  return expectType(op, "result", op->getResult(0).getType(),
                    array.getRangeType());
}

LogicalResult verifyArrayBroadcast(Operation *op) {
  auto array = op->getResult(0).getType().dyn_cast<ArrayType>();
  if (!array)
    return op->emitOpError() << "result must be an array, got "
                             << op->getResult(0).getType();
  return expectType(op, "value", op->getOperand(0).getType(),
                    array.getRangeType());
}

LogicalResult verifyApplyFunc(Operation *op) {
  auto func = op->getOperand(0).getType().dyn_cast<SMTFuncType>();
  if (!func)
    return op->emitOpError() << "operand 0 must be a function, got "
                             << op->getOperand(0).getType();
  TypeRange domain = func.getDomainTypes();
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
  if (yield->getNumOperands() != 1 ||
      !yield->getOperand(0).getType().isa<BoolType>())
    return op->emitOpError("body must yield exactly one bool");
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
      if (!def || def->getBlock() != pattern || def->getNumOperands() == 0)
        return op->emitOpError() << "pattern term " << i
                                 << " must be an application computed in the "
                                    "pattern block";
      for (unsigned j = 0; j < i; ++j)
        if (patternYield->getOperand(j) == term)
          return op->emitOpError() << "pattern term " << i
                                   << " repeats term " << j;
    }
  }
  return success();
}

} // namespace

//===----------------------------------------------------------------------===//
// The dialect
//===----------------------------------------------------------------------===//

SMTDialect::SMTDialect(ZORVContext *context)
    : Dialect(getDialectNamespace(), context, dravn::TypeID::get<SMTDialect>()) {
  auto add = [&](SMTOpcode opcode, dravn::StringRef name, dravn::TypeID id) {
    OperationNameInfo info;
    info.name = name;
    info.dialect = this;
    info.typeID = id;
    info.opcode = uint32_t(opcode);
    info.verify = verifyDescribed;
    info.definition = &describe(opcode);
    context->registerOperation(info);
  };
#define ZORV_SMT_REGISTER(CLASS, NAME, ...)                                    \
  add(SMTOpcode::CLASS, NAME, dravn::TypeID::get<CLASS>());
  ZORV_SMT_OPS(ZORV_SMT_REGISTER)
#undef ZORV_SMT_REGISTER
}

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

namespace {
/// The result type that a row's rule gives for `operands`; null for rules
/// that need the caller to name the type.
Type inferResultType(ZORVContext *context, SMTOpcode opcode,
                     ValueRange operands) {
  switch (describe(opcode).results) {
  case R::Bool:
    return BoolType::get(context);
  case R::Int:
    return IntType::get(context);
  case R::SameAsOperand:
    return operands[0].getType();
  default:
    return Type();
  }
}

/// Operands given, result type from the op's row.
template <typename OpTy>
void buildInferred(OperationState &state, ValueRange operands) {
  state.addOperands(operands);
  ZORVContext *context = state.name.getInfo()->context;
  if (Type type = inferResultType(context, OpTy::getOpcode(), operands))
    state.addType(type);
}

Attribute uint32Attr(OpBuilder &builder, uint32_t value) {
  return builder.getIntegerAttr(int64_t(value));
}

/// A block that holds only a bare smt.yield.
Block *yieldOnlyBlock(OpBuilder &builder) {
  Block *block = Block::create(builder.getContext(), {});
  OpBuilder inner = OpBuilder(builder.getContext());
  inner.setInsertionPointToEnd(block);
  inner.create<YieldOp>(Location::unknown());
  return block;
}
} // namespace

#define ZORV_SMT_BUILD_Unary(CLASS)                                            \
  void CLASS::build(OpBuilder &, OperationState &state, Value input) {         \
    buildInferred<CLASS>(state, {input});                                      \
  }
#define ZORV_SMT_BUILD_Binary(CLASS)                                           \
  void CLASS::build(OpBuilder &, OperationState &state, Value lhs,             \
                    Value rhs) {                                               \
    buildInferred<CLASS>(state, {lhs, rhs});                                   \
  }
#define ZORV_SMT_BUILD_Variadic(CLASS)                                         \
  void CLASS::build(OpBuilder &, OperationState &state, ValueRange inputs) {   \
    buildInferred<CLASS>(state, inputs);                                       \
  }
#define ZORV_SMT_BUILD_Custom(CLASS)
#define ZORV_SMT_BUILD(CLASS, NAME, FAMILY, ...) ZORV_SMT_BUILD_##FAMILY(CLASS)
ZORV_SMT_OPS(ZORV_SMT_BUILD)
#undef ZORV_SMT_BUILD
#undef ZORV_SMT_BUILD_Custom
#undef ZORV_SMT_BUILD_Unary
#undef ZORV_SMT_BUILD_Binary
#undef ZORV_SMT_BUILD_Variadic

void ConcatOp::build(OpBuilder &builder, OperationState &state, Value lhs,
                     Value rhs) {
  state.addOperands({lhs, rhs});
  int64_t width;
  if (__builtin_add_overflow(widthOf(lhs.getType()), widthOf(rhs.getType()),
                             &width))
    width = std::numeric_limits<int64_t>::max(); // the verifier reports it
  state.addType(BitVectorType::get(builder.getContext(), width));
}

void BoolConstantOp::build(OpBuilder &builder, OperationState &state,
                           bool value) {
  state.addAttribute("value", builder.getBoolAttr(value));
  state.addType(BoolType::get(builder.getContext()));
}

void IntConstantOp::build(OpBuilder &builder, OperationState &state,
                          const dravn::APInt &value) {
  state.addAttribute("value", builder.getIntegerAttr(value));
  state.addType(IntType::get(builder.getContext()));
}

void IntConstantOp::build(OpBuilder &builder, OperationState &state,
                          int64_t value) {
  build(builder, state, dravn::APInt(64, uint64_t(value), /*isSigned=*/true));
}

void BVConstantOp::build(OpBuilder &builder, OperationState &state,
                         BitVectorAttr value) {
  state.addAttribute("value", value);
  state.addType(BitVectorType::get(builder.getContext(), value.getWidth()));
}

void BVConstantOp::build(OpBuilder &builder, OperationState &state,
                         uint64_t value, unsigned width) {
  build(builder, state, BitVectorAttr::get(builder.getContext(), value, width));
}

void DeclareFunOp::build(OpBuilder &builder, OperationState &state, Type type,
                         std::optional<dravn::StringRef> namePrefix) {
  if (namePrefix)
    state.addAttribute("name_prefix", builder.getStringAttr(*namePrefix));
  state.addType(type);
}

void SolverOp::build(OpBuilder &builder, OperationState &state,
                     TypeRange resultTypes, ValueRange inputs) {
  state.addOperands(inputs);
  state.addTypes(resultTypes);
  std::vector<Type> argTypes = inputs.getTypeVector();
  state.addRegion().push_back(Block::create(
      builder.getContext(), TypeRange(dravn::ArrayRef<Type>(argTypes))));
}

void AssertOp::build(OpBuilder &, OperationState &state, Value input) {
  state.addOperands({input});
}

void ResetOp::build(OpBuilder &, OperationState &) {}

void PushOp::build(OpBuilder &builder, OperationState &state, uint32_t count) {
  state.addAttribute("count", uint32Attr(builder, count));
}

void PopOp::build(OpBuilder &builder, OperationState &state, uint32_t count) {
  state.addAttribute("count", uint32Attr(builder, count));
}

void CheckOp::build(OpBuilder &builder, OperationState &state,
                    TypeRange resultTypes) {
  state.addTypes(resultTypes);
  for (int i = 0; i < 3; ++i)
    state.addRegion().push_back(yieldOnlyBlock(builder));
}

void SetLogicOp::build(OpBuilder &builder, OperationState &state,
                       dravn::StringRef logic) {
  state.addAttribute("logic", builder.getStringAttr(logic));
}

void YieldOp::build(OpBuilder &, OperationState &state, ValueRange values) {
  state.addOperands(values);
}

void ExtractOp::build(OpBuilder &builder, OperationState &state,
                      Type resultType, uint32_t lowBit, Value input) {
  state.addOperands({input});
  state.addAttribute("low_bit", uint32Attr(builder, lowBit));
  state.addType(resultType);
}

void RepeatOp::build(OpBuilder &builder, OperationState &state,
                     uint32_t count, Value input) {
  state.addOperands({input});
  state.addAttribute("count", uint32Attr(builder, count));
  int64_t width;
  if (__builtin_mul_overflow(widthOf(input.getType()), int64_t(count), &width))
    width = std::numeric_limits<int64_t>::max(); // the verifier reports it
  state.addType(BitVectorType::get(builder.getContext(), width));
}

void BVCmpOp::build(OpBuilder &builder, OperationState &state,
                    BVCmpPredicate pred, Value lhs, Value rhs) {
  state.addOperands({lhs, rhs});
  state.addAttribute("pred",
                     builder.getIdentifierAttr(stringifyBVCmpPredicate(pred)));
  state.addType(BoolType::get(builder.getContext()));
}

void IntCmpOp::build(OpBuilder &builder, OperationState &state,
                     IntPredicate pred, Value lhs, Value rhs) {
  state.addOperands({lhs, rhs});
  state.addAttribute("pred",
                     builder.getIdentifierAttr(stringifyIntPredicate(pred)));
  state.addType(BoolType::get(builder.getContext()));
}

IntPredicate IntCmpOp::getPred() {
  Attribute pred = state->getAttr("pred");
  if (auto id = pred.dyn_cast<IdentifierAttr>())
    return symbolizeIntPredicate(id.getValue()).value_or(IntPredicate::lt);
  return IntPredicate(pred.cast<IntegerAttr>().getValue().getZExtValue());
}

void BV2IntOp::build(OpBuilder &builder, OperationState &state, Value input,
                     bool isSigned) {
  state.addOperands({input});
  if (isSigned)
    state.addAttribute("signed", builder.getBoolAttr(true));
  state.addType(IntType::get(builder.getContext()));
}

void Int2BVOp::build(OpBuilder &, OperationState &state, Type resultType,
                     Value input) {
  state.addOperands({input});
  state.addType(resultType);
}

void IteOp::build(OpBuilder &, OperationState &state, Value cond,
                  Value thenValue, Value elseValue) {
  state.addOperands({cond, thenValue, elseValue});
  state.addType(thenValue.getType());
}

void ApplyFuncOp::build(OpBuilder &, OperationState &state, Value func,
                        ValueRange args) {
  state.addOperands({func});
  state.addOperands(args);
  state.addType(func.getType().cast<SMTFuncType>().getRangeType());
}

void ArrayStoreOp::build(OpBuilder &, OperationState &state, Value array,
                         Value index, Value value) {
  state.addOperands({array, index, value});
  state.addType(array.getType());
}

void ArraySelectOp::build(OpBuilder &, OperationState &state, Value array,
                          Value index) {
  state.addOperands({array, index});
  state.addType(array.getType().cast<ArrayType>().getRangeType());
}

void ArrayBroadcastOp::build(OpBuilder &, OperationState &state,
                             Type arrayType, Value value) {
  state.addOperands({value});
  state.addType(arrayType);
}

template <typename ConcreteOp>
void smt::detail::QuantifierOp<ConcreteOp>::build(
    OpBuilder &builder, OperationState &state, TypeRange boundVarTypes,
    const QuantifierBodyBuilder &body,
    dravn::ArrayRef<QuantifierPatternBuilder> patterns,
    dravn::ArrayRef<dravn::StringRef> boundVarNames, uint32_t weight,
    bool noPattern) {
  ZORVContext *context = builder.getContext();
  if (weight)
    state.addAttribute("weight", uint32Attr(builder, weight));
  if (noPattern)
    state.addAttribute("no_pattern", builder.getBoolAttr(true));
  if (!boundVarNames.empty())
    state.addAttribute("bound_var_names",
                       builder.getStrArrayAttr(boundVarNames));
  state.addType(BoolType::get(context));

  OpBuilder inner(context);
  Block *bodyBlock = Block::create(context, boundVarTypes);
  inner.setInsertionPointToEnd(bodyBlock);
  Value result = body(inner, bodyBlock->getArguments());
  inner.create<YieldOp>(Location::unknown(), ValueRange{result});
  state.addRegion().push_back(bodyBlock);

  for (const QuantifierPatternBuilder &pattern : patterns) {
    Block *patternBlock = Block::create(context, boundVarTypes);
    inner.setInsertionPointToEnd(patternBlock);
    std::vector<Value> terms = pattern(inner, patternBlock->getArguments());
    inner.create<YieldOp>(Location::unknown(),
                          ValueRange(terms.data(), terms.size()));
    state.addRegion().push_back(patternBlock);
  }
}

template class smt::detail::QuantifierOp<ForallOp>;
template class smt::detail::QuantifierOp<ExistsOp>;
