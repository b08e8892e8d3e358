//===- TheorySymbols.h - The predefined symbols the import knows ----------===//
//
// The function and sort symbols of the SMT-LIB theories that the SMT dialect
// can say (core, integers, fixed-size bit-vectors, arrays), and the names of
// the theories it cannot, so that a script using them is refused with a
// message that names the theory.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_THEORYSYMBOLS_H
#define ZORV_IMPORT_THEORYSYMBOLS_H

#include "dravn/ArrayRef.h"
#include "dravn/StringRef.h"

#include <cstdint>

namespace zorv::smt::import {

/// Predefined function symbols, each written as SMT-LIB spells it.
#define ZORV_IMPORT_BUILTINS(X)                                                \
  X(True, "true") X(False, "false") X(Not, "not") X(Implies, "=>")             \
  X(And, "and") X(Or, "or") X(Xor, "xor") X(Eq, "=") X(Distinct, "distinct")   \
  X(Ite, "ite")                                                                \
  X(IntNeg, "-") X(IntAdd, "+") X(IntMul, "*") X(IntDiv, "div")                \
  X(IntMod, "mod") X(IntAbs, "abs") X(IntLe, "<=") X(IntLt, "<")               \
  X(IntGe, ">=") X(IntGt, ">") X(Divisible, "divisible")                       \
  X(Select, "select") X(Store, "store")                                        \
  X(Concat, "concat") X(Extract, "extract") X(Repeat, "repeat")                \
  X(ZeroExtend, "zero_extend") X(SignExtend, "sign_extend")                    \
  X(RotateLeft, "rotate_left") X(RotateRight, "rotate_right")                  \
  X(BVNot, "bvnot") X(BVAnd, "bvand") X(BVOr, "bvor") X(BVXor, "bvxor")        \
  X(BVNand, "bvnand") X(BVNor, "bvnor") X(BVXnor, "bvxnor")                    \
  X(BVNeg, "bvneg") X(BVAdd, "bvadd") X(BVSub, "bvsub") X(BVMul, "bvmul")      \
  X(BVUDiv, "bvudiv") X(BVURem, "bvurem") X(BVSDiv, "bvsdiv")                  \
  X(BVSRem, "bvsrem") X(BVSMod, "bvsmod") X(BVShl, "bvshl")                    \
  X(BVLShr, "bvlshr") X(BVAShr, "bvashr") X(BVComp, "bvcomp")                  \
  X(BVUlt, "bvult") X(BVUle, "bvule") X(BVUgt, "bvugt") X(BVUge, "bvuge")      \
  X(BVSlt, "bvslt") X(BVSle, "bvsle") X(BVSgt, "bvsgt") X(BVSge, "bvsge")      \
  X(BVIte, "bvite")                                                            \
  X(BV2Nat, "bv2nat") X(UBVToInt, "ubv_to_int") X(SBVToInt, "sbv_to_int")     \
  X(Nat2BV, "nat2bv") X(Int2BV, "int2bv") X(IntToBV, "int_to_bv")

enum class Builtin : uint8_t {
  None,
#define ZORV_IMPORT_BUILTIN_ENUM(NAME, TEXT) NAME,
  ZORV_IMPORT_BUILTINS(ZORV_IMPORT_BUILTIN_ENUM)
#undef ZORV_IMPORT_BUILTIN_ENUM
};

/// Predefined sort symbols.
enum class BuiltinSort : uint8_t { None, Bool, Int, BitVec, Array };

/// Every predefined function symbol with its spelling, for the symbol
/// table to intern once.
struct BuiltinName {
  dravn::StringRef text;
  Builtin builtin;
};
dravn::ArrayRef<BuiltinName> getBuiltinNames();
dravn::StringRef getBuiltinSpelling(Builtin builtin);

/// The theory the dialect lacks that a function or sort symbol belongs to
/// ("reals", "strings", ...), or an empty text when it is none of them.
dravn::StringRef unsupportedTheoryOfFunction(dravn::StringRef name);
dravn::StringRef unsupportedTheoryOfSort(dravn::StringRef name);

} // namespace zorv::smt::import

#endif
