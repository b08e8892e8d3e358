//===- Rope.h - Term texts that are joined without copying ---------------===//
//
// A value that is inlined at its single use has its term kept as a rope: a
// list of pieces, each either text or another rope. A user's rope refers to
// its operands' ropes instead of copying them, so a chain of n inlined terms
// costs O(n) to build and to write out, where copying would cost O(n^2).
//
// A rope holds what a raw_indented_ostream would have produced for the
// term. The indentation that a nested rope would have received, had it been
// written into its user's stream as text, is kept as the piece's shift and
// applied when the whole rope is written out.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_ROPE_H
#define ZORV_TARGET_SMTLIB_ROPE_H

#include "zorv/Support/IndentedOstream.h"

#include "dravn/Allocator.h"
#include "dravn/SmallVector.h"
#include "dravn/raw_ostream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::smt::detail {

struct Rope;

/// Text of `size` bytes, or (when `isRope`) a nested rope whose later lines
/// get `shift` more blanks.
struct RopePiece {
  union {
    const char *text;
    const Rope *rope;
  };
  union {
    uint32_t size;
    uint32_t shift;
  };
  bool isRope;
};

/// Lives in an arena and is never changed, so several users may share it.
struct Rope {
  const RopePiece *pieces;
  uint32_t numPieces;
};

/// A stream that records what is written to it, and the ropes placed in it,
/// as a rope. Put a raw_indented_ostream on it to lay the text out.
class RopeBuilder : public dravn::raw_ostream {
public:
  RopeBuilder() : dravn::raw_ostream(/*unbuffered=*/true) {}
  ~RopeBuilder() override;

  /// Places `rope` after the text written so far. The stream that lays out
  /// this text has `shift` as its line indentation now and is in the middle
  /// of a line.
  void appendRope(const Rope *rope, unsigned shift);

  /// The rope of everything recorded, allocated in `arena`.
  const Rope *finish(dravn::BumpPtrAllocator &arena);

  /// Forgets everything recorded, for the next term. The texts keep their
  /// storage, so a builder that is reused allocates little.
  void reset() {
    used = 0;
    position = 0;
  }

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return position; }

  struct PendingPiece {
    std::string text;
    const Rope *rope = nullptr;
    unsigned shift = 0;
  };
  PendingPiece &nextPiece();

  /// The pieces recorded are the first `used`; those after them are kept
  /// from earlier terms for their storage.
  std::vector<PendingPiece> pieces;
  size_t used = 0;
  uint64_t position = 0;
};

/// A rope of the one text `text`, copied into `arena`.
const Rope *makeTextRope(std::string_view text, dravn::BumpPtrAllocator &arena);

/// Writes the text of `rope` to `os`, exactly as writing the rope's text in
/// one piece would: every later line gets the stream's line indentation in
/// front, plus the shifts of the ropes it lies in.
void writeRope(const Rope *rope, raw_indented_ostream &os);

} // namespace zorv::smt::detail

#endif
