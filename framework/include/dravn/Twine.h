//===- Twine.h - Lazy concatenation of text pieces ------------------------===//
//
// A Twine is a binary tree of references to text and numbers that is only
// rendered when needed. Like every reference type it must not outlive the
// temporaries it was built from: pass it as `const Twine &` and render it
// before the full expression ends.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_TWINE_H
#define DRAVN_TWINE_H

#include "dravn/SmallVector.h"
#include "dravn/StringRef.h"

#include <cstdint>
#include <string>

namespace dravn {

class raw_ostream;

class Twine {
  enum class Kind : uint8_t { Empty, Twine, Text, Unsigned, Signed, Char };
public:
  Twine() : lhsKind(Kind::Empty), rhsKind(Kind::Empty) {}
  Twine(const char *text) : lhsKind(Kind::Text) { lhs.text = StringRef(text); }
  Twine(StringRef text) : lhsKind(Kind::Text) { lhs.text = text; }
  Twine(const std::string &text) : lhsKind(Kind::Text) {
    lhs.text = StringRef(text);
  }
  Twine(std::string_view text) : lhsKind(Kind::Text) {
    lhs.text = StringRef(text);
  }
  explicit Twine(char c) : lhsKind(Kind::Char) { lhs.character = c; }
  explicit Twine(uint64_t n) : lhsKind(Kind::Unsigned) { lhs.unsignedValue = n; }
  explicit Twine(unsigned n) : Twine(uint64_t(n)) {}
  explicit Twine(int64_t n) : lhsKind(Kind::Signed) { lhs.signedValue = n; }
  explicit Twine(int n) : Twine(int64_t(n)) {}

  Twine(const Twine &) = default;
  Twine &operator=(const Twine &) = default;

  /// Leaves are copied into the new node, so `"a" + ref` stays valid after
  /// the temporaries of its operands are gone; deeper operands are
  /// referenced.
  Twine concat(const Twine &suffix) const {
    Twine result;
    if (rhsKind == Kind::Empty) {
      result.lhs = lhs;
      result.lhsKind = lhsKind;
    } else {
      result.lhs.twine = this;
      result.lhsKind = Kind::Twine;
    }
    if (suffix.rhsKind == Kind::Empty) {
      result.rhs = suffix.lhs;
      result.rhsKind = suffix.lhsKind;
    } else {
      result.rhs.twine = &suffix;
      result.rhsKind = Kind::Twine;
    }
    return result;
  }

  /// Whether the whole Twine is one piece of text, which can then be used
  /// without rendering.
  bool isSingleStringRef() const {
    return (lhsKind == Kind::Text && rhsKind == Kind::Empty) ||
           (lhsKind == Kind::Empty && rhsKind == Kind::Empty);
  }
  StringRef getSingleStringRef() const {
    return lhsKind == Kind::Text ? lhs.text : StringRef();
  }

  /// Appends the rendered text to `out`.
  template <size_t N> void toVector(SmallVector<char, N> &out) const {
    renderInto([&](const char *data, size_t size) {
      out.insert(out.end(), data, data + size);
    });
  }
  /// Renders into `storage` unless the Twine is one piece already.
  template <size_t N> StringRef toStringRef(SmallVector<char, N> &storage) const {
    if (isSingleStringRef())
      return getSingleStringRef();
    toVector(storage);
    return StringRef(storage.data(), storage.size());
  }
  std::string str() const;
  void print(raw_ostream &os) const;

private:
  union Piece {
    const Twine *twine;
    StringRef text;
    uint64_t unsignedValue;
    int64_t signedValue;
    char character;
    Piece() : twine(nullptr) {}
  };

  template <typename Sink> void renderInto(Sink &&sink) const {
    renderPiece(lhs, lhsKind, sink);
    renderPiece(rhs, rhsKind, sink);
  }
  template <typename Sink>
  static void renderPiece(const Piece &p, Kind kind, Sink &sink) {
    char digits[24];
    switch (kind) {
    case Kind::Empty:
      return;
    case Kind::Twine:
      p.twine->renderInto(sink);
      return;
    case Kind::Text:
      sink(p.text.data(), p.text.size());
      return;
    case Kind::Char:
      sink(&p.character, 1);
      return;
    case Kind::Unsigned:
    case Kind::Signed: {
      bool negative = kind == Kind::Signed && p.signedValue < 0;
      uint64_t magnitude = kind == Kind::Unsigned ? p.unsignedValue
                           : negative ? 0 - uint64_t(p.signedValue)
                                      : uint64_t(p.signedValue);
      char *end = digits + sizeof(digits), *cur = end;
      do {
        *--cur = char('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude);
      if (negative)
        *--cur = '-';
      sink(cur, size_t(end - cur));
      return;
    }
    }
  }

  Piece lhs, rhs;
  Kind lhsKind = Kind::Empty, rhsKind = Kind::Empty;
};

inline Twine operator+(const Twine &lhs, const Twine &rhs) {
  return lhs.concat(rhs);
}
inline Twine operator+(const char *lhs, const StringRef &rhs) {
  return Twine(lhs).concat(rhs);
}
inline Twine operator+(const StringRef &lhs, const char *rhs) {
  return Twine(lhs).concat(rhs);
}

} // namespace dravn

#endif
