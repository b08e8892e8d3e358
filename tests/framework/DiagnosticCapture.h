//===- DiagnosticCapture.h - Collects the diagnostics of a context --------===//
#ifndef ZORV_TESTS_FRAMEWORK_DIAGNOSTICCAPTURE_H
#define ZORV_TESTS_FRAMEWORK_DIAGNOSTICCAPTURE_H

#include "zorv/IR/ZORVContext.h"

#include <string>
#include <utility>
#include <vector>

namespace zorv::test {

/// Replaces the context's diagnostic handler for its lifetime and keeps
/// every diagnostic reported meanwhile.
class DiagnosticCapture {
public:
  explicit DiagnosticCapture(ZORVContext &context) : context(context) {
    previous = context.setDiagnosticHandler(
        [this](const Diagnostic &d) { diagnostics.push_back(d); });
  }
  ~DiagnosticCapture() { context.setDiagnosticHandler(std::move(previous)); }
  DiagnosticCapture(const DiagnosticCapture &) = delete;
  DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;

  /// The messages, in the order they were reported.
  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const Diagnostic &d : diagnostics)
      result.push_back(d.message);
    return result;
  }
  void clear() { diagnostics.clear(); }

  std::vector<Diagnostic> diagnostics;

private:
  ZORVContext &context;
  ZORVContext::DiagnosticHandler previous;
};

} // namespace zorv::test

#endif
