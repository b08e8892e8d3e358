//===- SortWriter.cpp - SMT dialect types written as SMT-LIB sorts -------===//
#include "SortWriter.h"

#include "LineText.h"
#include "SMTLIBSymbols.h"

#include "zorv/Dialect/SMT/SMTTypes.h"

#include "dravn/SmallVector.h"

#include <cstring>

using namespace zorv;
using namespace zorv::smt;
using dravn::StringRef;

namespace {

/// One part of a sort's text, waiting to be written.
struct SortPart {
  // The kind tells which field counts: text for Text and Symbol, number for Number, type for Type.
  // Symbol is kept apart from Text because its characters must go through writeSymbol.
  enum class Kind { Text, Symbol, Number, Type } kind;
  StringRef text;
  int64_t number = 0;
  Type type;
};
using SortParts = dravn::SmallVector<SortPart, 8>;

SortPart text(StringRef text) { return {SortPart::Kind::Text, text, 0, {}}; }
SortPart symbol(StringRef name) {
  return {SortPart::Kind::Symbol, name, 0, {}};
}
SortPart typePart(Type type) { return {SortPart::Kind::Type, {}, 0, type}; }

/// Queues the parts of one type's text, last first: the queue is a stack
/// whose top is the next part to write.
class SortPartVisitor
    : public SMTTypeVisitor<SortPartVisitor, void, SortParts &> {
public:
  void visitSMTType(BoolType, SortParts &parts) {
    parts.push_back(text("Bool"));
  }
  void visitSMTType(IntType, SortParts &parts) { parts.push_back(text("Int")); }
  void visitSMTType(BitVectorType type, SortParts &parts) {
    parts.push_back(text(")"));
    parts.push_back({SortPart::Kind::Number, {}, type.getWidth(), {}});
    parts.push_back(text("(_ BitVec "));
  }
  void visitSMTType(ArrayType type, SortParts &parts) {
    parts.push_back(text(")"));
    parts.push_back(typePart(type.getRangeType()));
    parts.push_back(text(" "));
    parts.push_back(typePart(type.getDomainType()));
    parts.push_back(text("(Array "));
  }
  // Gives the two pieces of a function's signature without parentheses around the whole: Int and
  // Bool to Int becomes "(Int Bool) Int", and an empty domain leaves "() Int".
  void visitSMTType(SMTFuncType type, SortParts &parts) {
    parts.push_back(typePart(type.getRangeType()));
    parts.push_back(text(") "));
    TypeRange domain = type.getDomainTypes();
    for (size_t i = domain.size(); i-- > 0;) {
      parts.push_back(typePart(domain[i]));
      // Pushed after its type, the blank is written before it; the first type, at index 0, gets
      // none.
      if (i)
        parts.push_back(text(" "));
    }
    parts.push_back(text("("));
  }
  void visitSMTType(SortType type, SortParts &parts) {
    TypeRange params = type.getSortParams();
    // A sort without parameters is its bare name; parentheses belong only around a name with
    // arguments, as in "(Pair Int Bool)".
    if (params.empty()) {
      parts.push_back(symbol(type.getIdentifier().getValue()));
      return;
    }
    parts.push_back(text(")"));
    for (size_t i = params.size(); i-- > 0;) {
      parts.push_back(typePart(params[i]));
      parts.push_back(text(" "));
    }
    parts.push_back(symbol(type.getIdentifier().getValue()));
    parts.push_back(text("("));
  }
  void visitInvalidSMTType(Type, SortParts &) {}
};

} // namespace

void smt::detail::writeSort(Type type, dravn::raw_ostream &out) {
  SortPartVisitor parter;
  SortParts parts;
  parts.push_back(typePart(type));
  while (!parts.empty()) {
    // Taken by value, since the visitor pushes onto the same vector and may move its storage.
    // Nested types go on top, so they are written before the closing text queued beneath them.
    SortPart part = parts.back();
    parts.pop_back();
    switch (part.kind) {
    case SortPart::Kind::Text:
      out << part.text;
      break;
    case SortPart::Kind::Symbol:
      writeSymbol(out, part.text);
      break;
    case SortPart::Kind::Number:
      out << part.number;
      break;
    case SortPart::Kind::Type:
      parter.dispatchSMTTypeVisitor(part.type, parts);
      break;
    }
  }
}

// Called by textOf on a miss. The returned text points into the entry, so it holds only until that
// entry is reused, which the fourth add after this one does.
dravn::StringRef smt::detail::SortTexts::add(Type type) {
  LineText<maxText> line;
  writeSort(type, line);
  Entry &entry = entries[next];
  // Entries are replaced in turn, 0, 1, 2, 3 and then 0 again, whatever hits they had since.
  next = (next + 1) % entryCount;
  entry.type = type.getImpl();
  // A text too long to keep is remembered as empty, so that it is not
  // written out again for nothing.
  dravn::StringRef text = line.overflowed() ? dravn::StringRef() : line.text();
  // The cast loses nothing: a kept text has at most maxText characters, 55 with 8-byte pointers.
  entry.size = uint8_t(text.size());
  if (!text.empty())
    std::memcpy(entry.text, text.data(), text.size());
  return {entry.text, entry.size};
}

void smt::detail::writeSortDeclaration(raw_indented_ostream &out,
                                       StringRef identifier, uint32_t arity) {
  out << "(declare-sort ";
  writeSymbol(out, identifier);
  out << " " << arity << ")\n";
}
