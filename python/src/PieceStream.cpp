//===- PieceStream.cpp - Script text gathered for one Python str ----------===//
#include "PieceStream.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace zorv::python;

// Copies incoming text into fixed-size pieces while tracking its length and the OR of its bytes,
// from which toStr() sizes the str and decides whether it must decode.
void PieceStream::write_impl(const char *data, size_t size) {
  total += size;
  while (size) {
    // True on the first write too, as `lastUsed` starts at pieceSize. With 1 byte left, a write of
    // 3 is split into 1 and 2.
    if (lastUsed == pieceSize) {
      pieces.push_back(std::make_unique_for_overwrite<char[]>(pieceSize));
      lastUsed = 0;
    }
    size_t part = std::min(size, pieceSize - lastUsed);
    std::memcpy(pieces.back().get() + lastUsed, data, part);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    unsigned char bits = 0;
    for (size_t i = 0; i < part; ++i)
      bits |= bytes[i];
    bitsSeen |= bits;
    lastUsed += part;
    data += part;
    size -= part;
  }
}

PyObject *PieceStream::toStr() const {
  auto copyInto = [&](char *out) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      size_t used = i + 1 == pieces.size() ? lastUsed : pieceSize;
      std::memcpy(out, pieces[i].get(), used);
      out += used;
    }
  };
  if (bitsSeen < 0x80) {
    // A maximum character of 127 gives a str with one byte per character, so the pieces can be
    // copied straight in.
    PyObject *str = PyUnicode_New(Py_ssize_t(total), 127);
    if (str)
      copyInto(reinterpret_cast<char *>(PyUnicode_1BYTE_DATA(str)));
    return str;
  }
  // Names may hold any bytes; surrogateescape keeps them round-trippable.
  std::string text(total, '\0');
  copyInto(text.data());
  return PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()),
                              "surrogateescape");
}
