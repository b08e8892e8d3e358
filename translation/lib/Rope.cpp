//===- Rope.cpp - Term texts that are joined without copying -------------===//
#include "Rope.h"

#include "dravn/SmallVector.h"

#include <cstring>

using namespace zorv;
using namespace zorv::smt::detail;

// The base stream is unbuffered, so every write has already reached `pieces` and nothing needs
// flushing here.
RopeBuilder::~RopeBuilder() = default;

RopeBuilder::PendingPiece &RopeBuilder::nextPiece() {
  if (used == pieces.size())
    pieces.emplace_back();
  PendingPiece &piece = pieces[used++];
  piece.text.clear();
  piece.rope = nullptr;
  piece.shift = 0;
  return piece;
}

void RopeBuilder::write_impl(const char *data, size_t size) {
  position += size;
  PendingPiece &piece =
      used && !pieces[used - 1].rope ? pieces[used - 1] : nextPiece();
  piece.text.append(data, size);
}

void RopeBuilder::appendRope(const Rope *rope, unsigned shift) {
  PendingPiece &piece = nextPiece();
  piece.rope = rope;
  piece.shift = shift;
}

namespace {
/// Copies `text` to `stored`, room for its bytes, and makes `out` the
/// piece of that copy.
void storeText(RopePiece &out, std::string_view text, char *stored) {
  if (!text.empty())
    std::memcpy(stored, text.data(), text.size());
  out.text = stored;
  out.size = uint32_t(text.size());
  out.isRope = false;
}

const Rope *makeRope(const RopePiece *pieces, size_t count,
                     dravn::BumpPtrAllocator &arena) {
  auto *rope = arena.allocate<Rope>();
  rope->pieces = pieces;
  rope->numPieces = uint32_t(count);
  return rope;
}
} // namespace

const Rope *RopeBuilder::finish(dravn::BumpPtrAllocator &arena) {
  auto *stored = arena.allocate<RopePiece>(used);
  for (size_t i = 0; i < used; ++i) {
    const PendingPiece &piece = pieces[i];
    RopePiece &out = stored[i];
    if (!piece.rope) {
      storeText(out, piece.text, arena.allocate<char>(piece.text.size()));
      continue;
    }
    out.isRope = true;
    out.rope = piece.rope;
    out.shift = piece.shift;
  }
  return makeRope(stored, used, arena);
}

const Rope *smt::detail::makeTextRope(std::string_view text,
                                      dravn::BumpPtrAllocator &arena) {
  // The rope, its piece and the text, in one allocation: most quantifiers
  // written in place become one of these.
  struct TextRope {
    Rope rope;
    RopePiece piece;
  };
  auto *stored = static_cast<TextRope *>(
      arena.allocate(sizeof(TextRope) + text.size(), alignof(TextRope)));
  storeText(stored->piece, text, reinterpret_cast<char *>(stored + 1));
  stored->rope.pieces = &stored->piece;
  stored->rope.numPieces = 1;
  return &stored->rope;
}

void smt::detail::writeRope(const Rope *rope, raw_indented_ostream &os) {
  static const char blanks[] = "                                        ";
  auto writeBlanks = [&](uint64_t count) {
    // One write, so that the stream indents them like any line content.
    std::string padding;
    if (count < sizeof(blanks)) {
      os.write(blanks, size_t(count));
      return;
    }
    padding.assign(size_t(count), ' ');
    os.write(padding.data(), padding.size());
  };

  // Ropes nest as deep as the chains of inlined terms, so they are walked
  // with an explicit stack; most nest a few levels, which it holds in place.
  struct Frame {
    const Rope *rope;
    uint32_t next;
    uint64_t shift;
  };
  dravn::SmallVector<Frame, 8> stack;
  stack.push_back({rope, 0, 0});
  // The extra blanks still owed to a line that began inside a shifted rope.
  uint64_t owedBlanks = 0;
  while (!stack.empty()) {
    Frame &frame = stack.back();
    if (frame.next == frame.rope->numPieces) {
      stack.pop_back();
      continue;
    }
    const RopePiece &piece = frame.rope->pieces[frame.next++];
    if (piece.isRope) {
      uint64_t shift = frame.shift + piece.shift;
      stack.push_back({piece.rope, 0, shift});
      continue;
    }
    const char *text = piece.text;
    size_t size = piece.size;
    while (size) {
      if (owedBlanks) {
        writeBlanks(owedBlanks);
        owedBlanks = 0;
      }
      if (frame.shift == 0) {
        os.write(text, size);
        break;
      }
      const char *newline =
          static_cast<const char *>(std::memchr(text, '\n', size));
      size_t length = newline ? size_t(newline - text) + 1 : size;
      os.write(text, length);
      if (newline)
        owedBlanks = frame.shift;
      text += length;
      size -= length;
    }
  }
}
