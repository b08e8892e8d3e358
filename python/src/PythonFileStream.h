//===- PythonFileStream.h - An output stream into a Python binary file ----===//
//
// The export runs without the GIL; this stream gathers its text in a large
// buffer and takes the GIL only to hand each full buffer to the file's
// write(). The export cannot be stopped from inside, so after a failed
// write the stream drops the rest and keeps the error for the caller.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_PYTHON_PYTHONFILESTREAM_H
#define ZORV_PYTHON_PYTHONFILESTREAM_H

#include "dravn/raw_ostream.h"

#include <pybind11/pybind11.h>

#include <memory>

namespace zorv::python {

class PythonFileStream : public dravn::raw_ostream {
public:
  explicit PythonFileStream(pybind11::object file);
  ~PythonFileStream() override;

  /// Raises the error of the first failed write, if there was one. Call
  /// with the GIL after flush().
  void raiseIfFailed();

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return position; }

  pybind11::object write;
  uint64_t position = 0;
  std::unique_ptr<pybind11::error_already_set> failure;
};

} // namespace zorv::python

#endif
