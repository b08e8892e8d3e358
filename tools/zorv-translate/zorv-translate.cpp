//===- zorv-translate.cpp - Translate textual IR to other forms -----------===//
//
// Reads one IR file, verifies it and runs one registered translation on its
// top-level operation. The translations and their options come from the
// registries, so the command line lists whatever is linked in.
//
//===----------------------------------------------------------------------===//
#include "OutputFile.h"
#include "ToolCommandLine.h"

#include "zorv/Parser/Parser.h"
#if __has_include("zorv/Target/SMTLIB/ExportSMTLIB.h")
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"
#define ZORV_HAVE_SMTLIB 1
#endif
#if __has_include("zorv/Target/SMTLIB/ImportSMTLIB.h")
#include "zorv/Target/SMTLIB/ImportSMTLIB.h"
#define ZORV_HAVE_SMTLIB_IMPORT 1
#endif
#include "zorv/Tools/Translation.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/StackSpace.h"
#include "dravn/raw_ostream.h"

#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The stack the tool needs below main: its own frames, the parser's and the
/// export's down to their first recursion, and the room each recursion
/// checks for.
constexpr size_t stackToStart = dravn::recursionStackReserve + (size_t(16) << 10);

/// What the run is doing, for the message when memory runs out.
const char *step = "starting";

void registerTranslations() {
#ifdef ZORV_HAVE_SMTLIB
  zorv::smt::registerExportSMTLIBTranslation();
#endif
#ifdef ZORV_HAVE_SMTLIB_IMPORT
  zorv::smt::registerImportSMTLIBTranslation();
#endif
  zorv::registerPrintIRTranslation();
}

/// Diagnostics in the tool's form: those without a place in the input
/// start with the tool's name, as its own errors do.
void setUpDiagnostics(zorv::ZORVContext &context, const ToolOptions &options) {
  context.setDiagnosticColors(options.color == "always" ||
                              (options.color == "auto" &&
                               ::isatty(STDERR_FILENO)));
  context.setDiagnosticHandler([&context](const zorv::Diagnostic &d) {
    if (d.location.isUnknown())
      dravn::errs() << "zorv-translate: ";
    context.printDiagnostic(d, dravn::errs());
  });
}

/// Writes the result of the translation: the translated text, or for a
/// translation into the IR the IR it built.
dravn::LogicalResult writeResult(const zorv::Translation &translation,
                                 zorv::Operation *top, dravn::raw_ostream &os) {
  if (!translation.readsIR()) {
    top->print(os);
    return dravn::success();
  }
  return translation.translate(top, os);
}

/// Translates to standard output, which receives the text as it is
/// written: a failing translation leaves what it wrote before the error.
int translateToStandardOutput(const zorv::Translation &translation,
                              zorv::Operation *top) {
  dravn::raw_fd_ostream &out = dravn::outs();
  bool ok = dravn::succeeded(writeResult(translation, top, out));
  out.flush();
  if (out.has_error())
    return reportError("cannot write to standard output: " +
                       out.error().message());
  return ok ? 0 : 1;
}

int translateToFile(const zorv::Translation &translation, zorv::Operation *top,
                    OutputFile &file) {
  if (dravn::failed(writeResult(translation, top, file.os())))
    return 1;
  std::string error;
  if (!file.commit(error))
    return reportError(error);
  return 0;
}

int run(int argc, char **argv) {
  if (size_t left = dravn::StackSpace().remaining(); left < stackToStart)
    return reportError("the stack is too small: " + std::to_string(left >> 10) +
                       " KiB are left, " + std::to_string(stackToStart >> 10) +
                       " KiB are needed (see ulimit -s)");

  step = "reading the command line";
  registerTranslations();
  ToolOptions options;
  if (std::optional<int> status = readCommandLine(argc, argv, options))
    return *status;

  zorv::DialectRegistry registry;
  options.translation->registerDialects(registry);
  zorv::ZORVContext context(registry);
  setUpDiagnostics(context, options);

  // The output file is set up first, so that an unwritable target is
  // reported before a long parse. Until it is committed, the target stays
  // as it was.
  step = "opening the output";
  std::unique_ptr<OutputFile> file;
  if (options.output != "-") {
    struct stat input;
    bool inputKnown = options.input == "-"
                          ? ::fstat(STDIN_FILENO, &input) == 0
                          : ::stat(options.input.c_str(), &input) == 0;
    std::string error;
    file = OutputFile::create(options.output, inputKnown ? &input : nullptr,
                              error);
    if (!file)
      return reportError(error);
  }

  step = "reading the input";
  zorv::OwningOpRef<zorv::Operation *> parsed;
  if (options.translation->readsIR()) {
    zorv::ParserConfig config;
    config.allowUnregistered = options.allowUnregistered;
    config.implicitModule = !options.noImplicitModule;
    parsed = zorv::parseSourceFile(options.input, context, config);
  } else if (uint32_t bufferId = zorv::loadSourceFile(options.input, context)) {
    // A translation into the IR reads its own input language.
    parsed = options.translation->translateToIR(bufferId, context,
                                                options.verbose);
  }
  if (!parsed)
    return 1;
  // The IR lives in the context's arena, which is freed in one piece with
  // the context. Erasing it first would only unlink every use of every
  // value, one at a time, which for a value with a million uses in one
  // operation takes far longer than the translation.
  zorv::Operation *top = parsed.release();

  if (options.verbose && options.translation->noteLimits)
    options.translation->noteLimits(top);

  step = "translating";
  return file ? translateToFile(*options.translation, top, *file)
              : translateToStandardOutput(*options.translation, top);
}

} // namespace

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    // Everything the run held is freed by now; the message needs no memory.
    dravn::errs() << "zorv-translate: error: out of memory while " << step
                  << '\n';
    return 1;
  }
}
