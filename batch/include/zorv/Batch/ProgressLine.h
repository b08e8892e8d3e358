//===- ProgressLine.h - One self-overwriting status line on a terminal ----===//
//
// "[ 120/1000] 38.2/s, 0:23 left": redrawn in place with a carriage return,
// at most ten times a second, and wiped before other text goes to the same
// terminal so that the two never mix on one line.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_BATCH_PROGRESSLINE_H
#define ZORV_BATCH_PROGRESSLINE_H

#include <chrono>
#include <cstddef>
#include <string>

namespace dravn {
class raw_ostream;
}

namespace zorv::batch {

/// The text of the line (without the carriage return): done/total, the rate
/// so far and the time left at that rate; the time left is "?" until the
/// first input is done.
std::string formatProgress(size_t done, size_t total, double elapsedSeconds);

class ProgressLine {
public:
  using Clock = std::chrono::steady_clock;

  /// Draws on `os` (standard error of a terminal, as a rule). A disabled
  /// line draws nothing at all.
  ProgressLine(dravn::raw_ostream &os, bool enabled);
  ~ProgressLine();
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  bool isEnabled() const { return enabled; }

  /// Records the count; redraws when the last drawing is old enough or
  /// `force` is set.
  void update(size_t done, size_t total, bool force = false);
  /// Wipes the line, if drawn, so that other text can follow; the next
  /// update draws it again.
  void clear();

private:
  dravn::raw_ostream &os;
  bool enabled;
  bool drawn = false;
  Clock::time_point start;
  Clock::time_point lastDrawn;
};

} // namespace zorv::batch

#endif
