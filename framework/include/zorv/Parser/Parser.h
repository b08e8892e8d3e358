//===- Parser.h - Reading the textual IR ----------------------------------===//
#ifndef ZORV_PARSER_PARSER_H
#define ZORV_PARSER_PARSER_H

#include "dravn/StringRef.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/OwningOpRef.h"

#include <string>

namespace zorv {

class ZORVContext;

struct ParserConfig {
  /// Accept operations whose names no dialect registered.
  bool allowUnregistered = false;
  /// Wrap the file's operations in a module unless it holds exactly one
  /// module. Without it, the file must hold exactly one operation.
  bool implicitModule = true;
  /// Verify the result before returning it.
  bool verify = true;
  /// Deepest nesting of regions accepted.
  unsigned maxRegionDepth = 65536;
};

/// Parses `text` (named `bufferName` in diagnostics) into a top-level
/// operation, verified unless the config says otherwise. Returns null after
/// reporting the first error to the context's diagnostic handler.
OwningOpRef<Operation *> parseSourceString(dravn::StringRef text,
                                           ZORVContext &context,
                                           const ParserConfig &config,
                                           dravn::StringRef bufferName);
OwningOpRef<Operation *> parseSourceString(dravn::StringRef text,
                                           ZORVContext &context);

/// Reads the file at `path` ("-" reads standard input) into a new source
/// buffer of the context and returns its number, or 0 after reporting why
/// it could not be read.
uint32_t loadSourceFile(dravn::StringRef path, ZORVContext &context);

/// Reads and parses the file at `path` ("-" reads standard input).
OwningOpRef<Operation *> parseSourceFile(dravn::StringRef path,
                                         ZORVContext &context,
                                         const ParserConfig &config);
OwningOpRef<Operation *> parseSourceFile(dravn::StringRef path,
                                         ZORVContext &context);

/// Parses a buffer that the context already holds (see
/// ZORVContext::addSourceBuffer), without copying it.
OwningOpRef<Operation *> parseSourceBuffer(uint32_t bufferId,
                                           ZORVContext &context,
                                           const ParserConfig &config);

} // namespace zorv

#endif
