//===- Solvers.cpp - Running z3 and cvc5 on a script and reading them -----===//
#include "Solvers.h"

#include "Process.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace solvercheck {

// Runs z3 or cvc5 on a script and sorts what it prints into answers, errors or a limitation of the
// solver. runSolver starts the process with time and memory bounds, then reads both streams line
// by line, asking knownLimit before mentionsError so that a solver giving up does not count as a
// rejected script. tokenizeScript and countCheckSats work on the script itself. normalizeMessage
// reduces an error to a text that stays the same when positions and numbers change.
const char *toString(Solver solver) {
  return solver == Solver::Z3 ? "z3" : "cvc5";
}

namespace {

std::string trim(const std::string &line) {
  size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos)
    return "";
  size_t e = line.find_last_not_of(" \t\r");
  return line.substr(b, e - b + 1);
}

bool mentionsError(const std::string &line) {
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower.rfind("(error", 0) == 0 || lower.find("error") != std::string::npos;
}

/// What a solver prints when it gives up on a script it has read, with the
/// reason for the report. Anything else that mentions an error counts as a
/// rejection of the script.
struct KnownLimit {
  Solver solver;
  const char *text;
  const char *reason;
};
const KnownLimit knownLimits[] = {
    {Solver::CVC5, "does not yet support write-chains connecting two different constant arrays",
     "cvc5 cannot relate these store chains over constant arrays"},
    {Solver::CVC5, "cadical: fatal error", "cvc5 crashed inside its SAT solver"},
    {Solver::Z3, "canceled", "z3 ran out of its query time in a command"},
    {Solver::Z3, "ASSERTION VIOLATION", "z3 failed an internal assertion"},
    {Solver::CVC5, "std::bad_alloc", "cvc5 ran out of its memory limit"},
    {Solver::Z3, "out of memory", "z3 ran out of its memory limit"},
};

const KnownLimit *knownLimit(Solver solver, const std::string &line) {
  // The text is matched as a case-sensitive part of the line, and the first entry that fits wins.
  for (const KnownLimit &limit : knownLimits)
    if (limit.solver == solver && line.find(limit.text) != std::string::npos)
      return &limit;
  return nullptr;
}

} // namespace

SolverRun runSolver(Solver solver, const SolverPaths &paths,
                    const std::string &file, unsigned checks) {
  std::vector<std::string> argv;
  std::string ms = std::to_string(paths.queryTimeoutMs);
  if (solver == Solver::Z3)
    argv = {paths.z3, "-smt2", "-t:" + ms, file};
  else
    argv = {paths.cvc5, "--incremental", "--tlimit-per=" + ms, file};
  // Allows 20 s plus one and a half times the query limit for each check: 4 checks of 2000 ms give
  // 20 + 1.5 * 4 * 2 = 32 s. The call below caps this at 600 s.
  double wall = 20.0 + 1.5 * checks * paths.queryTimeoutMs / 1000.0;
  ProcessResult process =
      runProcess(argv, "", std::min(wall, 600.0), paths.memoryLimitMB);

  SolverRun run;
  run.timedOut = process.timedOut;
  run.output = process.out + process.err;
  if (process.startFailed) {
    run.errors.push_back("could not start " + argv[0]);
    return run;
  }
  std::istringstream out(process.out);
  for (std::string line; std::getline(out, line);) {
    std::string text = trim(line);
    // Has to come before the error test: the cadical message contains the word "error" and would
    // otherwise be reported as a rejection.
    if (const KnownLimit *limit = knownLimit(solver, text)) {
      if (run.limitation.empty())
        run.limitation = std::string(limit->reason) + ": " + text;
      continue;
    }
    if (text == "sat")
      run.answers.push_back(Answer::Sat);
    else if (text == "unsat")
      run.answers.push_back(Answer::Unsat);
    else if (text == "unknown")
      run.answers.push_back(Answer::Unknown);
    else if (mentionsError(text))
      run.errors.push_back(text);
  }
  // Stderr is searched for limits and errors only; answers are taken from stdout.
  std::istringstream err(process.err);
  for (std::string line; std::getline(err, line);) {
    if (const KnownLimit *limit = knownLimit(solver, line)) {
      if (run.limitation.empty())
        run.limitation = std::string(limit->reason) + ": " + trim(line);
      continue;
    }
    if (mentionsError(line))
      run.errors.push_back(trim(line));
  }
  // An abnormal end is an error only when neither a timeout nor a known limit explains it. A
  // nonzero exit status is added only if no error line was found, a signal in either case.
  if (!process.timedOut && run.limitation.empty()) {
    if (process.signal)
      run.errors.push_back("killed by signal " + std::to_string(process.signal));
    else if (process.exitCode != 0 && run.errors.empty())
      run.errors.push_back("exit status " + std::to_string(process.exitCode));
  }
  return run;
}

std::vector<std::string> tokenizeScript(const std::string &script) {
  std::vector<std::string> tokens;
  size_t i = 0, n = script.size();
  while (i < n) {
    char c = script[i];
    if (std::isspace((unsigned char)c)) {
      ++i;
    } else if (c == ';') {
      while (i < n && script[i] != '\n')
        ++i;
    } else if (c == '(' || c == ')') {
      tokens.emplace_back(1, c);
      ++i;
    } else if (c == '|') {
      size_t end = script.find('|', i + 1);
      // A quoted symbol that is not closed runs to the end of the script.
      end = end == std::string::npos ? n : end + 1;
      tokens.push_back(script.substr(i, end - i));
      i = end;
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < n) {
        // A doubled quote is an escaped one inside the literal, so `"a""b"` is a single token of
        // six characters.
        if (script[j] == '"' && j + 1 < n && script[j + 1] == '"')
          j += 2;
        else if (script[j] == '"')
          break;
        else
          ++j;
      }
      j = std::min(j + 1, n);
      tokens.push_back(script.substr(i, j - i));
      i = j;
    } else {
      // The character at `i` passed none of the tests above, so the token has at least one
      // character and the outer loop moves on.
      size_t j = i;
      while (j < n && !std::isspace((unsigned char)script[j]) && script[j] != '(' &&
             script[j] != ')' && script[j] != ';' && script[j] != '|' &&
             script[j] != '"')
        ++j;
      tokens.push_back(script.substr(i, j - i));
      i = j;
    }
  }
  return tokens;
}

unsigned countCheckSats(const std::vector<std::string> &tokens) {
  unsigned count = 0;
  // Adding to `i` instead of subtracting from the size keeps a list of fewer than three tokens
  // from wrapping around. Commands such as check-sat-assuming are different tokens and are not
  // counted.
  for (size_t i = 0; i + 2 < tokens.size(); ++i)
    if (tokens[i] == "(" && tokens[i + 1] == "check-sat" && tokens[i + 2] == ")")
      ++count;
  return count;
}

std::string normalizeMessage(const std::string &message) {
  std::string text = message;
  // z3: (error "line 3 column 7: ..."); cvc5: (error "Parse Error: F:3.7: ...")
  for (const char *prefix : {"(error \"", "Parse Error: "}) {
    size_t at = text.find(prefix);
    if (at != std::string::npos)
      text = text.substr(at + std::string(prefix).size());
  }
  if (text.rfind("line ", 0) == 0) {
    size_t colon = text.find(": ");
    if (colon != std::string::npos)
      text = text.substr(colon + 2);
  }
  size_t smt2 = text.find(".smt2:");
  if (smt2 != std::string::npos) {
    // The search starts at the file name, so in `a.smt2:3.7: text` the cut falls after the
    // position.
    size_t colon = text.find(": ", smt2);
    if (colon != std::string::npos)
      text = text.substr(colon + 2);
  }
  size_t zorv = text.find(".zorv:");
  if (zorv != std::string::npos) {
    size_t error = text.find("error: ", zorv);
    if (error != std::string::npos)
      text = text.substr(error + 7);
  }
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::isdigit((unsigned char)text[i])) {
      // A run of digits becomes one mark, so that 7 and 120 give the same text.
      result += '#';
      while (i + 1 < text.size() && std::isdigit((unsigned char)text[i + 1]))
        ++i;
    } else {
      result += text[i];
    }
  }
  while (!result.empty() && (result.back() == '"' || result.back() == ')'))
    result.pop_back();
  // Cutting after the numbers are replaced keeps their length from shifting the cut.
  if (result.size() > 160)
    result.resize(160);
  return result;
}

} // namespace solvercheck
