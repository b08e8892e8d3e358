//===- TermFunctions.cpp - Operations of terms beyond the operators -------===//
#include "TermFunctions.h"

#include "Diagnostics.h"
#include "zorv/Dialect/SMT/SMTOps.h"

#include <climits>
#include <vector>

namespace py = pybind11;
using namespace zorv;
using namespace zorv::python;
using namespace zorv::smt;

namespace {

/// The operands of a variadic function: its arguments, or the items of a
/// single list or tuple argument.
std::vector<py::handle> operandsOf(const py::args &args) {
  std::vector<py::handle> items;
  // Only a lone list or tuple is unpacked: And([a, b]) equals And(a, b), while in And([a, b], c)
  // the list itself stays an operand. The returned handles are borrowed, so the caller's `args`
  // must outlive them.
  if (args.size() == 1 &&
      (py::isinstance<py::list>(args[0]) || py::isinstance<py::tuple>(args[0]))) {
    for (py::handle item : args[0])
      items.push_back(item);
    return items;
  }
  for (py::handle item : args)
    items.push_back(item);
  return items;
}

/// The first term among the operands: it names the module and solver scope
/// the new operation goes to.
const Term &anchorOf(const char *name, const std::vector<py::handle> &items) {
  // The reference points into the Python object of the term, not into `items`, so it stays valid
  // after a temporary vector of handles is gone, as long as the caller keeps the operands alive.
  for (py::handle item : items)
    if (py::isinstance<Term>(item))
      return item.cast<const Term &>();
  raiseSortError(std::string(name) +
                 "() needs at least one term to tell its solver scope");
}

void requireCount(const char *name, size_t count, size_t least) {
  if (count < least)
    raiseSortError(std::string(name) + "() needs at least " +
                   std::to_string(least) + " operand" + (least == 1 ? "" : "s") +
                   ", got " + std::to_string(count));
}

// Each operand is converted for the one given sort, in the order of the call, which is how plain
// Python values get their sort from the terms beside them.
std::vector<Value> valuesOf(TermMaker &maker,
                            const std::vector<py::handle> &items, Type sort) {
  std::vector<Value> values;
  values.reserve(items.size());
  for (py::handle item : items)
    values.push_back(maker.operand(item, sort));
  return values;
}

/// And, Or, Xor: Bool operands, Python bools allowed.
template <typename OpTy>
Term booleanFold(const char *name, size_t least, const py::args &args) {
  std::vector<py::handle> items = operandsOf(args);
  // The count is tested before the anchor is sought, so And() complains about missing operands and
  // And(True) about the missing term.
  requireCount(name, items.size(), least);
  const Term &anchor = anchorOf(name, items);
  // The guard stays in scope until the function returns, so it covers both the conversion of the
  // operands and the creation of the operation.
  BuildGuard guard(*anchor.module);
  TermMaker maker(anchor);
  std::vector<Value> values =
      valuesOf(maker, items, BoolType::get(maker.context()));
  // All operands go into one variadic operation. A single operand is not passed through but still
  // makes an operation, unlike in arithmeticFold.
  return maker.make<OpTy>(ValueRange(values.data(), values.size()));
}

// Gives a null type when no operand is a term. Callers that have run anchorOf on the same items
// cannot get null; ifThenElse can, because it leaves the condition out.
Type sortOfFirstTerm(const std::vector<py::handle> &items) {
  for (py::handle item : items)
    if (py::isinstance<Term>(item))
      return item.cast<const Term &>().type();
  return Type();
}

Term distinctTerms(const py::args &args) {
  std::vector<py::handle> items = operandsOf(args);
  requireCount("Distinct", items.size(), 2);
  const Term &anchor = anchorOf("Distinct", items);
  BuildGuard guard(*anchor.module);
  TermMaker maker(anchor);
  // The first term decides the sort for all, wherever it stands: in Distinct(1, x) with x of sort
  // BitVec(8), the 1 is converted for BitVec(8).
  std::vector<Value> values = valuesOf(maker, items, sortOfFirstTerm(items));
  return maker.make<DistinctOp>(ValueRange(values.data(), values.size()));
}

/// Sum and Product: one Int operation of all operands, or a chain of
/// bit-vector operations.
template <typename IntOp, typename BVOp>
Term arithmeticFold(const char *name, const py::args &args) {
  std::vector<py::handle> items = operandsOf(args);
  requireCount(name, items.size(), 1);
  const Term &anchor = anchorOf(name, items);
  BuildGuard guard(*anchor.module);
  TermMaker maker(anchor);
  Type sort = sortOfFirstTerm(items);
  std::vector<Value> values = valuesOf(maker, items, sort);
  // The sum or product of one operand is that operand, so it is wrapped as it is and no operation
  // is made.
  if (values.size() == 1)
    return maker.wrap(values[0]);
  if (sort.isa<IntType>())
    return maker.make<IntOp>(ValueRange(values.data(), values.size()));
  if (!sort.isa<BitVectorType>())
    raiseSortError(std::string(name) + "() applies to Int terms and bit-vectors, not to " +
                   sortName(sort));
  // The bit-vector operations take two operands, so the chain grows to the left: Sum(a, b, c)
  // becomes (a + b) + c, with two operations for three operands.
  Term result = maker.wrap(values[0]);
  for (size_t i = 1; i < values.size(); ++i)
    result = maker.make<BVOp>(result.value, values[i]);
  return result;
}

Term ifThenElse(py::object cond, py::object thenValue, py::object elseValue) {
  // The condition counts when looking for the anchor, so If(c, 1, 2) works with c as its only
  // term.
  std::vector<py::handle> items{cond, thenValue, elseValue};
  const Term &anchor = anchorOf("If", items);
  BuildGuard guard(*anchor.module);
  TermMaker maker(anchor);
  // Only the two branches are asked for the sort. Including the condition would force its Bool
  // sort on branches that are plain Python values.
  Type sort = sortOfFirstTerm({thenValue, elseValue});
  Value c = maker.operand(cond, BoolType::get(maker.context()));
  Value t = maker.operand(thenValue, sort);
  // When neither branch is a term, `sort` is null and the else branch takes the sort that the then
  // branch was given, so both branches are converted for the same one. With If(c, 1, x) the sort
  // is that of x for both.
  Value e = maker.operand(elseValue, sort ? sort : t.getType());
  return maker.make<IteOp>(c, t, e);
}

Term implies(py::object premise, py::object conclusion) {
  // One side may be a Python bool, but not both: the module and solver scope come from whichever
  // side is a term.
  const Term &anchor = anchorOf("Implies", {premise, conclusion});
  BuildGuard guard(*anchor.module);
  TermMaker maker(anchor);
  Type boolean = BoolType::get(maker.context());
  Value a = maker.operand(premise, boolean);
  Value b = maker.operand(conclusion, boolean);
  return maker.make<ImpliesOp>(a, b);
}

Term negation(py::object operand) {
  // With a single operand there is nothing else to anchor on, so Not(True) raises here although
  // bools are accepted as operands elsewhere.
  const Term &anchor = anchorOf("Not", {operand});
  BuildGuard guard(*anchor.module);
  TermMaker maker(anchor);
  return maker.make<NotOp>(maker.operand(operand, BoolType::get(maker.context())));
}

void requireBitVector(const char *what, Type type) {
  if (!type.isa<BitVectorType>())
    raiseSortError(std::string(what) + " applies to bit-vectors, not to " +
                   sortName(type));
}

} // namespace

Term zorv::python::concatTerms(py::args args) {
  std::vector<py::handle> items = operandsOf(args);
  requireCount("Concat", items.size(), 1);
  const Term &anchor = anchorOf("Concat", items);
  BuildGuard guard(*anchor.module);
  TermMaker maker(anchor);
  std::vector<Value> values;
  for (py::handle item : items) {
    // Other functions can give an int the sort of a neighbouring term. Concat cannot, because its
    // operands may differ in width and no neighbour tells how wide the int should be.
    if (!py::isinstance<Term>(item))
      raiseSortError("Concat() needs bit-vector terms: a Python int has no width");
    values.push_back(maker.use(item.cast<const Term &>()));
    requireBitVector("Concat()", values.back().getType());
  }
  // The chain keeps the first operand in the highest bits: Concat(a, b, c) becomes (a, b) joined
  // with c, so widths 8, 8 and 16 give 16 and then 32. A single operand is returned unchanged.
  Term result = maker.wrap(values[0]);
  for (size_t i = 1; i < values.size(); ++i)
    result = maker.make<ConcatOp>(result.value, values[i]);
  return result;
}

Term zorv::python::extractBits(const Term &term, int64_t high, int64_t low) {
  requireOpen(*term.module);
  requireBitVector("extract()", term.type());
  int64_t width = term.type().cast<BitVectorType>().getWidth();
  // Both bounds are inclusive positions counted from 0. For 8 bits, extract(7, 0) takes the whole
  // operand, while extract(8, 0) and extract(3, 4) are refused.
  if (low < 0 || high < low || high >= width)
    throw py::value_error("extract(" + std::to_string(high) + ", " +
                          std::to_string(low) + ") needs width > high >= low >= 0 "
                          "for a " + std::to_string(width) + "-bit operand");
  // The operation is given the low bit as a 32-bit number, so a larger value would be cut silently
  // by the cast below.
  if (low > int64_t(UINT_MAX))
    throw py::value_error("extract() supports low bits up to " +
                          std::to_string(UINT_MAX));
  BuildGuard guard(*term.module);
  TermMaker maker(term);
  Value input = maker.use(term);
  // Both ends count, hence the + 1: extract(7, 4) is 4 bits wide. The range check above guarantees
  // a width of at least 1 and at most that of the operand.
  Type result = BitVectorType::get(maker.context(), high - low + 1);
  return maker.make<ExtractOp>(result, uint32_t(low), input);
}

Term zorv::python::repeatBits(const Term &term, int64_t count) {
  requireOpen(*term.module);
  requireBitVector("repeat()", term.type());
  // The upper limit keeps the cast to uint32_t below exact, and the lower one rules out an empty
  // result.
  if (count < 1 || count > int64_t(UINT_MAX))
    throw py::value_error("repeat() needs a count in 1.." +
                          std::to_string(UINT_MAX) + ", got " +
                          std::to_string(count));
  BuildGuard guard(*term.module);
  TermMaker maker(term);
  return maker.make<RepeatOp>(uint32_t(count), maker.use(term));
}

namespace {
// `what` is the start of the error message, including its trailing space; the name of the actual
// sort is appended to it.
ArrayType arraySortOf(const Term &array, const char *what) {
  requireOpen(*array.module);
  auto type = array.type().dyn_cast<ArrayType>();
  if (!type)
    raiseSortError(std::string(what) + sortName(array.type()));
  return type;
}
} // namespace

Term zorv::python::selectElement(const Term &array, py::object index) {
  ArrayType type = arraySortOf(array, "only arrays can be indexed, not ");
  BuildGuard guard(*array.module);
  TermMaker maker(array);
  Value a = maker.use(array);
  // The index is converted for the array's domain sort, so a Python int can index an array over
  // BitVec(8) without a term being made for it first.
  Value i = maker.operand(index, type.getDomainType());
  return maker.make<ArraySelectOp>(a, i);
}

Term zorv::python::storeElement(const Term &array, py::object index,
                                py::object value) {
  ArrayType type = arraySortOf(array, "store() applies to arrays, not to ");
  BuildGuard guard(*array.module);
  TermMaker maker(array);
  Value a = maker.use(array);
  Value i = maker.operand(index, type.getDomainType());
  // Index and value are converted for different sorts, the domain and the range, so the same
  // Python int may become two different constants.
  Value v = maker.operand(value, type.getRangeType());
  return maker.make<ArrayStoreOp>(a, i, v);
}

Term zorv::python::applyFunction(const Term &function, py::args args) {
  requireOpen(*function.module);
  auto type = function.type().dyn_cast<SMTFuncType>();
  if (!type)
    raiseSortError("only functions can be applied, not " +
                   sortName(function.type()));
  TypeRange domain = type.getDomainTypes();
  // Python's argument count must match exactly before anything is built; the loop below relies on
  // it when it pairs args[i] with domain[i].
  if (args.size() != domain.size())
    raiseSortError("the function takes " + std::to_string(domain.size()) +
                   " argument" + (domain.size() == 1 ? "" : "s") + ", got " +
                   std::to_string(args.size()));
  BuildGuard guard(*function.module);
  TermMaker maker(function);
  Value f = maker.use(function);
  std::vector<Value> values;
  for (size_t i = 0; i < args.size(); ++i)
    values.push_back(maker.operand(args[i], domain[i]));
  return maker.make<ApplyFuncOp>(f, ValueRange(values.data(), values.size()));
}

// No BuildGuard is taken here: the caller must hold one for the maker's module, as the ConstArray
// binding below does.
Term zorv::python::constArray(TermMaker &maker, const Sort &sort,
                              py::handle value) {
  if (!sort.type.isa<ArrayType>())
    raiseSortError("a constant array needs an array sort, got " +
                   sortName(sort.type));
  // `sort` lives in the shared sort context, so it is first brought into the maker's context. The
  // element sort is read from that imported type, because types of different contexts do not
  // compare equal.
  auto type = maker.imported(sort.type).cast<ArrayType>();
  Value element = maker.operand(value, type.getRangeType());
  // The array type is passed explicitly because the element alone tells only the range, not the
  // domain.
  return maker.make<ArrayBroadcastOp>(Type(type), element);
}

void zorv::python::registerTermFunctions(py::module_ &m) {
  m.def("And", [](py::args args) { return booleanFold<AndOp>("And", 1, args); },
        "The conjunction of Bool terms (given one by one or as one list).");
  m.def("Or", [](py::args args) { return booleanFold<OrOp>("Or", 1, args); },
        "The disjunction of Bool terms (given one by one or as one list).");
  // Xor asks for two operands where And and Or accept one.
  m.def("Xor", [](py::args args) { return booleanFold<XOrOp>("Xor", 2, args); },
        "The exclusive or of two or more Bool terms.");
  m.def("Not", &negation, py::arg("operand"), "The negation of a Bool term.");
  m.def("Implies", &implies, py::arg("premise"), py::arg("conclusion"),
        "The implication premise => conclusion.");
  m.def("If", &ifThenElse, py::arg("cond"), py::arg("then"), py::arg("otherwise"),
        "`then` where `cond` holds, else `otherwise` (ite).");
  m.def("Distinct", &distinctTerms,
        "True when all operands (two or more, of one sort) differ.");
  m.def("Sum", [](py::args args) { return arithmeticFold<IntAddOp, BVAddOp>("Sum", args); },
        "The sum of Int terms or of bit-vectors.");
  m.def("Product", [](py::args args) { return arithmeticFold<IntMulOp, BVMulOp>("Product", args); },
        "The product of Int terms or of bit-vectors.");
  m.def("Concat", &concatTerms,
        "The bit-vectors side by side, the first in the highest bits.");
  m.def("Extract", &extractBits, py::arg("term"), py::arg("high"), py::arg("low"),
        "Bits `high` down to `low` (both included) of a bit-vector.");
  m.def("Select", &selectElement, py::arg("array"), py::arg("index"),
        "The element of `array` at `index`.");
  m.def("Store", &storeElement, py::arg("array"), py::arg("index"), py::arg("value"),
        "The array equal to `array` except that `index` holds `value`.");
  m.def(
      "ConstArray",
      [](const Sort &sort, const Term &value) {
        // The value must be a term here because nothing else names a module: a Sort belongs to
        // none.
        BuildGuard guard(*value.module);
        TermMaker maker(value);
        return constArray(maker, sort, py::cast(value));
      },
      py::arg("sort"), py::arg("value"),
      "The array of sort `sort` holding the term `value` at every index "
      "(Solver.const_array also takes Python values).");
}
