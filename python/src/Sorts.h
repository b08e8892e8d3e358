//===- Sorts.h - Sorts as Python values -----------------------------------===//
//
// A `zorv.Sort` belongs to no module: it is a type uniqued in one context of
// the process that holds only types, so equal sorts are one object and
// compare by pointer. A module makes its own copy of a sort the first time
// one of its terms needs it.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_PYTHON_SORTS_H
#define ZORV_PYTHON_SORTS_H

#include "zorv/IR/Types.h"

#include <pybind11/pybind11.h>

#include <string>

namespace zorv {
class ZORVContext;
}

namespace zorv::python {

/// The context that holds the types of every `zorv.Sort`.
ZORVContext &sortContext();

/// `type` rebuilt in `target` (any depth, without recursion); null for a
/// type that is no SMT sort.
Type translateType(Type type, ZORVContext &target);

/// The Python value of a sort: a type of sortContext().
struct Sort {
  Type type;
};

/// The sort written the way Python code makes it: "BitVec(8)",
/// "Array(Int, Bool)", "Func([Int], Sort('S'))".
std::string describeSort(Type type);

void registerSorts(pybind11::module_ &m);

} // namespace zorv::python

#endif
