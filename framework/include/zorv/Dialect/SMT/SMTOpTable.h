//===- SMTOpTable.h - Every operation of the SMT dialect, one row each ----===//
//
// The one description of the SMT operations. Each layer expands the columns
// it needs: the dialect makes its opcodes, op classes, registration (the
// names the parser looks up), builders and verification rules from the
// rows, the export its SMT-LIB operator forms. Rows are in opcode order by
// construction, since the opcodes come from the rows. An op class without a
// row names an opcode that does not exist, and a row without all its
// columns is a macro of the wrong arity: neither builds.
//
//   X(Class, name, family,
//     operands, minOperands, maxOperands, result, attributes,
//     minRegions, maxRegions, ownCheck, smtlibShape, smtlibName)
//
// family      Unary, Binary, Variadic: class and builder come from the row
//             (the result type follows from the result rule); Custom: the
//             class is written out in SMTOps.h
// operands    None, Any, Bool, Int, SameBV (one bit-vector type),
//             SameNonFunc (one type, not a function), Custom (typed by the
//             own check); Many as maxOperands means no upper bound
// result      None, Any, Bool, Int, SameAsOperand (type of operand 0),
//             AnySMT, BitVector, Custom (checked by the own check)
// attributes  (ATTR(name, rule, Required | Optional), ...)
// ownCheck    the op's rule beyond its row (verifyX in SMTOps.cpp), or
//             Nothing
// smtlibShape NoTerm (named by its statement, or defines no term),
//             Unsupported (no SMT-LIB form), Unary, Binary, Ternary,
//             Variadic (every operand) applications of smtlibName, or
//             Special (written by a visit of its own)
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_DIALECT_SMT_SMTOPTABLE_H
#define ZORV_DIALECT_SMT_SMTOPTABLE_H

// clang-format off
#define ZORV_SMT_OPS(X)                                                                                              \
  X(BoolConstantOp,   "smt.constant",        Custom,   None,        0, 0,    Bool,          (ATTR("value", Bool, Required)),           0, 0,    Nothing,        NoTerm,      "")        \
  X(IntConstantOp,    "smt.int.constant",    Custom,   None,        0, 0,    Int,           (ATTR("value", Integer, Required)),        0, 0,    Nothing,        NoTerm,      "")        \
  X(BVConstantOp,     "smt.bv.constant",     Custom,   None,        0, 0,    BitVector,     (ATTR("value", BitVector, Required)),      0, 0,    BVConstant,     NoTerm,      "")        \
  X(BVNegOp,          "smt.bv.neg",          Unary,    SameBV,      1, 1,    SameAsOperand, (),                                        0, 0,    Nothing,        Unary,       "bvneg")   \
  X(BVAddOp,          "smt.bv.add",          Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvadd")   \
  X(BVMulOp,          "smt.bv.mul",          Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvmul")   \
  X(BVURemOp,         "smt.bv.urem",         Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvurem")  \
  X(BVSRemOp,         "smt.bv.srem",         Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvsrem")  \
  X(BVSModOp,         "smt.bv.smod",         Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvsmod")  \
  X(BVShlOp,          "smt.bv.shl",          Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvshl")   \
  X(BVLShrOp,         "smt.bv.lshr",         Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvlshr")  \
  X(BVAShrOp,         "smt.bv.ashr",         Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvashr")  \
  X(BVUDivOp,         "smt.bv.udiv",         Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvudiv")  \
  X(BVSDivOp,         "smt.bv.sdiv",         Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvsdiv")  \
  X(BVNotOp,          "smt.bv.not",          Unary,    SameBV,      1, 1,    SameAsOperand, (),                                        0, 0,    Nothing,        Unary,       "bvnot")   \
  X(BVAndOp,          "smt.bv.and",          Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvand")   \
  X(BVOrOp,           "smt.bv.or",           Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvor")    \
  X(BVXOrOp,          "smt.bv.xor",          Binary,   SameBV,      2, 2,    SameAsOperand, (),                                        0, 0,    Nothing,        Binary,      "bvxor")   \
  X(ConcatOp,         "smt.bv.concat",       Custom,   Custom,      2, 2,    BitVector,     (),                                        0, 0,    Concat,         Binary,      "concat")  \
  X(ExtractOp,        "smt.bv.extract",      Custom,   SameBV,      1, 1,    BitVector,     (ATTR("low_bit", UInt32, Required)),       0, 0,    Extract,        Special,     "extract") \
  X(RepeatOp,         "smt.bv.repeat",       Custom,   SameBV,      1, 1,    BitVector,     (ATTR("count", PositiveUInt32, Required)), 0, 0,    Repeat,         Special,     "repeat")  \
  X(BVCmpOp,          "smt.bv.cmp",          Custom,   SameBV,      2, 2,    Bool,          (ATTR("pred", BVPredicate, Required)),     0, 0,    Nothing,        Special,     "")        \
  X(BV2IntOp,         "smt.bv2int",          Custom,   SameBV,      1, 1,    Int,           (ATTR("signed", Bool, Optional)),          0, 0,    Nothing,        Unsupported, "")        \
  X(IntAddOp,         "smt.int.add",         Variadic, Int,         2, Many, Int,           (),                                        0, 0,    Nothing,        Variadic,    "+")       \
  X(IntMulOp,         "smt.int.mul",         Variadic, Int,         2, Many, Int,           (),                                        0, 0,    Nothing,        Variadic,    "*")       \
  X(IntSubOp,         "smt.int.sub",         Binary,   Int,         2, 2,    Int,           (),                                        0, 0,    Nothing,        Binary,      "-")       \
  X(IntDivOp,         "smt.int.div",         Binary,   Int,         2, 2,    Int,           (),                                        0, 0,    Nothing,        Binary,      "div")     \
  X(IntModOp,         "smt.int.mod",         Binary,   Int,         2, 2,    Int,           (),                                        0, 0,    Nothing,        Binary,      "mod")     \
  X(IntCmpOp,         "smt.int.cmp",         Custom,   Int,         2, 2,    Bool,          (ATTR("pred", IntPredicate, Required)),    0, 0,    Nothing,        Special,     "")        \
  X(Int2BVOp,         "smt.int2bv",          Custom,   Int,         1, 1,    BitVector,     (),                                        0, 0,    Nothing,        Unsupported, "")        \
  X(EqOp,             "smt.eq",              Variadic, SameNonFunc, 2, Many, Bool,          (),                                        0, 0,    Nothing,        Variadic,    "=")       \
  X(DistinctOp,       "smt.distinct",        Variadic, SameNonFunc, 2, Many, Bool,          (),                                        0, 0,    Nothing,        Variadic,    "distinct") \
  X(IteOp,            "smt.ite",             Custom,   Custom,      3, 3,    Custom,        (),                                        0, 0,    Ite,            Ternary,     "ite")     \
  X(DeclareFunOp,     "smt.declare_fun",     Custom,   None,        0, 0,    AnySMT,        (ATTR("name_prefix", String, Optional)),   0, 0,    Nothing,        NoTerm,      "")        \
  X(ApplyFuncOp,      "smt.apply_func",      Custom,   Custom,      1, Many, Custom,        (),                                        0, 0,    ApplyFunc,      Special,     "")        \
  X(SolverOp,         "smt.solver",          Custom,   Any,         0, Many, Any,           (),                                        1, 1,    Solver,         NoTerm,      "")        \
  X(AssertOp,         "smt.assert",          Custom,   Bool,        1, 1,    None,          (),                                        0, 0,    Nothing,        NoTerm,      "")        \
  X(ResetOp,          "smt.reset",           Custom,   None,        0, 0,    None,          (),                                        0, 0,    Nothing,        NoTerm,      "")        \
  X(PushOp,           "smt.push",            Custom,   None,        0, 0,    None,          (ATTR("count", UInt32, Required)),         0, 0,    Nothing,        NoTerm,      "")        \
  X(PopOp,            "smt.pop",             Custom,   None,        0, 0,    None,          (ATTR("count", UInt32, Required)),         0, 0,    Nothing,        NoTerm,      "")        \
  X(CheckOp,          "smt.check",           Custom,   None,        0, 0,    Any,           (),                                        3, 3,    Nothing,        NoTerm,      "")        \
  X(SetLogicOp,       "smt.set_logic",       Custom,   None,        0, 0,    None,          (ATTR("logic", String, Required)),         0, 0,    Nothing,        NoTerm,      "")        \
  X(NotOp,            "smt.not",             Unary,    Bool,        1, 1,    Bool,          (),                                        0, 0,    Nothing,        Unary,       "not")     \
  X(AndOp,            "smt.and",             Variadic, Bool,        1, Many, Bool,          (),                                        0, 0,    Nothing,        Variadic,    "and")     \
  X(OrOp,             "smt.or",              Variadic, Bool,        1, Many, Bool,          (),                                        0, 0,    Nothing,        Variadic,    "or")      \
  X(XOrOp,            "smt.xor",             Variadic, Bool,        2, Many, Bool,          (),                                        0, 0,    Nothing,        Variadic,    "xor")     \
  X(ImpliesOp,        "smt.implies",         Binary,   Bool,        2, 2,    Bool,          (),                                        0, 0,    Nothing,        Binary,      "=>")      \
  X(ArrayStoreOp,     "smt.array.store",     Custom,   Custom,      3, 3,    Custom,        (),                                        0, 0,    ArrayStore,     Ternary,     "store")   \
  X(ArraySelectOp,    "smt.array.select",    Custom,   Custom,      2, 2,    Custom,        (),                                        0, 0,    ArraySelect,    Binary,      "select")  \
  X(ArrayBroadcastOp, "smt.array.broadcast", Custom,   Custom,      1, 1,    Custom,        (),                                        0, 0,    ArrayBroadcast, Special,     "const")   \
  X(ForallOp,         "smt.forall",          Custom,   None,        0, 0,    Bool,          ZORV_SMT_QUANTIFIER_ATTRS,                 1, Many, Quantifier,     Special,     "forall")  \
  X(ExistsOp,         "smt.exists",          Custom,   None,        0, 0,    Bool,          ZORV_SMT_QUANTIFIER_ATTRS,                 1, Many, Quantifier,     Special,     "exists")  \
  X(YieldOp,          "smt.yield",           Custom,   Any,         0, Many, None,          (),                                        0, 0,    Nothing,        NoTerm,      "")

/// The attributes that forall and exists share.
#define ZORV_SMT_QUANTIFIER_ATTRS                                              \
  (ATTR("weight", UInt32, Optional), ATTR("no_pattern", Bool, Optional),       \
   ATTR("bound_var_names", StringArray, Optional))
// clang-format on

/// Removes the parentheses around a column that holds a list.
#define ZORV_SMT_UNPAREN(...) __VA_ARGS__

#endif
