//===- Diagnostics.h - Errors attached to a place in the input ------------===//
//
// A diagnostic is built while it is "in flight" and reported to the
// context's handler when the in-flight object ends. It converts to failure,
// so `return op.emitError("...")` reports and fails in one step.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IR_DIAGNOSTICS_H
#define ZORV_IR_DIAGNOSTICS_H

#include "dravn/LogicalResult.h"
#include "dravn/Twine.h"
#include "zorv/IR/Location.h"
#include "zorv/IR/Types.h"

#include <string>

namespace zorv {

class ZORVContext;

enum class DiagnosticSeverity { Error, Warning, Note, Remark };

struct Diagnostic {
  Location location;
  DiagnosticSeverity severity = DiagnosticSeverity::Error;
  std::string message;
};

class InFlightDiagnostic {
public:
  InFlightDiagnostic(ZORVContext *context, Location location,
                     DiagnosticSeverity severity = DiagnosticSeverity::Error)
      : context(context) {
    diagnostic.location = location;
    diagnostic.severity = severity;
  }
  InFlightDiagnostic(InFlightDiagnostic &&other) noexcept
      : context(other.context), diagnostic(std::move(other.diagnostic)) {
    other.context = nullptr;
  }
  InFlightDiagnostic(const InFlightDiagnostic &) = delete;
  InFlightDiagnostic &operator=(const InFlightDiagnostic &) = delete;
  ~InFlightDiagnostic() { report(); }

  InFlightDiagnostic &operator<<(const dravn::Twine &text) {
    if (context)
      diagnostic.message += text.str();
    return *this;
  }
  InFlightDiagnostic &operator<<(dravn::StringRef text) {
    if (context)
      diagnostic.message.append(text.data(), text.size());
    return *this;
  }
  InFlightDiagnostic &operator<<(const char *text) {
    return *this << dravn::StringRef(text);
  }
  InFlightDiagnostic &operator<<(const std::string &text) {
    return *this << dravn::StringRef(text);
  }
  InFlightDiagnostic &operator<<(char c) {
    if (context)
      diagnostic.message.push_back(c);
    return *this;
  }
  InFlightDiagnostic &operator<<(uint64_t n) {
    return *this << dravn::Twine(n);
  }
  InFlightDiagnostic &operator<<(int64_t n) {
    return *this << dravn::Twine(n);
  }
  InFlightDiagnostic &operator<<(unsigned n) { return *this << uint64_t(n); }
  InFlightDiagnostic &operator<<(int n) { return *this << int64_t(n); }
  InFlightDiagnostic &operator<<(Type type);

  /// Hands the diagnostic to the context's handler now.
  void report();
  /// Drops the diagnostic without reporting it.
  void abandon() { context = nullptr; }

  operator dravn::LogicalResult() const { return dravn::failure(); }
  template <typename T> operator dravn::FailureOr<T>() const {
    return dravn::failure();
  }

private:
  ZORVContext *context;
  Diagnostic diagnostic;
};

} // namespace zorv

#endif
