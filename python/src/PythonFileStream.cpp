//===- PythonFileStream.cpp - An output stream into a Python binary file --===//
#include "PythonFileStream.h"

namespace py = pybind11;
using namespace zorv::python;

// Forwards each full buffer to the file's write() under the GIL and stores the first exception
// until raiseIfFailed() throws it.
PythonFileStream::PythonFileStream(py::object file)
    : write(file.attr("write")) {
  SetBufferSize(size_t(1) << 20);
}

PythonFileStream::~PythonFileStream() {
  py::gil_scoped_acquire gil;
  // Both members hold Python references, so they are dropped here; their own destructors run after
  // `gil` is gone.
  write = py::object();
  failure.reset();
}

void PythonFileStream::write_impl(const char *data, size_t size) {
  // Counted even after a failure, because the exporter keeps writing.
  position += size;
  if (failure || size == 0)
    return;
  py::gil_scoped_acquire gil;
  try {
    // A raw (unbuffered) file may take fewer bytes than it was given.
    size_t done = 0;
    while (done < size) {
      py::object taken = write(py::bytes(data + done, size - done));
      if (!PyLong_Check(taken.ptr())) // buffered files take everything
        break;
      size_t count = taken.cast<size_t>();
      if (count == 0)
        throw py::value_error("the file took none of the bytes written to it");
      done += count;
    }
  } catch (py::error_already_set &error) {
    failure = std::make_unique<py::error_already_set>(std::move(error));
  } catch (py::builtin_exception &error) {
    // Sets the pybind11 exception, such as the value_error above, as a Python error, which the
    // next line fetches.
    error.set_error();
    failure = std::make_unique<py::error_already_set>();
  }
}

void PythonFileStream::raiseIfFailed() {
  if (failure) {
    std::unique_ptr<py::error_already_set> error = std::move(failure);
    throw std::move(*error);
  }
}
