//===- ModuleBindings.cpp - zorv.Module, parsing and the export -----------===//
//
// Parsing, printing, verifying and exporting run without the GIL; they share
// the module with each other (the export only reads the IR) and exclude the
// builder and close().
//
//===----------------------------------------------------------------------===//
#include "ModuleBindings.h"

#include "Diagnostics.h"
#include "ModuleState.h"
#include "PieceStream.h"
#include "PythonFileStream.h"
#include "Solver.h"
#include "Solving.h"
#include "Terms.h"

#include "dravn/raw_ostream.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Verifier.h"
#include "zorv/IR/Visitors.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"
#include "zorv/Target/SMTLIB/ImportSMTLIB.h"

#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace zorv;
using namespace zorv::python;

// Gives Python the module handle, three ways to fill one from text, and ways to check and write it
// out. Input becomes a fresh context and one operation, joined in a ModuleState that handles hold
// through a shared pointer. Export, printing and verification pass a lambda to readWithoutGIL; the
// lambda leaves its result in local variables, and exceptions are raised only after the GIL is
// back. Where errors matter, a DiagnosticCapture is set up on the same thread before the work
// starts, so that a failure can carry the library's own text.
py::object zorv::python::makeModuleHandle(
    const std::shared_ptr<ModuleState> &state) {
  return py::cast(Module{state});
}

namespace {

smt::SMTEmissionOptions emissionOptions(bool inlineSingleUse, bool nestLets,
                                        bool resetAfterScope) {
  smt::SMTEmissionOptions options;
  options.inlineSingleUseValues = inlineSingleUse;
  options.nestLetIndentation = nestLets;
  options.emitResetAfterScope = resetAfterScope;
  return options;
}

// The text is gathered without the GIL and made into a str only after the lock on the module is
// gone, because creating a Python object needs the GIL.
py::str exportString(const Module &m, bool inlineSingleUse, bool nestLets,
                     bool resetAfterScope) {
  smt::SMTEmissionOptions options =
      emissionOptions(inlineSingleUse, nestLets, resetAfterScope);
  DiagnosticCapture capture;
  PieceStream text;
  bool ok = false;
  readWithoutGIL(*m.state, [&] {
    ok = succeeded(smt::exportSMTLIB(m.state->top(), text, options));
    text.flush();
  });
  // On failure the text written so far is dropped; the caller gets the exception and no partial
  // script.
  if (!ok)
    capture.raise("the export failed");
  PyObject *str = text.toStr();
  // A null result means that Python already has an error set, which this rethrows.
  if (!str)
    throw py::error_already_set();
  // toStr() returns a new reference, so it is stolen here; borrowing it would leak the string.
  return py::reinterpret_steal<py::str>(str);
}

void exportToFD(const Module &m, int fd, bool inlineSingleUse, bool nestLets,
                bool resetAfterScope) {
  smt::SMTEmissionOptions options =
      emissionOptions(inlineSingleUse, nestLets, resetAfterScope);
  DiagnosticCapture capture;
  bool ok = false;
  std::error_code error;
  readWithoutGIL(*m.state, [&] {
    // The descriptor stays the caller's: the stream is told not to close it. The stream lives only
    // inside the lambda, so its error has to be copied out after the flush.
    dravn::raw_fd_ostream os(fd, /*shouldClose=*/false);
    ok = succeeded(smt::exportSMTLIB(m.state->top(), os, options));
    os.flush();
    error = os.error();
  });
  // A write error is looked at first, so it wins over a failure of the export itself.
  if (error)
    throw std::system_error(error, "cannot write the script");
  if (!ok)
    capture.raise("the export failed");
}

void exportToFile(const Module &m, py::object file, bool inlineSingleUse,
                  bool nestLets, bool resetAfterScope) {
  smt::SMTEmissionOptions options =
      emissionOptions(inlineSingleUse, nestLets, resetAfterScope);
  DiagnosticCapture capture;
  bool ok = false;
  // Built before the GIL is released, since the constructor looks up the file's write method, and
  // outside the lambda, so that its stored error is still there afterwards.
  PythonFileStream os(file);
  readWithoutGIL(*m.state, [&] {
    ok = succeeded(smt::exportSMTLIB(m.state->top(), os, options));
    os.flush();
  });
  // Unlike the str export, this can fail in Python code: an exception from write() is kept during
  // the export and thrown here, ahead of any export diagnostic.
  os.raiseIfFailed();
  if (!ok)
    capture.raise("the export failed");
}

std::string printModule(const Module &m) {
  std::string text;
  readWithoutGIL(*m.state, [&] {
    // The stream ends with the lambda, before `text` is returned.
    dravn::raw_string_ostream os(text);
    m.state->top()->print(os);
  });
  return text;
}

void verifyModule(const Module &m) {
  DiagnosticCapture capture;
  bool ok = false;
  readWithoutGIL(*m.state, [&] { ok = succeeded(verify(m.state->top())); });
  if (!ok)
    capture.raise("verification failed");
}

// Scopes are found first and given their builder states afterwards, in the order of the walk.
// Asking twice gives handles that share one state per scope, because solverFor() keeps it by
// operation.
std::vector<Solver> solversOf(const Module &m) {
  requireOpen(*m.state);
  std::vector<Solver> solvers;
  std::vector<Operation *> found;
  walk(m.state->top(), [&](Operation *op) {
    // solverFor() takes the first block of region 0 as the scope's body, so an operation without
    // exactly one region of one block is left out.
    if (isa<smt::SolverOp>(op) && op->getNumRegions() == 1 &&
        op->getRegion(0).hasOneBlock())
      found.push_back(op);
  });
  for (Operation *op : found)
    solvers.push_back(Solver{m.state, m.state->solverFor(op)});
  return solvers;
}

/// Runs `parse` on a fresh context without the GIL; raises the diagnostics
/// when it gives no operation.
template <typename Parse> Module parseWith(Parse &&parse, const char *fallback) {
  // Declared before `top`, so that unwinding destroys the operation first and the context it lives
  // in last.
  std::unique_ptr<ZORVContext> context = ModuleState::makeContext();
  DiagnosticCapture capture;
  OwningOpRef<Operation *> top;
  {
    // No lock is taken: the context is still local to this call, and no other thread can reach it.
    // The inner scope ends before raise(), which needs the GIL again.
    py::gil_scoped_release unlocked;
    top = parse(*context);
  }
  if (!top)
    capture.raise(fallback);
  return Module{ModuleState::adopt(std::move(context), std::move(top))};
}

ParserConfig parserConfig(bool allowUnregistered) {
  ParserConfig config;
  config.allowUnregistered = allowUnregistered;
  return config;
}

// Takes both strings by value so that they can be moved into the context, whose buffer then
// outlives this call and serves later diagnostics.
Module parseText(std::string text, std::string filename, bool allowUnregistered) {
  return parseWith(
      [&](ZORVContext &context) {
        // Moving out of the captured strings means that this lambda may run only once, which
        // parseWith() respects.
        uint32_t buffer =
            context.addSourceBuffer(std::move(filename), std::move(text));
        return parseSourceBuffer(buffer, context, parserConfig(allowUnregistered));
      },
      "the text could not be parsed");
}

// The file is read inside the lambda, so slow input does not hold up other Python threads either.
Module parseFile(const std::string &path, bool allowUnregistered) {
  return parseWith(
      [&](ZORVContext &context) {
        return parseSourceFile(path, context, parserConfig(allowUnregistered));
      },
      "the file could not be parsed");
}

// Follows the path of parseText() but reads SMT-LIB, and takes no parser options.
Module importText(std::string text, std::string filename) {
  return parseWith(
      [&](ZORVContext &context) {
        uint32_t buffer =
            context.addSourceBuffer(std::move(filename), std::move(text));
        return smt::importSMTLIBBuffer(buffer, context);
      },
      "the script could not be read");
}

/// The text of a str (as UTF-8) or of bytes-like input.
std::string textOf(py::handle text) {
  if (py::isinstance<py::str>(text))
    return text.cast<std::string>();
  if (py::isinstance<py::bytes>(text) || py::isinstance<py::bytearray>(text) ||
      PyObject_CheckBuffer(text.ptr()))
    return py::bytes(py::reinterpret_borrow<py::object>(text)).cast<std::string>();
  // An int, for example, ends here with "expected str or bytes, got int" instead of being turned
  // into text.
  throw py::type_error(std::string("expected str or bytes, got ") +
                       Py_TYPE(text.ptr())->tp_name);
}

void closeModule(const Module &m) {
  ModuleState &state = *m.state;
  // Returning early makes close() repeatable: a with block may end after an explicit close()
  // inside it.
  if (state.isClosed())
    return;
  // ModuleState::close() must run under the exclusive lock, so that it cannot free the IR under a
  // running export.
  BuildGuard guard(state);
  state.close();
}

} // namespace

// The extension registers Solver before this runs, so the signatures pybind11 writes for these
// methods show its Python name and not the C++ one.
void zorv::python::registerModule(py::module_ &m) {
  py::class_<Module>(m, "Module", R"doc(
A module of the IR: one or more solver scopes. It owns its memory: terms and
scopes keep it alive, and close() (or leaving a ``with`` block) frees it at
once, after which every use of its terms raises zorv.Error.)doc")
      .def(py::init([] { return Module{ModuleState::createEmpty()}; }),
           "An empty module.")
      .def("solver", [](const Module &self) { return appendSolver(self.state); },
           "Adds a new solver scope at the end of the module and returns it.")
      .def_property_readonly("solvers", &solversOf,
                             "The module's solver scopes, in the order they stand.")
      .def("verify", &verifyModule,
           "Checks every operation; raises zorv.Error with the first problem.")
      .def("close", &closeModule,
           "Frees the module's memory now; later uses of it or its terms raise "
           "zorv.Error.")
      .def_property_readonly(
          "closed", [](const Module &self) { return self.state->isClosed(); },
          "Whether close() was called.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__",
           [](const Module &self, py::args) {
             closeModule(self);
             // False tells Python not to swallow an exception raised in the with block; the module
             // is closed in either case.
             return false;
           })
      .def("__str__", &printModule, "The module in the textual IR.")
      .def("__repr__",
           [](const Module &self) {
             // Reads just the closed flag, so a closed module can still be shown in a debugger or
             // an error message.
             return std::string(self.state->isClosed() ? "<zorv.Module (closed)>"
                                                       : "<zorv.Module>");
           })
      .def("_export_string", &exportString)
      .def("_export_fd", &exportToFD)
      .def("_export_stream", &exportToFile)
      .def("_solve", &solveModule);

  m.def(
      "parse",
      [](py::object text, std::string filename, bool allowUnregistered) {
        // textOf() works on Python objects and therefore runs before parseWith() gives up the GIL.
        return parseText(textOf(text), std::move(filename), allowUnregistered);
      },
      py::arg("text"), py::arg("filename") = "<string>",
      py::arg("allow_unregistered") = false,
      "Parses and verifies the textual IR. Errors raise zorv.Error with the "
      "located diagnostic ('filename:line:col: error: ...').");
  m.def(
      "import_smtlib",
      [](py::object text, std::string filename) {
        return importText(textOf(text), std::move(filename));
      },
      py::arg("text"), py::arg("filename") = "<string>",
      "Reads an SMT-LIB 2 script (str or bytes) into a new module, one solver "
      "scope per stretch between resets, and verifies it. Errors raise "
      "zorv.Error with the located diagnostic ('filename:line:col: error: ...').");
  m.def(
      "parse_file",
      [](py::object path, bool allowUnregistered) {
        // os.fsdecode accepts str, bytes and path objects, and raises TypeError for other input.
        std::string name =
            py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
        return parseFile(name, allowUnregistered);
      },
      py::arg("path"), py::arg("allow_unregistered") = false,
      "Reads, parses and verifies a file of textual IR.");
}
