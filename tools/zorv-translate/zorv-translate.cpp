//===- zorv-translate.cpp - Translate textual IR to other forms -----------===//
//
// Reads one IR file, verifies it and runs one registered translation on its
// top-level operation. The translations and their options come from the
// registries, so the command line lists whatever is linked in.
//
//===----------------------------------------------------------------------===//
#include "OutputFile.h"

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

#include "dravn/CommandLine.h"
#include "dravn/raw_ostream.h"

#include <CLI/CLI.hpp>

#include <map>
#include <unistd.h>

namespace {

int reportError(const std::string &message) {
  dravn::errs() << "zorv-translate: error: " << message << '\n';
  return 1;
}

} // namespace

int main(int argc, char **argv) {
#ifdef ZORV_HAVE_SMTLIB
  zorv::smt::registerExportSMTLIBTranslation();
#endif
#ifdef ZORV_HAVE_SMTLIB_IMPORT
  zorv::smt::registerImportSMTLIBTranslation();
#endif
  zorv::registerPrintIRTranslation();

  CLI::App app{"Translates a file of textual IR with one registered "
               "translation.",
               "zorv-translate"};
  app.set_version_flag("--version", std::string("zorv-translate ") +
                                        ZORV_VERSION);
  app.get_formatter()->column_width(44);

  std::string input = "-";
  std::string output = "-";
  bool allowUnregistered = false, noImplicitModule = false;
  std::string color = "auto";
  app.add_option("INPUT", input,
                 "the input file (the IR, or a script for an import); '-' "
                 "or nothing reads standard input");
  app.add_option("-o", output, "write the output to FILE ('-' = standard output)")
      ->type_name("FILE");
  app.add_flag("--allow-unregistered", allowUnregistered,
               "accept unregistered operations");
  app.add_flag("--no-implicit-module", noImplicitModule,
               "the file's single operation is the top-level operation");
  app.add_option("--color", color, "colour diagnostics: auto, always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));

  // One flag per translation.
  std::map<std::string, bool> chosen;
  auto *translations = app.add_option_group("Translations");
  for (const zorv::Translation *t : zorv::getRegisteredTranslations())
    translations->add_flag("--" + t->name, chosen[t->name], t->description);

  // The options that translations registered: boolean flags that also take
  // =true or =false, each allowed once.
  std::map<std::string, std::pair<dravn::cl::Option *, bool>> optionValues;
  auto *optionGroup = app.add_option_group("Translation options");
  for (dravn::cl::Option *option : dravn::cl::getRegisteredOptions()) {
    auto &slot = optionValues[option->getArgName()];
    slot.first = option;
    optionGroup
        ->add_flag("--" + option->getArgName(), slot.second,
                   option->getDescription())
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return app.exit(e);
  }

  for (auto &[name, slot] : optionValues) {
    if (!app.get_option_group("Translation options")
             ->get_option("--" + name)
             ->count())
      continue;
    std::string error;
    if (!slot.first->parseValue(slot.second ? "true" : "false", error))
      return reportError("--" + name + ": " + error);
  }

  const zorv::Translation *translation = nullptr;
  for (const zorv::Translation *t : zorv::getRegisteredTranslations()) {
    if (!chosen[t->name])
      continue;
    if (translation)
      return reportError("only one translation may be named, got --" +
                         translation->name + " and --" + t->name);
    translation = t;
  }
  if (!translation)
    return reportError("name a translation, such as --export-smtlib (see --help)");

  zorv::DialectRegistry registry;
  translation->registerDialects(registry);
  zorv::ZORVContext context(registry);
  context.setDiagnosticColors(color == "always" ||
                              (color == "auto" && ::isatty(STDERR_FILENO)));

  // The output file is set up first, so that an unwritable target is
  // reported before a long parse. Until it is committed, the target stays
  // as it was.
  std::string error;
  std::unique_ptr<OutputFile> file;
  if (output != "-") {
    file = OutputFile::create(output, error);
    if (!file)
      return reportError(error);
  }

  // A translation into the IR reads its own input language and prints the
  // IR it builds; every other translation reads the IR.
  zorv::Operation *top = nullptr;
  if (translation->readsIR()) {
    zorv::ParserConfig config;
    config.allowUnregistered = allowUnregistered;
    config.implicitModule = !noImplicitModule;
    zorv::OwningOpRef<zorv::Operation *> parsed =
        zorv::parseSourceFile(input, context, config);
    if (!parsed)
      return 1;
    // The IR lives in the context's arena, which is freed in one piece with
    // the context. Erasing it first would only unlink every use of every
    // value, one at a time, which for a value with a million uses in one
    // operation takes far longer than the translation.
    top = parsed.release();
  } else {
    uint32_t bufferId = zorv::loadSourceFile(input, context);
    if (!bufferId)
      return 1;
    zorv::OwningOpRef<zorv::Operation *> imported =
        translation->translateToIR(bufferId, context);
    if (!imported)
      return 1;
    top = imported.release();
  }
  auto run = [&](dravn::raw_ostream &os) {
    if (translation->readsIR())
      return dravn::succeeded(translation->translate(top, os));
    top->print(os);
    return true;
  };

  if (!file) {
    dravn::raw_fd_ostream &out = dravn::outs();
    bool ok = run(out);
    out.flush();
    if (out.has_error())
      return reportError("cannot write to standard output: " +
                         out.error().message());
    return ok ? 0 : 1;
  }

  if (!run(file->os()))
    return 1;
  if (!file->commit(error))
    return reportError(error);
  return 0;
}
