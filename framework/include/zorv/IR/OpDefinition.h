//===- OpDefinition.h - Typed views of operations -------------------------===//
//
// An op class (such as smt::AssertOp) is a thin handle around an Operation*:
// it adds typed accessors and recognises its operations by the class identity
// recorded when the dialect registered the name.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IR_OPDEFINITION_H
#define ZORV_IR_OPDEFINITION_H

#include "zorv/IR/Diagnostics.h"
#include "zorv/IR/Operation.h"

namespace zorv {

class OpState {
public:
  explicit OpState(Operation *op = nullptr) : state(op) {}

  Operation *getOperation() const { return state; }
  operator Operation *() const { return state; }
  explicit operator bool() const { return state != nullptr; }
  Operation *operator->() const { return state; }

  Location getLoc() const { return state->getLoc(); }
  ZORVContext *getContext() const { return state->getContext(); }

  InFlightDiagnostic emitError() { return state->emitError(); }
  InFlightDiagnostic emitError(const dravn::Twine &message) {
    return state->emitError(message);
  }
  InFlightDiagnostic emitOpError() { return state->emitOpError(); }
  InFlightDiagnostic emitOpError(const dravn::Twine &message) {
    return state->emitOpError(message);
  }

protected:
  Operation *state;
};

template <typename ConcreteOp> class Op : public OpState {
public:
  using OpState::OpState;
  static bool classof(const Operation *op) {
    return op->getName().getTypeID() == dravn::TypeID::get<ConcreteOp>();
  }
};

} // namespace zorv

#endif
