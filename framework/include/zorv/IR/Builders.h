//===- Builders.h - Creating operations in C++ ----------------------------===//
#ifndef ZORV_IR_BUILDERS_H
#define ZORV_IR_BUILDERS_H

#include "dravn/SmallVector.h"
#include "zorv/IR/Attributes.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/ZORVContext.h"

#include <utility>
#include <vector>

namespace zorv {

/// Everything needed to create one operation.
struct OperationState {
  OperationState(Location location, OperationName name)
      : location(location), name(name) {}
  OperationState(Location location, dravn::StringRef name,
                 ZORVContext *context)
      : location(location), name(name, context) {}

  void addOperands(ValueRange values) {
    for (Value v : values)
      operands.push_back(v);
  }
  void addTypes(TypeRange newTypes) {
    for (Type t : newTypes)
      types.push_back(t);
  }
  void addType(Type t) { types.push_back(t); }
  void addAttribute(StringAttr attrName, Attribute value) {
    attributes.push_back({attrName, value});
  }
  void addAttribute(dravn::StringRef attrName, Attribute value) {
    attributes.push_back({StringAttr::get(name.getInfo()->context, attrName),
                          value});
  }
  /// Adds a region; its blocks may be given now or created after the
  /// operation exists.
  std::vector<Block *> &addRegion() {
    regions.emplace_back();
    return regions.back();
  }

  Location location;
  OperationName name;
  dravn::SmallVector<Value, 4> operands;
  dravn::SmallVector<Type, 2> types;
  dravn::SmallVector<NamedAttribute, 2> attributes;
  std::vector<std::vector<Block *>> regions;
};

/// Creates operations at the end of a block.
class OpBuilder {
public:
  explicit OpBuilder(ZORVContext *context) : context(context) {}
  /// A builder that appends to `block`.
  static OpBuilder atBlockEnd(Block *block);

  ZORVContext *getContext() const { return context; }
  void setInsertionPointToEnd(Block *block) { insertBlock = block; }
  Block *getInsertionBlock() const { return insertBlock; }

  /// Creates the operation of `state` and appends it at the insertion point
  /// (if one is set).
  Operation *create(const OperationState &state);

  /// Creates an operation of class OpTy; the arguments go to OpTy::build.
  template <typename OpTy, typename... Args>
  OpTy create(Location location, Args &&...args) {
    OperationState state(location, OpTy::getOperationName(), context);
    OpTy::build(*this, state, std::forward<Args>(args)...);
    return OpTy(create(state));
  }

  /// Creates a block with `argTypes` at the end of `region` and moves the
  /// insertion point to its end.
  Block *createBlock(Region *region, TypeRange argTypes = {});

  // Attributes and types.
  StringAttr getStringAttr(dravn::StringRef text) {
    return StringAttr::get(context, text);
  }
  IntegerAttr getIntegerAttr(int64_t value) {
    return IntegerAttr::get(context, value);
  }
  IntegerAttr getIntegerAttr(const dravn::APInt &value) {
    return IntegerAttr::get(context, value);
  }
  BoolAttr getBoolAttr(bool value) { return BoolAttr::get(context, value); }
  ArrayAttr getArrayAttr(dravn::ArrayRef<Attribute> elements) {
    return ArrayAttr::get(context, elements);
  }
  ArrayAttr getStrArrayAttr(dravn::ArrayRef<dravn::StringRef> texts);
  IdentifierAttr getIdentifierAttr(dravn::StringRef name) {
    return IdentifierAttr::get(context, name);
  }

  /// Saves the insertion point and restores it when it ends.
  class InsertionGuard {
  public:
    explicit InsertionGuard(OpBuilder &builder)
        : builder(builder), saved(builder.insertBlock) {}
    ~InsertionGuard() { builder.insertBlock = saved; }

  private:
    OpBuilder &builder;
    Block *saved;
  };

private:
  ZORVContext *context;
  Block *insertBlock = nullptr;
};

} // namespace zorv

#endif
