//===- Operation.h - Operations, blocks and regions -----------------------===//
//
// An operation is one allocation from its context's arena: its results (in
// reverse order) in front of it, then the operation, its operand slots and
// its regions behind it. The header is seven words: the result and region
// counts and the source buffer's number take four bytes together, and an
// operation whose counts or buffer number do not fit them keeps the full
// values in a record of one slot's size between its operands and regions. Blocks and regions are intrusive lists, so the IR
// costs no per-operation containers or maps.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IR_OPERATION_H
#define ZORV_IR_OPERATION_H

#include "dravn/LogicalResult.h"
#include "dravn/Twine.h"
#include "dravn/TypeID.h"
#include "zorv/IR/Attributes.h"
#include "zorv/IR/Location.h"
#include "zorv/IR/Value.h"

#include <cassert>
#include <iterator>

namespace zorv {

class Dialect;
class InFlightDiagnostic;
class Operation;
class Region;
class ZORVContext;

/// What every operation of one name shares: its text, whether a dialect
/// registered it, and the verifier and class identity that came with it.
struct OperationNameInfo {
  dravn::StringRef name;
  ZORVContext *context = nullptr;
  /// The dialect that registered the name; null for unregistered names.
  Dialect *dialect = nullptr;
  /// Identity of the op class (registered names only).
  dravn::TypeID typeID;
  /// Dense number of the op within its dialect, for switch dispatch.
  uint32_t opcode = 0;
  /// Checks one operation of this kind (registered names only).
  dravn::LogicalResult (*verify)(Operation *) = nullptr;
  /// The dialect's own description of the op, for its generic machinery.
  const void *definition = nullptr;
  /// Operations of this name created in the context and not erased since,
  /// in a block or not. Changed only where the IR is, so under the same
  /// rule: one thread changes a context's IR at a time.
  mutable uint64_t numLiveOperations = 0;
};

class OperationName {
public:
  OperationName() = default;
  explicit OperationName(const OperationNameInfo *info) : info(info) {}
  /// Interns `name` in `context`; unknown names become unregistered ones.
  OperationName(dravn::StringRef name, ZORVContext *context);

  dravn::StringRef getStringRef() const { return info->name; }
  bool isRegistered() const { return info->dialect != nullptr; }
  Dialect *getDialect() const { return info->dialect; }
  dravn::TypeID getTypeID() const { return info->typeID; }
  const OperationNameInfo *getInfo() const { return info; }
  /// How many operations of this name the context holds that were not
  /// erased: a bound on how many any one program in it has.
  uint64_t getNumLiveOperations() const { return info->numLiveOperations; }
  bool operator==(const OperationName &other) const = default;

private:
  const OperationNameInfo *info = nullptr;
};

class Block;

/// A list of blocks owned by an operation.
class Region {
public:
  Region() = default;
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;

  Operation *getParentOp() const { return container; }
  bool empty() const { return first == nullptr; }
  Block &front() const { return *first; }
  Block &back() const { return *last; }
  Block *getFirstBlock() const { return first; }
  bool hasOneBlock() const;
  size_t getNumBlocks() const;
  /// Appends a block that belongs to no region yet.
  void push_back(Block *block);

  class iterator;
  iterator begin() const;
  iterator end() const;
  ZORVContext *getContext() const;

private:
  friend class Operation;
  Operation *container = nullptr;
  Block *first = nullptr, *last = nullptr;
};

/// A list of operations with typed arguments, inside a region.
class Block {
public:
  /// Allocates a detached block with arguments of `argTypes` in the arena of
  /// `context`.
  static Block *create(ZORVContext *context, TypeRange argTypes);

  Region *getParent() const { return parent; }
  Operation *getParentOp() const;
  Block *getNextNode() const { return next; }

  unsigned getNumArguments() const { return numArgs; }
  BlockArgument getArgument(unsigned i) const {
    assert(i < numArgs);
    return BlockArgument(&args[i]);
  }
  ValueRange getArguments() const {
    return ValueRange::fromBlockArguments(args, numArgs);
  }

  bool empty() const { return first == nullptr; }
  Operation &front() const { return *first; }
  Operation &back() const { return *last; }
  Operation *getFirstOp() const { return first; }
  Operation *getLastOp() const { return last; }
  /// The last operation of the block, or null when it is empty.
  Operation *getTerminator() const { return last; }
  /// Whether the block holds exactly one operation.
  inline bool hasOneOp() const;
  size_t getNumOps() const;

  /// Appends an operation that belongs to no block yet.
  void push_back(Operation *op);

  class iterator {
  public:
    using value_type = Operation;
    using difference_type = std::ptrdiff_t;
    using reference = Operation &;
    using pointer = Operation *;
    using iterator_category = std::forward_iterator_tag;
    iterator() = default;
    explicit iterator(Operation *op) : op(op) {}
    inline Operation &operator*() const { return *op; }
    Operation *operator->() const { return op; }
    inline iterator &operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator &o) const { return op == o.op; }

  private:
    Operation *op = nullptr;
  };
  iterator begin() const { return iterator(first); }
  iterator end() const { return iterator(nullptr); }

private:
  friend class Region;
  friend class Operation;
  Block() = default;

  Region *parent = nullptr;
  Block *next = nullptr;
  Operation *first = nullptr, *last = nullptr;
  detail::BlockArgumentImpl *args = nullptr;
  uint32_t numArgs = 0;
};

class Region::iterator {
public:
  using value_type = Block;
  using difference_type = std::ptrdiff_t;
  using reference = Block &;
  using pointer = Block *;
  using iterator_category = std::forward_iterator_tag;
  iterator() = default;
  explicit iterator(Block *block) : block(block) {}
  Block &operator*() const { return *block; }
  Block *operator->() const { return block; }
  iterator &operator++() {
    block = block->getNextNode();
    return *this;
  }
  iterator operator++(int) {
    iterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const iterator &o) const { return block == o.block; }

private:
  Block *block = nullptr;
};
inline Region::iterator Region::begin() const { return iterator(first); }
inline Region::iterator Region::end() const { return iterator(nullptr); }

class Operation {
public:
  /// Creates a detached operation in the arena of the name's context.
  /// Operands are linked into the use lists of their values.
  static Operation *create(Location location, OperationName name,
                           TypeRange resultTypes, ValueRange operands,
                           DictionaryAttr attributes, unsigned numRegions);

  OperationName getName() const { return name; }
  Location getLoc() const { return Location{getBufferId(), line, column}; }
  ZORVContext *getContext() const { return name.getInfo()->context; }
  bool isRegistered() const { return name.isRegistered(); }
  /// The registering dialect; for an unregistered operation the loaded
  /// dialect its name prefix refers to, or null.
  Dialect *getDialect() const;

  Block *getBlock() const { return block; }
  Region *getParentRegion() const { return block ? block->getParent() : nullptr; }
  Operation *getParentOp() const { return block ? block->getParentOp() : nullptr; }
  Operation *getNextNode() const { return next; }
  Operation *getPrevNode() const { return prev; }

  // Operands.
  unsigned getNumOperands() const { return numOperands; }
  Value getOperand(unsigned i) const {
    assert(i < numOperands);
    return getOperandStorage()[i].get();
  }
  ValueRange getOperands() const {
    return ValueRange::fromOperands(getOperandStorage(), numOperands);
  }
  dravn::MutableArrayRef<OpOperand> getOpOperands() {
    return {getOperandStorage(), numOperands};
  }
  void setOperand(unsigned i, Value value) { getOperandStorage()[i].set(value); }

  // Results.
  unsigned getNumResults() const {
    return smallNumResults != escapedCount ? smallNumResults
                                           : getLargeCounts()->numResults;
  }
  OpResult getResult(unsigned i) const {
    assert(i < getNumResults());
    return OpResult(getResultStorage(i));
  }
  ResultRange getResults() const {
    unsigned count = getNumResults();
    return ValueRange::fromResults(count ? getResultStorage(0) : nullptr,
                                   count);
  }
  ResultRange::TypesView getResultTypes() const {
    return getResults().getTypes();
  }

  // Regions.
  unsigned getNumRegions() const {
    return smallNumRegions != escapedCount ? smallNumRegions
                                           : getLargeCounts()->numRegions;
  }
  Region &getRegion(unsigned i) const {
    assert(i < getNumRegions());
    return getRegionStorage()[i];
  }
  dravn::MutableArrayRef<Region> getRegions() const {
    return {getRegionStorage(), getNumRegions()};
  }

  // Attributes.
  DictionaryAttr getAttrDictionary() const { return attributes; }
  Attribute getAttr(dravn::StringRef attrName) const {
    return attributes.get(attrName);
  }
  void setAttrs(DictionaryAttr newAttributes) { attributes = newAttributes; }

  /// An error diagnostic at this operation; reported when it ends.
  InFlightDiagnostic emitError();
  InFlightDiagnostic emitError(const dravn::Twine &message);
  /// An error about this operation: "'NAME' op " then the message.
  InFlightDiagnostic emitOpError();
  InFlightDiagnostic emitOpError(const dravn::Twine &message);

  /// Unlinks the operation from its block, drops its uses of other values
  /// and does the same for everything nested in it, in time linear in its
  /// operands. Its results must have no uses left, and the operation must not
  /// be used again: its operand slots may stay behind in use lists as dead
  /// slots. The memory returns to the system with the context's arena.
  void erase();
  /// Unlinks the operation from its block without destroying it.
  void remove();

  /// Writes the operation in the textual IR form.
  void print(dravn::raw_ostream &os) const;

  template <typename OpTy> bool isa() const { return OpTy::classof(this); }

private:
  Operation() = default;
  ~Operation() = default;
  friend class Block;

  OpOperand *getOperandStorage() const {
    return reinterpret_cast<OpOperand *>(const_cast<Operation *>(this) + 1);
  }
  detail::OpResultImpl *getResultStorage(unsigned i) const {
    return reinterpret_cast<detail::OpResultImpl *>(
               const_cast<Operation *>(this)) -
           1 - i;
  }
  /// The counts and buffer number that do not fit the header.
  struct LargeCounts {
    uint32_t bufferId, numResults, numRegions, unused;
  };
  static_assert(sizeof(LargeCounts) == sizeof(OpOperand),
                "the record takes one operand slot's room");
  static constexpr uint8_t escapedCount = 0xff;
  static constexpr uint16_t escapedBufferId = 0xffff;
  /// An operation with the record has all three small fields escaped, so
  /// one of them tells.
  bool hasLargeCounts() const { return smallNumRegions == escapedCount; }
  const LargeCounts *getLargeCounts() const {
    return reinterpret_cast<const LargeCounts *>(getOperandStorage() +
                                                 numOperands);
  }
  uint32_t getBufferId() const {
    return smallBufferId != escapedBufferId ? smallBufferId
                                            : getLargeCounts()->bufferId;
  }
  Region *getRegionStorage() const {
    return reinterpret_cast<Region *>(getOperandStorage() + numOperands +
                                      (hasLargeCounts() ? 1 : 0));
  }
  void dropOperandUses();

  OperationName name;
  Block *block = nullptr;
  Operation *prev = nullptr, *next = nullptr;
  DictionaryAttr attributes;
  uint32_t line = 0, column = 0;
  uint32_t numOperands = 0;
  /// The source buffer's number, the result count and the region count, or
  /// the escape value when the full values are in the LargeCounts record.
  uint16_t smallBufferId = 0;
  uint8_t smallNumResults = 0, smallNumRegions = 0;
};
static_assert(sizeof(Operation) == 7 * sizeof(void *),
              "an operation's header is seven words");

inline Block::iterator &Block::iterator::operator++() {
  op = op->getNextNode();
  return *this;
}
inline bool Block::hasOneOp() const { return first && first == last; }

inline Operation *Value::getDefiningOp() const {
  if (impl->kind != detail::ValueImpl::Kind::Result)
    return nullptr;
  return reinterpret_cast<Operation *>(
      static_cast<detail::OpResultImpl *>(impl) + 1 + impl->index);
}
inline Operation *OpResult::getOwner() const { return getDefiningOp(); }

/// isa / cast / dyn_cast for operation classes.
template <typename OpTy> bool isa(const Operation *op) {
  return op && OpTy::classof(op);
}
template <typename OpTy> OpTy cast(Operation *op) {
  assert(isa<OpTy>(op) && "cast to the wrong op class");
  return OpTy(op);
}
template <typename OpTy> OpTy dyn_cast(Operation *op) {
  return isa<OpTy>(op) ? OpTy(op) : OpTy();
}

inline dravn::raw_ostream &operator<<(dravn::raw_ostream &os,
                                      const Operation &op) {
  op.print(os);
  return os;
}

} // namespace zorv

#endif
