//===- TermFunctions.h - Operations of terms beyond the operators ---------===//
#ifndef ZORV_PYTHON_TERMFUNCTIONS_H
#define ZORV_PYTHON_TERMFUNCTIONS_H

#include "Sorts.h"
#include "Terms.h"

#include <pybind11/pybind11.h>

namespace zorv::python {

Term concatTerms(pybind11::args terms);
Term extractBits(const Term &term, int64_t high, int64_t low);
Term repeatBits(const Term &term, int64_t count);
Term selectElement(const Term &array, pybind11::object index);
Term storeElement(const Term &array, pybind11::object index,
                  pybind11::object value);
Term applyFunction(const Term &function, pybind11::args args);
/// The array of sort `sort` that holds `value` at every index.
Term constArray(TermMaker &maker, const Sort &sort, pybind11::handle value);

/// The free functions: And, Or, If, Distinct, Concat, ...
void registerTermFunctions(pybind11::module_ &m);

} // namespace zorv::python

#endif
