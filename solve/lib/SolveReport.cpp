//===- SolveReport.cpp - The JSON and text forms of a solve result --------===//
#include "zorv/Solve/Solve.h"

#include <cstdio>
#include <unordered_map>

namespace zorv::smt {

// Renders a solve result as JSON or as plain text, one record per check in the order they were
// made. Both forms take the names of model entries from modelNames, so an entry is called the same
// in each. The JSON form passes its strings through formatJSONString, which adds the surrounding
// quotes itself.
std::string formatJSONString(const std::string &text) {
  std::string out = "\"";
  // Reading the bytes as unsigned keeps those from 0x80 up, as in UTF-8 text, out of the control
  // character branch, so they are copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      if (c < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
        out += escape;
      } else {
        out += char(c);
      }
    }
  }
  return out + "\"";
}

namespace {

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

/// The names of a model's entries: the name prefix, and where two
/// declarations share it, the prefix with "@" and the location.
std::vector<std::string> modelNames(const std::vector<ModelEntry> &model) {
  std::unordered_map<std::string, unsigned> uses;
  for (const ModelEntry &entry : model)
    ++uses[entry.name];
  std::vector<std::string> names;
  for (const ModelEntry &entry : model)
    names.push_back(uses[entry.name] > 1 || entry.name.empty()
                        ? entry.name + "@" + entry.location
                        : entry.name);
  return names;
}

} // namespace

std::string formatSolveResultJSON(const SolveResult &result) {
  std::string out = "{\"checks\": [";
  for (size_t c = 0; c < result.checks.size(); ++c) {
    const CheckRecord &check = result.checks[c];
    out += c ? ",\n  " : "\n  ";
    out += "{\"scope\": " + std::to_string(check.scope) +
           ", \"location\": " + formatJSONString(check.location) +
           ", \"result\": " + formatJSONString(check.result);
    if (!check.reason.empty())
      out += ", \"reason\": " + formatJSONString(check.reason);
    out += ", \"solver\": " + formatJSONString(check.solver) +
           ", \"seconds\": " + seconds(check.seconds);
    // With a single answer the object is left out and only the result and solver fields remain.
    if (check.answers.size() > 1) {
      out += ", \"answers\": {";
      for (size_t i = 0; i < check.answers.size(); ++i)
        out += (i ? ", " : "") + formatJSONString(check.answers[i].first) + ": " +
               formatJSONString(check.answers[i].second);
      out += "}";
    }
    // hasModel separates a model without entries, written as {}, from a check that has no model at
    // all.
    if (check.hasModel) {
      out += ", \"model\": {";
      std::vector<std::string> names = modelNames(check.model);
      for (size_t i = 0; i < check.model.size(); ++i)
        out += (i ? ", " : "") + formatJSONString(names[i]) + ": " +
               formatJSONString(check.model[i].text);
      out += "}";
    }
    out += "}";
  }
  // Without checks the output is {"checks": []} on one line; otherwise the closing bracket goes on
  // a line of its own.
  out += result.checks.empty() ? "]}\n" : "\n]}\n";
  return out;
}

std::string formatSolveResultText(const SolveResult &result) {
  std::string out;
  for (const CheckRecord &check : result.checks) {
    out += "scope " + std::to_string(check.scope) + "  " + check.location +
           "  " + check.result;
    if (!check.reason.empty())
      out += " (" + check.reason + ")";
    out += "  " + check.solver + "  " + seconds(check.seconds) + " s\n";
    // No test of hasModel is needed here, as an empty model prints no lines.
    std::vector<std::string> names = modelNames(check.model);
    for (size_t i = 0; i < check.model.size(); ++i)
      out += "  " + names[i] + " = " + check.model[i].text + "\n";
  }
  return out;
}

} // namespace zorv::smt
