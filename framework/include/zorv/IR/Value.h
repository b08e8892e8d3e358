//===- Value.h - SSA values and their uses --------------------------------===//
//
// A value is an operation result or a block argument. Each value keeps the
// list of its uses (the operand slots that refer to it), so that "has exactly
// one use" is a constant-time question (amortised, once uses were dropped).
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IR_VALUE_H
#define ZORV_IR_VALUE_H

#include "zorv/IR/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace zorv {

class Operation;
class Block;
class OpOperand;

namespace detail {
/// The storage shared by results and block arguments.
struct ValueImpl {
  enum class Kind : uint8_t { Result, BlockArgument };
  Type type;
  /// The newest use, or 0. Bit 0 (`mayHoldDeadUses`) is set once a use was
  /// dropped in place (see OpOperand::drop): the list may then hold dead
  /// slots, which walkers skip and splice out. It is never cleared, so a
  /// list that never lost a use is read without that check.
  uintptr_t useList = 0;
  static constexpr uintptr_t mayHoldDeadUses = 1;
  OpOperand *firstUseRaw() const {
    return reinterpret_cast<OpOperand *>(useList & ~mayHoldDeadUses);
  }
  uint32_t index : 31;
  Kind kind : 1;
  /// A word for the pass that works on the value, filling what would
  /// otherwise be padding. While a value is being parsed it holds where its
  /// name begins in the source buffer (the parser's name table finds names
  /// through it instead of keeping its own keys); after that it belongs to
  /// whoever holds the context's claim (ZORVContext::tryClaimValueScratch),
  /// and may hold anything: a holder checks what it reads.
  uint32_t scratch = 0;
};
static_assert(sizeof(ValueImpl) == 24, "a value is three words");
struct OpResultImpl : ValueImpl {};

struct BlockArgumentImpl : ValueImpl {
  Block *owner;
};

/// Readers may splice dead slots out of a use list while other readers walk
/// it (see OpOperand), so the links they write are read and written as
/// relaxed atomics; on the usual targets these are plain loads and stores.
template <typename T> T loadLink(T &link) {
  return std::atomic_ref<T>(link).load(std::memory_order_relaxed);
}
template <typename T> void storeLink(T &link, T value) {
  std::atomic_ref<T>(link).store(value, std::memory_order_relaxed);
}
} // namespace detail

class Value {
public:
  constexpr Value() = default;
  constexpr Value(detail::ValueImpl *impl) : impl(impl) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator==(const Value &other) const { return impl == other.impl; }

  Type getType() const { return impl->type; }
  ZORVContext *getContext() const { return impl->type.getContext(); }
  /// The operation whose result this is; null for a block argument.
  Operation *getDefiningOp() const;
  /// The block in which the value is defined.
  Block *getParentBlock() const;

  bool use_empty() const { return getFirstUse() == nullptr; }
  inline bool hasOneUse() const;
  size_t getNumUses() const;
  inline OpOperand *getFirstUse() const;

  bool isBlockArgument() const {
    return impl->kind == detail::ValueImpl::Kind::BlockArgument;
  }
  bool isResult() const {
    return impl->kind == detail::ValueImpl::Kind::Result;
  }
  /// The result number or argument number.
  unsigned getIndex() const { return impl->index; }

  detail::ValueImpl *getImpl() const { return impl; }

  template <typename H> friend H AbslHashValue(H h, Value v) {
    return H::combine(std::move(h), v.impl);
  }

protected:
  detail::ValueImpl *impl = nullptr;

private:
  OpOperand *firstLiveUse() const;
};

class OpResult : public Value {
public:
  using Value::Value;
  Operation *getOwner() const;
  unsigned getResultNumber() const { return impl->index; }
};

class BlockArgument : public Value {
public:
  using Value::Value;
  Block *getOwner() const {
    return static_cast<detail::BlockArgumentImpl *>(impl)->owner;
  }
  unsigned getArgNumber() const { return impl->index; }
};

/// One operand slot of an operation: the value it uses and the link to the
/// next use of that value. The slot does not store its owner: the slots of
/// an operation follow it in memory, and the low bits of the value pointer
/// carry a few bits of each slot's position (see Operation.cpp), so the
/// owner is found from at most a few dozen neighbouring slots. That keeps a
/// slot at two words.
///
/// Use lists are singly linked, so taking a slot out of the middle of one
/// means walking to it. Erasing an operation does not: its slots are only
/// marked dead and stay linked (the arena keeps their memory until the
/// context goes), and the readers of the list splice each dead slot out the
/// first time they pass it. Erasing is then constant work per operand, and
/// every dead slot costs its readers one step in all.
class OpOperand {
public:
  /// The used value; null for a slot whose operation was erased.
  Value get() const { return Value(getImpl()); }
  Operation *getOwner() const;
  /// The next live use of the same value.
  OpOperand *getNextUse() const {
    detail::ValueImpl *value = getImpl();
    if (value &&
        !(detail::loadLink(value->useList) & detail::ValueImpl::mayHoldDeadUses))
      return nextUse;
    return nextLiveUse();
  }
  unsigned getOperandNumber() const;
  /// Points the slot at another value, updating both use lists.
  void set(Value newValue);

private:
  friend class Operation;
  friend class Value;
  static constexpr uintptr_t tagMask = 7;
  detail::ValueImpl *getImpl() const {
    return reinterpret_cast<detail::ValueImpl *>(valueAndTag & ~tagMask);
  }
  unsigned getTag() const { return unsigned(valueAndTag & tagMask); }
  bool isDead() const { return getImpl() == nullptr; }
  void link(detail::ValueImpl *v) {
    valueAndTag = reinterpret_cast<uintptr_t>(v) | getTag();
    nextUse = v->firstUseRaw();
    v->useList = reinterpret_cast<uintptr_t>(this) |
                 (v->useList & detail::ValueImpl::mayHoldDeadUses);
  }
  /// Takes the slot out of its value's use list, walking to it.
  void unlink();
  /// Lets go of the value in constant time: the slot leaves the list at
  /// once when it is the newest use, else it stays in it as a dead slot.
  void drop();
  OpOperand *nextLiveUse() const;
  /// The first live slot from `*link` on, stored back into `*link`.
  static OpOperand *skipDeadSlots(OpOperand **link);

  /// The used value, with the slot's position tag in its low bits.
  uintptr_t valueAndTag;
  OpOperand *nextUse;
};

inline OpOperand *Value::getFirstUse() const {
  uintptr_t head = detail::loadLink(impl->useList);
  if (!(head & detail::ValueImpl::mayHoldDeadUses))
    return reinterpret_cast<OpOperand *>(head);
  return firstLiveUse();
}

inline bool Value::hasOneUse() const {
  uintptr_t head = detail::loadLink(impl->useList);
  if (!(head & detail::ValueImpl::mayHoldDeadUses)) {
    auto *first = reinterpret_cast<OpOperand *>(head);
    return first && !first->nextUse;
  }
  OpOperand *first = firstLiveUse();
  return first && !first->nextLiveUse();
}

/// The operands or results of an operation, as values.
class ValueRange {
public:
  enum class Storage : uint8_t { Values, Operands, Results, BlockArguments };

  ValueRange() = default;
  ValueRange(const Value *values, size_t count)
      : base(values), count(count), storage(Storage::Values) {}
  ValueRange(dravn::ArrayRef<Value> values)
      : ValueRange(values.data(), values.size()) {}
  template <size_t N>
  ValueRange(const std::array<Value, N> &values)
      : ValueRange(values.data(), N) {}
  ValueRange(std::initializer_list<Value> values)
      : ValueRange(values.begin(), values.size()) {}
  static ValueRange fromOperands(const OpOperand *operands, size_t count) {
    ValueRange r;
    r.base = operands;
    r.count = count;
    r.storage = Storage::Operands;
    return r;
  }
  static ValueRange fromResults(detail::OpResultImpl *firstResult,
                                size_t count) {
    ValueRange r;
    r.base = firstResult;
    r.count = count;
    r.storage = Storage::Results;
    return r;
  }

  static ValueRange fromBlockArguments(detail::BlockArgumentImpl *args,
                                       size_t count) {
    ValueRange r;
    r.base = args;
    r.count = count;
    r.storage = Storage::BlockArguments;
    return r;
  }

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  Value operator[](size_t i) const { return at(base, storage, i); }
  Value front() const { return (*this)[0]; }
  Value back() const { return (*this)[count - 1]; }

  /// Holds what it needs of the range by value, so an iterator outlives the
  /// temporary range it came from.
  class iterator {
  public:
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const void *base, Storage storage, size_t i)
        : base(base), storage(storage), i(i) {}
    Value operator*() const { return ValueRange::at(base, storage, i); }
    iterator &operator++() {
      ++i;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++i;
      return old;
    }
    bool operator==(const iterator &o) const { return i == o.i; }

  private:
    const void *base = nullptr;
    Storage storage = Storage::Values;
    size_t i = 0;
  };
  iterator begin() const { return iterator(base, storage, 0); }
  iterator end() const { return iterator(base, storage, count); }

  /// The types of the values, copied.
  std::vector<Type> getTypeVector() const {
    std::vector<Type> types;
    types.reserve(count);
    for (size_t i = 0; i < count; ++i)
      types.push_back((*this)[i].getType());
    return types;
  }

private:
  static Value at(const void *base, Storage storage, size_t i) {
    switch (storage) {
    case Storage::Values:
      return static_cast<const Value *>(base)[i];
    case Storage::Operands:
      return static_cast<const OpOperand *>(base)[i].get();
    case Storage::Results:
      // Results are stored in reverse order in front of their operation.
      return Value(static_cast<detail::OpResultImpl *>(
                       const_cast<void *>(base)) -
                   i);
    case Storage::BlockArguments:
      return Value(static_cast<detail::BlockArgumentImpl *>(
                       const_cast<void *>(base)) +
                   i);
    }
    return Value();
  }

  const void *base = nullptr;
  size_t count = 0;
  Storage storage = Storage::Values;
};

/// The results of an operation.
class ResultRange : public ValueRange {
public:
  using ValueRange::ValueRange;
  ResultRange(const ValueRange &r) : ValueRange(r) {}

  /// The result types, in result order. Holds the range by value, so it
  /// may outlive the temporary it came from.
  struct TypesView {
    ValueRange range;
    size_t size() const { return range.size(); }
    Type operator[](size_t i) const { return range[i].getType(); }
    struct iterator {
      using value_type = Type;
      using difference_type = std::ptrdiff_t;
      ValueRange range;
      size_t i = 0;
      Type operator*() const { return range[i].getType(); }
      iterator &operator++() {
        ++i;
        return *this;
      }
      iterator operator++(int) {
        iterator old = *this;
        ++i;
        return old;
      }
      bool operator==(const iterator &o) const { return i == o.i; }
    };
    iterator begin() const { return {range, 0}; }
    iterator end() const { return {range, range.size()}; }
  };
  TypesView getTypes() const { return TypesView{*this}; }
};

} // namespace zorv

template <> struct std::hash<zorv::Value> {
  size_t operator()(zorv::Value v) const {
    return std::hash<const void *>()(v.getImpl());
  }
};

#endif
