//===- ResponseReader.h - S-expressions a solver writes back --------------===//
//
// Splits a solver's output into complete responses as it arrives and parses
// each into a flat tree. The output is untrusted: the reader is iterative,
// bounded in size and reports malformed text instead of guessing.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_RESPONSEREADER_H
#define ZORV_SOLVE_RESPONSEREADER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::smt {

/// One parsed response. Nodes are kept in one vector, so that deep or long
/// answers are freed without recursion.
class SExpr {
public:
  enum class Kind : uint8_t { Symbol, Keyword, String, Numeral, Decimal,
                              Binary, Hex, List };
  struct Node {
    Kind kind;
    /// Symbols without their |quotes|, strings without quotes and with
    /// "" read as ", literals as written (#b..., #x... included).
    std::string text;
    std::vector<uint32_t> children;
  };
  using Id = uint32_t;

  Id root() const { return 0; }
  const Node &node(Id id) const { return nodes[id]; }
  Kind kind(Id id) const { return nodes[id].kind; }
  const std::string &text(Id id) const { return nodes[id].text; }
  size_t size(Id id) const { return nodes[id].children.size(); }
  Id child(Id id, size_t i) const { return nodes[id].children[i]; }
  bool isList(Id id) const { return nodes[id].kind == Kind::List; }
  /// Whether `id` is the symbol `name`.
  bool isSymbol(Id id, std::string_view name) const {
    return nodes[id].kind == Kind::Symbol && nodes[id].text == name;
  }
  /// Whether `id` is a list whose first element is the symbol `head`.
  bool isApplication(Id id, std::string_view head) const {
    return isList(id) && size(id) > 0 && isSymbol(child(id, 0), head);
  }
  /// The text of the response as SMT-LIB, re-printed (for messages and
  /// for values that are kept as written).
  std::string print(Id id) const;
  /// The raw text the response was parsed from.
  const std::string &source() const { return raw; }

private:
  friend class ResponseReader;
  std::vector<Node> nodes;
  std::string raw;
};

/// Collects output and hands out complete responses in order.
class ResponseReader {
public:
  /// Responses longer than this are an error rather than a memory hog.
  explicit ResponseReader(size_t maxResponseBytes = size_t(256) << 20)
      : maxResponseBytes(maxResponseBytes) {}

  void append(const char *data, size_t size);
  /// The next complete response, if one has arrived. On malformed output
  /// (a ')' without '(', a control byte, a response over the limit) sets
  /// `error` and returns nothing; the reader is then unusable.
  std::optional<SExpr> take(std::string &error);
  /// Whether text of an unfinished response is waiting.
  bool hasPartial() const;
  /// Everything not yet taken, for messages.
  std::string_view pending() const {
    return std::string_view(buffer).substr(start);
  }

private:
  bool scan(std::string &error);
  std::optional<SExpr> parse(size_t from, size_t to, std::string &error) const;

  std::string buffer;
  size_t maxResponseBytes;
  /// The start of the response being scanned and how far the scan got.
  size_t start = 0, pos = 0;
  /// Scan state at `pos`.
  uint64_t depth = 0;
  enum class State : uint8_t { Between, Atom, String, Quoted, Comment } state =
      State::Between;
  bool begun = false;
  size_t end = 0;
  bool failed = false;
};

} // namespace zorv::smt

#endif
