//===- ExportBuffer.h - The export's own buffer in front of the caller's --===//
//
// The export writes many short pieces (names, parentheses, let lines). The
// caller's stream may be unbuffered (a string stream appends each piece),
// so every piece would cost a virtual call and a growth check there. The
// export writes into this buffer instead, which hands its text on in large
// writes: when full, before every diagnostic (FlushBeforeDiagnostics), when
// a caller watching the script must see all of it, and at the end. An
// observer counts the lines of its stream as commands are announced, so
// with an observer nothing is held back: the text passes straight on.
// A stream that collects the text (a string) is asked for room for a whole
// large scope once the first part of it shows how long it will be.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_EXPORTBUFFER_H
#define ZORV_TARGET_SMTLIB_EXPORTBUFFER_H

#include "zorv/Support/RoomOstream.h"

#include "dravn/LargeArrayAllocator.h"
#include "dravn/raw_ostream.h"

#include <algorithm>
#include <cstdint>

namespace zorv::smt::detail {

class ExportBuffer : public raw_room_ostream {
public:
  static constexpr size_t bufferSize = 64 * 1024;

  ExportBuffer(dravn::raw_ostream &target, bool buffered) : target(target) {
    if (!buffered) {
      SetUnbuffered();
      return;
    }
    // A block the thread keeps between calls: freed to the heap after
    // every export, it would join the heap's top above the caller's string
    // and tip the top over the allocator's trim threshold, which then gives
    // the string's pages back to the system to be faulted in again (a
    // program of many small scopes, 1.9 MB of text: 930 faults an export).
    storage =
        static_cast<char *>(dravn::detail::allocateLargeArray(bufferSize));
    SetBufferAndMode(storage, bufferSize, BufferKind::ExternalBuffer);
  }
  ~ExportBuffer() override {
    flush();
    if (storage) {
      SetUnbuffered();
      dravn::detail::freeLargeArray(storage, bufferSize);
    }
  }

  /// Hands everything buffered to the caller's stream and flushes that
  /// stream too, so that the text has left both.
  void flushThrough() {
    flush();
    target.flush();
  }

  /// Starts the text of `items` items (the values of a scope); `done`
  /// counts those the writer is through, and lives as long as the plan.
  /// From a little way into a large stretch on, the caller's stream is
  /// told at each hand-over how much is still to come, as far as the text
  /// so far shows: a string then grows to about its final size in one or
  /// two steps, instead of doubling and copying itself again and again.
  void expectItems(const uint64_t &done, uint64_t items) {
    // A small stretch has nothing to plan, and needs not ask the caller's
    // stream where it is: a program of many small scopes starts one each.
    plan = items >= minPlannedItems ? GrowthPlan{&done, tell(), done, items}
                                    : GrowthPlan{};
  }
  /// Ends the plan, before its counter goes away.
  void endItems() { plan = {}; }

private:
  /// A scope of a few thousand values already writes a string of a few
  /// hundred kilobytes, which doubling would copy and fault in four or five
  /// times over.
  static constexpr uint64_t minPlannedItems = uint64_t(1) << 12;

  struct GrowthPlan {
    const uint64_t *done = nullptr;
    uint64_t start = 0, firstDone = 0;
    /// Zero when there is nothing to plan.
    uint64_t items = 0;
  };

  void write_impl(const char *data, size_t size) override {
    if (plan.items)
      planGrowth(size);
    target.write(data, size);
  }

  void planGrowth(size_t size) {
    uint64_t done = *plan.done - plan.firstDone;
    // Before a sixty-fourth of the way the text per item says too little.
    if (done * 64 < plan.items || done >= plan.items)
      return;
    uint64_t written = target.tell() + size - plan.start;
    double rest = double(written) / double(done) * double(plan.items - done);
    // A quarter more than the projection, so that a text a little longer
    // than the part so far does not need another step; but at most some
    // times what is written, so that a script whose first part is far
    // longer per item than the rest (a huge literal first) does not ask
    // for more memory than its whole text will need.
    double limit = double(written) * 16 + double(uint64_t(64) << 20);
    target.reserveExtraSpace(size + uint64_t(std::min(rest * 1.25, limit)));
  }

  uint64_t current_pos() const override { return target.tell(); }

  dravn::raw_ostream &target;
  /// The buffer, when there is one.
  char *storage = nullptr;
  GrowthPlan plan;
};

} // namespace zorv::smt::detail

#endif
