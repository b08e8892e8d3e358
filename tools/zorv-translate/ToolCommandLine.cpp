//===- ToolCommandLine.cpp - The command line of zorv-translate ----------===//
#include "ToolCommandLine.h"

#include "zorv/Tools/Translation.h"

#include "dravn/CommandLine.h"
#include "dravn/raw_ostream.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <vector>

namespace {

/// A registered flag and the CLI11 option that reads it.
struct RegisteredFlag {
  // Belongs to the library that registered it; it is written only after the whole command line has
  // parsed.
  dravn::cl::opt<bool> *flag;
  // Owned by the `CLI::App`, so it is valid only while `readCommandLine` runs.
  CLI::Option *option;
  // CLI11 keeps a reference to this field and writes it while parsing, so the entry must not move
  // after its flag is added.
  bool value = false;
};

/// CLI11's message as a sentence of this tool: lower case, on one line.
std::string usageMessage(const CLI::ParseError &error) {
  std::string text = error.what();
  // The second letter must be lower case, so "The value" becomes "the value", but a message that
  // starts with a name in capitals, such as "INPUT", keeps it.
  if (text.size() > 1 && std::isupper((unsigned char)text[0]) &&
      std::islower((unsigned char)text[1]))
    text[0] = char(std::tolower((unsigned char)text[0]));
  for (char &c : text)
    if (c == '\n')
      c = ' ';
  return text;
}

} // namespace

// Returning the status lets callers report and leave in one statement; in `readCommandLine` the 1
// becomes the engaged optional that ends the run.
int reportError(const std::string &message) {
  dravn::errs() << "zorv-translate: error: " << message << '\n';
  return 1;
}

std::optional<int> readCommandLine(int argc, char **argv,
                                   ToolOptions &options) {
  CLI::App app{"Translates a file of textual IR with one registered "
               "translation.",
               "zorv-translate"};
  app.set_version_flag("--version", std::string("zorv-translate ") +
                                        ZORV_VERSION);
  app.get_formatter()->column_width(44);

  app.add_option("INPUT", options.input,
                 "the input file (the IR, or a script for an import); '-' "
                 "or nothing reads standard input");
  app.add_option("-o", options.output,
                 "write the output to FILE ('-' = standard output)")
      ->type_name("FILE");
  app.add_flag("--allow-unregistered", options.allowUnregistered,
               "accept unregistered operations");
  app.add_flag("--no-implicit-module", options.noImplicitModule,
               "the file's single operation is the top-level operation");
  app.add_option("--color", options.color,
                 "colour diagnostics: auto, always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_flag("--verbose", options.verbose,
               "note where the output meets known limits of solvers, and "
               "what an import drops");

  // One flag per translation.
  std::vector<const zorv::Translation *> translations =
      zorv::getRegisteredTranslations();
  // Parallel to `translations`: index i in both is the same translation, which the selection loop
  // after the parse relies on.
  std::vector<CLI::Option *> translationFlags;
  auto *translationGroup = app.add_option_group("Translations");
  for (const zorv::Translation *t : translations)
    translationFlags.push_back(
        translationGroup->add_flag("--" + t->name, t->description));

  // The options that libraries registered: flags that also take =true or
  // =false, each allowed once.
  std::vector<RegisteredFlag> flags;
  std::vector<dravn::cl::Option *> registered =
      dravn::cl::getRegisteredOptions();
  // Without the reserve, a growing vector would move its entries and leave CLI11 with dangling
  // references to their `value`. The size is an upper bound, since options that are not bool are
  // skipped.
  flags.reserve(registered.size());
  auto *optionGroup = app.add_option_group("Translation options");
  for (dravn::cl::Option *option : registered) {
    // Only bool options get a flag here; a registered option of another type does not appear on
    // the command line.
    auto *flag = dynamic_cast<dravn::cl::opt<bool> *>(option);
    if (!flag)
      continue;
    // The entry goes in first, with a null option, so that `value` is at its final address when
    // `add_flag` binds to it.
    flags.push_back({flag, nullptr});
    flags.back().option =
        optionGroup
            ->add_flag("--" + option->getArgName(), flags.back().value,
                       option->getDescription())
            ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    // --help and --version end the run successfully, on standard output.
    if (error.get_exit_code() == 0)
      return app.exit(error);
    return reportError(usageMessage(error) + " (see --help)");
  }

  // Only flags that were given are copied, so the others keep the value their library set.
  // `--name=false` counts as given and stores false. A usage error returns before this loop and
  // leaves every registered option untouched.
  for (RegisteredFlag &entry : flags)
    if (entry.option->count())
      *entry.flag = entry.value;

  for (size_t i = 0; i < translations.size(); ++i) {
    if (!translationFlags[i]->count())
      continue;
    // Relies on `translation` being null on entry. The message names the two in registry order,
    // not in the order they were typed.
    if (options.translation)
      return reportError("only one translation may be named, got --" +
                         options.translation->name + " and --" +
                         translations[i]->name);
    options.translation = translations[i];
  }
  // Past this test `translation` is not null, which `run` needs because it dereferences it without
  // a check.
  if (!options.translation)
    return reportError(
        "name a translation, such as --export-smtlib (see --help)");
  // An empty result means go on; a status of 0 would end the run as `--help` does.
  return std::nullopt;
}
