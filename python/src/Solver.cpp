//===- Solver.cpp - Building a solver scope from Python -------------------===//
//
// Statements go to the end of the scope's body in the order they are made.
// A quantifier runs its Python function with terms for the bound variables
// while its body block is the innermost open block, so the terms the
// function makes land in the body; declarations made meanwhile go to the
// scope's body, before the quantifier that uses them.
//
//===----------------------------------------------------------------------===//
#include "Solver.h"

#include "ModuleBindings.h"

#include "Diagnostics.h"
#include "Sorts.h"
#include "TermFunctions.h"
#include "Terms.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"

#include <pybind11/stl.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace zorv;
using namespace zorv::python;
using namespace zorv::smt;

// Turns calls from Python into operations of a solver scope. The stack SolverState::openBlocks
// ties the parts together: its first entry is the scope's body, and its last is where new terms
// go. Statements are appended to the body directly, while a quantifier first fills detached blocks
// by running Python functions and then takes them in as regions. A BuildGuard covers the changes
// to the IR but is never held while such a function runs, because the function calls back into
// methods that take a guard themselves. After that call the module may have been closed, so
// nothing learned before it can be relied on.
Solver zorv::python::appendSolver(const std::shared_ptr<ModuleState> &module) {
  BuildGuard guard(*module);
  Operation *top = module->top();
  // The top-level operation may come from a parsed text and need not be a module, so its shape is
  // checked before its block is used.
  if (top->getNumRegions() != 1 || !top->getRegion(0).hasOneBlock())
    raiseError("the top-level operation has no body to add a solver scope to");
  OpBuilder builder(&module->context());
  builder.setInsertionPointToEnd(top->getRegion(0).getFirstBlock());
  // The location is that of the Python line calling solver(); looking it up may add a source
  // buffer to the context, which is why the guard is already held.
  auto solver = builder.create<SolverOp>(module->pythonCaller());
  return Solver{module, module->solverFor(solver.getOperation())};
}

namespace {

// One open block means that only the scope's body is open. While a quantifier's function runs
// there are two or more, and a statement made then would end up inside a term.
void requireStatementPlace(const Solver &solver) {
  if (solver.state->openBlocks.size() > 1)
    raiseError("a statement cannot be added while a quantifier or pattern "
               "function runs");
}

// The shared path of check, push, pop, reset and set_logic. The guard comes first, so that the
// module cannot be closed between the test of the place and the insertion. `add` repeats these
// steps itself in order to put several assertions under one guard.
template <typename OpTy, typename... Args>
void addStatement(const Solver &solver, Args &&...args) {
  BuildGuard guard(*solver.module);
  requireStatementPlace(solver);
  TermMaker maker(solver.module, solver.state);
  maker.locateAtPythonCaller();
  maker.statement<OpTy>(std::forward<Args>(args)...);
}

// Takes a signed 64-bit count so that -1 gets this message and is not wrapped to 4294967295.
uint32_t stackCount(const char *what, int64_t count) {
  if (count < 0 || count > int64_t(UINT32_MAX))
    throw py::value_error(std::string(what) + " count must be in 0..4294967295, got " +
                          std::to_string(count));
  return uint32_t(count);
}

/// Makes `block` the innermost open block of a scope while it lives (while a
/// quantifier's Python function runs, or its yield is made).
class OpenBlock {
public:
  OpenBlock(SolverState *solver, Block *block) : solver(solver) {
    solver->openBlocks.push_back(block);
  }
  // Also runs when the Python function raises, which keeps the stack balanced. A copy would pop a
  // second time, hence the deleted copy operations.
  ~OpenBlock() { solver->openBlocks.pop_back(); }
  OpenBlock(const OpenBlock &) = delete;
  OpenBlock &operator=(const OpenBlock &) = delete;

private:
  SolverState *solver;
};

/// Erases every operation of detached blocks, users before what they use:
/// what a failed quantifier function made must not leave uses of outer
/// values behind.
void eraseBlocks(const std::vector<Block *> &blocks) {
  // Goes from the last block to the first and, in each, from the last operation to the first: with
  // two patterns, the second pattern is emptied first and the body last.
  for (size_t i = blocks.size(); i > 0; --i)
    while (Operation *op = blocks[i - 1]->getLastOp())
      op->erase();
}

std::vector<Type> boundSortsOf(ModuleState &module, py::handle sorts) {
  std::vector<Type> types;
  if (py::isinstance<Sort>(sorts)) {
    types.push_back(module.importSort(sorts.cast<const Sort &>().type));
    return types;
  }
  for (py::handle item : sorts) {
    if (!py::isinstance<Sort>(item))
      raiseSortError("bound variables need sorts, got " +
                     py::repr(item).cast<std::string>());
    Type type = item.cast<const Sort &>().type;
    if (type.isa<SMTFuncType>())
      raiseSortError("a bound variable cannot be a function, got " + sortName(type));
    // A Sort belongs to the process-wide sort context; block arguments need the copy that belongs
    // to this module.
    types.push_back(module.importSort(type));
  }
  return types;
}

/// The names of the bound variables: those given, or the parameter names of
/// the body function when it takes one per variable.
std::vector<std::string> boundNamesOf(py::handle names, py::handle body,
                                      size_t count) {
  std::vector<std::string> result;
  if (!names.is_none()) {
    // Any iterable works, so the string "xy" counts as the two names x and y.
    for (py::handle name : names)
      result.push_back(name.cast<std::string>());
    if (result.size() != count)
      throw py::value_error("names must name " + std::to_string(count) +
                            " bound variables, got " + std::to_string(result.size()));
    return result;
  }
  // A callable without a code object, such as a builtin, gives no names; the empty result later
  // leaves out the attribute.
  if (!py::hasattr(body, "__code__"))
    return result;
  py::object code = body.attr("__code__");
  size_t argCount = code.attr("co_argcount").cast<size_t>();
  // co_argcount includes `self`, so a bound method taking one variable counts 2 against 1 and its
  // parameter names are not used.
  if (argCount != count)
    return result;
  // co_varnames lists the parameters before the other locals, so the first `count` entries are the
  // parameters.
  py::tuple varNames = code.attr("co_varnames");
  for (size_t i = 0; i < count; ++i)
    result.push_back(varNames[i].cast<std::string>());
  return result;
}

/// Runs a body or pattern function on fresh terms for the arguments of
/// `block`; returns what it returned.
py::object runInBlock(const Solver &solver, Block *block, py::handle function) {
  OpenBlock open(solver.state, block);
  py::tuple args(block->getNumArguments());
  // The arguments are ordinary terms that share ownership of the module, so a function that stores
  // one keeps the module's state alive.
  for (unsigned i = 0; i < block->getNumArguments(); ++i)
    args[i] = py::cast(Term{solver.module, solver.state, block->getArgument(i)});
  // No BuildGuard is held here: making a term inside the function takes one, and the mutex is not
  // recursive.
  return function(*args);
}

// Works in three stages: it checks the sorts and names, builds the body and patterns in detached
// blocks, and only then creates the quantifier and inserts it. An error in the second stage thus
// leaves no half-made quantifier in the scope.
template <typename OpTy>
Term quantifier(const Solver &solver, py::object sorts, py::function body,
                py::object names, py::object patterns, int64_t weight) {
  requireOpen(*solver.module);
  if (weight < 0 || weight > int64_t(UINT32_MAX))
    throw py::value_error("weight must be in 0..4294967295, got " +
                          std::to_string(weight));
  std::vector<Type> types;
  std::vector<Block *> blocks;
  {
    // Importing sorts writes to the module's table and needs the guard, whose scope ends before
    // any body or pattern function is called.
    BuildGuard guard(*solver.module);
    types = boundSortsOf(*solver.module, sorts);
    if (types.empty())
      raiseSortError("a quantifier needs at least one bound variable");
  }
  std::vector<std::string> boundNames = boundNamesOf(names, body, types.size());
  ZORVContext *context = &solver.module->context();
  // A view of `types`, which therefore must stay unchanged until the last block has been made.
  TypeRange typeRange{dravn::ArrayRef<Type>(types)};
  try {
    // The body, then each pattern: a block with the bound variables, run
    // through its function, closed by a yield of what the function gave.
    auto build = [&](py::handle function, bool isBody) {
      Block *block;
      {
        BuildGuard guard(*solver.module);
        block = Block::create(context, typeRange);
      }
      // Recorded before the function runs, so that the handler below finds the block even if the
      // function raises halfway.
      blocks.push_back(block);
      py::object made = runInBlock(solver, block, function);
      BuildGuard guard(*solver.module);
      // runInBlock() has closed the block again. Without reopening it, the yield, and whatever
      // operand() has to create for the returned value, would go into the enclosing block.
      OpenBlock open(solver.state, block);
      TermMaker maker(solver.module, solver.state);
      std::vector<Value> yielded;
      if (isBody) {
        // The body yields exactly one value, of sort Bool; a pattern may yield several terms of
        // other sorts.
        yielded.push_back(maker.operand(made, BoolType::get(context)));
      } else if (py::isinstance<Term>(made)) {
        yielded.push_back(maker.use(made.cast<const Term &>()));
      } else {
        for (py::handle term : made) {
          if (!py::isinstance<Term>(term))
            raiseSortError("a pattern is a list of terms, got " +
                           py::repr(term).cast<std::string>());
          yielded.push_back(maker.use(term.cast<const Term &>()));
        }
      }
      // Made after its operands have been prepared, so that it stands last in the block.
      maker.opBuilder().create<YieldOp>(
          Location::unknown(), ValueRange(yielded.data(), yielded.size()));
    };
    // The body must come first, since the order of `blocks` becomes the order of the regions.
    build(body, true);
    if (!patterns.is_none())
      for (py::handle pattern : patterns)
        build(pattern, false);
  } catch (...) {
    // If the function closed the module, the operations went with its context, and erasing them
    // would touch freed memory.
    if (!solver.module->isClosed()) {
      BuildGuard guard(*solver.module);
      eraseBlocks(blocks);
    }
    throw;
  }

  BuildGuard guard(*solver.module);
  OpBuilder builder(context);
  OperationState state(solver.module->pythonCaller(), OpTy::getOperationName(),
                       context);
  // The default weight of 0 is expressed by leaving out the attribute.
  if (weight)
    state.addAttribute("weight", builder.getIntegerAttr(weight));
  if (!boundNames.empty()) {
    std::vector<dravn::StringRef> refs(boundNames.begin(), boundNames.end());
    state.addAttribute("bound_var_names", builder.getStrArrayAttr(refs));
  }
  state.addType(BoolType::get(context));
  // Each block gets its own region: with two patterns, region 0 is the body and regions 1 and 2
  // are the patterns.
  for (Block *block : blocks)
    state.addRegion().push_back(block);
  // By now every block opened here has been closed, so the innermost one is the caller's: the
  // scope's body, or the outer quantifier's body when this call was made inside its function.
  builder.setInsertionPointToEnd(solver.state->insertionBlock());
  TermMaker maker(solver.module, solver.state);
  return maker.result(builder.create(state));
}

const char *quantifierDoc = R"doc(
A quantified Bool term. `sorts` is the sort of the one bound variable or a list
of sorts; `body` is a Python function that takes one term per bound variable
and returns the body (a Bool term). `names` are the preferred names of the
bound variables (default: the parameter names of `body`). Each of `patterns`
is a function of the bound variables returning a term or a list of terms, the
instantiation pattern. `weight` and `no_pattern` are passed to the solver.)doc";

} // namespace

// The methods that build take their BuildGuard before making a TermMaker. A new method has to keep
// that order, because importing a sort or locating the Python caller already changes the module's
// tables.
void zorv::python::registerSolver(py::module_ &m) {
  py::class_<Solver>(m, "Solver", R"doc(
One solver scope of a module (an smt.solver operation): its declarations,
assertions and commands, in the order they are added. Made by
Module.solver().)doc")
      .def(
          "declare",
          [](const Solver &s, std::optional<std::string> name, const Sort &sort) {
            BuildGuard guard(*s.module);
            // Names the scope's body as the target, not the innermost block. A constant declared
            // inside a quantifier's function is thus placed before the quantifier, which is
            // inserted only after the function returns.
            TermMaker maker(s.module, s.state, s.state->openBlocks.front());
            maker.locateAtPythonCaller();
            Type type = maker.imported(sort.type);
            std::optional<dravn::StringRef> prefix;
            if (name)
              prefix = dravn::StringRef(*name);
            return maker.make<DeclareFunOp>(type, prefix);
          },
          py::arg("name"), py::arg("sort"),
          "Declares a constant (or, with a Func sort, a function) named after "
          "`name` (None: a generated name); returns its term.")
      .def(
          "value",
          [](const Solver &s, py::object value, std::optional<Sort> sort) {
            BuildGuard guard(*s.module);
            TermMaker maker(s.module, s.state);
            // A null Type stands for "no sort given" and leaves the choice to constant(), which
            // makes an int an Int.
            return maker.wrap(maker.constant(value, sort ? maker.imported(sort->type) : Type()));
          },
          py::arg("value"), py::arg("sort") = py::none(),
          "A constant: a Python bool, or an int of sort Int (the default) or of "
          "a bit-vector sort.")
      .def(
          "const_array",
          [](const Solver &s, const Sort &sort, py::object value) {
            BuildGuard guard(*s.module);
            TermMaker maker(s.module, s.state);
            return constArray(maker, sort, value);
          },
          py::arg("sort"), py::arg("value"),
          "The array of sort `sort` that holds `value` at every index.")
      .def(
          "add",
          [](const Solver &s, py::args terms) {
            BuildGuard guard(*s.module);
            requireStatementPlace(s);
            TermMaker maker(s.module, s.state);
            maker.locateAtPythonCaller();
            // Terms are converted and asserted one by one: if the third is refused, the first two
            // assertions stay in the scope.
            for (py::handle term : terms) {
              Value value = maker.operand(term, BoolType::get(maker.context()));
              maker.statement<AssertOp>(value);
            }
          },
          "Asserts each Bool term, in order.")
      .def("check", [](const Solver &s) { addStatement<CheckOp>(s); },
           "Asks whether the assertions so far are satisfiable (check-sat).")
      .def(
          "push",
          [](const Solver &s, int64_t count) {
            // The count is checked before addStatement() starts, so a bad one raises without
            // touching the module.
            addStatement<PushOp>(s, stackCount("push", count));
          },
          py::arg("count") = 1, "Opens `count` assertion levels.")
      .def(
          "pop",
          [](const Solver &s, int64_t count) {
            addStatement<PopOp>(s, stackCount("pop", count));
          },
          py::arg("count") = 1,
          "Closes `count` assertion levels, dropping what they asserted and "
          "declared.")
      .def("reset", [](const Solver &s) { addStatement<ResetOp>(s); },
           "Drops every assertion and declaration of the scope so far.")
      .def(
          "set_logic",
          [](const Solver &s, const std::string &logic) {
            addStatement<SetLogicOp>(s, dravn::StringRef(logic));
          },
          py::arg("logic"), "Names the SMT-LIB logic, such as 'QF_BV'.")
      .def("forall", &quantifier<ForallOp>, py::arg("sorts"), py::arg("body"),
           py::kw_only(), py::arg("names") = py::none(),
           py::arg("patterns") = py::none(), py::arg("weight") = 0,
           quantifierDoc)
      .def("exists", &quantifier<ExistsOp>, py::arg("sorts"), py::arg("body"),
           py::kw_only(), py::arg("names") = py::none(),
           py::arg("patterns") = py::none(), py::arg("weight") = 0,
           quantifierDoc)
      .def_property_readonly(
          "module", [](const Solver &s) { return makeModuleHandle(s.module); },
          "The module the scope belongs to.")
      .def("__repr__", [](const Solver &s) {
        // Looks only at the closed flag and never at the operation, which may already be freed.
        return s.module->isClosed() ? std::string("<zorv.Solver of a closed module>")
                                    : std::string("<zorv.Solver>");
      });
}
