//===- SortWriter.h - SMT dialect types written as SMT-LIB sorts ---------===//
#ifndef ZORV_TARGET_SMTLIB_SORTWRITER_H
#define ZORV_TARGET_SMTLIB_SORTWRITER_H

#include "zorv/IR/Types.h"
#include "zorv/Support/IndentedOstream.h"

#include "dravn/StringRef.h"

#include <cstddef>
#include <cstdint>

namespace zorv::smt::detail {

/// Writes `type` as an SMT-LIB sort. Types nest without bound: the sort is
/// written from a worklist, never by recursion. Only SMT types reach it (the
/// scope check admits no other type where a sort is written).
void writeSort(Type type, dravn::raw_ostream &out);

/// The texts of the sorts written lately, by type. A program of many small
/// solver scopes declares the same few sorts in each: their texts are made
/// once and then copied. Types live as long as their context, which
/// outlives an export, and the texts as long as this table.
class SortTexts {
public:
  /// The sort of `type`, or an empty text when it is longer than kept (a
  /// sort is never empty).
  dravn::StringRef textOf(Type type) {
    const void *key = type.getImpl();
    for (const Entry &entry : entries)
      if (entry.type == key)
        return {entry.text, entry.size};
    return add(type);
  }

private:
  dravn::StringRef add(Type type);

  static constexpr unsigned entryCount = 4;
  /// Each entry fills a cache line.
  static constexpr size_t maxText = 64 - sizeof(void *) - 1;
  struct Entry {
    const void *type = nullptr;
    uint8_t size = 0;
    char text[maxText];
  };
  Entry entries[entryCount] = {};
  unsigned next = 0;
};

/// Writes "(declare-sort IDENTIFIER ARITY)" and its line feed.
void writeSortDeclaration(raw_indented_ostream &out,
                          dravn::StringRef identifier, uint32_t arity);

} // namespace zorv::smt::detail

#endif
