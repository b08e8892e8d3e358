//===- OwningOpRef.h - Unique ownership of a top-level operation ----------===//
#ifndef ZORV_IR_OWNINGOPREF_H
#define ZORV_IR_OWNINGOPREF_H

#include "zorv/IR/Operation.h"

#include <utility>

namespace zorv {

/// Erases the operation it holds when it ends.
template <typename OpTy> class OwningOpRef {
public:
  OwningOpRef(std::nullptr_t = nullptr) {}
  OwningOpRef(OpTy op) : op(op) {}
  OwningOpRef(OwningOpRef &&other) noexcept : op(other.release()) {}
  OwningOpRef &operator=(OwningOpRef &&other) noexcept {
    // Without this check, a self-move would erase the held operation and leave the reference null.
    if (this != &other) {
      reset();
      op = other.release();
    }
    return *this;
  }
  OwningOpRef(const OwningOpRef &) = delete;
  OwningOpRef &operator=(const OwningOpRef &) = delete;
  ~OwningOpRef() { reset(); }

  OpTy get() const { return op; }
  OpTy operator*() const { return op; }
  auto operator->() const { return op; }
  explicit operator bool() const { return bool(op); }
  // Leaves a null handle behind, so the destructor erases nothing and the caller now has to erase
  // the operation.
  OpTy release() { return std::exchange(op, OpTy()); }
  void reset() {
    if (op)
      eraseOp(op);
    op = OpTy();
  }

private:
  // Chosen when OpTy is a plain Operation pointer; op classes match the template below exactly,
  // without a conversion.
  static void eraseOp(Operation *o) { o->erase(); }
  template <typename T> static void eraseOp(T o) {
    o.getOperation()->erase();
  }
  // Value-initialised, so a raw pointer starts null too.
  OpTy op = OpTy();
};

} // namespace zorv

#endif
