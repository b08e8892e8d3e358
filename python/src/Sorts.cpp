//===- Sorts.cpp - Sorts as Python values ---------------------------------===//
#include "Sorts.h"

#include "Diagnostics.h"
#include "dravn/SmallVector.h"
#include "dravn/raw_ostream.h"
#include "zorv/Dialect/SMT/SMTTypes.h"
#include "zorv/IR/ZORVContext.h"

#include <pybind11/stl.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace zorv;
using namespace zorv::python;
using namespace zorv::smt;

// Sorts are handled here as types uniqued in one process-wide context, which makes equality and
// hashing a matter of pointers. The Python constructors check their arguments and build types in
// that context, and the properties wrap component types of the same context without copying. To
// use a sort elsewhere, translateType rebuilds it bottom-up in a target context. Both
// translateType and describeSort walk nested types with an explicit stack, so the depth of a sort
// does not consume call stack. The context is allocated once and deliberately never freed.
ZORVContext &zorv::python::sortContext() {
  // Never destroyed: sorts may be used until the interpreter's last moment.
  static ZORVContext *context = new ZORVContext();
  return *context;
}

Type zorv::python::translateType(Type type, ZORVContext &target) {
  // Finished copies are keyed by the storage of the source type. A component that occurs many
  // times is built once, so nesting Array(X, X) n deep costs about n builds rather than 2^n.
  std::unordered_map<const void *, Type> built;
  // The flag tells whether the parameters of the type were already scheduled. Each type is visited
  // first with false, to push its parameters, and then with true, to be built from them.
  std::vector<std::pair<Type, bool>> worklist{{type, false}};
  while (!worklist.empty()) {
    auto [current, paramsDone] = worklist.back();
    worklist.pop_back();
    const detail::TypeStorage *impl = current.getImpl();
    // A type can be on the stack twice: Array(Int, Int) pushes Int two times because neither is
    // built yet. The second visit ends here.
    if (built.count(impl))
      continue;
    if (!paramsDone) {
      // The type goes back below its parameters, so it is popped again only when they are done.
      // For Array(Int, Bool) the stack becomes Array, Bool, Int from bottom to top; Int and Bool
      // are built, then Array. The loop counts down from numParams and uses k - 1, which keeps the
      // unsigned counter from wrapping.
      worklist.push_back({current, true});
      for (uint32_t k = impl->numParams; k > 0; --k)
        if (!built.count(impl->params[k - 1]))
          worklist.push_back({Type(impl->params[k - 1]), false});
      continue;
    }
    // Every parameter has an entry in `built` by now, so the lookups with [] find finished copies
    // and do not insert null types.
    dravn::SmallVector<Type, 4> params;
    for (uint32_t k = 0; k < impl->numParams; ++k)
      params.push_back(built[impl->params[k]]);
    Type copy;
    switch (impl->kind) {
    case TypeKind::Bool:
      copy = BoolType::get(&target);
      break;
    case TypeKind::Int:
      copy = IntType::get(&target);
      break;
    case TypeKind::BitVector:
      copy = BitVectorType::get(&target, impl->width);
      break;
    case TypeKind::Array:
      copy = ArrayType::get(&target, params[0], params[1]);
      break;
    // The parameters of a function are its domain followed by its range. Func([Int, Bool], Int)
    // has three: the first two form the domain and the last is the range.
    case TypeKind::Func:
      copy = SMTFuncType::get(
          &target, TypeRange(dravn::ArrayRef<Type>(params.data(), params.size() - 1)),
          params.back());
      break;
    case TypeKind::Sort:
      // The name is passed as text, so the copy gets its identifier from the target context
      // instead of pointing into the source one.
      copy = SortType::get(
          &target, current.cast<SortType>().getIdentifier().getValue(),
          TypeRange(dravn::ArrayRef<Type>(params.data(), params.size())));
      break;
    // One such type at any depth makes the whole translation null, because no SMT sort can be
    // built around it.
    case TypeKind::Integer:
      return Type();
    }
    built[impl] = copy;
  }
  return built[type.getImpl()];
}

namespace {

/// Appends the Python spelling of a string: 'text' with escapes as repr()
/// would write them.
void appendQuoted(std::string &out, dravn::StringRef text) {
  // Python's own repr picks the quotes and escapes, so a name containing a single quote comes out
  // in double quotes. This calls into Python and therefore needs the GIL.
  out += py::repr(py::str(text.data(), text.size())).cast<std::string>();
}

} // namespace

std::string zorv::python::describeSort(Type type) {
  // Pieces still to write, last first: a type to spell, or literal text.
  struct Piece {
    Type type;
    const char *text;
  };
  std::string out;
  std::vector<Piece> pending{{type, nullptr}};
  while (!pending.empty()) {
    Piece piece = pending.back();
    pending.pop_back();
    // A non-null text marks a literal piece, whose type is then unused. The pointers refer to
    // string literals, so the pieces need not own them.
    if (piece.text) {
      out += piece.text;
      continue;
    }
    Type t = piece.type;
    switch (t.getKind()) {
    case TypeKind::Bool:
      out += "Bool";
      break;
    case TypeKind::Int:
      out += "Int";
      break;
    case TypeKind::Integer:
      out += "i" + std::to_string(t.getImpl()->width);
      break;
    case TypeKind::BitVector:
      out += "BitVec(" + std::to_string(t.cast<BitVectorType>().getWidth()) + ")";
      break;
    case TypeKind::Array: {
      auto array = t.cast<ArrayType>();
      out += "Array(";
      // Pieces are pushed in reverse because the last one pushed is written first. For Array(Int,
      // Bool) the pops give Int, the comma, Bool and the closing parenthesis.
      pending.push_back({Type(), ")"});
      pending.push_back({array.getRangeType(), nullptr});
      pending.push_back({Type(), ", "});
      pending.push_back({array.getDomainType(), nullptr});
      break;
    }
    case TypeKind::Func: {
      auto func = t.cast<SMTFuncType>();
      TypeRange domain = func.getDomainTypes();
      out += "Func([";
      pending.push_back({Type(), ")"});
      pending.push_back({func.getRangeType(), nullptr});
      pending.push_back({Type(), "], "});
      // The separator is pushed after every argument but the first, and so is written before it. A
      // domain of Int and Bool pushes Bool, the comma, Int and reads "Int, Bool"; an empty domain
      // leaves "Func([], " before the range.
      for (size_t i = domain.size(); i > 0; --i) {
        pending.push_back({domain[i - 1], nullptr});
        if (i > 1)
          pending.push_back({Type(), ", "});
      }
      break;
    }
    case TypeKind::Sort: {
      auto sort = t.cast<SortType>();
      TypeRange params = sort.getSortParams();
      out += "Sort(";
      appendQuoted(out, sort.getIdentifier().getValue());
      // Without parameters the list is left out altogether, giving Sort('S') rather than Sort('S',
      // []).
      if (params.size() == 0) {
        out += ")";
        break;
      }
      out += ", [";
      pending.push_back({Type(), "])"});
      for (size_t i = params.size(); i > 0; --i) {
        pending.push_back({params[i - 1], nullptr});
        if (i > 1)
          pending.push_back({Type(), ", "});
      }
      break;
    }
    }
  }
  return out;
}

namespace {

std::string irText(Type type) {
  std::string text;
  dravn::raw_string_ostream os(text);
  type.print(os);
  return text;
}

// The types are taken over as they are, without translation, because a Sort holds a type of
// sortContext() and the results are built there too.
std::vector<Type> typesOf(const std::vector<Sort> &sorts) {
  std::vector<Type> types;
  types.reserve(sorts.size());
  for (const Sort &sort : sorts)
    types.push_back(sort.type);
  return types;
}

std::vector<Sort> sortsOf(TypeRange types) {
  std::vector<Sort> sorts;
  for (Type type : types)
    sorts.push_back(Sort{type});
  return sorts;
}

Sort bitVecSort(int64_t width) {
  // The width is checked before the type is requested, so a zero or negative width surfaces as a
  // Python ValueError.
  if (width < 1)
    throw py::value_error("bit-vector width must be at least 1, got " +
                          std::to_string(width));
  return Sort{BitVectorType::get(&sortContext(), width)};
}

// Functions are refused as range and as argument, which keeps function sorts first-order. The
// range is tested first, so its error wins when both are wrong.
Sort funcSort(const std::vector<Sort> &domain, const Sort &range) {
  if (range.type.isa<SMTFuncType>())
    raiseSortError("the range of a function must not be a function, got " +
                   describeSort(range.type));
  for (const Sort &sort : domain)
    if (sort.type.isa<SMTFuncType>())
      raiseSortError("a function argument must not be a function, got " +
                     describeSort(sort.type));
  std::vector<Type> types = typesOf(domain);
  return Sort{SMTFuncType::get(&sortContext(),
                               TypeRange(dravn::ArrayRef<Type>(types)),
                               range.type)};
}

Sort arraySort(const Sort &domain, const Sort &range) {
  for (const Sort *sort : {&domain, &range})
    if (sort->type.isa<SMTFuncType>())
      raiseSortError("an array cannot hold or be indexed by functions, got " +
                     describeSort(sort->type));
  return Sort{ArrayType::get(&sortContext(), domain.type, range.type)};
}

const char *kindName(Type type) {
  switch (type.getKind()) {
  case TypeKind::Bool:
    return "bool";
  case TypeKind::Int:
    return "int";
  case TypeKind::BitVector:
    return "bitvec";
  case TypeKind::Array:
    return "array";
  case TypeKind::Func:
    return "func";
  case TypeKind::Sort:
    return "sort";
  // This kind is no SMT sort and leaves the switch for the shared return below, which also gives
  // the function a result after the switch.
  case TypeKind::Integer:
    break;
  }
  return "integer";
}

} // namespace

void zorv::python::registerSorts(py::module_ &m) {
  py::class_<Sort>(m, "Sort", R"doc(
An SMT sort. ``Sort(name, params=())`` makes an uninterpreted sort; the other
sorts come from ``Bool``, ``Int``, ``BitVec(width)``, ``Array(domain, range)``
and ``Func(domain, range)``. Sorts belong to no module and compare equal when
they are the same sort.)doc")
      .def(py::init([](const std::string &name, const std::vector<Sort> &params) {
             std::vector<Type> types = typesOf(params);
             return Sort{SortType::get(&sortContext(), name,
                                       TypeRange(dravn::ArrayRef<Type>(types)))};
           }),
           py::arg("name"), py::arg("params") = std::vector<Sort>(),
           "An uninterpreted sort named `name` with sort parameters `params`.")
      .def_property_readonly(
          "kind", [](const Sort &s) { return kindName(s.type); },
          "One of 'bool', 'int', 'bitvec', 'array', 'func', 'sort'.")
      .def_property_readonly(
          "width",
          [](const Sort &s) -> py::object {
            if (auto bv = s.type.dyn_cast<BitVectorType>())
              return py::int_(bv.getWidth());
            return py::none();
          },
          "The width of a bit-vector sort; None for other sorts.")
      .def_property_readonly(
          "domain",
          [](const Sort &s) -> py::object {
            // The result differs in shape: an array has one index sort and gives a single Sort, a
            // function gives a list even when it takes one argument.
            if (auto array = s.type.dyn_cast<ArrayType>())
              return py::cast(Sort{array.getDomainType()});
            if (auto func = s.type.dyn_cast<SMTFuncType>())
              return py::cast(sortsOf(func.getDomainTypes()));
            return py::none();
          },
          "The index sort of an array, the list of argument sorts of a "
          "function; None for other sorts.")
      .def_property_readonly(
          "range",
          [](const Sort &s) -> py::object {
            if (auto array = s.type.dyn_cast<ArrayType>())
              return py::cast(Sort{array.getRangeType()});
            if (auto func = s.type.dyn_cast<SMTFuncType>())
              return py::cast(Sort{func.getRangeType()});
            return py::none();
          },
          "The element sort of an array, the result sort of a function; None "
          "for other sorts.")
      .def_property_readonly(
          "name",
          [](const Sort &s) -> py::object {
            if (auto sort = s.type.dyn_cast<SortType>())
              return py::str(sort.getIdentifier().str());
            return py::none();
          },
          "The name of an uninterpreted sort; None for other sorts.")
      .def_property_readonly(
          "params",
          [](const Sort &s) {
            if (auto sort = s.type.dyn_cast<SortType>())
              return sortsOf(sort.getSortParams());
            return std::vector<Sort>();
          },
          "The sort parameters of an uninterpreted sort (empty for others).")
      .def("__eq__",
           [](const Sort &a, py::object b) {
             // The type test comes first, so comparing with an unrelated object yields False
             // instead of a cast error. Equality compares uniqued types and the hash below uses
             // the same storage pointer, so equal sorts hash alike and can serve as dictionary
             // keys.
             return py::isinstance<Sort>(b) && b.cast<const Sort &>().type == a.type;
           })
      .def("__hash__",
           [](const Sort &s) { return std::hash<const void *>()(s.type.getImpl()); })
      .def("__repr__", [](const Sort &s) { return describeSort(s.type); })
      .def("__str__", [](const Sort &s) { return irText(s.type); },
           "The sort as the textual IR writes it, such as 'bv<8>'.");

  // Bool and Int are ready-made values, not functions to call. They are assigned after the class
  // is registered, since pybind11 cannot convert a Sort to Python before that.
  m.attr("Bool") = Sort{BoolType::get(&sortContext())};
  m.attr("Int") = Sort{IntType::get(&sortContext())};
  m.def("BitVec", &bitVecSort, py::arg("width"),
        "The sort of bit-vectors of `width` bits (at least 1).");
  m.def("Array", &arraySort, py::arg("domain"), py::arg("range"),
        "The sort of arrays from `domain` to `range`.");
  m.def("Func", &funcSort, py::arg("domain"), py::arg("range"),
        "The sort of functions from the sorts of the list `domain` to "
        "`range` (not itself a function).");
}
