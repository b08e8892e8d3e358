//===- Operation.cpp - Operations, blocks and regions ---------------------===//
#include "zorv/IR/Operation.h"
#include "zorv/IR/Diagnostics.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/SmallVector.h"

#include <new>

using namespace zorv;

//===----------------------------------------------------------------------===//
// Operand positions
//
// Each operand slot keeps a 3-bit tag in the low bits of its value pointer.
// Slots 0 to 4 say their position outright. After them the slots form runs:
// a run of binary digits followed by a stop slot, where the digits spell
// the stop's position (least significant digit next to the stop). From any
// slot, walking towards slot 0 reaches a stop or a direct tag within one
// run; a stop's position is then read from the run below it. Runs are about
// as long as a position has bits, so finding a slot's position reads O(log n)
// slots.
//===----------------------------------------------------------------------===//

namespace {
constexpr uintptr_t digitZero = 0, digitOne = 1, stopTag = 2, firstDirect = 3;
constexpr size_t directPositions = 5;

unsigned bitWidth(size_t value) {
  unsigned bits = 0;
  for (; value; value >>= 1)
    ++bits;
  return bits;
}

/// The stop that ends the run starting at `runStart`: the first position
/// whose digits fit in the slots between.
size_t stopOfRun(size_t runStart) {
  size_t stop = runStart + 1;
  while (stop - runStart < bitWidth(stop))
    ++stop;
  return stop;
}

/// Hands out the tags of slots 0, 1, 2, ... in order.
class PositionTagger {
public:
  uintptr_t next() {
    size_t position = nextPosition++;
    if (position < directPositions)
      return firstDirect + position;
    if (position > runStop)
      runStop = stopOfRun(runStop + 1);
    if (position == runStop)
      return stopTag;
    return (runStop >> (runStop - 1 - position)) & 1 ? digitOne : digitZero;
  }

private:
  size_t nextPosition = 0;
  /// The stop of the current run; the first run starts after the direct
  /// positions.
  size_t runStop = directPositions - 1;
};
} // namespace

Operation *Operation::create(Location location, OperationName name,
                             TypeRange resultTypes, ValueRange operands,
                             DictionaryAttr attributes, unsigned numRegions) {
  ZORVContext *context = name.getInfo()->context;
  size_t numResults = resultTypes.size(), numOperands = operands.size();
  bool large = numResults >= escapedCount || numRegions >= escapedCount ||
               location.bufferId >= escapedBufferId;
  size_t size = numResults * sizeof(detail::OpResultImpl) + sizeof(Operation) +
                (numOperands + (large ? 1 : 0)) * sizeof(OpOperand) +
                numRegions * sizeof(Region);
  char *memory = static_cast<char *>(
      context->getAllocator().allocate(size, alignof(Operation)));
  auto *op = new (memory + numResults * sizeof(detail::OpResultImpl)) Operation();
  ++name.getInfo()->numLiveOperations;
  op->name = name;
  op->line = location.line;
  op->column = location.column;
  op->attributes = attributes;
  op->numOperands = uint32_t(numOperands);
  if (large) {
    op->smallBufferId = escapedBufferId;
    op->smallNumResults = op->smallNumRegions = escapedCount;
    new (op->getOperandStorage() + numOperands)
        LargeCounts{location.bufferId, uint32_t(numResults), numRegions, 0};
  } else {
    op->smallBufferId = uint16_t(location.bufferId);
    op->smallNumResults = uint8_t(numResults);
    op->smallNumRegions = uint8_t(numRegions);
  }

  for (size_t i = 0; i < numResults; ++i) {
    auto *result = new (op->getResultStorage(unsigned(i))) detail::OpResultImpl();
    result->type = resultTypes[i];
    result->useList = 0;
    result->index = uint32_t(i);
    result->kind = detail::ValueImpl::Kind::Result;
  }
  OpOperand *slots = op->getOperandStorage();
  PositionTagger tagger;
  for (size_t i = 0; i < numOperands; ++i) {
    auto *slot = new (&slots[i]) OpOperand();
    slot->valueAndTag = tagger.next();
    slot->nextUse = nullptr;
    slot->link(operands[i].getImpl());
  }
  Region *regions = op->getRegionStorage();
  for (unsigned i = 0; i < numRegions; ++i) {
    auto *region = new (&regions[i]) Region();
    region->container = op;
  }
  return op;
}

Dialect *Operation::getDialect() const {
  if (Dialect *dialect = name.getDialect())
    return dialect;
  dravn::StringRef text = name.getStringRef();
  size_t dot = text.find('.');
  if (dot == dravn::StringRef::npos)
    return nullptr;
  return getContext()->getLoadedDialect(text.substr(0, dot));
}

InFlightDiagnostic Operation::emitError() {
  return InFlightDiagnostic(getContext(), getLoc());
}

InFlightDiagnostic Operation::emitError(const dravn::Twine &message) {
  InFlightDiagnostic diag = emitError();
  diag << message;
  return diag;
}

InFlightDiagnostic Operation::emitOpError() {
  InFlightDiagnostic diag = emitError();
  diag << "'" << name.getStringRef() << "' op ";
  return diag;
}

InFlightDiagnostic Operation::emitOpError(const dravn::Twine &message) {
  InFlightDiagnostic diag = emitOpError();
  diag << message;
  return diag;
}

void Operation::remove() {
  if (!block)
    return;
  if (prev)
    prev->next = next;
  else
    block->first = next;
  if (next)
    next->prev = prev;
  else
    block->last = prev;
  prev = next = nullptr;
  block = nullptr;
}

void Operation::dropOperandUses() {
  // Newest slots first: an operation's own uses of one value are then
  // each at the head of that value's list when they go.
  dravn::MutableArrayRef<OpOperand> slots = getOpOperands();
  for (size_t i = slots.size(); i-- > 0;)
    slots[i].drop();
}

void Operation::erase() {
  remove();
  // Nested operations are released with an explicit worklist, so that deep
  // nesting does not deepen the C++ stack.
  dravn::SmallVector<Operation *, 16> worklist{this};
  while (!worklist.empty()) {
    Operation *op = worklist.back();
    worklist.pop_back();
    --op->getName().getInfo()->numLiveOperations;
    op->dropOperandUses();
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (Operation &nested : block)
          worklist.push_back(&nested);
  }
}

//===----------------------------------------------------------------------===//

unsigned OpOperand::getOperandNumber() const {
  // Walk towards slot 0 to the nearest stop or direct tag.
  const OpOperand *slot = this;
  size_t walked = 0;
  while (slot->getTag() < stopTag) {
    --slot;
    ++walked;
  }
  if (slot->getTag() >= firstDirect)
    return unsigned(slot->getTag() - firstDirect + walked);
  // A stop: its position is spelled by the digits below it.
  size_t stop = 0;
  unsigned bit = 0;
  for (const OpOperand *digit = slot - 1; digit->getTag() < stopTag; --digit)
    stop |= size_t(digit->getTag()) << bit++;
  return unsigned(stop + walked);
}

Operation *OpOperand::getOwner() const {
  // The slots of an operation follow it in memory.
  const OpOperand *first = this - getOperandNumber();
  return reinterpret_cast<Operation *>(const_cast<OpOperand *>(first)) - 1;
}

void OpOperand::unlink() {
  detail::ValueImpl *value = getImpl();
  if (!value)
    return;
  // Dead slots met on the way are spliced out, as any walk does.
  uintptr_t deadFlag = value->useList & detail::ValueImpl::mayHoldDeadUses;
  OpOperand *head = value->firstUseRaw();
  if (deadFlag)
    head = skipDeadSlots(&head);
  if (head == this) {
    value->useList = reinterpret_cast<uintptr_t>(nextUse) | deadFlag;
  } else {
    value->useList = reinterpret_cast<uintptr_t>(head) | deadFlag;
    OpOperand *prev = head;
    while (true) {
      OpOperand *next = deadFlag ? skipDeadSlots(&prev->nextUse) : prev->nextUse;
      if (next == this)
        break;
      prev = next;
    }
    prev->nextUse = nextUse;
  }
  valueAndTag = getTag();
  nextUse = nullptr;
}

void OpOperand::drop() {
  detail::ValueImpl *value = getImpl();
  if (!value)
    return;
  valueAndTag = getTag();
  if (value->firstUseRaw() == this) {
    value->useList = reinterpret_cast<uintptr_t>(nextUse) |
                     (value->useList & detail::ValueImpl::mayHoldDeadUses);
    nextUse = nullptr;
    return;
  }
  // Somewhere further down: stay linked as a dead slot.
  value->useList |= detail::ValueImpl::mayHoldDeadUses;
}

OpOperand *OpOperand::skipDeadSlots(OpOperand **link) {
  OpOperand *first = detail::loadLink(*link);
  OpOperand *live = first;
  while (live && live->isDead())
    live = detail::loadLink(live->nextUse);
  if (live != first)
    detail::storeLink(*link, live);
  return live;
}

OpOperand *OpOperand::nextLiveUse() const {
  return skipDeadSlots(&const_cast<OpOperand *>(this)->nextUse);
}

OpOperand *Value::firstLiveUse() const {
  uintptr_t word = detail::loadLink(impl->useList);
  OpOperand *first = reinterpret_cast<OpOperand *>(
      word & ~detail::ValueImpl::mayHoldDeadUses);
  OpOperand *live = first;
  while (live && live->isDead())
    live = detail::loadLink(live->nextUse);
  if (live != first)
    detail::storeLink(impl->useList, reinterpret_cast<uintptr_t>(live) |
                                         detail::ValueImpl::mayHoldDeadUses);
  return live;
}

void OpOperand::set(Value newValue) {
  unlink();
  if (newValue)
    link(newValue.getImpl());
}

size_t Value::getNumUses() const {
  size_t count = 0;
  for (OpOperand *use = getFirstUse(); use; use = use->getNextUse())
    ++count;
  return count;
}

Block *Value::getParentBlock() const {
  if (Operation *op = getDefiningOp())
    return op->getBlock();
  return BlockArgument(impl).getOwner();
}

//===----------------------------------------------------------------------===//

Block *Block::create(ZORVContext *context, TypeRange argTypes) {
  dravn::BumpPtrAllocator &arena = context->getAllocator();
  Block *block = new (arena.allocate<Block>()) Block();
  if (!argTypes.empty()) {
    block->args = arena.allocate<detail::BlockArgumentImpl>(argTypes.size());
    for (size_t i = 0; i < argTypes.size(); ++i) {
      auto *arg = new (&block->args[i]) detail::BlockArgumentImpl();
      arg->type = argTypes[i];
      arg->useList = 0;
      arg->index = uint32_t(i);
      arg->kind = detail::ValueImpl::Kind::BlockArgument;
      arg->owner = block;
    }
    block->numArgs = uint32_t(argTypes.size());
  }
  return block;
}

Operation *Block::getParentOp() const {
  return parent ? parent->getParentOp() : nullptr;
}

size_t Block::getNumOps() const {
  size_t count = 0;
  for (Operation *op = first; op; op = op->getNextNode())
    ++count;
  return count;
}

void Block::push_back(Operation *op) {
  assert(!op->block && "operation is in a block already");
  op->block = this;
  op->prev = last;
  op->next = nullptr;
  if (last)
    last->next = op;
  else
    first = op;
  last = op;
}

bool Region::hasOneBlock() const { return first && first == last; }

size_t Region::getNumBlocks() const {
  size_t count = 0;
  for (Block *b = first; b; b = b->getNextNode())
    ++count;
  return count;
}

void Region::push_back(Block *block) {
  assert(!block->parent && "block is in a region already");
  block->parent = this;
  block->next = nullptr;
  if (last)
    last->next = block;
  else
    first = block;
  last = block;
}

ZORVContext *Region::getContext() const { return container->getContext(); }
