//===- Terms.cpp - Terms of a solver scope being built --------------------===//
#include "Terms.h"

#include "Diagnostics.h"
#include "Sorts.h"
#include "zorv/Dialect/SMT/SMTOps.h"

#include <climits>

namespace py = pybind11;
using namespace zorv;
using namespace zorv::python;
using namespace zorv::smt;

void zorv::python::requireOpen(const ModuleState &module) {
  if (module.isClosed())
    raiseError("the module was closed; its terms, scopes and text are gone");
}

BuildGuard::BuildGuard(ModuleState &module) : module(module) {
  requireOpen(module);
  // A free lock is taken at once, without giving up the GIL. Otherwise the inner block bounds the
  // release, so the GIL is held again before anything below can raise.
  if (!module.mutex.try_lock()) {
    py::gil_scoped_release unlocked;
    module.mutex.lock();
  }
  // The module may have been closed during the wait. A constructor that throws gets no destructor
  // call, so the mutex is unlocked by hand before requireOpen() raises.
  if (module.isClosed()) {
    module.mutex.unlock();
    requireOpen(module);
  }
}

BuildGuard::~BuildGuard() { module.mutex.unlock(); }

std::string zorv::python::sortName(Type type) { return describeSort(type); }

// Python's bool is a subclass of int, so PyLong_Check accepts True and False too. Floats, strings
// and None are refused.
bool TermMaker::isOperand(py::handle object) {
  return py::isinstance<Term>(object) || PyLong_Check(object.ptr());
}

Value TermMaker::operand(py::handle object, Type sort) {
  // The sort matters only for Python values; use() checks where a term belongs, not its sort.
  if (!py::isinstance<Term>(object))
    return constant(object, sort);
  return use(object.cast<const Term &>());
}

Value TermMaker::use(const Term &term) {
  if (term.module.get() != module.get())
    raiseSortError("a term of another module cannot be used here");
  if (term.solver != solver)
    raiseSortError("a term of another solver scope cannot be used here");
  if (!solver->isOpen(term.value.getParentBlock()))
    raiseSortError("the term is out of scope: it was made inside a quantifier "
                   "or pattern whose function has returned");
  return term.value;
}

namespace {

/// A Python int as an arbitrary-size integer.
dravn::APInt toAPInt(py::handle value) {
  int overflow = 0;
  // An int too large for long long sets the flag instead of raising, and then goes through its
  // decimal text.
  long long small = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (!overflow)
    return dravn::APInt(64, uint64_t(small), /*isSigned=*/true);
  return *dravn::APInt::fromDecimal(py::str(value).cast<std::string>());
}

/// A Python int as a bit-vector literal of `width` bits: a value in
/// [-2^(width-1), 2^width), negative ones in two's complement.
BitVectorAttr toBitVector(ZORVContext *context, py::handle value,
                          int64_t width) {
  // The width is narrowed to unsigned below, which would silently cut off a larger one.
  if (width > int64_t(UINT_MAX))
    raiseError("bit-vector constants wider than " + std::to_string(UINT_MAX) +
               " bits are not supported");
  int overflow = 0;
  long long small = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // Fast path in machine integers. The width stays below 63 so that 1LL << width fits a signed
  // 64-bit number.
  if (!overflow && width < 63) {
    // Signed and unsigned readings are both accepted: 8 bits take -128 to 255, and 200 and -56
    // give the same literal.
    long long low = -(1LL << (width - 1)), high = 1LL << width;
    if (small < low || small >= high)
      throw py::value_error(std::to_string(small) + " does not fit in " +
                            std::to_string(width) + " bits");
    // Keeping the low bits gives two's complement: -1 in 8 bits becomes 255.
    uint64_t bits = uint64_t(small) & ((uint64_t(1) << width) - 1);
    return BitVectorAttr::get(context, bits, unsigned(width));
  }
  py::int_ number = py::reinterpret_borrow<py::int_>(value);
  py::int_ magnitude = py::reinterpret_steal<py::int_>(PyNumber_Absolute(number.ptr()));
  bool negative = PyObject_RichCompareBool(number.ptr(), py::int_(0).ptr(), Py_LT);
  // |v| - 1 for a negative v: -2^(width-1) is the least that fits.
  py::int_ measured = negative ? py::int_(magnitude - py::int_(1)) : magnitude;
  int64_t bits = measured.attr("bit_length")().cast<int64_t>();
  // In 64 bits, -2^63 measures as 2^63 - 1, which has 63 bits and fits; one less measures as 2^63,
  // has 64 bits and is refused.
  if (bits > (negative ? width - 1 : width))
    throw py::value_error(py::str(number).cast<std::string>() +
                          " does not fit in " + std::to_string(width) + " bits");
  py::object modulus = py::reinterpret_steal<py::object>(
      PyNumber_Lshift(py::int_(1).ptr(), py::int_(width).ptr()));
  // Python's remainder by a positive modulus is never negative, so -1 in 64 bits becomes 2^64 - 1.
  py::object reduced = py::reinterpret_steal<py::object>(
      PyNumber_Remainder(number.ptr(), modulus.ptr()));
  return BitVectorAttr::get(context, toAPInt(reduced), unsigned(width));
}

} // namespace

Value TermMaker::constant(py::handle value, Type sort) {
  // Tested first because PyLong_Check also accepts bools; this keeps True from becoming the Int or
  // bit-vector constant 1.
  bool isBool = PyBool_Check(value.ptr());
  bool isInt = !isBool && PyLong_Check(value.ptr());
  if (!isBool && !isInt)
    raiseSortError(std::string("expected a term, a bool or an int, got ") +
                   Py_TYPE(value.ptr())->tp_name);
  if (!sort)
    sort = isBool ? Type(BoolType::get(context())) : Type(IntType::get(context()));
  auto mismatch = [&]() {
    raiseSortError(std::string("a Python ") + (isBool ? "bool" : "int") +
                   " cannot stand for a term of sort " + sortName(sort));
  };
  switch (sort.getKind()) {
  case TypeKind::Bool:
    if (!isBool)
      mismatch();
    return builder.create<BoolConstantOp>(Location::unknown(), value.ptr() == Py_True)
        .getResult();
  case TypeKind::Int:
    if (!isInt)
      mismatch();
    return builder.create<IntConstantOp>(Location::unknown(), toAPInt(value))
        .getResult();
  case TypeKind::BitVector:
    if (!isInt)
      mismatch();
    return builder
        .create<BVConstantOp>(Location::unknown(),
                              toBitVector(context(), value,
                                          sort.cast<BitVectorType>().getWidth()))
        .getResult();
  default:
    mismatch();
  }
  // Not reached, since mismatch() raises, but the lambda is not declared noreturn and the function
  // must end in a return.
  return Value();
}

Operation *TermMaker::check(Operation *op) {
  // Must exist before verify() runs, so that the verifier's message is captured for the exception.
  DiagnosticCapture capture;
  if (succeeded(op->getName().getInfo()->verify(op)))
    return op;
  // The text is copied out before the operation is erased. Erasing keeps the rejected operation
  // out of the block if Python catches the error and goes on building.
  std::string message = capture.firstMessage();
  op->erase();
  raiseSortError(message);
}

// Reads result 0, so the operation must have one; statements without a result go through check()
// alone.
Term TermMaker::result(Operation *op) {
  return wrap(check(op)->getResult(0));
}
