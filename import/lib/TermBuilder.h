//===- TermBuilder.h - SMT-LIB applications onto the SMT dialect ----------===//
//
// Checks the sorts of one application of a predefined function symbol and
// creates the operations that mean it. Symbols the dialect has no operation
// for (bvsub, bvnand, zero_extend, rotate_left, abs, chained comparisons,
// ...) are written with the operations it has, so the meaning is kept, not
// the spelling.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_TERMBUILDER_H
#define ZORV_IMPORT_TERMBUILDER_H

#include "OpAttributes.h"
#include "TheorySymbols.h"

#include "dravn/APInt.h"
#include "dravn/ArrayRef.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Builders.h"

#include <string>
#include <vector>

namespace zorv::smt::import {

/// The SMT-LIB text of a sort, for messages.
std::string describeSort(Type type);

class TermBuilder {
public:
  explicit TermBuilder(ZORVContext *context);

  ZORVContext *getContext() const { return context; }
  OpBuilder &getBuilder() { return builder; }
  void setInsertionBlock(Block *block) { builder.setInsertionPointToEnd(block); }
  Block *getInsertionBlock() const { return builder.getInsertionBlock(); }

  /// Creates an operation of class OpTy at the insertion point. The name of
  /// the class is looked up once, not per operation.
  template <typename OpTy, typename... Args>
  OpTy create(Location location, Args &&...args) {
    OperationState state(location, opNames[unsigned(OpTy::getOpcode())]);
    OpTy::build(builder, state, std::forward<Args>(args)...);
    return OpTy(builder.create(state));
  }

  /// Creates an operation of class OpTy without regions, whose attributes
  /// are the ready dictionary `attributes` and whose result has the sort
  /// `result` (no result when it is null): no OperationState is filled and
  /// copied, and the result sort is not looked up again.
  template <typename OpTy>
  OpTy createWith(Location location, DictionaryAttr attributes, Type result,
                  ValueRange operands = {}) {
    Operation *op = Operation::create(
        location, opNames[unsigned(OpTy::getOpcode())],
        TypeRange(dravn::ArrayRef<Type>(&result, result ? 1 : 0)), operands,
        attributes, 0);
    if (Block *block = builder.getInsertionBlock())
      block->push_back(op);
    return OpTy(op);
  }
  /// The result of an operation of class OpTy without attributes, of sort
  /// `result`: how the terms' operations are made.
  template <typename OpTy>
  Value createPlain(Location location, Type result, ValueRange operands) {
    return createWith<OpTy>(location, DictionaryAttr(), result, operands)
        ->getResult(0);
  }
  OpAttributes &getAttributes() { return attributes; }
  /// A forall or exists of Bool with the given attributes, whose regions
  /// are the body block and then the pattern blocks.
  Operation *createQuantifier(bool forall, Location location,
                              DictionaryAttr attributes,
                              dravn::ArrayRef<Block *> regions);

  Value boolConstant(bool value, Location location);
  Value intConstant(const dravn::APInt &value, Location location);
  Value bvConstant(const dravn::APInt &value, unsigned width,
                   Location location);

  /// `builtin` applied to `args` with the numeric `indices` of an indexed
  /// identifier. Returns null after reporting an error at `location`.
  Value applyBuiltin(Builtin builtin, dravn::ArrayRef<uint64_t> indices,
                     dravn::ArrayRef<Value> args, Location location);
  /// A declared function of one or more arguments applied to `args`.
  Value applyFunction(dravn::StringRef name, Value function,
                      dravn::ArrayRef<Value> args, Location location);
  /// The constant array of `arrayType` holding `value` everywhere.
  Value constantArray(Type arrayType, Value value, Location location);

  /// Reports `message` at `location`; returns null for the caller to pass on.
  Value fail(Location location, const std::string &message);

private:
  Value applyCore(Builtin builtin, dravn::ArrayRef<Value> args, Location loc);
  Value applyInt(Builtin builtin, dravn::ArrayRef<uint64_t> indices,
                 dravn::ArrayRef<Value> args, Location loc);
  Value applyBV(Builtin builtin, dravn::ArrayRef<uint64_t> indices,
                dravn::ArrayRef<Value> args, Location loc);
  /// Argument checks; each reports its own error.
  bool checkCount(Builtin builtin, dravn::ArrayRef<Value> args, size_t min,
                  size_t max, Location loc);
  bool checkAll(Builtin builtin, dravn::ArrayRef<Value> args, Type sort,
                Location loc);
  bool checkBitVectors(Builtin builtin, dravn::ArrayRef<Value> args,
                       bool sameWidth, Location loc);
  bool checkSameSort(Builtin builtin, dravn::ArrayRef<Value> args,
                     Location loc);

  Value extract(Value input, int64_t high, int64_t low, Location loc);
  Value intNegate(Value input, Location loc);
  Value intCompare(IntPredicate pred, Value lhs, Value rhs, Location loc);

  ZORVContext *context;
  OpBuilder builder;
  Type boolType, intType;
  OpAttributes attributes;
  std::vector<OperationName> opNames;
};

} // namespace zorv::smt::import

#endif
