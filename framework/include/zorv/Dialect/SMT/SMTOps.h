//===- SMTOps.h - Operations of the SMT dialect ---------------------------===//
//
// Every op class is a typed handle with accessors and build functions. What
// each op accepts (operands, attributes, regions, results) is described once,
// in the dialect's op table, which the verifier and the builders read.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_DIALECT_SMT_SMTOPS_H
#define ZORV_DIALECT_SMT_SMTOPS_H

#include "zorv/Dialect/SMT/SMTAttributes.h"
#include "zorv/Dialect/SMT/SMTTypes.h"
#include "zorv/IR/Builders.h"
#include "zorv/IR/Dialect.h"
#include "zorv/IR/OpDefinition.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::smt {

/// All op classes of the dialect with their names, in dispatch order.
#define ZORV_SMT_OPS(X)                                                        \
  X(BoolConstantOp, "smt.constant")                                            \
  X(IntConstantOp, "smt.int.constant")                                         \
  X(BVConstantOp, "smt.bv.constant")                                           \
  X(BVNegOp, "smt.bv.neg")                                                     \
  X(BVAddOp, "smt.bv.add")                                                     \
  X(BVMulOp, "smt.bv.mul")                                                     \
  X(BVURemOp, "smt.bv.urem")                                                   \
  X(BVSRemOp, "smt.bv.srem")                                                   \
  X(BVSModOp, "smt.bv.smod")                                                   \
  X(BVShlOp, "smt.bv.shl")                                                     \
  X(BVLShrOp, "smt.bv.lshr")                                                   \
  X(BVAShrOp, "smt.bv.ashr")                                                   \
  X(BVUDivOp, "smt.bv.udiv")                                                   \
  X(BVSDivOp, "smt.bv.sdiv")                                                   \
  X(BVNotOp, "smt.bv.not")                                                     \
  X(BVAndOp, "smt.bv.and")                                                     \
  X(BVOrOp, "smt.bv.or")                                                       \
  X(BVXOrOp, "smt.bv.xor")                                                     \
  X(ConcatOp, "smt.bv.concat")                                                 \
  X(ExtractOp, "smt.bv.extract")                                               \
  X(RepeatOp, "smt.bv.repeat")                                                 \
  X(BVCmpOp, "smt.bv.cmp")                                                     \
  X(BV2IntOp, "smt.bv2int")                                                    \
  X(IntAddOp, "smt.int.add")                                                   \
  X(IntMulOp, "smt.int.mul")                                                   \
  X(IntSubOp, "smt.int.sub")                                                   \
  X(IntDivOp, "smt.int.div")                                                   \
  X(IntModOp, "smt.int.mod")                                                   \
  X(IntCmpOp, "smt.int.cmp")                                                   \
  X(Int2BVOp, "smt.int2bv")                                                    \
  X(EqOp, "smt.eq")                                                            \
  X(DistinctOp, "smt.distinct")                                                \
  X(IteOp, "smt.ite")                                                          \
  X(DeclareFunOp, "smt.declare_fun")                                           \
  X(ApplyFuncOp, "smt.apply_func")                                             \
  X(SolverOp, "smt.solver")                                                    \
  X(AssertOp, "smt.assert")                                                    \
  X(ResetOp, "smt.reset")                                                      \
  X(PushOp, "smt.push")                                                        \
  X(PopOp, "smt.pop")                                                          \
  X(CheckOp, "smt.check")                                                      \
  X(SetLogicOp, "smt.set_logic")                                               \
  X(NotOp, "smt.not")                                                          \
  X(AndOp, "smt.and")                                                          \
  X(OrOp, "smt.or")                                                            \
  X(XOrOp, "smt.xor")                                                          \
  X(ImpliesOp, "smt.implies")                                                  \
  X(ArrayStoreOp, "smt.array.store")                                           \
  X(ArraySelectOp, "smt.array.select")                                         \
  X(ArrayBroadcastOp, "smt.array.broadcast")                                   \
  X(ForallOp, "smt.forall")                                                    \
  X(ExistsOp, "smt.exists")                                                    \
  X(YieldOp, "smt.yield")

/// Dense numbers of the op classes, for switch dispatch.
enum class SMTOpcode : uint32_t {
// Each list entry becomes one enumerator, counted from 0: BoolConstantOp is 0, IntConstantOp is 1
// and YieldOp is 52, which makes NumOpcodes 53, the number of ops. Inserting or moving an entry
// renumbers those after it.
#define ZORV_SMT_OPCODE(CLASS, NAME) CLASS,
  ZORV_SMT_OPS(ZORV_SMT_OPCODE)
#undef ZORV_SMT_OPCODE
      NumOpcodes
};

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

// Gives an op class its inherited constructors, name and opcode, and leaves the access at public
// for the members after it. CLASS must be listed in ZORV_SMT_OPS, or SMTOpcode::CLASS does not
// compile. NAME is written both here and in that list, and nothing here compares the two, so
// change them together.
#define ZORV_SMT_OP_HEADER(CLASS, NAME)                                        \
public:                                                                        \
  using SMTOp::SMTOp;                                                          \
  static dravn::StringRef getOperationName() { return NAME; }                  \
  static constexpr SMTOpcode getOpcode() { return SMTOpcode::CLASS; }

//===----------------------------------------------------------------------===//
// Constants and declarations
//===----------------------------------------------------------------------===//

class BoolConstantOp : public detail::SMTOp<BoolConstantOp> {
  ZORV_SMT_OP_HEADER(BoolConstantOp, "smt.constant")
  static void build(OpBuilder &builder, OperationState &state, bool value);
  bool getValue() {
    return state->getAttr("value").cast<BoolAttr>().getValue();
  }
};

// An integer constant without a width of its own in the interface, unlike BVConstantOp. The APInt
// overload of build takes values that do not fit in an int64_t.
class IntConstantOp : public detail::SMTOp<IntConstantOp> {
  ZORV_SMT_OP_HEADER(IntConstantOp, "smt.int.constant")
  static void build(OpBuilder &builder, OperationState &state,
                    const dravn::APInt &value);
  static void build(OpBuilder &builder, OperationState &state, int64_t value);
  const dravn::APInt &getValue() {
    return state->getAttr("value").cast<IntegerAttr>().getValue();
  }
};

// A bit-vector constant whose value and width live together in one BitVectorAttr.
class BVConstantOp : public detail::SMTOp<BVConstantOp> {
  ZORV_SMT_OP_HEADER(BVConstantOp, "smt.bv.constant")
  static void build(OpBuilder &builder, OperationState &state,
                    BitVectorAttr value);
  static void build(OpBuilder &builder, OperationState &state, uint64_t value,
                    unsigned width);
  // Returns the attribute and not the bare number, so the width stays with the value.
  // BitVectorAttr::get reduces modulo 2^width: a constant made from 18 at width 4 reads back as 2.
  BitVectorAttr getValue() {
    return state->getAttr("value").cast<BitVectorAttr>();
  }
};

// Introduces a symbol of the given type. The name is only a prefix and may be left out, so it must
// not be used as a unique key for the declaration.
class DeclareFunOp : public detail::SMTOp<DeclareFunOp> {
  ZORV_SMT_OP_HEADER(DeclareFunOp, "smt.declare_fun")
  static void build(OpBuilder &builder, OperationState &state, Type type,
                    std::optional<dravn::StringRef> namePrefix = std::nullopt);
  std::optional<dravn::StringRef> getNamePrefix() {
    // dyn_cast instead of cast, because the attribute is optional: an op without "name_prefix"
    // gives nullopt, which callers can tell apart from a prefix that is present but empty.
    if (auto prefix = state->getAttr("name_prefix").dyn_cast<StringAttr>())
      return prefix.getValue();
    return std::nullopt;
  }
};

//===----------------------------------------------------------------------===//
// Solver scopes and statements
//===----------------------------------------------------------------------===//

class SolverOp : public detail::SMTOp<SolverOp> {
  ZORV_SMT_OP_HEADER(SolverOp, "smt.solver")
  /// A scope whose body block has arguments of the inputs' types; the
  /// insertion point of `builder` is left unchanged.
  static void build(OpBuilder &builder, OperationState &state,
                    TypeRange resultTypes = {}, ValueRange inputs = {});
  // Input i lines up with argument i of the body block, as build creates the arguments from the
  // inputs' types. A change to the operands has to be matched in the block's arguments.
  ValueRange getInputs() { return state->getOperands(); }
  Region &getBodyRegion() { return state->getRegion(0); }
  // Returns the region's first block, the one build creates.
  Block *getBody() { return state->getRegion(0).getFirstBlock(); }
};

// States one condition to the solver; the term is operand 0.
class AssertOp : public detail::SMTOp<AssertOp> {
  ZORV_SMT_OP_HEADER(AssertOp, "smt.assert")
  static void build(OpBuilder &builder, OperationState &state, Value input);
  Value getInput() { return state->getOperand(0); }
};

class ResetOp : public detail::SMTOp<ResetOp> {
  ZORV_SMT_OP_HEADER(ResetOp, "smt.reset")
  static void build(OpBuilder &builder, OperationState &state);
};

// The count is an attribute and not an operand, so it is fixed when the op is built and cannot
// depend on a computed value.
class PushOp : public detail::SMTOp<PushOp> {
  ZORV_SMT_OP_HEADER(PushOp, "smt.push")
  static void build(OpBuilder &builder, OperationState &state, uint32_t count);
  uint32_t getCount() {
    // The attribute holds an arbitrary-width integer. Narrowing to 32 bits keeps the value as long
    // as it is below 2^32, which holds for any count passed through build.
    return uint32_t(
        state->getAttr("count").cast<IntegerAttr>().getValue().getZExtValue());
  }
};

// The counterpart of PushOp, with the same "count" attribute. In SMT-LIB a pop removes as many
// assertion levels as its count, so pushes and pops have to balance along the path on which they
// run.
class PopOp : public detail::SMTOp<PopOp> {
  ZORV_SMT_OP_HEADER(PopOp, "smt.pop")
  static void build(OpBuilder &builder, OperationState &state, uint32_t count);
  uint32_t getCount() {
    return uint32_t(
        state->getAttr("count").cast<IntegerAttr>().getValue().getZExtValue());
  }
};

// Asks for satisfiability and holds one region for each of the three possible answers.
class CheckOp : public detail::SMTOp<CheckOp> {
  ZORV_SMT_OP_HEADER(CheckOp, "smt.check")
  /// A check whose three regions each hold one block with a bare smt.yield.
  static void build(OpBuilder &builder, OperationState &state,
                    TypeRange resultTypes = {});
  // The regions are told apart by position alone: 0 is sat, 1 is unknown, 2 is unsat. Code that
  // creates or walks them by index must keep this order, or the answers are swapped without a type
  // error.
  Region &getSatRegion() { return state->getRegion(0); }
  Region &getUnknownRegion() { return state->getRegion(1); }
  Region &getUnsatRegion() { return state->getRegion(2); }
};

// Names the logic as free text; this class does not compare it with a list of known logics.
class SetLogicOp : public detail::SMTOp<SetLogicOp> {
  ZORV_SMT_OP_HEADER(SetLogicOp, "smt.set_logic")
  static void build(OpBuilder &builder, OperationState &state,
                    dravn::StringRef logic);
  dravn::StringRef getLogic() {
    return state->getAttr("logic").cast<StringAttr>().getValue();
  }
};

// Ends a region and carries the values that leave it. The check builder writes it without values,
// while the quantifier builder adds it with the Boolean that the body callback returned.
class YieldOp : public detail::SMTOp<YieldOp> {
  ZORV_SMT_OP_HEADER(YieldOp, "smt.yield")
  static void build(OpBuilder &builder, OperationState &state,
                    ValueRange values = {});
  ValueRange getValues() { return state->getOperands(); }
};

//===----------------------------------------------------------------------===//
// Terms with a result type that follows from their operands
//===----------------------------------------------------------------------===//

/// One operand; the result has the operand's type (bit-vector ops) or is
/// bool (smt.not).
#define ZORV_SMT_UNARY_OP(CLASS, NAME)                                         \
  class CLASS : public detail::SMTOp<CLASS> {                                  \
    ZORV_SMT_OP_HEADER(CLASS, NAME)                                            \
    static void build(OpBuilder &builder, OperationState &state,              \
                      Value input);                                            \
    Value getInput() { return state->getOperand(0); }                         \
  };
/// Two operands.
#define ZORV_SMT_BINARY_OP(CLASS, NAME)                                        \
  class CLASS : public detail::SMTOp<CLASS> {                                  \
    ZORV_SMT_OP_HEADER(CLASS, NAME)                                            \
    static void build(OpBuilder &builder, OperationState &state, Value lhs,   \
                      Value rhs);                                              \
    Value getLhs() { return state->getOperand(0); }                           \
    Value getRhs() { return state->getOperand(1); }                           \
  };
/// Any number of operands (at least what the op table says).
#define ZORV_SMT_VARIADIC_OP(CLASS, NAME)                                      \
  class CLASS : public detail::SMTOp<CLASS> {                                  \
    ZORV_SMT_OP_HEADER(CLASS, NAME)                                            \
    static void build(OpBuilder &builder, OperationState &state,              \
                      ValueRange inputs);                                      \
    ValueRange getInputs() { return state->getOperands(); }                   \
  };

// These lines only define the classes. Their order has no effect on the opcodes, which come from
// ZORV_SMT_OPS, so an op needs an entry in both places. For the binary ops operand 0 is the left
// side and operand 1 the right; that order matters for subtraction, division, remainder, shifts,
// concat and implication. The variadic ops keep all their terms in one operation: equality of a, b
// and c is one EqOp with three operands, not two nested ones.
ZORV_SMT_UNARY_OP(BVNegOp, "smt.bv.neg")
ZORV_SMT_UNARY_OP(BVNotOp, "smt.bv.not")
ZORV_SMT_UNARY_OP(NotOp, "smt.not")
ZORV_SMT_BINARY_OP(BVAddOp, "smt.bv.add")
ZORV_SMT_BINARY_OP(BVMulOp, "smt.bv.mul")
ZORV_SMT_BINARY_OP(BVURemOp, "smt.bv.urem")
ZORV_SMT_BINARY_OP(BVSRemOp, "smt.bv.srem")
ZORV_SMT_BINARY_OP(BVSModOp, "smt.bv.smod")
ZORV_SMT_BINARY_OP(BVShlOp, "smt.bv.shl")
ZORV_SMT_BINARY_OP(BVLShrOp, "smt.bv.lshr")
ZORV_SMT_BINARY_OP(BVAShrOp, "smt.bv.ashr")
ZORV_SMT_BINARY_OP(BVUDivOp, "smt.bv.udiv")
ZORV_SMT_BINARY_OP(BVSDivOp, "smt.bv.sdiv")
ZORV_SMT_BINARY_OP(BVAndOp, "smt.bv.and")
ZORV_SMT_BINARY_OP(BVOrOp, "smt.bv.or")
ZORV_SMT_BINARY_OP(BVXOrOp, "smt.bv.xor")
ZORV_SMT_BINARY_OP(ConcatOp, "smt.bv.concat")
ZORV_SMT_BINARY_OP(IntSubOp, "smt.int.sub")
ZORV_SMT_BINARY_OP(IntDivOp, "smt.int.div")
ZORV_SMT_BINARY_OP(IntModOp, "smt.int.mod")
ZORV_SMT_BINARY_OP(ImpliesOp, "smt.implies")
ZORV_SMT_VARIADIC_OP(IntAddOp, "smt.int.add")
ZORV_SMT_VARIADIC_OP(IntMulOp, "smt.int.mul")
ZORV_SMT_VARIADIC_OP(EqOp, "smt.eq")
ZORV_SMT_VARIADIC_OP(DistinctOp, "smt.distinct")
ZORV_SMT_VARIADIC_OP(AndOp, "smt.and")
ZORV_SMT_VARIADIC_OP(OrOp, "smt.or")
ZORV_SMT_VARIADIC_OP(XOrOp, "smt.xor")

#undef ZORV_SMT_UNARY_OP
#undef ZORV_SMT_BINARY_OP
#undef ZORV_SMT_VARIADIC_OP

class ExtractOp : public detail::SMTOp<ExtractOp> {
  ZORV_SMT_OP_HEADER(ExtractOp, "smt.bv.extract")
  /// Bits [lowBit, lowBit + resultType's width) of `input`.
  static void build(OpBuilder &builder, OperationState &state,
                    Type resultType, uint32_t lowBit, Value input);
  // Only the low end is stored; the high end follows from the result's width. With a low bit of 4
  // and an 8-bit result the op takes bits 4 to 11, so changing the result type also changes which
  // bits are read.
  uint32_t getLowBit() {
    return uint32_t(
        state->getAttr("low_bit").cast<IntegerAttr>().getValue().getZExtValue());
  }
  Value getInput() { return state->getOperand(0); }
};

// Joins copies of one bit-vector end to end: 3 copies of a 4-bit input make 12 bits. The builder
// takes no result type, since count and input width settle it.
class RepeatOp : public detail::SMTOp<RepeatOp> {
  ZORV_SMT_OP_HEADER(RepeatOp, "smt.bv.repeat")
  static void build(OpBuilder &builder, OperationState &state, uint32_t count,
                    Value input);
  uint32_t getCount() {
    return uint32_t(
        state->getAttr("count").cast<IntegerAttr>().getValue().getZExtValue());
  }
  Value getInput() { return state->getOperand(0); }
};

// Compares two bit-vectors. Signedness belongs to the predicate and not to the type: 4-bit 1111 is
// less than 0001 under slt, where it reads as -1, but greater under ugt, where it reads as 15.
class BVCmpOp : public detail::SMTOp<BVCmpOp> {
  ZORV_SMT_OP_HEADER(BVCmpOp, "smt.bv.cmp")
  static void build(OpBuilder &builder, OperationState &state,
                    BVCmpPredicate pred, Value lhs, Value rhs);
  // The predicate is stored as its name. The result of the lookup is dereferenced without a test,
  // so the attribute must hold one of the eight names; call this only on an op for which that has
  // been established.
  BVCmpPredicate getPred() {
    return *symbolizeBVCmpPredicate(
        state->getAttr("pred").cast<IdentifierAttr>().getValue());
  }
  Value getLhs() { return state->getOperand(0); }
  Value getRhs() { return state->getOperand(1); }
};

// Compares two integers. It needs half as many predicates as BVCmpOp because integers have no
// separate signed and unsigned reading.
class IntCmpOp : public detail::SMTOp<IntCmpOp> {
  ZORV_SMT_OP_HEADER(IntCmpOp, "smt.int.cmp")
  static void build(OpBuilder &builder, OperationState &state,
                    IntPredicate pred, Value lhs, Value rhs);
  /// The predicate, written as a name (lt, le, gt, ge) or its number.
  IntPredicate getPred();
  Value getLhs() { return state->getOperand(0); }
  Value getRhs() { return state->getOperand(1); }
};

// Turns a bit-vector into an integer. The flag selects how the top bit counts: 4-bit 1111 is 15
// when unsigned and -1 when signed.
class BV2IntOp : public detail::SMTOp<BV2IntOp> {
  ZORV_SMT_OP_HEADER(BV2IntOp, "smt.bv2int")
  static void build(OpBuilder &builder, OperationState &state, Value input,
                    bool isSigned = false);
  Value getInput() { return state->getOperand(0); }
  bool getIsSigned() {
    auto attr = state->getAttr("signed").dyn_cast<BoolAttr>();
    // A missing "signed" attribute reads as false, the same as build's default, so both forms mean
    // the unsigned conversion.
    return attr && attr.getValue();
  }
};

// Turns an integer into a bit-vector. The result type is passed to build because an integer
// operand says nothing about the width wanted.
class Int2BVOp : public detail::SMTOp<Int2BVOp> {
  ZORV_SMT_OP_HEADER(Int2BVOp, "smt.int2bv")
  static void build(OpBuilder &builder, OperationState &state,
                    Type resultType, Value input);
  Value getInput() { return state->getOperand(0); }
};

// Chooses between two terms by a condition. Operands are condition, then-value, else-value, in
// that order.
class IteOp : public detail::SMTOp<IteOp> {
  ZORV_SMT_OP_HEADER(IteOp, "smt.ite")
  static void build(OpBuilder &builder, OperationState &state, Value cond,
                    Value thenValue, Value elseValue);
  Value getCond() { return state->getOperand(0); }
  Value getThenValue() { return state->getOperand(1); }
  Value getElseValue() { return state->getOperand(2); }
};

// Applies a function value to arguments. The function is itself an operand, so argument i is
// operand i + 1.
class ApplyFuncOp : public detail::SMTOp<ApplyFuncOp> {
  ZORV_SMT_OP_HEADER(ApplyFuncOp, "smt.apply_func")
  static void build(OpBuilder &builder, OperationState &state, Value func,
                    ValueRange args = {});
  Value getFunc() { return state->getOperand(0); }
  // Skips the function operand: with 3 operands the range starts at operand 1 and has length 2. At
  // least one operand must exist, because with none the unsigned length would wrap around instead
  // of giving an empty range.
  ValueRange getArgs() {
    return ValueRange::fromOperands(state->getOpOperands().data() + 1,
                                    state->getNumOperands() - 1);
  }
  /// Start and length of operand group `index`: 0 is the function, 1 the
  /// arguments.
  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned index) {
    unsigned total = state->getNumOperands();
    // The tests on total let this answer for an op with no operands too, where both groups are
    // empty.
    if (index == 0)
      return {0, total ? 1u : 0u};
    // Any index other than 0 is taken as the argument group. For 3 operands this gives {1, 2}; for
    // a lone function it gives {1, 0}, an empty group after the function.
    return {total ? 1u : 0u, total ? total - 1 : 0u};
  }
};

// Describes an updated array as a new value: the input array is not changed, and code that wants
// the update must use this op's result.
class ArrayStoreOp : public detail::SMTOp<ArrayStoreOp> {
  ZORV_SMT_OP_HEADER(ArrayStoreOp, "smt.array.store")
  static void build(OpBuilder &builder, OperationState &state, Value array,
                    Value index, Value value);
  Value getArray() { return state->getOperand(0); }
  Value getIndex() { return state->getOperand(1); }
  Value getValue() { return state->getOperand(2); }
};

// Reads one element; the operand order, array then index, matches the first two operands of
// ArrayStoreOp.
class ArraySelectOp : public detail::SMTOp<ArraySelectOp> {
  ZORV_SMT_OP_HEADER(ArraySelectOp, "smt.array.select")
  static void build(OpBuilder &builder, OperationState &state, Value array,
                    Value index);
  Value getArray() { return state->getOperand(0); }
  Value getIndex() { return state->getOperand(1); }
};

// The array type is passed to build because the value can only tell the range type, not the domain
// type.
class ArrayBroadcastOp : public detail::SMTOp<ArrayBroadcastOp> {
  ZORV_SMT_OP_HEADER(ArrayBroadcastOp, "smt.array.broadcast")
  /// An array of type `arrayType` holding `value` at every index.
  static void build(OpBuilder &builder, OperationState &state, Type arrayType,
                    Value value);
  Value getValue() { return state->getOperand(0); }
};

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

// Passes itself as the template argument so that the shared code builds and wraps this class. It
// does not use the header macro and so has no getOpcode; dispatch still finds it, because it reads
// the opcode from the operation's name.
class ForallOp : public detail::QuantifierOp<ForallOp> {
public:
  using QuantifierOp::QuantifierOp;
  static dravn::StringRef getOperationName() { return "smt.forall"; }
};

// Same layout as ForallOp; like it, listed in ZORV_SMT_OPS for its opcode and its visit overload.
class ExistsOp : public detail::QuantifierOp<ExistsOp> {
public:
  using QuantifierOp::QuantifierOp;
  static dravn::StringRef getOperationName() { return "smt.exists"; }
};

#undef ZORV_SMT_OP_HEADER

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
  // Calls go through the concrete class, so its own visit methods are chosen at compile time
  // without virtual functions. ConcreteType must therefore be the class that derives from this
  // template. The op must not be null, since its name is read first.
  ResultType dispatchSMTOpVisitor(Operation *op, ExtraArgs... args) {
    auto *self = static_cast<ConcreteType *>(this);
    if (std::optional<SMTOpcode> opcode = getSMTOpcode(op)) {
      switch (*opcode) {
// Each case wraps the raw pointer in its typed handle, and overload resolution on that handle
// selects the visit. Extra arguments are passed on as named variables, so a visitor that has to
// change a caller's object should use a reference type in ExtraArgs.
#define ZORV_SMT_DISPATCH(CLASS, NAME)                                         \
  case SMTOpcode::CLASS:                                                       \
    return self->visitSMTOp(CLASS(op), args...);
        ZORV_SMT_OPS(ZORV_SMT_DISPATCH)
#undef ZORV_SMT_DISPATCH
      case SMTOpcode::NumOpcodes:
        // NumOpcodes is a count and not an op. The case keeps the switch complete and falls
        // through to the invalid visit below.
        break;
      }
    }
    return self->visitInvalidSMTOp(op, args...);
  }

  // Returns a default-made result, for example false for bool or null for a pointer. A visitor in
  // which that value also has a real meaning should replace this method, and so should one whose
  // result type has no default constructor.
  ResultType visitInvalidSMTOp(Operation *, ExtraArgs...) {
    return ResultType();
  }
  // Reached for a known SMT op whose class has no visit in the concrete visitor. Replacing it
  // gives one place to handle or reject all such ops.
  ResultType visitUnhandledSMTOp(Operation *, ExtraArgs...) {
    return ResultType();
  }

#define ZORV_SMT_VISIT_DEFAULT(CLASS, NAME)                                    \
  ResultType visitSMTOp(CLASS op, ExtraArgs... args) {                         \
    return static_cast<ConcreteType *>(this)->visitUnhandledSMTOp(op, args...);\
  }
  // Makes one overload per op class. A concrete visitor that declares any visitSMTOp hides this
  // whole set under C++ name lookup, so it needs a using-declaration for visitSMTOp to keep the
  // defaults for the classes it leaves out.
  ZORV_SMT_OPS(ZORV_SMT_VISIT_DEFAULT)
#undef ZORV_SMT_VISIT_DEFAULT
};

} // namespace zorv::smt

#endif
