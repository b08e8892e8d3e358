//===- ResponseReader.cpp - S-expressions a solver writes back ------------===//
#include "zorv/Solve/ResponseReader.h"

#include <cstdio>

namespace zorv::smt {

namespace {

// Cuts the text a solver writes back into complete S-expressions and turns each one into a tree of
// nodes. Bytes enter through append in pieces of any size; take runs scan, which resumes at pos
// with the state and depth it had before, and once scan has marked [start, end) parse builds the
// nodes from that range. The three marks are offsets into buffer, so append has to shift them
// together when it drops taken bytes. After an error take returns nothing and scans no further.
// print goes the other way, from a node back to text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDelimiter(char c) {
  return isSpace(c) || c == '(' || c == ')' || c == '"' || c == ';' || c == '|';
}

bool isControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f;
}

// The text must not be empty, since its first character is read at once. "12" is a numeral and
// "1.5" a decimal, while ".5", "1." and "1.2.3" fall through to symbols, as does a bare "#b" with
// no digits after it.
SExpr::Kind classifyAtom(std::string_view text) {
  if (text.front() == ':')
    return SExpr::Kind::Keyword;
  if (text.size() > 2 && text[0] == '#' && text[1] == 'b')
    return SExpr::Kind::Binary;
  if (text.size() > 2 && text[0] == '#' && text[1] == 'x')
    return SExpr::Kind::Hex;
  bool digits = true, dot = false;
  for (char c : text) {
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    digits = digits && c >= '0' && c <= '9';
  }
  if (digits && text.front() != '.' && text.back() != '.')
    return dot ? SExpr::Kind::Decimal : SExpr::Kind::Numeral;
  return SExpr::Kind::Symbol;
}

// Tells print which symbols can stand without bars: one holding a blank, such as a b, would read
// back as two atoms, and one starting with a digit could read back as a number.
bool isSimpleSymbolText(const std::string &text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
    return false;
  for (char c : text)
    if (isDelimiter(c) || isControl((unsigned char)c) || c == '\\')
      return false;
  return true;
}

} // namespace

std::string SExpr::print(Id id) const {
  std::string out;
  // Each entry is a node and how many of its children are printed.
  std::vector<std::pair<Id, size_t>> stack{{id, 0}};
  while (!stack.empty()) {
    auto &[current, next] = stack.back();
    const Node &n = nodes[current];
    if (n.kind != Kind::List) {
      if (n.kind == Kind::String) {
        out += '"';
        for (char c : n.text)
          out += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += '"';
      } else if (n.kind == Kind::Symbol && !isSimpleSymbolText(n.text)) {
        out += "|" + n.text + "|";
      } else {
        out += n.text;
      }
      stack.pop_back();
      continue;
    }
    if (next == 0)
      out += '(';
    // An empty list gets both brackets in the same round, because next and the child count are
    // both 0.
    if (next == n.children.size()) {
      out += ')';
      stack.pop_back();
      continue;
    }
    if (next)
      out += ' ';
    // The index is advanced before the push: emplace_back may move the stack's storage, after
    // which current and next no longer refer to anything.
    Id childId = n.children[next++];
    stack.emplace_back(childId, 0);
  }
  return out;
}

void ResponseReader::append(const char *data, size_t size) {
  // Drop what was taken once it is most of the buffer.
  if (start > 0 && start >= buffer.size() / 2) {
    buffer.erase(0, start);
    pos -= start;
    // end can lie behind start when blanks were skipped after the last taken response. With end 60
    // and start 62 it becomes 0 instead of wrapping around.
    end -= end >= start ? start : end;
    start = 0;
  }
  buffer.append(data, size);
}

bool ResponseReader::hasPartial() const {
  for (size_t i = start; i < buffer.size(); ++i)
    if (!isSpace(buffer[i]))
      return true;
  return false;
}

/// Advances the scan; true when [start, end) holds a complete response.
bool ResponseReader::scan(std::string &error) {
  while (pos < buffer.size()) {
    char c = buffer[pos];
    // This test comes before the state is looked at, so a control byte is refused inside strings
    // and comments too.
    if (isControl((unsigned char)c)) {
      char text[64];
      std::snprintf(text, sizeof text, "unexpected byte 0x%02x",
                    unsigned((unsigned char)c));
      error = text;
      return false;
    }
    if (begun && pos - start > maxResponseBytes) {
      error = "response longer than " + std::to_string(maxResponseBytes) +
              " bytes";
      return false;
    }
    switch (state) {
    case State::Comment:
      if (c == '\n')
        state = State::Between;
      ++pos;
      // A comment ahead of a response moves start along, so it neither counts toward the length
      // limit nor ends up in the raw text.
      if (!begun)
        start = pos;
      continue;
    case State::String:
      if (c == '"') {
        if (pos + 1 >= buffer.size())
          return false; // "" or the end: wait for the next byte
        if (buffer[pos + 1] == '"') {
          pos += 2;
          continue;
        }
        state = State::Between;
        ++pos;
        if (depth == 0) {
          end = pos;
          return true;
        }
        continue;
      }
      ++pos;
      continue;
    case State::Quoted:
      ++pos;
      if (c == '|') {
        state = State::Between;
        if (depth == 0) {
          end = pos;
          return true;
        }
      }
      continue;
    case State::Atom:
      // A bare atom is complete only once a delimiter follows it: "sat" with nothing after it may
      // still grow, so scan waits for more input.
      if (isDelimiter(c)) {
        state = State::Between;
        if (depth == 0) {
          end = pos;
          return true;
        }
        continue; // the delimiter is read as Between
      }
      ++pos;
      continue;
    case State::Between:
      break;
    }
    if (isSpace(c)) {
      ++pos;
      if (!begun)
        start = pos;
      continue;
    }
    if (c == ';') {
      state = State::Comment;
      ++pos;
      continue;
    }
    if (!begun) {
      begun = true;
      start = pos;
    }
    if (c == '(') {
      ++depth;
      ++pos;
      continue;
    }
    if (c == ')') {
      if (depth == 0) {
        error = "')' without '('";
        return false;
      }
      ++pos;
      if (--depth == 0) {
        end = pos;
        return true;
      }
      continue;
    }
    state = c == '"' ? State::String : c == '|' ? State::Quoted : State::Atom;
    ++pos;
  }
  return false;
}

std::optional<SExpr> ResponseReader::take(std::string &error) {
  if (failed)
    return std::nullopt;
  if (!scan(error)) {
    // scan returns false both for an error and for a response that is not finished yet; only the
    // error text tells them apart, so callers must pass in an empty string.
    failed = !error.empty();
    return std::nullopt;
  }
  std::optional<SExpr> result = parse(start, end, error);
  // The next scan begins right behind this response; its bytes stay in the buffer until append
  // drops them.
  start = pos = end;
  begun = false;
  state = State::Between;
  depth = 0;
  if (!result)
    failed = true;
  return result;
}

// Relies on scan having found the range complete: brackets balance and quotes are closed, so
// neither the pop of open nor the search for a closing bar needs a check.
std::optional<SExpr> ResponseReader::parse(size_t from, size_t to,
                                           std::string &error) const {
  SExpr result;
  result.raw.assign(buffer, from, to - from);
  std::vector<SExpr::Id> open;
  auto add = [&](SExpr::Kind kind, std::string text) {
    SExpr::Id id = SExpr::Id(result.nodes.size());
    result.nodes.push_back({kind, std::move(text), {}});
    // Parents refer to children by index, which stays valid when nodes grows. The first node added
    // is the outermost one, with id 0.
    if (!open.empty())
      result.nodes[open.back()].children.push_back(id);
    return id;
  };
  const std::string &s = result.raw;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (isSpace(c)) {
      ++i;
    } else if (c == ';') {
      while (i < s.size() && s[i] != '\n')
        ++i;
    } else if (c == '(') {
      open.push_back(add(SExpr::Kind::List, {}));
      ++i;
    } else if (c == ')') {
      open.pop_back();
      ++i;
    } else if (c == '"') {
      std::string text;
      for (++i; i < s.size(); ++i) {
        if (s[i] == '"') {
          // A doubled quote stands for one quote character, so "a""b" is stored as a"b; print
          // doubles it again.
          if (i + 1 < s.size() && s[i + 1] == '"') {
            text += '"';
            ++i;
            continue;
          }
          break;
        }
        text += s[i];
      }
      ++i;
      add(SExpr::Kind::String, std::move(text));
    } else if (c == '|') {
      size_t close = s.find('|', i + 1);
      add(SExpr::Kind::Symbol, s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      size_t j = i;
      while (j < s.size() && !isDelimiter(s[j]))
        ++j;
      std::string text = s.substr(i, j - i);
      SExpr::Kind kind = classifyAtom(text);
      add(kind, std::move(text));
      i = j;
    }
  }
  if (result.nodes.empty()) {
    error = "empty response";
    return std::nullopt;
  }
  return result;
}

} // namespace zorv::smt
