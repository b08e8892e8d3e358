//===- SolverProfile.cpp - How to run and talk to each solver -------------===//
#include "zorv/Solve/SolverProfile.h"

#include <cmath>
#include <cstdlib>

namespace zorv::smt {

namespace {

// Rounds up, so that a small positive limit does not turn into 0: 0.0004 s gives "1", and 1.5 s
// gives "1500".
std::string milliseconds(double seconds) {
  return std::to_string((long long)std::ceil(seconds * 1000));
}

/// The decimal number at `text[at]`, if there is one.
std::optional<unsigned long> numberAt(const std::string &text, size_t at) {
  size_t end = at;
  // Stops after ten digits; a longer run is cut there, not rejected.
  while (end < text.size() && end - at < 10 && text[end] >= '0' &&
         text[end] <= '9')
    ++end;
  if (end == at)
    return std::nullopt;
  return std::strtoul(text.substr(at, end - at).c_str(), nullptr, 10);
}

} // namespace

std::vector<std::string> SolverProfile::timeoutArguments(double seconds) const {
  switch (kind) {
  case Kind::Z3:
    return {"-t:" + milliseconds(seconds)};
  case Kind::CVC5:
    return {"--tlimit-per=" + milliseconds(seconds)};
  case Kind::Boolector:
    // Whole seconds here, also rounded up: 1.2 s is passed as "2", in an argument of its own.
    return {"-t", std::to_string((long long)std::ceil(seconds))};
  case Kind::Custom:
    break;
  }
  return {};
}

std::vector<std::string> SolverProfile::modelArguments() const {
  switch (kind) {
  case Kind::CVC5:
    return {"--produce-models"};
  case Kind::Boolector:
    return {"-m"};
  case Kind::Z3: // models are on by default
  case Kind::Custom:
    break;
  }
  return {};
}

std::optional<SolverProfile> findSolverProfile(const std::string &name) {
  SolverProfile profile;
  profile.name = name;
  if (name == "z3") {
    profile.kind = SolverProfile::Kind::Z3;
    profile.package = "z3";
    profile.command = {"z3", "-in", "-smt2"};
    profile.reasonUnknown = true;
    // Makes SolverSeat::start create a spool, so that large script text can reach the solver
    // through a file or stream instead of its input.
    profile.includeFiles = true;
  } else if (name == "cvc5") {
    profile.kind = SolverProfile::Kind::CVC5;
    profile.package = "cvc5";
    profile.command = {"cvc5", "--lang=smt2", "--incremental"};
    profile.reasonUnknown = true;
    profile.errorLineOffset = 1;
  } else if (name == "boolector") {
    profile.kind = SolverProfile::Kind::Boolector;
    profile.package = "boolector";
    profile.command = {"boolector", "--smt2"};
    profile.interactive = false;
    profile.declareConstAsFun = true;
  } else {
    return std::nullopt;
  }
  return profile;
}

// Splits at blanks outside quotes. Quoted and bare pieces that touch form one word, so a'b c'd
// becomes "ab cd"; a backslash is an ordinary character.
std::optional<SolverProfile> customSolverProfile(const std::string &commandLine,
                                                 std::string &error) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : commandLine) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      // An opening quote begins a word even if nothing is inside, so '' yields an empty argument.
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord)
        words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) {
    error = "unbalanced quote in the solver command";
    return std::nullopt;
  }
  if (inWord)
    words.push_back(word);
  if (words.empty()) {
    error = "empty solver command";
    return std::nullopt;
  }
  SolverProfile profile;
  const std::string &program = words.front();
  // Without a slash, npos + 1 wraps to 0 and the whole word is the name; "/opt/bin/foo" gives
  // "foo".
  profile.name = program.substr(program.find_last_of('/') + 1);
  profile.command = std::move(words);
  profile.modelOption = true;
  return profile;
}

const char *builtinSolverNames() { return "z3, cvc5, boolector"; }

// Tries the first "line " and, if no digit follows it, the first "<stdin>:", so "<stdin>:12.3"
// gives 12. The number is returned as the solver counts it, before any errorLineOffset.
std::optional<unsigned long> errorLineOf(const std::string &message) {
  size_t at = message.find("line ");
  if (at != std::string::npos)
    if (auto n = numberAt(message, at + 5))
      return n;
  at = message.find("<stdin>:");
  if (at != std::string::npos)
    return numberAt(message, at + 8);
  return std::nullopt;
}

} // namespace zorv::smt
