//===- SolverSeat.cpp - One solver of a portfolio and what it was sent ----===//
#include "SolverSeat.h"

#include <algorithm>
#include <cctype>

namespace zorv::smt::detail {

namespace {

/// Text held back beyond this is handed on at the next command's end, so
/// that the solver reads the script while the export writes the rest.
constexpr size_t largeHeldText = size_t(1) << 20;
/// Smaller pieces go through the input itself: a file or a stream costs
/// more than it saves.
constexpr size_t smallestSpoolFile = size_t(64) << 10;

uint64_t countLines(std::string_view text) {
  return uint64_t(std::count(text.begin(), text.end(), '\n'));
}

/// `message` with the first "line N" in it, from `from` on, naming line
/// `line` instead.
std::string withLine(std::string message, size_t from, uint64_t line) {
  size_t at = message.find("line ", from);
  if (at == std::string::npos)
    return message;
  size_t digits = at + 5, end = digits;
  while (end < message.size() &&
         std::isdigit(static_cast<unsigned char>(message[end])))
    ++end;
  if (end == digits)
    return message;
  return message.replace(digits, end - digits, std::to_string(line));
}

} // namespace

bool SolverSeat::start(std::string &error, bool &notFound) {
  stop();
  if (pool)
    running = pool->take(argv);
  if (!running)
    running = SolverProcess::start(argv, error, notFound);
  segments.clear();
  linesSent = 0;
  nextScriptLine = 0;
  pipeRuns.clear();
  pipeLines = 0;
  answer = SeatAnswer();
  streamOpen = false;
  if (running && profile.includeFiles)
    spool = ScriptSpool::create();
  return running != nullptr;
}

void SolverSeat::retire() {
  if (!running)
    return;
  if (pool) {
    // The streams close before the pipes' read ends go with the spool.
    pool->retire(std::move(running));
    stop();
  } else {
    running->signalKill();
  }
}

void SolverSeat::stop() {
  running.reset();
  // The process is gone: nothing reads the files any more.
  spool.reset();
  held.clear();
  streamOpen = false;
}

void SolverSeat::send(std::string_view text, uint64_t scriptLine, bool query,
                      Operation *queryFor) {
  if (!running)
    return;
  if (query || scriptLine != nextScriptLine || segments.empty())
    segments.push_back({linesSent + 1, scriptLine, query, queryFor});
  uint64_t firstLine = linesSent + 1;
  linesSent += countLines(text);
  nextScriptLine = query ? 0 : scriptLine + countLines(text);
  if (!spool) {
    running->queue(text);
    return;
  }
  if (streamOpen && !query) {
    running->queueStream(text);
    return;
  }
  // A query goes on the input, after the stream's text.
  endStream();
  if (held.empty())
    heldLine = firstLine;
  held.append(text.data(), text.size());
  if (query)
    deliver();
  else if (held.size() >= smallestSpoolFile)
    startStream();
}

void SolverSeat::startStream() {
  // One stream at a time: until the last one is written out, text is held
  // back, and goes into a file if it must be delivered before then.
  if (running->streaming())
    return;
  int writeEnd = -1;
  std::optional<std::string> include = spool->openStream(heldLine, writeEnd);
  if (!include)
    return;
  running->attachStream(writeEnd);
  pipeRuns.emplace_back(pipeLines + 1, 0);
  pipeLines += 1;
  running->queue(*include);
  running->queueStream(held);
  held.clear();
  streamOpen = true;
}

void SolverSeat::endStream() {
  if (!streamOpen)
    return;
  running->endStreamWhenWritten();
  streamOpen = false;
}

void SolverSeat::sendScript(std::string_view text, uint64_t scriptLine) {
  send(text, scriptLine, false, nullptr);
}

void SolverSeat::sendQuery(std::string_view text, Operation *op) {
  send(text, 0, true, op);
}

void SolverSeat::deliver() {
  if (!running)
    return;
  endStream();
  if (held.empty())
    return;
  transmit(held, heldLine);
  held.clear();
}

void SolverSeat::deliverLarge() {
  if (held.size() >= largeHeldText)
    deliver();
}

void SolverSeat::answered() {
  if (!spool)
    return;
  // It has read to the end of every stream (or given up on one): close
  // the write end before the read end, so that a write never meets a pipe
  // without readers.
  if (running)
    running->dropStream();
  streamOpen = false;
  spool->releaseAll();
}

void SolverSeat::transmit(std::string_view text, uint64_t firstLine) {
  if (text.size() >= smallestSpoolFile) {
    if (std::optional<std::string> include = spool->write(text, firstLine)) {
      pipeRuns.emplace_back(pipeLines + 1, 0);
      pipeLines += 1;
      running->queue(*include);
      return;
    }
    // A file that cannot be written: the pipe takes the text after all.
  }
  pipeRuns.emplace_back(pipeLines + 1, firstLine);
  pipeLines += countLines(text);
  running->queue(text);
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

std::optional<uint64_t>
SolverSeat::lineOfError(const std::string &message) const {
  std::optional<unsigned long> line = errorLineOf(message);
  if (!line)
    return std::nullopt;
  if (spool) {
    if (std::optional<ScriptSpool::Place> place = spool->locate(message, *line))
      return place->line;
  }
  uint64_t pipeLine = *line + profile.errorLineOffset;
  if (!spool)
    return pipeLine;
  auto run = std::upper_bound(
      pipeRuns.begin(), pipeRuns.end(), pipeLine,
      [](uint64_t l, const std::pair<uint64_t, uint64_t> &r) {
        return l < r.first;
      });
  if (run == pipeRuns.begin() || std::prev(run)->second == 0)
    return std::nullopt;
  --run;
  return run->second + (pipeLine - run->first);
}

Operation *SolverSeat::operationOfError(const std::string &message,
                                        const CommandLines &commands) const {
  std::optional<uint64_t> line = lineOfError(message);
  return line ? operationAtLine(*line, commands) : nullptr;
}

std::string SolverSeat::errorText(const std::string &message) const {
  if (!spool)
    return message;
  std::optional<unsigned long> line = errorLineOf(message);
  if (!line)
    return message;
  std::optional<ScriptSpool::Place> place = spool->locate(message, *line);
  if (!place)
    return message;
  // The line the user would see had the text come through the pipe.
  return withLine(place->message, 0, place->line - profile.errorLineOffset);
}

} // namespace zorv::smt::detail
