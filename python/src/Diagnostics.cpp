//===- Diagnostics.cpp - Diagnostics of the library as Python exceptions --===//
#include "Diagnostics.h"

#include "dravn/raw_ostream.h"
#include "zorv/IR/ZORVContext.h"

namespace py = pybind11;
using namespace zorv;
using namespace zorv::python;

namespace {
// Turns diagnostics of the library into Python exceptions and warnings. The handler installed on a
// context passes each diagnostic to the capture that is active on the current thread, which stores
// errors and warnings until raise() or warn() hands them to Python. Captures nest: each one
// remembers the capture it replaced and puts it back when destroyed, so they must end in reverse
// order of creation. registerExceptions() has to run before anything is raised, because it fills
// the two exception types.
thread_local DiagnosticCapture *activeCapture = nullptr;
PyObject *errorType = nullptr;
PyObject *sortErrorType = nullptr;

// Calls the exception type to build an instance, then attaches the attributes. An empty file and a
// zero line or column become None. The Python error must be set before the throw, since
// error_already_set takes over the pending error.
[[noreturn]] void raiseWith(PyObject *type, const std::string &text,
                            const std::string &message, const std::string &file,
                            unsigned line, unsigned column) {
  py::object error = py::reinterpret_borrow<py::object>(type)(text);
  error.attr("message") = message;
  error.attr("file") = file.empty() ? py::none() : py::object(py::str(file));
  error.attr("line") = line ? py::object(py::int_(line)) : py::none();
  error.attr("column") = column ? py::object(py::int_(column)) : py::none();
  PyErr_SetObject(type, error.ptr());
  throw py::error_already_set();
}
} // namespace

DiagnosticCapture::DiagnosticCapture() : outer(activeCapture) {
  activeCapture = this;
}

DiagnosticCapture::~DiagnosticCapture() { activeCapture = outer; }

// activeCapture is thread-local, so a capture made on one thread is unseen by others; this guard
// makes it current on the thread that constructs the guard.
DiagnosticCapture::OnThisThread::OnThisThread(DiagnosticCapture &capture)
    : saved(activeCapture) {
  activeCapture = &capture;
}

DiagnosticCapture::OnThisThread::~OnThisThread() { activeCapture = saved; }

void DiagnosticCapture::record(const ZORVContext &context,
                               const Diagnostic &diagnostic) {
  if (diagnostic.severity != DiagnosticSeverity::Error) {
    std::string text;
    dravn::raw_string_ostream os(text);
    context.printDiagnostic(diagnostic, os);
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    warnings.push_back(std::move(text));
    return;
  }
  // The first error alone supplies message and position, while the text of every error is appended
  // to located. After two errors the exception text shows both, but its message attribute is that
  // of the first.
  if (count++ == 0) {
    message = diagnostic.message;
    if (!diagnostic.location.isUnknown()) {
      line = diagnostic.location.line;
      column = diagnostic.location.column;
      if (const SourceBuffer *buffer =
              context.getSourceBuffer(diagnostic.location.bufferId))
        file = buffer->name;
    }
  }
  dravn::raw_string_ostream os(located);
  context.printDiagnostic(diagnostic, os);
}

void DiagnosticCapture::warn() {
  // PyErr_WarnEx returns a negative value when the Python warning filters turn the warning into an
  // exception, which then has to propagate.
  for (const std::string &text : warnings)
    if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) < 0)
      throw py::error_already_set();
  warnings.clear();
}

void DiagnosticCapture::raise(const char *fallback) {
  // A call can fail without having reported an error; the fallback text is raised then, and
  // raiseError does not return.
  if (count == 0)
    raiseError(fallback);
  std::string text = located;
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  raiseWith(errorType, text, message, file, line, column);
}

void zorv::python::installDiagnosticCapture(ZORVContext &context) {
  const ZORVContext *owner = &context;
  context.setDiagnosticHandler([owner](const Diagnostic &diagnostic) {
    // Outside a call of the bindings nobody waits for the diagnostic.
    if (activeCapture)
      activeCapture->record(*owner, diagnostic);
  });
}

void zorv::python::registerExceptions(py::module_ &m) {
  errorType = PyErr_NewExceptionWithDoc(
      "zorv.Error",
      "An error of the input or of a call: a parse, verification or export\n"
      "error (its text is the located diagnostic, 'file:line:col: error: ...'),\n"
      "or a use of a module that was closed.\n\n"
      "Attributes: message (the diagnostic without its location), file, line\n"
      "and column (None when the error has no place in a source text).",
      PyExc_Exception, nullptr);
  // SortError derives from both Error and TypeError, so errorType must exist first.
  py::object bases = py::make_tuple(py::handle(errorType), py::handle(PyExc_TypeError));
  sortErrorType = PyErr_NewExceptionWithDoc(
      "zorv.SortError",
      "A term used where its sort does not fit, raised by the builder at the\n"
      "call that made the mistake. Also a TypeError.",
      bases.ptr(), nullptr);
  // add_object takes a reference of its own, so the static pointers keep theirs and stay valid
  // even if the module attribute is deleted.
  m.add_object("Error", py::handle(errorType));
  m.add_object("SortError", py::handle(sortErrorType));
}

void zorv::python::raiseError(const std::string &message) {
  raiseWith(errorType, message, message, "", 0, 0);
}

void zorv::python::raiseSortError(const std::string &message) {
  raiseWith(sortErrorType, message, message, "", 0, 0);
}
