//===- TermOperators.cpp - Python operators and methods of terms ----------===//
//
// Each operator picks the SMT operation from the sort of its left operand:
// `+` is bvadd on bit-vectors and integer addition on Int, `&` is bvand on
// bit-vectors and conjunction on Bool. Where Python's meaning differs from
// every SMT operation (bit-vector order, `>>`, `//`, `%`) the operator
// raises and names the explicit method to use.
//
//===----------------------------------------------------------------------===//
#include "Terms.h"

#include "Diagnostics.h"
#include "Sorts.h"
#include "TermFunctions.h"
#include "zorv/Dialect/SMT/SMTOps.h"

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace zorv;
using namespace zorv::python;
using namespace zorv::smt;

namespace {

using BinaryBuild = Term (*)(TermMaker &, Value, Value);

/// The operations one Python operator stands for, by sort of the left
/// operand; null where the operator means nothing.
struct BinaryForm {
  // Shown in the sort error that binary() raises when the entry for the operand's sort is null.
  const char *symbol;
  BinaryBuild bitVector, integer, boolean;
};

// For operations whose builder takes two separate operands. As a plain function it serves both as
// an entry of a BinaryForm and as the callback of withOther().
template <typename OpTy> Term makeBinary(TermMaker &maker, Value a, Value b) {
  return maker.make<OpTy>(a, b);
}
// For operations whose builder takes a list of operands. Python applies operators two at a time,
// so a + b + c becomes an addition of (a + b) and c, not one operation with three operands.
template <typename OpTy> Term makeVariadic(TermMaker &maker, Value a, Value b) {
  return maker.make<OpTy>(ValueRange{a, b});
}
// Both steps go through make(), so each is verified, and the negation stands before the addition
// that uses it. In 4 bits, 3 - 5 negates 5 to 11 and adds 3, giving 14, which is -2 modulo 16.
Term makeBVSub(TermMaker &maker, Value a, Value b) {
  // The dialect has no subtraction: a - b is a + (-b), which is what
  // bvsub means.
  Term negated = maker.make<BVNegOp>(b);
  return maker.make<BVAddOp>(a, negated.value);
}

// Entries follow the order bitVector, integer, boolean. A null entry makes binary() raise, so
// adding two Bool terms is refused rather than read as a sum of 0s and 1s.
const BinaryForm addForm{"+", makeBinary<BVAddOp>, makeVariadic<IntAddOp>, nullptr};
const BinaryForm subForm{"-", makeBVSub, makeBinary<IntSubOp>, nullptr};
const BinaryForm mulForm{"*", makeBinary<BVMulOp>, makeVariadic<IntMulOp>, nullptr};
// This form and the next two have no Int entry, so they raise on Int terms. On Bool, p & True
// turns True into a Bool constant, while p & 1 raises in TermMaker::constant().
const BinaryForm andForm{"&", makeBinary<BVAndOp>, nullptr, makeVariadic<AndOp>};
const BinaryForm orForm{"|", makeBinary<BVOrOp>, nullptr, makeVariadic<OrOp>};
const BinaryForm xorForm{"^", makeBinary<BVXOrOp>, nullptr, makeVariadic<XOrOp>};
// An int on either side becomes a constant of the term's own width: x << 3 with an 8-bit x shifts
// by an 8-bit 3.
const BinaryForm shlForm{"<<", makeBinary<BVShlOp>, nullptr, nullptr};

// Plural phrases, worded to follow "not defined on" in the sort errors. A kind without a case of
// its own falls to the default, so a new TypeKind needs a case here or it is reported as an
// uninterpreted sort.
const char *kindWords(Type type) {
  switch (type.getKind()) {
  case TypeKind::Bool:
    return "Bool terms";
  case TypeKind::Int:
    return "Int terms";
  case TypeKind::BitVector:
    return "bit-vectors";
  case TypeKind::Array:
    return "arrays";
  case TypeKind::Func:
    return "functions";
  default:
    return "terms of uninterpreted sorts";
  }
}

// Py_NotImplemented is a shared object, so it is borrowed, which adds the reference that the
// caller will release. Returning it instead of raising lets Python try the other operand's method
// before it raises TypeError itself.
py::object notImplemented() {
  return py::reinterpret_borrow<py::object>(Py_NotImplemented);
}

/// Builds an operation of `self` and `other`, the latter taken as a term of
/// self's sort.
template <typename Build>
Term withOther(const Term &self, py::handle other, Build &&build) {
  // Taken before the TermMaker, which reads the scope's insertion block, and held until build has
  // returned.
  BuildGuard guard(*self.module);
  TermMaker maker(self);
  Value a = maker.use(self);
  // Only a Python bool or int is shaped by self's sort. A Term keeps its own sort, so a mismatch
  // such as 8 against 16 bits is left to the verifier that runs when the operation is made.
  Value b = maker.operand(other, self.type());
  return build(maker, a, b);
}

// Chooses the builder by self's sort, then runs it through withOther(). self is the Term whose
// method Python called; for the reflected methods that is the right operand of the expression.
py::object binary(const BinaryForm &form, const Term &self, py::handle other,
                  bool reflected) {
  // Tested before anything can raise, so that x + 1.5 ends in Python's usual TypeError and a
  // foreign class gets the chance to handle the operator itself.
  if (!TermMaker::isOperand(other))
    return notImplemented();
  // The value is gone once the module is closed, so its type may be read only after this check,
  // although BuildGuard checks again later.
  requireOpen(*self.module);
  BinaryBuild build = nullptr;
  switch (self.type().getKind()) {
  case TypeKind::BitVector:
    build = form.bitVector;
    break;
  case TypeKind::Int:
    build = form.integer;
    break;
  case TypeKind::Bool:
    build = form.boolean;
    break;
  default:
    break;
  }
  if (!build)
    raiseSortError(std::string("'") + form.symbol + "' is not defined on " +
                   kindWords(self.type()) + " (got " + sortName(self.type()) +
                   ")");
  return py::cast(withOther(self, other, [&](TermMaker &maker, Value a, Value b) {
    // For 5 - x Python calls x.__rsub__(5), so a is x and b is the constant 5. Swapping them
    // builds 5 - x; without the swap it would be x - 5.
    return reflected ? build(maker, b, a) : build(maker, a, b);
  }));
}

/// Raises unless `self` is of the sort kind a method is for.
template <typename SortTy>
void requireSort(const Term &self, const std::string &method, const char *words) {
  // Must precede the reading of the type, which needs an open module.
  requireOpen(*self.module);
  if (!self.type().isa<SortTy>())
    raiseSortError(method + "() applies to " + words + ", not to " +
                   sortName(self.type()));
}

template <typename OpTy>
Term bitVectorBinary(const char *name, const Term &self, py::handle other) {
  // Checked before withOther(), so a wrong sort raises before an int operand is made into a
  // constant in the scope.
  requireSort<BitVectorType>(self, name, "bit-vectors");
  return withOther(self, other, makeBinary<OpTy>);
}

Term bitVectorCompare(BVCmpPredicate pred, const Term &self, py::handle other) {
  // The error names the method by the predicate's spelling, so a method registered under another
  // name would be misreported.
  requireSort<BitVectorType>(self, stringifyBVCmpPredicate(pred).str(), "bit-vectors");
  return withOther(self, other, [pred](TermMaker &maker, Value a, Value b) {
    return maker.make<BVCmpOp>(pred, a, b);
  });
}

template <typename OpTy>
Term integerBinary(const char *name, const Term &self, py::handle other) {
  requireSort<IntType>(self, name, "Int terms");
  return withOther(self, other, makeBinary<OpTy>);
}

// Needs no reflected flag: for 3 < x Python's int declines and Python calls x.__gt__(3), so lt
// with gt and le with ge cover both operand orders.
py::object order(IntPredicate pred, const Term &self, py::handle other) {
  if (!TermMaker::isOperand(other))
    return notImplemented();
  requireOpen(*self.module);
  // Handled before the general error so that the message can name the methods to use. The 4-bit
  // value 1111 is 15 unsigned but -1 signed, so whether it is above 0001 depends on the order
  // chosen.
  if (self.type().isa<BitVectorType>())
    raiseSortError("bit-vectors have a signed and an unsigned order: use "
                   "ult/ule/ugt/uge or slt/sle/sgt/sge");
  if (!self.type().isa<IntType>())
    raiseSortError(std::string("order comparisons are not defined on ") +
                   kindWords(self.type()) + " (got " + sortName(self.type()) +
                   ")");
  return py::cast(withOther(self, other, [pred](TermMaker &maker, Value a, Value b) {
    return maker.make<IntCmpOp>(pred, a, b);
  }));
}

// Unlike order(), this does not look at self's sort and leaves the operands to the verifier. The
// result is a Term, not a Python bool; truthValue() answers when Python asks for one.
template <typename OpTy>
py::object equality(const Term &self, py::handle other) {
  // For x == None both sides decline and Python falls back on identity, so == gives False and !=
  // gives True.
  if (!TermMaker::isOperand(other))
    return notImplemented();
  return py::cast(withOther(self, other, makeVariadic<OpTy>));
}

// Callers have already read self's type and so called requireOpen(); the guard repeats that check
// under the lock.
template <typename OpTy> Term unaryOnSelf(const Term &self) {
  BuildGuard guard(*self.module);
  TermMaker maker(self);
  return maker.make<OpTy>(maker.use(self));
}

Term negate(const Term &self) {
  requireOpen(*self.module);
  // Returns before the guard below is taken, so unaryOnSelf() can take its own.
  if (self.type().isa<BitVectorType>())
    return unaryOnSelf<BVNegOp>(self);
  if (!self.type().isa<IntType>())
    raiseSortError("unary '-' is not defined on " +
                   std::string(kindWords(self.type())));
  BuildGuard guard(*self.module);
  TermMaker maker(self);
  // Int negation is built as 0 - a. The term is checked before the zero is made, so one that is
  // out of scope raises without leaving an unused constant in the block.
  Value a = maker.use(self);
  Value zero = maker.constant(py::int_(0), self.type());
  return maker.make<IntSubOp>(zero, a);
}

// Flips each bit of a bit-vector and negates a Bool. Other sorts raise, Int among them.
Term invert(const Term &self) {
  requireOpen(*self.module);
  if (self.type().isa<BitVectorType>())
    return unaryOnSelf<BVNotOp>(self);
  if (self.type().isa<BoolType>())
    return unaryOnSelf<NotOp>(self);
  raiseSortError("'~' is not defined on " + std::string(kindWords(self.type())));
}

/// What `if term:` means: only an equation or disequation of two terms has
/// a Python truth value, whether they are the same term, so that terms can
/// be looked up in lists and dictionaries.
bool truthValue(const Term &self) {
  requireOpen(*self.module);
  // A bound variable has no defining operation and goes straight to the error below.
  if (Operation *def = self.value.getDefiningOp())
    if (def->getNumOperands() == 2) {
      // The operands are compared as handles, not by meaning: x == y is true only if both sides
      // are the same value. A list search for x builds such an equation for each candidate and
      // asks for its truth.
      bool same = def->getOperand(0) == def->getOperand(1);
      if (isa<EqOp>(def))
        return same;
      if (isa<DistinctOp>(def))
        return !same;
    }
  raiseSortError("a term has no Python truth value; combine terms with "
                 "And/Or/Not and solve, or compare handles with 'is'");
}

std::string describeTerm(const Term &self) {
  // Answers with fixed text instead of calling requireOpen(), so that printing a stale term does
  // not raise, and returns before the value is touched.
  if (self.module->isClosed())
    return "<zorv.Term of a closed module>";
  std::string text = "<zorv.Term " + sortName(self.type());
  if (Operation *def = self.value.getDefiningOp()) {
    text += " ";
    // A declaration shows the name asked for, or (declared) when there was none; other operations
    // show their operation name.
    if (auto decl = dyn_cast<DeclareFunOp>(def)) {
      std::optional<dravn::StringRef> name = decl.getNamePrefix();
      text += name ? "'" + name->str() + "'" : std::string("(declared)");
    } else {
      text += def->getName().getStringRef().str();
    }
  } else {
    text += " bound variable";
  }
  return text + ">";
}

// Never returns, so the lambdas that call it need no return statement, only a stated return type.
[[noreturn]] void useMethod(const char *what) { raiseSortError(what); }

} // namespace

void zorv::python::registerTerms(py::module_ &m) {
  // Kept in a variable because the macros further down add more methods to the same class.
  py::class_<Term> term(m, "Term", R"doc(
A term of a solver scope: a declaration, a constant, an operation's result or
a bound variable. Python operators build SMT operations; Python bools and ints
mixed with terms become constants of the term's sort.)doc");
  term.def_property_readonly(
          "sort",
          [](const Term &self) {
            requireOpen(*self.module);
            // The type belongs to the module, so it is exported before it goes into a Sort, the
            // opposite way to TermMaker::imported().
            return Sort{self.module->exportSort(self.type())};
          },
          "The term's sort.")
      .def_property_readonly(
          "name",
          [](const Term &self) -> py::object {
            requireOpen(*self.module);
            if (auto decl = dyn_cast<DeclareFunOp>(self.value.getDefiningOp()))
              if (std::optional<dravn::StringRef> name = decl.getNamePrefix())
                return py::str(name->str());
            return py::none();
          },
          "The name asked for when the term was declared; None otherwise.")
      .def("__add__", [](const Term &a, py::object b) { return binary(addForm, a, b, false); })
      .def("__radd__", [](const Term &a, py::object b) { return binary(addForm, a, b, true); })
      .def("__sub__", [](const Term &a, py::object b) { return binary(subForm, a, b, false); })
      .def("__rsub__", [](const Term &a, py::object b) { return binary(subForm, a, b, true); })
      .def("__mul__", [](const Term &a, py::object b) { return binary(mulForm, a, b, false); })
      .def("__rmul__", [](const Term &a, py::object b) { return binary(mulForm, a, b, true); })
      .def("__and__", [](const Term &a, py::object b) { return binary(andForm, a, b, false); })
      .def("__rand__", [](const Term &a, py::object b) { return binary(andForm, a, b, true); })
      .def("__or__", [](const Term &a, py::object b) { return binary(orForm, a, b, false); })
      .def("__ror__", [](const Term &a, py::object b) { return binary(orForm, a, b, true); })
      .def("__xor__", [](const Term &a, py::object b) { return binary(xorForm, a, b, false); })
      .def("__rxor__", [](const Term &a, py::object b) { return binary(xorForm, a, b, true); })
      .def("__lshift__", [](const Term &a, py::object b) { return binary(shlForm, a, b, false); })
      .def("__rlshift__", [](const Term &a, py::object b) { return binary(shlForm, a, b, true); })
      .def("__rshift__", [](const Term &, py::object) -> py::object {
        // Defined only to raise: without it Python would report a plain TypeError with no hint at
        // the two shifts. The other operand is not looked at.
        useMethod("'>>' is ambiguous on bit-vectors: use lshr() (logical) or "
                  "ashr() (arithmetic)");
      })
      .def("__floordiv__", [](const Term &, py::object) -> py::object {
        // Python rounds the quotient down, while SMT-LIB keeps the remainder in 0 <= r < |b|. For
        // 7 and -2, Python gives -4 with remainder -1, and div gives -3 with remainder 1.
        useMethod("'//' does not match SMT-LIB division: use div() for Int "
                  "terms, udiv() or sdiv() for bit-vectors");
      })
      .def("__truediv__", [](const Term &, py::object) -> py::object {
        // Between Python ints this operator yields a float, 7 / 2 being 3.5, which neither div()
        // nor the bit-vector divisions return.
        useMethod("'/' does not match SMT-LIB division: use div() for Int "
                  "terms, udiv() or sdiv() for bit-vectors");
      })
      .def("__mod__", [](const Term &, py::object) -> py::object {
        // Python's remainder takes the sign of the divisor, so 7 % -2 is -1 where mod() gives 1.
        useMethod("'%' does not match SMT-LIB remainders: use mod() for Int "
                  "terms, urem(), srem() or smod() for bit-vectors");
      })
      .def("__neg__", &negate)
      .def("__invert__", &invert)
      .def("__lt__", [](const Term &a, py::object b) { return order(IntPredicate::lt, a, b); })
      .def("__le__", [](const Term &a, py::object b) { return order(IntPredicate::le, a, b); })
      .def("__gt__", [](const Term &a, py::object b) { return order(IntPredicate::gt, a, b); })
      .def("__ge__", [](const Term &a, py::object b) { return order(IntPredicate::ge, a, b); })
      .def("__eq__", [](const Term &a, py::object b) { return equality<EqOp>(a, b); })
      .def("__ne__", [](const Term &a, py::object b) { return equality<DistinctOp>(a, b); })
      .def("__bool__", &truthValue)
      .def("__hash__", [](const Term &self) {
        // Hashes the identity of the value, so two handles of one value hash alike, in step with
        // truthValue(). Dictionary lookup needs both: the hash finds the candidates and the truth
        // of == settles them.
        return std::hash<const void *>()(self.value.getImpl());
      })
      .def("__repr__", &describeTerm);

// NAME is both the Python name and the name in the sort error, so the two cannot drift apart. Each
// use expands to a lambda of its own without captures.
#define ZORV_BV_METHOD(NAME, OP, DOC)                                          \
  term.def(                                                                    \
      NAME,                                                                    \
      [](const Term &a, py::object b) { return bitVectorBinary<OP>(NAME, a, b); }, \
      py::arg("other"), DOC);
  ZORV_BV_METHOD("udiv", BVUDivOp, "Unsigned division (bvudiv).")
  ZORV_BV_METHOD("sdiv", BVSDivOp, "Signed division (bvsdiv).")
  ZORV_BV_METHOD("urem", BVURemOp, "Unsigned remainder (bvurem).")
  ZORV_BV_METHOD("srem", BVSRemOp, "Signed remainder, sign of the dividend (bvsrem).")
  ZORV_BV_METHOD("smod", BVSModOp, "Signed remainder, sign of the divisor (bvsmod).")
  ZORV_BV_METHOD("lshr", BVLShrOp, "Logical shift right (bvlshr).")
  ZORV_BV_METHOD("ashr", BVAShrOp, "Arithmetic shift right (bvashr).")
#undef ZORV_BV_METHOD

#define ZORV_BV_COMPARE(NAME, PRED, DOC)                                       \
  term.def(                                                                    \
      #NAME,                                                                   \
      [](const Term &a, py::object b) {                                        \
        return bitVectorCompare(BVCmpPredicate::PRED, a, b);                   \
      },                                                                       \
      py::arg("other"), DOC);
  ZORV_BV_COMPARE(ult, ult, "Unsigned less than (bvult).")
  ZORV_BV_COMPARE(ule, ule, "Unsigned less than or equal (bvule).")
  ZORV_BV_COMPARE(ugt, ugt, "Unsigned greater than (bvugt).")
  ZORV_BV_COMPARE(uge, uge, "Unsigned greater than or equal (bvuge).")
  ZORV_BV_COMPARE(slt, slt, "Signed less than (bvslt).")
  ZORV_BV_COMPARE(sle, sle, "Signed less than or equal (bvsle).")
  ZORV_BV_COMPARE(sgt, sgt, "Signed greater than (bvsgt).")
  ZORV_BV_COMPARE(sge, sge, "Signed greater than or equal (bvsge).")
#undef ZORV_BV_COMPARE

  term.def(
          "div",
          [](const Term &a, py::object b) { return integerBinary<IntDivOp>("div", a, b); },
          py::arg("other"),
          "SMT-LIB integer division (div): the quotient q with "
          "a = b*q + r and 0 <= r < |b|.")
      .def(
          "mod",
          [](const Term &a, py::object b) { return integerBinary<IntModOp>("mod", a, b); },
          py::arg("other"), "SMT-LIB integer remainder (mod), never negative.")
      .def("concat", [](const Term &a, py::object b) { return concatTerms(py::make_tuple(py::cast(a), b)); },
           py::arg("other"),
           "The bit-vector with this term's bits above those of `other`.")
      .def("extract", &extractBits, py::arg("high"), py::arg("low"),
           "Bits `high` down to `low` (both included) of a bit-vector.")
      .def("repeat", &repeatBits, py::arg("count"),
           "The bit-vector written `count` times side by side.")
      .def("__getitem__", &selectElement, py::arg("index"),
           "The element of an array at `index` (select).")
      .def("store", &storeElement, py::arg("index"), py::arg("value"),
           "The array equal to this one except that `index` holds `value`.")
      .def("__call__", &applyFunction,
           "The application of a declared function to arguments.");

  // Comes after the class because pybind11 writes signatures when a function is defined, and a
  // type not yet registered would appear there under its C++ name.
  registerTermFunctions(m);
}
