//===- PieceStream.h - Script text gathered for one Python str ------------===//
//
// The export into a Python str writes its text into pieces of 1 MiB that
// never move, instead of a string that doubles and copies itself as it
// grows; the str is then made at its final size and the pieces copied into
// it once. Text that is all ASCII (nearly every script) needs no decoding.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_PYTHON_PIECESTREAM_H
#define ZORV_PYTHON_PIECESTREAM_H

#include "dravn/raw_ostream.h"

#include <Python.h>

#include <memory>
#include <vector>

namespace zorv::python {

class PieceStream : public dravn::raw_ostream {
public:
  PieceStream() { SetUnbuffered(); }
  ~PieceStream() override = default;

  /// The text as a new str (bytes that are not UTF-8 kept through
  /// surrogateescape), or null with a Python error set. Needs the GIL and
  /// a flushed stream.
  PyObject *toStr() const;

private:
  static constexpr size_t pieceSize = size_t(1) << 20;
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return total; }

  std::vector<std::unique_ptr<char[]>> pieces;
  /// Bytes used in the last piece.
  size_t lastUsed = pieceSize;
  uint64_t total = 0;
  /// The OR of every byte written: below 0x80 means ASCII.
  unsigned char bitsSeen = 0;
};

} // namespace zorv::python

#endif
