//===- ParseExportFuzzer.cpp - Text -> parse -> verify -> export -----------===//
//
// Feeds arbitrary bytes to the parser. Whatever parses is exported with and
// without inlining, verified or not: the export must be safe on every IR the
// framework can represent, and text is the easiest way to make such IR. IR
// that verifies must also print back to text that parses and prints the
// same, so printer and parser cannot drift apart.
//
//===----------------------------------------------------------------------===//
#include "FuzzSupport.h"

#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/Verifier.h"
#include "zorv/Parser/Parser.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace zorv;

namespace {

std::string printed(Operation *op) {
  std::string text;
  dravn::raw_string_ostream os(text);
  op->print(os);
  return text;
}

void checkRoundTrip(Operation *top, const ParserConfig &config) {
  std::string first = printed(top);
  ZORVContext context;
  fuzz::DiagnosticCounter diagnostics(context);
  ParserConfig again = config;
  // Printed IR always holds exactly one top-level operation.
  again.implicitModule = false;
  OwningOpRef<Operation *> reparsed =
      parseSourceString(first, context, again, "printed.zorv");
  if (!reparsed)
    fuzz::fail("printed IR does not parse back", first);
  std::string second = printed(reparsed.get());
  if (second != first)
    fuzz::fail("printed IR prints differently after parsing",
               first + "\n---- second print ----\n" + second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  dravn::StringRef text(reinterpret_cast<const char *>(data), size);
  ZORVContext context;
  fuzz::DiagnosticCounter diagnostics(context);
  ParserConfig config;
  config.allowUnregistered = true;
  config.verify = false;
  OwningOpRef<Operation *> top =
      parseSourceString(text, context, config, "input.zorv");
  if (!top) {
    if (diagnostics.errors == 0)
      fuzz::fail("the parser failed without an error diagnostic", text.str());
    return 0;
  }
  bool verified = succeeded(verify(top.get()));
  if (!verified && diagnostics.errors == 0)
    fuzz::fail("verification failed without an error diagnostic", text.str());
  if (verified)
    checkRoundTrip(top.get(), config);

#ifdef ZORV_FUZZ_HAVE_EXPORT
  fuzz::exportAndCheck(top.get(), diagnostics);
  // The export also takes operations other than modules as its top level
  // (a solver scope on its own, say): try the first nested operation.
  // Unverified, the top level may have any number of regions.
  if (top->getNumRegions() == 1)
    if (Block *body = top->getRegion(0).getFirstBlock())
      if (Operation *first = body->getFirstOp())
        fuzz::exportAndCheck(first, diagnostics);
#endif
  return 0;
}
