//===- SMTOps.h - Operations of the SMT dialect ---------------------------===//
//
// Every op class is a typed handle with accessors and build functions. What
// each op accepts (operands, attributes, regions, results) is described once,
// in its row of the op table (SMTOpTable.h); the classes of plain terms are
// made from their rows, the others are written out here.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_DIALECT_SMT_SMTOPS_H
#define ZORV_DIALECT_SMT_SMTOPS_H

#include "zorv/Dialect/SMT/SMTAttributes.h"
#include "zorv/Dialect/SMT/SMTOpTable.h"
#include "zorv/Dialect/SMT/SMTTypes.h"
#include "zorv/IR/Builders.h"
#include "zorv/IR/Dialect.h"
#include "zorv/IR/OpDefinition.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::smt {

/// Dense numbers of the op classes, in the order of the op table.
enum class SMTOpcode : uint32_t {
#define ZORV_SMT_OPCODE(CLASS, ...) CLASS,
  ZORV_SMT_OPS(ZORV_SMT_OPCODE)
#undef ZORV_SMT_OPCODE
      NumOpcodes
};

namespace detail {
/// The IR names of the op classes, by opcode.
inline constexpr dravn::StringRef smtOpNames[] = {
#define ZORV_SMT_OP_NAME(CLASS, NAME, ...) NAME,
    ZORV_SMT_OPS(ZORV_SMT_OP_NAME)
#undef ZORV_SMT_OP_NAME
};
} // namespace detail

// Owner of the smt.* operations. Its TypeID is what getSMTOpcode compares to tell these operations
// from those of other dialects.
class SMTDialect : public Dialect {
public:
  explicit SMTDialect(ZORVContext *context);
  static dravn::StringRef getDialectNamespace() { return "smt"; }
};

/// The op class of `op` when the SMT dialect registered it. Inline: the
/// export asks this of every operation it writes.
inline std::optional<SMTOpcode> getSMTOpcode(const Operation *op) {
  const OperationNameInfo *info = op->getName().getInfo();
  // The opcode alone does not identify an op class, since it has a meaning here only under this
  // dialect. The null test comes first because a name without a dialect has no TypeID to ask for.
  if (!info->dialect ||
      info->dialect->getTypeID() != dravn::TypeID::get<SMTDialect>())
    return std::nullopt;
  // The cast is unchecked: it relies on the stored number following the order of ZORV_SMT_OPS. A
  // number from a different order would dispatch to the wrong class without an error.
  return SMTOpcode(info->opcode);
}

namespace detail {
/// Shared shape of the op classes: a handle plus the result accessor.
template <typename ConcreteOp> class SMTOp : public Op<ConcreteOp> {
public:
  using Op<ConcreteOp>::Op;
  // Reads result 0 without looking at the result count, so call this and getType only on an op
  // that has a result. The "this->" is needed because state comes from a base class that depends
  // on the template parameter.
  OpResult getResult() { return this->state->getResult(0); }
  Type getType() { return this->state->getResult(0).getType(); }
};
} // namespace detail

/// The members that every op class takes from its row of the op table.
#define ZORV_SMT_OP_IDENTITY(CLASS)                                            \
  static constexpr SMTOpcode getOpcode() { return SMTOpcode::CLASS; }          \
  static dravn::StringRef getOperationName() {                                 \
    return detail::smtOpNames[size_t(SMTOpcode::CLASS)];                       \
  }
#define ZORV_SMT_OP_HEADER(CLASS)                                              \
public:                                                                        \
  using SMTOp::SMTOp;                                                          \
  ZORV_SMT_OP_IDENTITY(CLASS)

//===----------------------------------------------------------------------===//
// Constants and declarations
//===----------------------------------------------------------------------===//

class BoolConstantOp : public detail::SMTOp<BoolConstantOp> {
  ZORV_SMT_OP_HEADER(BoolConstantOp)
  static void build(OpBuilder &builder, OperationState &state, bool value);
  bool getValue() {
    return state->getAttr("value").cast<BoolAttr>().getValue();
  }
};

class IntConstantOp : public detail::SMTOp<IntConstantOp> {
  ZORV_SMT_OP_HEADER(IntConstantOp)
  static void build(OpBuilder &builder, OperationState &state,
                    const dravn::APInt &value);
  static void build(OpBuilder &builder, OperationState &state, int64_t value);
  const dravn::APInt &getValue() {
    return state->getAttr("value").cast<IntegerAttr>().getValue();
  }
};

class BVConstantOp : public detail::SMTOp<BVConstantOp> {
  ZORV_SMT_OP_HEADER(BVConstantOp)
  static void build(OpBuilder &builder, OperationState &state,
                    BitVectorAttr value);
  static void build(OpBuilder &builder, OperationState &state, uint64_t value,
                    unsigned width);
  BitVectorAttr getValue() {
    return state->getAttr("value").cast<BitVectorAttr>();
  }
};

class DeclareFunOp : public detail::SMTOp<DeclareFunOp> {
  ZORV_SMT_OP_HEADER(DeclareFunOp)
  static void build(OpBuilder &builder, OperationState &state, Type type,
                    std::optional<dravn::StringRef> namePrefix = std::nullopt);
  std::optional<dravn::StringRef> getNamePrefix() {
    if (auto prefix = state->getAttr("name_prefix").dyn_cast<StringAttr>())
      return prefix.getValue();
    return std::nullopt;
  }
};

//===----------------------------------------------------------------------===//
// Solver scopes and statements
//===----------------------------------------------------------------------===//

class SolverOp : public detail::SMTOp<SolverOp> {
  ZORV_SMT_OP_HEADER(SolverOp)
  /// A scope whose body block has arguments of the inputs' types; the
  /// insertion point of `builder` is left unchanged.
  static void build(OpBuilder &builder, OperationState &state,
                    TypeRange resultTypes = {}, ValueRange inputs = {});
  ValueRange getInputs() { return state->getOperands(); }
  Region &getBodyRegion() { return state->getRegion(0); }
  Block *getBody() { return state->getRegion(0).getFirstBlock(); }
};

class AssertOp : public detail::SMTOp<AssertOp> {
  ZORV_SMT_OP_HEADER(AssertOp)
  static void build(OpBuilder &builder, OperationState &state, Value input);
  Value getInput() { return state->getOperand(0); }
};

class ResetOp : public detail::SMTOp<ResetOp> {
  ZORV_SMT_OP_HEADER(ResetOp)
  static void build(OpBuilder &builder, OperationState &state);
};

class PushOp : public detail::SMTOp<PushOp> {
  ZORV_SMT_OP_HEADER(PushOp)
  static void build(OpBuilder &builder, OperationState &state, uint32_t count);
  uint32_t getCount() {
    return uint32_t(
        state->getAttr("count").cast<IntegerAttr>().getValue().getZExtValue());
  }
};

class PopOp : public detail::SMTOp<PopOp> {
  ZORV_SMT_OP_HEADER(PopOp)
  static void build(OpBuilder &builder, OperationState &state, uint32_t count);
  uint32_t getCount() {
    return uint32_t(
        state->getAttr("count").cast<IntegerAttr>().getValue().getZExtValue());
  }
};

class CheckOp : public detail::SMTOp<CheckOp> {
  ZORV_SMT_OP_HEADER(CheckOp)
  /// A check whose three regions each hold one block with a bare smt.yield.
  static void build(OpBuilder &builder, OperationState &state,
                    TypeRange resultTypes = {});
  Region &getSatRegion() { return state->getRegion(0); }
  Region &getUnknownRegion() { return state->getRegion(1); }
  Region &getUnsatRegion() { return state->getRegion(2); }
};

class SetLogicOp : public detail::SMTOp<SetLogicOp> {
  ZORV_SMT_OP_HEADER(SetLogicOp)
  static void build(OpBuilder &builder, OperationState &state,
                    dravn::StringRef logic);
  dravn::StringRef getLogic() {
    return state->getAttr("logic").cast<StringAttr>().getValue();
  }
};

class YieldOp : public detail::SMTOp<YieldOp> {
  ZORV_SMT_OP_HEADER(YieldOp)
  static void build(OpBuilder &builder, OperationState &state,
                    ValueRange values = {});
  ValueRange getValues() { return state->getOperands(); }
};

//===----------------------------------------------------------------------===//
// Terms with a result type that follows from their operands
//===----------------------------------------------------------------------===//

class ConcatOp : public detail::SMTOp<ConcatOp> {
  ZORV_SMT_OP_HEADER(ConcatOp)
  /// The result is as wide as both operands together.
  static void build(OpBuilder &builder, OperationState &state, Value lhs,
                    Value rhs);
  Value getLhs() { return state->getOperand(0); }
  Value getRhs() { return state->getOperand(1); }
};

class ExtractOp : public detail::SMTOp<ExtractOp> {
  ZORV_SMT_OP_HEADER(ExtractOp)
  /// Bits [lowBit, lowBit + resultType's width) of `input`.
  static void build(OpBuilder &builder, OperationState &state,
                    Type resultType, uint32_t lowBit, Value input);
  uint32_t getLowBit() {
    return uint32_t(
        state->getAttr("low_bit").cast<IntegerAttr>().getValue().getZExtValue());
  }
  Value getInput() { return state->getOperand(0); }
};

class RepeatOp : public detail::SMTOp<RepeatOp> {
  ZORV_SMT_OP_HEADER(RepeatOp)
  static void build(OpBuilder &builder, OperationState &state, uint32_t count,
                    Value input);
  uint32_t getCount() {
    return uint32_t(
        state->getAttr("count").cast<IntegerAttr>().getValue().getZExtValue());
  }
  Value getInput() { return state->getOperand(0); }
};

class BVCmpOp : public detail::SMTOp<BVCmpOp> {
  ZORV_SMT_OP_HEADER(BVCmpOp)
  static void build(OpBuilder &builder, OperationState &state,
                    BVCmpPredicate pred, Value lhs, Value rhs);
  BVCmpPredicate getPred() {
    return *symbolizeBVCmpPredicate(
        state->getAttr("pred").cast<IdentifierAttr>().getValue());
  }
  Value getLhs() { return state->getOperand(0); }
  Value getRhs() { return state->getOperand(1); }
};

class IntCmpOp : public detail::SMTOp<IntCmpOp> {
  ZORV_SMT_OP_HEADER(IntCmpOp)
  static void build(OpBuilder &builder, OperationState &state,
                    IntPredicate pred, Value lhs, Value rhs);
  /// The predicate, written as a name (lt, le, gt, ge) or its number.
  IntPredicate getPred();
  Value getLhs() { return state->getOperand(0); }
  Value getRhs() { return state->getOperand(1); }
};

class BV2IntOp : public detail::SMTOp<BV2IntOp> {
  ZORV_SMT_OP_HEADER(BV2IntOp)
  static void build(OpBuilder &builder, OperationState &state, Value input,
                    bool isSigned = false);
  Value getInput() { return state->getOperand(0); }
  bool getIsSigned() {
    auto attr = state->getAttr("signed").dyn_cast<BoolAttr>();
    return attr && attr.getValue();
  }
};

class Int2BVOp : public detail::SMTOp<Int2BVOp> {
  ZORV_SMT_OP_HEADER(Int2BVOp)
  static void build(OpBuilder &builder, OperationState &state,
                    Type resultType, Value input);
  Value getInput() { return state->getOperand(0); }
};

class IteOp : public detail::SMTOp<IteOp> {
  ZORV_SMT_OP_HEADER(IteOp)
  static void build(OpBuilder &builder, OperationState &state, Value cond,
                    Value thenValue, Value elseValue);
  Value getCond() { return state->getOperand(0); }
  Value getThenValue() { return state->getOperand(1); }
  Value getElseValue() { return state->getOperand(2); }
};

class ApplyFuncOp : public detail::SMTOp<ApplyFuncOp> {
  ZORV_SMT_OP_HEADER(ApplyFuncOp)
  static void build(OpBuilder &builder, OperationState &state, Value func,
                    ValueRange args = {});
  Value getFunc() { return state->getOperand(0); }
  ValueRange getArgs() {
    return ValueRange::fromOperands(state->getOpOperands().data() + 1,
                                    state->getNumOperands() - 1);
  }
  /// Start and length of operand group `index`: 0 is the function, 1 the
  /// arguments.
  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned index) {
    unsigned total = state->getNumOperands();
    if (index == 0)
      return {0, total ? 1u : 0u};
    return {total ? 1u : 0u, total ? total - 1 : 0u};
  }
};

class ArrayStoreOp : public detail::SMTOp<ArrayStoreOp> {
  ZORV_SMT_OP_HEADER(ArrayStoreOp)
  static void build(OpBuilder &builder, OperationState &state, Value array,
                    Value index, Value value);
  Value getArray() { return state->getOperand(0); }
  Value getIndex() { return state->getOperand(1); }
  Value getValue() { return state->getOperand(2); }
};

class ArraySelectOp : public detail::SMTOp<ArraySelectOp> {
  ZORV_SMT_OP_HEADER(ArraySelectOp)
  static void build(OpBuilder &builder, OperationState &state, Value array,
                    Value index);
  Value getArray() { return state->getOperand(0); }
  Value getIndex() { return state->getOperand(1); }
};

class ArrayBroadcastOp : public detail::SMTOp<ArrayBroadcastOp> {
  ZORV_SMT_OP_HEADER(ArrayBroadcastOp)
  /// An array of type `arrayType` holding `value` at every index.
  static void build(OpBuilder &builder, OperationState &state, Type arrayType,
                    Value value);
  Value getValue() { return state->getOperand(0); }
};

//===----------------------------------------------------------------------===//
// Terms made from their row alone: one operand (Unary), two (Binary) or any
// number (Variadic), with the result type that the row's rule gives
//===----------------------------------------------------------------------===//

#define ZORV_SMT_CLASS_Unary(CLASS)                                            \
  class CLASS : public detail::SMTOp<CLASS> {                                  \
    ZORV_SMT_OP_HEADER(CLASS)                                                  \
    static void build(OpBuilder &builder, OperationState &state,              \
                      Value input);                                            \
    Value getInput() { return state->getOperand(0); }                         \
  };
#define ZORV_SMT_CLASS_Binary(CLASS)                                           \
  class CLASS : public detail::SMTOp<CLASS> {                                  \
    ZORV_SMT_OP_HEADER(CLASS)                                                  \
    static void build(OpBuilder &builder, OperationState &state, Value lhs,   \
                      Value rhs);                                              \
    Value getLhs() { return state->getOperand(0); }                           \
    Value getRhs() { return state->getOperand(1); }                           \
  };
#define ZORV_SMT_CLASS_Variadic(CLASS)                                         \
  class CLASS : public detail::SMTOp<CLASS> {                                  \
    ZORV_SMT_OP_HEADER(CLASS)                                                  \
    static void build(OpBuilder &builder, OperationState &state,              \
                      ValueRange inputs);                                      \
    ValueRange getInputs() { return state->getOperands(); }                   \
  };
#define ZORV_SMT_CLASS_Custom(CLASS)
#define ZORV_SMT_CLASS(CLASS, NAME, FAMILY, ...) ZORV_SMT_CLASS_##FAMILY(CLASS)
ZORV_SMT_OPS(ZORV_SMT_CLASS)
#undef ZORV_SMT_CLASS
#undef ZORV_SMT_CLASS_Unary
#undef ZORV_SMT_CLASS_Binary
#undef ZORV_SMT_CLASS_Variadic
#undef ZORV_SMT_CLASS_Custom

//===----------------------------------------------------------------------===//
// Quantifiers
//===----------------------------------------------------------------------===//

/// Builds a quantifier body: given the bound variables, returns the body's
/// Boolean value (its smt.yield is added for it).
using QuantifierBodyBuilder =
    std::function<Value(OpBuilder &, ValueRange boundVars)>;
/// Builds one pattern: given the pattern block's arguments (one per bound
/// variable), returns the pattern's terms.
using QuantifierPatternBuilder =
    std::function<std::vector<Value>(OpBuilder &, ValueRange boundVars)>;

namespace detail {
// Common part of forall and exists, which differ in name only. Region 0 is the body and each later
// region is one pattern; the optional settings are attributes whose absence means the default.
template <typename ConcreteOp>
class QuantifierOp : public SMTOp<ConcreteOp> {
public:
  using SMTOp<ConcreteOp>::SMTOp;
  // The callbacks fill the regions while the op is being built, each working with the variables of
  // its own block: a pattern must use the arguments handed to it, not those of the body. Two
  // patterns give an op with three regions. The defaults stand for no patterns, no names, weight 0
  // and no_pattern off.
  static void build(OpBuilder &builder, OperationState &state,
                    TypeRange boundVarTypes, const QuantifierBodyBuilder &body,
                    dravn::ArrayRef<QuantifierPatternBuilder> patterns = {},
                    dravn::ArrayRef<dravn::StringRef> boundVarNames = {},
                    uint32_t weight = 0, bool noPattern = false);

  uint32_t getWeight() {
    auto attr = this->state->getAttr("weight").template dyn_cast<IntegerAttr>();
    // An absent weight reads as 0, the default of build, so a reader need not distinguish a
    // missing attribute from an explicit 0.
    return attr ? uint32_t(attr.getValue().getZExtValue()) : 0;
  }
  bool getNoPattern() {
    auto attr = this->state->getAttr("no_pattern").template dyn_cast<BoolAttr>();
    return attr && attr.getValue();
  }
  /// The preferred names of the bound variables; null when absent.
  ArrayAttr getBoundVarNames() {
    // Callers must test the result for null before they walk the names. These are preferences, so
    // the block arguments, not the names, identify the variables.
    return this->state->getAttr("bound_var_names").template dyn_cast<ArrayAttr>();
  }
  Region &getBody() { return this->state->getRegion(0); }
  /// The pattern regions (all regions after the body).
  dravn::MutableArrayRef<Region> getPatterns() {
    // Dropping the first region needs the body to exist. An op with only a body gives an empty
    // list, and one with three regions gives two patterns.
    return this->state->getRegions().subspan(1);
  }
};
} // namespace detail

class ForallOp : public detail::QuantifierOp<ForallOp> {
public:
  using QuantifierOp::QuantifierOp;
  ZORV_SMT_OP_IDENTITY(ForallOp)
};

class ExistsOp : public detail::QuantifierOp<ExistsOp> {
public:
  using QuantifierOp::QuantifierOp;
  ZORV_SMT_OP_IDENTITY(ExistsOp)
};

#undef ZORV_SMT_OP_HEADER
#undef ZORV_SMT_OP_IDENTITY

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

/// Calls visitSMTOp with the class of an operation of the SMT dialect;
/// every other operation goes to visitInvalidSMTOp. Classes without a visit
/// of their own fall to visitUnhandledSMTOp.
template <typename ConcreteType, typename ResultType = void,
          typename... ExtraArgs>
class SMTOpVisitor {
public:
  ResultType dispatchSMTOpVisitor(Operation *op, ExtraArgs... args) {
    auto *self = static_cast<ConcreteType *>(this);
    if (std::optional<SMTOpcode> opcode = getSMTOpcode(op)) {
      switch (*opcode) {
#define ZORV_SMT_DISPATCH(CLASS, ...)                                         \
  case SMTOpcode::CLASS:                                                       \
    return self->visitSMTOp(CLASS(op), args...);
        ZORV_SMT_OPS(ZORV_SMT_DISPATCH)
#undef ZORV_SMT_DISPATCH
      case SMTOpcode::NumOpcodes:
        break;
      }
    }
    return self->visitInvalidSMTOp(op, args...);
  }

  ResultType visitInvalidSMTOp(Operation *, ExtraArgs...) {
    return ResultType();
  }
  ResultType visitUnhandledSMTOp(Operation *, ExtraArgs...) {
    return ResultType();
  }

#define ZORV_SMT_VISIT_DEFAULT(CLASS, ...)                                    \
  ResultType visitSMTOp(CLASS op, ExtraArgs... args) {                         \
    return static_cast<ConcreteType *>(this)->visitUnhandledSMTOp(op, args...);\
  }
  ZORV_SMT_OPS(ZORV_SMT_VISIT_DEFAULT)
#undef ZORV_SMT_VISIT_DEFAULT
};

} // namespace zorv::smt

#endif
