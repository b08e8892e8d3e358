//===- StringRef.h - A non-owning reference to text -----------------------===//
#ifndef DRAVN_STRINGREF_H
#define DRAVN_STRINGREF_H

#include "absl/strings/string_view.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace dravn {

/// A pointer and a length: text that someone else owns. Converts freely to and
/// from std::string_view, which provides the algorithms.
class StringRef {
public:
  static constexpr size_t npos = std::string_view::npos;

  constexpr StringRef() = default;
  constexpr StringRef(const char *data, size_t length)
      : view(data, length) {}
  constexpr StringRef(std::string_view view) : view(view) {}
  // A null pointer becomes an empty reference, because building a std::string_view from null is
  // undefined. Otherwise the length runs up to the first NUL; text with embedded NULs needs the
  // pointer-and-length constructor.
  constexpr StringRef(const char *cstr)
      : view(cstr ? std::string_view(cstr) : std::string_view()) {}
  // Points into the string's own buffer, so it dangles once that string is destroyed or
  // reallocates.
  StringRef(const std::string &str) : view(str) {}

  // Not necessarily NUL-terminated, and null for a default-constructed reference; pair it with
  // size().
  constexpr const char *data() const { return view.data(); }
  constexpr size_t size() const { return view.size(); }
  constexpr bool empty() const { return view.empty(); }
  constexpr const char *begin() const { return view.data(); }
  constexpr const char *end() const { return view.data() + view.size(); }
  // The index is not checked: it must be below size(), and front() and back() likewise need
  // non-empty text.
  constexpr char operator[](size_t i) const { return view[i]; }
  constexpr char front() const { return view.front(); }
  constexpr char back() const { return view.back(); }

  std::string str() const { return std::string(view); }
  constexpr operator std::string_view() const { return view; }
  /// For heterogeneous lookups in the hash containers.
  operator absl::string_view() const { return {view.data(), view.size()}; }
  explicit operator std::string() const { return str(); }

  constexpr bool equals(StringRef other) const { return view == other.view; }
  constexpr bool starts_with(StringRef prefix) const {
    // substr cuts the count to what is there, so a prefix longer than the text just compares
    // unequal: "ab" against "abc" is false.
    return view.substr(0, prefix.size()) == prefix.view;
  }
  constexpr bool ends_with(StringRef suffix) const {
    // The size test must come first: with 2 characters and a suffix of 3, the subtraction would
    // wrap around and substr would throw.
    return view.size() >= suffix.size() &&
           view.substr(view.size() - suffix.size()) == suffix.view;
  }
  constexpr size_t find(char c, size_t from = 0) const {
    return view.find(c, from);
  }
  constexpr size_t find(StringRef s, size_t from = 0) const {
    return view.find(s.view, from);
  }
  constexpr size_t find_first_of(StringRef chars, size_t from = 0) const {
    return view.find_first_of(chars.view, from);
  }
  constexpr size_t find_first_not_of(StringRef chars, size_t from = 0) const {
    return view.find_first_not_of(chars.view, from);
  }
  constexpr StringRef substr(size_t start, size_t n = npos) const {
    // std::string_view::substr throws when start is past the end, so start is clamped:
    // "abc".substr(5) becomes substr(3), which is empty. An npos from a failed find gives empty
    // text too.
    start = start < view.size() ? start : view.size();
    return StringRef(view.substr(start, n));
  }
  constexpr StringRef drop_front(size_t n = 1) const { return substr(n); }
  constexpr StringRef take_front(size_t n = 1) const { return substr(0, n); }
  constexpr int compare(StringRef other) const {
    return view.compare(other.view);
  }

  friend constexpr bool operator==(StringRef a, StringRef b) {
    return a.view == b.view;
  }
  friend constexpr auto operator<=>(StringRef a, StringRef b) {
    return a.view <=> b.view;
  }

  template <typename H> friend H AbslHashValue(H h, StringRef s) {
    // Hashes the characters, not the pointer, so references that compare equal hash equally
    // wherever their text lives.
    return H::combine(std::move(h), s.view);
  }

private:
  std::string_view view;
};

} // namespace dravn

template <> struct std::hash<dravn::StringRef> {
  size_t operator()(dravn::StringRef s) const {
    return std::hash<std::string_view>()(s);
  }
};

#endif
