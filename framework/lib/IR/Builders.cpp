//===- Builders.cpp - Creating operations in C++ --------------------------===//
#include "zorv/IR/Builders.h"

using namespace zorv;

// Creates operations and blocks and appends them to the IR, with `insertBlock` as the shared
// insertion point. The block given here must already be in a region, since the context is reached
// through its parent.
OpBuilder OpBuilder::atBlockEnd(Block *block) {
  OpBuilder builder(block->getParent()->getContext());
  builder.setInsertionPointToEnd(block);
  return builder;
}

Operation *OpBuilder::create(const OperationState &state) {
  DictionaryAttr attributes = DictionaryAttr::get(
      context, {state.attributes.data(), state.attributes.size()});
  Operation *op = Operation::create(
      state.location, state.name,
      TypeRange({state.types.data(), state.types.size()}),
      ValueRange(state.operands.data(), state.operands.size()), attributes,
      unsigned(state.regions.size()));
  // `Region::push_back` asserts that a block has no parent yet, so a state holding blocks can be
  // used for one operation only.
  for (size_t i = 0; i < state.regions.size(); ++i)
    for (Block *block : state.regions[i])
      op->getRegion(unsigned(i)).push_back(block);
  // Without an insertion block the operation stays detached.
  if (insertBlock)
    insertBlock->push_back(op);
  return op;
}

Block *OpBuilder::createBlock(Region *region, TypeRange argTypes) {
  Block *block = Block::create(context, argTypes);
  region->push_back(block);
  // Operations created from now on go into the new block.
  insertBlock = block;
  return block;
}

ArrayAttr OpBuilder::getStrArrayAttr(dravn::ArrayRef<dravn::StringRef> texts) {
  dravn::SmallVector<Attribute, 8> elements;
  for (dravn::StringRef text : texts)
    elements.push_back(getStringAttr(text));
  return getArrayAttr({elements.data(), elements.size()});
}
