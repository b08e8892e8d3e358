//===- SMTOps.cpp - The SMT dialect's registration and builders ----------===//
//
// Every op class of the op table is registered with its name and
// description; the builders infer result types from the descriptions.
//
//===----------------------------------------------------------------------===//
#include "SMTOpDescriptions.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/ZORVContext.h"

#include <limits>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using R = ResultRule;


//===----------------------------------------------------------------------===//
// The dialect
//===----------------------------------------------------------------------===//

SMTDialect::SMTDialect(ZORVContext *context)
    : Dialect(getDialectNamespace(), context, dravn::TypeID::get<SMTDialect>()) {
  // Each op class gets the same verifier, verifyDescribed, and what differs is the row that
  // definition points at. The rows live in a constant table with static storage, so the pointer
  // stays valid for as long as any context uses it.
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
  // One call of add per row of the op table, so a new row is registered without touching this
  // constructor. The undef after it keeps the helper macro local.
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
  // The SameAsOperand case reads operand 0, so a caller must pass at least one operand for an op
  // with that rule. The Bool and Int cases ignore the operands.
  switch (describe(opcode).results) {
  case R::Bool:
    return BoolType::get(context);
  case R::Int:
    return IntType::get(context);
  case R::SameAsOperand:
    return operands[0].getType();
  default:
    // Rules such as BitVector or Any do not fix a type by themselves. The static_assert on the
    // description table keeps Unary, Binary and Variadic rows away from this case.
    return Type();
  }
}

/// Operands given, result type from the op's row.
template <typename OpTy>
void buildInferred(OperationState &state, ValueRange operands) {
  // The context comes from the interned name info, because the generated builders pass no
  // OpBuilder on. The state must therefore already carry its operation name.
  state.addOperands(operands);
  ZORVContext *context = state.name.getInfo()->context;
  if (Type type = inferResultType(context, OpTy::getOpcode(), operands))
    state.addType(type);
}

// The value is widened to int64_t before it becomes an attribute, so 4294967295 stays that number
// instead of turning into -1. This keeps it inside the range that the UInt32 rule accepts.
Attribute uint32Attr(OpBuilder &builder, uint32_t value) {
  return builder.getIntegerAttr(int64_t(value));
}

/// A block that holds only a bare smt.yield.
Block *yieldOnlyBlock(OpBuilder &builder) {
  Block *block = Block::create(builder.getContext(), {});
  // A builder of its own leaves the insertion point of the caller's builder where it was. Each
  // call makes a new block, which the caller then hands to a region.
  OpBuilder inner = OpBuilder(builder.getContext());
  inner.setInsertionPointToEnd(block);
  inner.create<YieldOp>(Location::unknown());
  return block;
}
} // namespace

// One macro per family supplies the build signature for ops that need nothing beyond their table
// row. The operand count in each signature matches what rowsAreConsistent demands of that family.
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
// Expands to nothing: ops of the Custom family have their builders written by hand below, since
// they need attributes, regions or a result type that the row cannot give.
#define ZORV_SMT_BUILD_Custom(CLASS)
// The family column is pasted onto the macro name, so a row marked Binary expands
// ZORV_SMT_BUILD_Binary. A new family needs a macro of that name here as well as an enumerator in
// Family.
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
  // The result is as wide as both operands together: widths 8 and 24 give 32. Both operands must
  // have bit-vector types for widthOf to apply. The checked addition avoids signed overflow, which
  // would be undefined, and clamps to the largest int64_t instead.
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
  // The 64 bits are passed unsigned but marked as signed, so -1 travels as all ones and is read
  // back as -1.
  build(builder, state, dravn::APInt(64, uint64_t(value), /*isSigned=*/true));
}

void BVConstantOp::build(OpBuilder &builder, OperationState &state,
                         BitVectorAttr value) {
  state.addAttribute("value", value);
  // The width is taken from the attribute, so the result type and the constant cannot disagree.
  state.addType(BitVectorType::get(builder.getContext(), value.getWidth()));
}

void BVConstantOp::build(OpBuilder &builder, OperationState &state,
                         uint64_t value, unsigned width) {
  // BitVectorAttr::get keeps only the low bits of the value: 300 with width 8 becomes 44.
  build(builder, state, BitVectorAttr::get(builder.getContext(), value, width));
}

void DeclareFunOp::build(OpBuilder &builder, OperationState &state, Type type,
                         std::optional<dravn::StringRef> namePrefix) {
  // Without a prefix the attribute is left out altogether. The type has to come from the caller,
  // as there are no operands to infer it from.
  if (namePrefix)
    state.addAttribute("name_prefix", builder.getStringAttr(*namePrefix));
  state.addType(type);
}

void SolverOp::build(OpBuilder &builder, OperationState &state,
                     TypeRange resultTypes, ValueRange inputs) {
  state.addOperands(inputs);
  state.addTypes(resultTypes);
  // The body block gets one argument per input, of the same type and in the same order. The vector
  // is a named local because the range passed to Block::create only refers to its elements. No
  // yield is added here, so the caller has to finish the block.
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
  // All three regions must exist from the start, each with its own block. Their yields carry no
  // values, even when resultTypes is not empty.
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
  // The operand and lowBit do not say how many bits to take, so the width comes only from
  // resultType.
  state.addOperands({input});
  state.addAttribute("low_bit", uint32Attr(builder, lowBit));
  state.addType(resultType);
}

void RepeatOp::build(OpBuilder &builder, OperationState &state,
                     uint32_t count, Value input) {
  state.addOperands({input});
  state.addAttribute("count", uint32Attr(builder, count));
  int64_t width;
  // The width is multiplied by the count: 8 bits repeated 4 times give 32. The count is widened
  // first so that the product is checked in 64 bits, and an overflow is clamped as in ConcatOp.
  if (__builtin_mul_overflow(widthOf(input.getType()), int64_t(count), &width))
    width = std::numeric_limits<int64_t>::max(); // the verifier reports it
  state.addType(BitVectorType::get(builder.getContext(), width));
}

void BVCmpOp::build(OpBuilder &builder, OperationState &state,
                    BVCmpPredicate pred, Value lhs, Value rhs) {
  state.addOperands({lhs, rhs});
  // The predicate is stored as its keyword, an identifier attribute, and not as a number or a
  // quoted string.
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

// The attribute may be a keyword or a number, as the IntPredicate rule allows, so both gt and 2
// give IntPredicate::gt. A keyword that names no predicate reads as lt, so the answer means
// something only for an op that passed verification.
IntPredicate IntCmpOp::getPred() {
  Attribute pred = state->getAttr("pred");
  if (auto id = pred.dyn_cast<IdentifierAttr>())
    return symbolizeIntPredicate(id.getValue()).value_or(IntPredicate::lt);
  return IntPredicate(pred.cast<IntegerAttr>().getValue().getZExtValue());
}

void BV2IntOp::build(OpBuilder &builder, OperationState &state, Value input,
                     bool isSigned) {
  state.addOperands({input});
  // The attribute is written only when it is true. Its absence stands for the unsigned reading, so
  // the unsigned form has one spelling here.
  if (isSigned)
    state.addAttribute("signed", builder.getBoolAttr(true));
  state.addType(IntType::get(builder.getContext()));
}

void Int2BVOp::build(OpBuilder &, OperationState &state, Type resultType,
                     Value input) {
  // An integer operand has no width, so the caller must name the result type.
  state.addOperands({input});
  state.addType(resultType);
}

void IteOp::build(OpBuilder &, OperationState &state, Value cond,
                  Value thenValue, Value elseValue) {
  state.addOperands({cond, thenValue, elseValue});
  // The result type follows the then value alone; the type of the else value is not compared here.
  state.addType(thenValue.getType());
}

void ApplyFuncOp::build(OpBuilder &, OperationState &state, Value func,
                        ValueRange args) {
  // The function is operand 0 and the arguments follow it in call order. Its type must be an
  // SMTFuncType, since the cast below takes the result type from its range.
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
  // Reading an element gives the array's range type, so the first operand must already have an
  // ArrayType.
  state.addType(array.getType().cast<ArrayType>().getRangeType());
}

void ArrayBroadcastOp::build(OpBuilder &, OperationState &state,
                             Type arrayType, Value value) {
  state.addOperands({value});
  // The value fixes only the element type and says nothing about the index type, so the whole
  // array type is passed in.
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
  // Optional attributes are left out at their defaults: a weight of 0, no_pattern false and an
  // empty name list add nothing to the state.
  if (weight)
    state.addAttribute("weight", uint32Attr(builder, weight));
  if (noPattern)
    state.addAttribute("no_pattern", builder.getBoolAttr(true));
  if (!boundVarNames.empty())
    state.addAttribute("bound_var_names",
                       builder.getStrArrayAttr(boundVarNames));
  state.addType(BoolType::get(context));

  // One private builder is moved from block to block, so the caller's insertion point does not
  // change while the callbacks run.
  OpBuilder inner(context);
  Block *bodyBlock = Block::create(context, boundVarTypes);
  inner.setInsertionPointToEnd(bodyBlock);
  // The callback runs before the yield is created, so the operations it makes through inner land
  // ahead of the terminator. The body must be the first region added; patterns follow it.
  Value result = body(inner, bodyBlock->getArguments());
  inner.create<YieldOp>(Location::unknown(), ValueRange{result});
  state.addRegion().push_back(bodyBlock);

  // Every pattern gets a block with its own copies of the bound variables. A callback must use the
  // arguments it is handed, not those of the body block, which belong to another region. With two
  // patterns the op ends up with three regions.
  for (const QuantifierPatternBuilder &pattern : patterns) {
    Block *patternBlock = Block::create(context, boundVarTypes);
    inner.setInsertionPointToEnd(patternBlock);
    std::vector<Value> terms = pattern(inner, patternBlock->getArguments());
    inner.create<YieldOp>(Location::unknown(),
                          ValueRange(terms.data(), terms.size()));
    state.addRegion().push_back(patternBlock);
  }
}

// The template's build is defined in this source file, so it is instantiated here for its two
// users. Another quantifier class would need its own line.
template class smt::detail::QuantifierOp<ForallOp>;
template class smt::detail::QuantifierOp<ExistsOp>;
