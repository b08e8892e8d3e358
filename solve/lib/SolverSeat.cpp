//===- SolverSeat.cpp - One solver of a portfolio and what it was sent ----===//
#include "SolverSeat.h"

#include <algorithm>

namespace zorv::smt::detail {

bool SolverSeat::start(std::string &error, bool &notFound) {
  running = SolverProcess::start(argv, error, notFound);
  segments.clear();
  linesSent = 0;
  nextScriptLine = 0;
  answer = SeatAnswer();
  return running != nullptr;
}

void SolverSeat::send(std::string_view text, uint64_t scriptLine, bool query,
                      Operation *queryFor) {
  if (!running)
    return;
  if (query || scriptLine != nextScriptLine || segments.empty())
    segments.push_back({linesSent + 1, scriptLine, query, queryFor});
  uint64_t lines = uint64_t(std::count(text.begin(), text.end(), '\n'));
  linesSent += lines;
  nextScriptLine = query ? 0 : scriptLine + lines;
  running->queue(text);
}

void SolverSeat::sendScript(std::string_view text, uint64_t scriptLine) {
  send(text, scriptLine, false, nullptr);
}

void SolverSeat::sendQuery(std::string_view text, Operation *op) {
  send(text, 0, true, op);
}

Operation *SolverSeat::operationAtLine(uint64_t line,
                                       const CommandLines &commands) const {
  auto segment = std::upper_bound(
      segments.begin(), segments.end(), line,
      [](uint64_t l, const Segment &s) { return l < s.firstLine; });
  if (segment == segments.begin())
    return nullptr;
  --segment;
  if (segment->query)
    return segment->queryFor;
  uint64_t scriptLine = segment->scriptLine + (line - segment->firstLine);
  auto command = std::upper_bound(
      commands.begin(), commands.end(), scriptLine,
      [](uint64_t l, const std::pair<uint64_t, Operation *> &c) {
        return l < c.first;
      });
  if (command == commands.begin())
    return nullptr;
  return std::prev(command)->second;
}

Operation *SolverSeat::operationOfError(const std::string &message,
                                        const CommandLines &commands) const {
  std::optional<unsigned long> line = errorLineOf(message);
  if (!line)
    return nullptr;
  return operationAtLine(*line + profile.errorLineOffset, commands);
}

} // namespace zorv::smt::detail
