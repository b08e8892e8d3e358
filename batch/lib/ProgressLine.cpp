//===- ProgressLine.cpp - One self-overwriting status line on a terminal --===//
#include "zorv/Batch/ProgressLine.h"

#include "dravn/raw_ostream.h"

#include <cmath>
#include <cstdio>

namespace zorv::batch {

namespace {

// Rounds to whole seconds first, so the fields carry correctly: 59.7 gives "1:00", and 3725 gives
// "1:02:05".
std::string formatDuration(double seconds) {
  long total = long(std::lround(seconds));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", total / 3600,
                  total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof(text), "%ld:%02ld", total / 60, total % 60);
  return text;
}

// Wipes the terminal line the cursor is on and returns to its start.
constexpr const char *eraseLine = "\r\033[K";

} // namespace

std::string formatProgress(size_t done, size_t total, double elapsedSeconds) {
  std::string totalText = std::to_string(total);
  std::string doneText = std::to_string(done);
  std::string line = "[";
  // Pads the count to the width of the total so the line does not shift as it grows: 120 of 1000
  // gets one leading space.
  line.append(totalText.size() > doneText.size()
                  ? totalText.size() - doneText.size()
                  : 0,
              ' ');
  line += doneText + "/" + totalText + "] ";
  // With no time elapsed the rate is 0, which selects "?" below and avoids a division by zero. For
  // 120 of 1000 after 10 seconds, the rate is 12.0/s and 880 / 12 rounds to "1:13". `done` must
  // not exceed `total`, as the difference is unsigned.
  double rate = elapsedSeconds > 0 ? double(done) / elapsedSeconds : 0;
  char rateText[32];
  std::snprintf(rateText, sizeof(rateText), "%.1f/s", rate);
  line += rateText;
  line += ", ";
  if (done == 0 || rate <= 0)
    line += "?";
  else
    line += formatDuration(double(total - done) / rate);
  line += " left";
  return line;
}

ProgressLine::ProgressLine(dravn::raw_ostream &os, bool enabled)
    : os(os), enabled(enabled), start(Clock::now()), lastDrawn() {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::update(size_t done, size_t total, bool force) {
  if (!enabled)
    return;
  Clock::time_point now = Clock::now();
  // After `clear` the line is not drawn, so the next update draws at once, whatever the interval.
  if (drawn && !force && now - lastDrawn < std::chrono::milliseconds(100))
    return;
  double elapsed = std::chrono::duration<double>(now - start).count();
  os << eraseLine << formatProgress(done, total, elapsed);
  os.flush();
  drawn = true;
  lastDrawn = now;
}

void ProgressLine::clear() {
  if (!enabled || !drawn)
    return;
  os << eraseLine;
  os.flush();
  drawn = false;
}

} // namespace zorv::batch
