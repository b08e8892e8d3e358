//===- Diagnostics.h - Diagnostics of the library as Python exceptions ----===//
//
// The library reports errors to its context's diagnostic handler. The
// bindings install one handler per context that hands each diagnostic to the
// capture active on the reporting thread, so that a call which fails can
// raise `zorv.Error` with the located text, also when several threads
// export one module at once.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_PYTHON_DIAGNOSTICS_H
#define ZORV_PYTHON_DIAGNOSTICS_H

#include "zorv/IR/Diagnostics.h"

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace zorv {
class ZORVContext;
}

namespace zorv::python {

/// Collects what the library reports on this thread while it lives.
class DiagnosticCapture {
public:
  DiagnosticCapture();
  ~DiagnosticCapture();
  DiagnosticCapture(const DiagnosticCapture &) = delete;
  DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;

  void record(const ZORVContext &context, const Diagnostic &diagnostic);
  bool empty() const { return count == 0; }
  /// Hands the warnings captured so far to Python's warnings module.
  void warn();
  /// The message of the first diagnostic, without its location.
  const std::string &firstMessage() const { return message; }

  /// Raises zorv.Error with everything captured (or `fallback` when the
  /// library failed without a diagnostic).
  [[noreturn]] void raise(const char *fallback = "the operation failed");

  /// Makes a capture collect what is reported on another thread (one that
  /// works for the thread owning the capture, which waits meanwhile).
  class OnThisThread {
  public:
    explicit OnThisThread(DiagnosticCapture &capture);
    ~OnThisThread();

  private:
    DiagnosticCapture *saved;
  };

private:
  DiagnosticCapture *outer;
  unsigned count = 0;
  std::vector<std::string> warnings;
  std::string located;
  std::string message;
  std::string file;
  unsigned line = 0, column = 0;
};

void installDiagnosticCapture(ZORVContext &context);

/// zorv.Error and zorv.SortError, created when the extension loads.
void registerExceptions(pybind11::module_ &m);
/// Raises zorv.Error (errors of the input, of a closed module, ...).
[[noreturn]] void raiseError(const std::string &message);
/// Raises zorv.SortError: a term used where its sort does not fit.
[[noreturn]] void raiseSortError(const std::string &message);

} // namespace zorv::python

#endif
