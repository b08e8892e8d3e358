//===- SortWriter.h - SMT dialect types written as SMT-LIB sorts ---------===//
#ifndef ZORV_TARGET_SMTLIB_SORTWRITER_H
#define ZORV_TARGET_SMTLIB_SORTWRITER_H

#include "zorv/IR/Types.h"
#include "zorv/Support/IndentedOstream.h"

#include "dravn/StringRef.h"

#include <cstdint>

namespace zorv::smt::detail {

/// Writes `type` as an SMT-LIB sort. Types nest without bound: the sort is
/// written from a worklist, never by recursion. Only SMT types reach it (the
/// scope check admits no other type where a sort is written).
void writeSort(Type type, dravn::raw_ostream &out);

/// Writes "(declare-sort IDENTIFIER ARITY)" and its line feed.
void writeSortDeclaration(raw_indented_ostream &out,
                          dravn::StringRef identifier, uint32_t arity);

} // namespace zorv::smt::detail

#endif
