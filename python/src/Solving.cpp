//===- Solving.cpp - zorv.solve: a module's checks answered by real solvers ===//
//
// The solve runs on a thread of its own while the calling thread waits
// without the GIL, taking it back every few milliseconds to let Python see
// signals: a KeyboardInterrupt stops the solver processes, and the solve
// returns soon after. Models come back as the Python values of
// zorv._solving.
//
//===----------------------------------------------------------------------===//
#include "Solving.h"

#include "Diagnostics.h"
#include "zorv/IR/Verifier.h"
#include "zorv/Solve/Solve.h"
#include "zorv/Solve/SolverProcess.h"

#include <pybind11/stl.h>

#include <chrono>
#include <future>
#include <thread>

namespace py = pybind11;
using namespace zorv;
using namespace zorv::python;
using zorv::smt::GroundValue;

namespace {

/// The classes of zorv._solving that model values become.
struct ValueClasses {
  // These classes are looked up once per solve and passed by reference through every conversion,
  // so a large model does not repeat the import or the attribute lookups.
  py::object bitVec, uninterpreted, array, function, checkResult, modelDict;
  ValueClasses() {
    py::module_ values = py::module_::import("zorv._solving");
    bitVec = values.attr("BitVecValue");
    uninterpreted = values.attr("UninterpretedValue");
    array = values.attr("ArrayValue");
    function = values.attr("FunctionValue");
    checkResult = values.attr("CheckResult");
    modelDict = values.attr("model_dict");
  }
};

// The number crosses as decimal text, so its size is not bound by any C integer type.
py::object pythonInt(const dravn::APInt &number) {
  std::string digits = number.toString(10, /*isSigned=*/true);
  PyObject *value = PyLong_FromString(digits.c_str(), nullptr, 10);
  // PyLong_FromString returns null with a Python error set, and error_already_set picks that error
  // up.
  if (!value)
    throw py::error_already_set();
  return py::reinterpret_steal<py::object>(value);
}

/// Values nest as deep as their sorts, which the textual IR writes out.
constexpr unsigned maxValueDepth = 2000;

py::object pythonValue(const GroundValue &value, const ValueClasses &classes,
                       unsigned depth = 0) {
  // The conversion recurses, so this bound keeps a deep value from exhausting the stack. The
  // outermost value has depth 0: depth 2000 is still converted, depth 2001 raises.
  if (depth > maxValueDepth)
    raiseError("a model value is nested more than " +
               std::to_string(maxValueDepth) + " deep");
  auto nested = [&](const GroundValue &inner) {
    return pythonValue(inner, classes, depth + 1);
  };
  switch (value.getKind()) {
  case GroundValue::Kind::Bool:
    return py::bool_(value.getBool());
  case GroundValue::Kind::Int:
    return pythonInt(value.getNumber());
  case GroundValue::Kind::BitVector:
    return classes.bitVec(pythonInt(value.getNumber()), value.getWidth());
  case GroundValue::Kind::Abstract:
    return classes.uninterpreted(value.getAbstractName());
  case GroundValue::Kind::Array: {
    const smt::ArrayValue &array = value.getArray();
    py::list entries;
    for (const auto &[index, element] : array.entries)
      entries.append(py::make_tuple(nested(index), nested(element)));
    py::object fallback =
        array.defaultValue ? nested(*array.defaultValue) : py::none();
    return classes.array(entries, fallback);
  }
  case GroundValue::Kind::Function: {
    const smt::FunctionValue &function = value.getFunction();
    py::list entries;
    for (const auto &[arguments, result] : function.entries) {
      // The tuple is created at its final size and filled by position, so an argument without a
      // value must still get None to keep the later ones in place.
      py::tuple params(arguments.size());
      for (size_t i = 0; i < arguments.size(); ++i)
        params[i] = arguments[i] ? nested(*arguments[i]) : py::none();
      entries.append(py::make_tuple(params, nested(result)));
    }
    py::object fallback =
        function.defaultValue ? nested(*function.defaultValue) : py::none();
    return classes.function(entries, fallback);
  }
  }
  return py::none();
}

py::object checkResult(const smt::CheckRecord &check,
                       const ValueClasses &classes) {
  py::list answers;
  for (const auto &[solver, answer] : check.answers)
    answers.append(py::make_tuple(solver, answer));
  py::object model = py::none();
  // No model and an empty model stay distinct: without one the result holds None, while a model
  // with no entries still goes through model_dict. An entry without a structured value falls back
  // to its text as a Python str.
  if (check.hasModel) {
    py::list entries;
    for (const smt::ModelEntry &entry : check.model)
      entries.append(py::make_tuple(
          entry.name, entry.location,
          entry.value ? pythonValue(*entry.value, classes)
                      : py::object(py::str(entry.text))));
    model = classes.modelDict(entries);
  }
  return classes.checkResult(check.scope, check.location, check.result,
                             check.reason, check.solver, check.seconds, answers,
                             model);
}

/// Runs `solve` on a thread of its own; meanwhile this thread (without the
/// GIL) lets Python handle signals. Returns the error of an interrupt, if
/// one came.
template <typename Solve>
std::unique_ptr<py::error_already_set> runInterruptibly(Solve &&solve) {
  std::unique_ptr<py::error_already_set> interrupt;
  std::packaged_task<void()> task(std::forward<Solve>(solve));
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  // The wait ends as soon as the worker finishes, so 20 ms bounds only the delay before a signal
  // is noticed, not the length of a short solve.
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    // After the first interrupt the loop only waits for the worker. Checking signals again could
    // raise a second Python error and replace the one already held.
    if (interrupt)
      continue;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      // error_already_set takes over the pending Python error, so it has to be built here, while
      // the GIL is held and the error is still set.
      interrupt = std::make_unique<py::error_already_set>();
      smt::interruptSolverProcesses();
    }
  }
  worker.join();
  // The interrupt is cleared only after the join, when this call's worker can no longer need to
  // see it.
  if (interrupt)
    smt::clearSolverInterrupt();
  return interrupt;
}

} // namespace

py::list zorv::python::solveModule(const Module &module,
                                   const std::vector<std::string> &solvers,
                                   bool model, std::optional<double> timeout,
                                   bool crossCheck) {
  if (solvers.empty())
    throw py::value_error("name at least one solver");
  // Written as a negated comparison so that NaN is refused together with zero and negative
  // numbers.
  if (timeout && !(*timeout > 0))
    throw py::value_error("the timeout must be a positive number of seconds");
  ValueClasses classes;
  smt::SolveOptions options;
  options.solvers = solvers;
  options.model = model;
  options.timeoutSeconds = timeout;
  options.crossCheck = crossCheck;

  DiagnosticCapture capture;
  bool verified = false;
  smt::SolveResult result;
  std::unique_ptr<py::error_already_set> interrupt;
  readWithoutGIL(*module.state, [&] {
    interrupt = runInterruptibly([&] {
      // The forwarding object is created inside the task because verification and solving run on
      // the worker thread, not on the one that owns `capture`. The locals captured by reference
      // stay valid, since runInterruptibly joins the worker before it returns.
      DiagnosticCapture::OnThisThread forward(capture);
      Operation *top = module.state->top();
      verified = succeeded(verify(top));
      if (verified)
        result = smt::solve(top, options);
    });
  });
  // The interrupt is tested first because a stopped solve may also leave an error status or
  // diagnostics behind, and the caller should see the KeyboardInterrupt. `verified` comes next, as
  // `result` is filled only after a successful verification.
  if (interrupt)
    throw std::move(*interrupt);
  if (!verified)
    capture.raise("the module does not verify");
  if (result.status == smt::SolveStatus::Error)
    capture.raise("solving failed");
  if (result.status == smt::SolveStatus::Disagreement)
    capture.raise("the solvers gave different answers");
  capture.warn();
  py::list checks;
  for (const smt::CheckRecord &check : result.checks)
    checks.append(checkResult(check, classes));
  return checks;
}
