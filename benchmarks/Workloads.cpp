//===- Workloads.cpp - Text forms of the workloads ------------------------===//
#include "Workloads.h"

#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstring>

using namespace zorv::bench;

// Writes a workload as text, either textual IR or an SMT-LIB script, and maps workload and
// encoding names. buildWorkload makes the same calls on either builder, which appends to its
// public text string; makeIRText and makeSMTLIBText then move that string out. The IR builder
// keeps no graph, since a term is just a result number. The SMT-LIB builder records nodes, because
// lets can only be laid out once the asserted root is known. Operands must be built before their
// users, and a quantifier's calls must come in the order beginForall, beginPattern, endForall.
const char *zorv::bench::workloadName(Workload w) {
  switch (w) {
  case Workload::Ladder:
    return "ladder";
  case Workload::Chain:
    return "chain";
  case Workload::Tree:
    return "tree";
  case Workload::Quantifiers:
    return "quantifiers";
  case Workload::Scopes:
    return "scopes";
  }
  // Reached only when w holds a value outside the enumerators.
  return "?";
}

// Compares against workloadName, so the accepted spellings follow the printed ones. The match is
// exact, including case, and any other name gives nullopt.
std::optional<Workload> zorv::bench::parseWorkload(const std::string &name) {
  for (Workload w : allWorkloads)
    if (name == workloadName(w))
      return w;
  return std::nullopt;
}

const char *zorv::bench::encodingName(SMTLIBEncoding e) {
  return e == SMTLIBEncoding::Let ? "let" : "flat";
}

namespace {

void appendNumber(std::string &out, uint64_t value) {
  // A uint64_t has at most 20 decimal digits, so to_chars cannot run out of room. It writes no
  // terminator, hence the append by range.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof(digits), value);
  (void)error;
  out.append(digits, end);
}

//===----------------------------------------------------------------------===//
// Textual IR
//===----------------------------------------------------------------------===//

/// Writes each operation as one line of textual IR as soon as it is built.
class IRTextBuilder {
public:
  using Term = uint32_t;
  std::string text;

  // The header is indented before depth grows and endScope lowers depth before its brace, so both
  // stand at the same column.
  void beginScope() { line() += "smt.solver {\n"; ++depth; }
  void endScope() { --depth; line() += "}\n"; }

  Term declareBV(const std::string &name) {
    return declare(name, "bv<32>");
  }
  Term declareIntFun(const std::string &name) {
    return declare(name, "func<(int) -> int>");
  }
  Term bvConst(uint64_t k) {
    Term t = define();
    char digits[16];
    // The mask keeps the value to the eight hex digits that bv<32> needs; k = 10 gives 0000000a.
    std::snprintf(digits, sizeof(digits), "%08llx", (unsigned long long)(k & 0xffffffff));
    text += "smt.bv.constant [value = #x";
    text += digits;
    text += "] : bv<32>\n";
    return t;
  }
  Term bvAdd(Term a, Term b) { return binary("smt.bv.add", a, b, "", "bv<32>"); }
  Term bvUlt(Term a, Term b) {
    return binary("smt.bv.cmp", a, b, " [pred = ult]", "bool");
  }
  Term eq(Term a, Term b) { return binary("smt.eq", a, b, "", "bool"); }
  Term intAdd(Term a, Term b) { return binary("smt.int.add", a, b, "", "int"); }
  Term intGe(Term a, Term b) {
    return binary("smt.int.cmp", a, b, " [pred = ge]", "bool");
  }
  Term apply(Term f, Term a) {
    return binary("smt.apply_func", f, a, "", "int");
  }
  Term intConst(int64_t k) {
    Term t = define();
    text += "smt.int.constant [value = ";
    if (k < 0) {
      text += '-';
      // Negating k directly would overflow for the smallest int64_t. For k = -5 this computes 4
      // and then adds 1 in unsigned arithmetic; for the minimum it yields 2^63.
      appendNumber(text, uint64_t(-(k + 1)) + 1);
    } else {
      appendNumber(text, uint64_t(k));
    }
    text += "] : int\n";
    return t;
  }

  Term beginForall(const std::string &name) {
    // The quantifier's number is taken before its body is written and kept for endForall to
    // return. One field holds it, so quantifiers cannot nest.
    quantifier = define();
    text += "smt.forall [bound_var_names = [\"" + name + "\"]] {\n";
    return blockArgument();
  }
  Term beginPattern(Term body) {
    // The body's operations stand one level in; its yield ends the block.
    line() += "smt.yield(";
    value(body);
    text += ")\n";
    --depth;
    line() += "} {\n";
    // The pattern region has a block argument of its own with a fresh number, so the pattern must
    // use the term returned here, not the one from beginForall.
    return blockArgument();
  }
  Term endForall(Term pattern) {
    line() += "smt.yield(";
    value(pattern);
    text += ")\n";
    --depth;
    line() += "} : bool\n";
    return quantifier;
  }

  void assertTerm(Term t) {
    line() += "smt.assert(";
    value(t);
    text += ")\n";
  }
  void checkSat() {
    line() += "smt.check { smt.yield } { smt.yield } { smt.yield }\n";
  }

private:
  std::string &line() {
    text.append(2 * depth, ' ');
    return text;
  }
  void value(Term t) {
    text += "%v";
    appendNumber(text, t);
  }
  // Leaves the line open after "%vN = "; the caller must finish it with the operation and a
  // newline before another line is begun.
  Term define() {
    Term t = next++;
    line();
    value(t);
    text += " = ";
    return t;
  }
  Term declare(const std::string &name, const char *type) {
    Term t = define();
    text += "smt.declare_fun [name_prefix = \"" + name + "\"] : ";
    text += type;
    text += '\n';
    return t;
  }
  Term binary(const char *op, Term a, Term b, const char *attributes,
              const char *type) {
    Term t = define();
    text += op;
    text += '(';
    value(a);
    text += ", ";
    value(b);
    text += ')';
    text += attributes;
    text += " : ";
    text += type;
    text += '\n';
    return t;
  }
  Term blockArgument() {
    // Block arguments draw from the same counter as results, so a number is never used twice in
    // one text.
    Term arg = next++;
    line() += "^bb0(";
    value(arg);
    text += ": int):\n";
    ++depth;
    return arg;
  }

  Term next = 0, quantifier = 0;
  unsigned depth = 0;
};

//===----------------------------------------------------------------------===//
// SMT-LIB text
//===----------------------------------------------------------------------===//

/// Records the term graph and writes SMT-LIB commands. In the let encoding
/// every assertion binds each operation it reaches once, innermost first;
/// in the flat encoding every operation outside a quantifier is a
/// define-fun of its own as soon as it is built.
class SMTLIBTextBuilder {
public:
  using Term = uint32_t;
  explicit SMTLIBTextBuilder(SMTLIBEncoding encoding) : encoding(encoding) {}
  std::string text;

  void beginScope() {
    // Every script but the first starts with a reset, which drops the earlier declarations. The
    // Scopes workload relies on this, as it declares x and y again in each scope.
    if (scopes++)
      text += "(reset)\n";
    text += "(set-logic ALL)\n";
  }
  void endScope() {}

  Term declareBV(const std::string &name) {
    text += "(declare-const " + name + " (_ BitVec 32))\n";
    return leaf(Sort::BV, name);
  }
  Term declareIntFun(const std::string &name) {
    text += "(declare-fun " + name + " (Int) Int)\n";
    // The sort recorded here is that of the function's result. It is not printed, because sortName
    // is asked only about operations.
    return leaf(Sort::Int, name);
  }
  // Constants produce no command of their own; reference copies the literal to each place of use.
  Term bvConst(uint64_t k) {
    Node node;
    node.kind = Node::Const;
    node.sort = Sort::BV;
    char digits[16];
    std::snprintf(digits, sizeof(digits), "#x%08llx",
                  (unsigned long long)(k & 0xffffffff));
    node.text = digits;
    nodes.push_back(std::move(node));
    return Term(nodes.size() - 1);
  }
  Term bvAdd(Term a, Term b) { return app("bvadd", Sort::BV, a, b); }
  Term bvUlt(Term a, Term b) { return app("bvult", Sort::Bool, a, b); }
  Term eq(Term a, Term b) { return app("=", Sort::Bool, a, b); }
  Term intAdd(Term a, Term b) { return app("+", Sort::Int, a, b); }
  Term intGe(Term a, Term b) { return app(">=", Sort::Bool, a, b); }
  Term apply(Term f, Term a) {
    // An application of f prints as (f a): f is the operator, a the only
    // argument.
    Term t = app(nullptr, Sort::Int, f, a);
    // Must be set before flush, because writeTerm would otherwise print the null operator. That is
    // why app returns early when op is null.
    nodes[t].unaryApplication = true;
    return flush(t);
  }
  Term intConst(int64_t k) {
    Node node;
    node.kind = Node::Const;
    node.sort = Sort::Int;
    // A negative literal is the negation of its magnitude.
    node.text = k < 0 ? "(- " + std::to_string(uint64_t(-(k + 1)) + 1) + ")"
                      : std::to_string(k);
    nodes.push_back(std::move(node));
    return Term(nodes.size() - 1);
  }

  Term beginForall(const std::string &name) {
    assert(!inQuantifier);
    // While this is set, flush writes nothing: a define-fun without arguments stands outside the
    // quantifier and could not mention the bound variable.
    inQuantifier = true;
    boundVar = leaf(Sort::Int, name);
    return boundVar;
  }
  Term beginPattern(Term body) {
    quantifierBody = body;
    // The pattern refers to the same bound variable.
    return boundVar;
  }
  Term endForall(Term pattern) {
    // Cleared before flush, so that in the flat encoding the finished quantifier itself gets a
    // define-fun.
    inQuantifier = false;
    Node node;
    node.kind = Node::Forall;
    node.sort = Sort::Bool;
    node.a = boundVar;
    node.b = quantifierBody;
    node.pattern = pattern;
    nodes.push_back(std::move(node));
    return flush(Term(nodes.size() - 1));
  }

  void assertTerm(Term t) {
    text += "(assert ";
    if (encoding == SMTLIBEncoding::Flat) {
      reference(t);
    } else {
      // Eight is the width of "(assert ", so later lets line up under the first. For x + y < x the
      // lets bind t0 to (bvadd x y) and t1 to (bvult t0 x), the reference prints t1, and two
      // parentheses close them.
      indent = 8;
      size_t lets = writeLets(t);
      reference(t);
      text.append(lets, ')');
    }
    text += ")\n";
  }
  void checkSat() { text += "(check-sat)\n"; }

private:
  enum class Sort : uint8_t { Bool, Int, BV };
  // Operands are indexes into nodes and refer to entries added earlier, so the graph has no
  // cycles. A Forall keeps its bound variable in a and its body in b; a function application keeps
  // the function in a and the argument in b.
  struct Node {
    enum Kind : uint8_t { Leaf, Const, App, Forall } kind = App;
    Sort sort = Sort::Bool;
    bool unaryApplication = false;
    const char *op = nullptr;
    Term a = 0, b = 0, pattern = 0;
    /// Leaf name, constant literal or bound name.
    std::string text;
    /// The assertion that last bound this node, and its let name.
    uint32_t stamp = 0;
    // Meaningful only together with stamp: zero means never bound, all ones means named by a
    // define-fun, and other values are the number of the writeLets call that bound the node.
    uint32_t letName = 0;
  };

  static const char *sortName(Sort s) {
    return s == Sort::Bool ? "Bool" : s == Sort::Int ? "Int" : "(_ BitVec 32)";
  }
  Term leaf(Sort sort, const std::string &name) {
    Node node;
    node.kind = Node::Leaf;
    node.sort = sort;
    node.text = name;
    nodes.push_back(std::move(node));
    return Term(nodes.size() - 1);
  }
  Term app(const char *op, Sort sort, Term a, Term b) {
    Node node;
    node.op = op;
    node.sort = sort;
    node.a = a;
    node.b = b;
    nodes.push_back(std::move(node));
    Term t = Term(nodes.size() - 1);
    return op ? flush(t) : t;
  }
  /// In the flat encoding, an operation outside a quantifier becomes its
  /// own define-fun.
  Term flush(Term t) {
    if (encoding != SMTLIBEncoding::Flat || inQuantifier)
      return t;
    Node &node = nodes[t];
    node.letName = nextName++;
    // All ones matches in every later reference, whereas a let's stamp counts only while stampNow
    // equals it.
    node.stamp = ~0u;
    text += "(define-fun t";
    appendNumber(text, node.letName);
    text += " () ";
    text += sortName(node.sort);
    text += ' ';
    writeTerm(t);
    text += ")\n";
    return t;
  }

  /// The text that stands for t where it is used.
  void reference(Term t) {
    const Node &node = nodes[t];
    if (node.kind == Node::Leaf || node.kind == Node::Const) {
      text += node.text;
    } else if (node.stamp != 0 &&
               (node.stamp == stampNow || node.stamp == ~0u)) {
      text += 't';
      appendNumber(text, node.letName);
    } else {
      // A term without a current name is written out in full. In the flat encoding this happens
      // inside quantifiers, where shared operations are repeated at each use.
      writeTerm(t);
    }
  }
  /// The operator applied to the references of the operands; quantifier
  /// bodies get lets of their own in the let encoding.
  void writeTerm(Term t) {
    const Node &node = nodes[t];
    if (node.kind == Node::Forall) {
      text += "(forall ((";
      text += nodes[node.a].text;
      text += " Int)) (! ";
      if (encoding == SMTLIBEncoding::Let) {
        unsigned saved = indent;
        indent += 8;
        // The body's lets must open inside the forall, since they may mention the bound variable.
        // They are closed before the pattern is written.
        size_t lets = writeLets(node.b);
        reference(node.b);
        text.append(lets, ')');
        indent = saved;
      } else {
        reference(node.b);
      }
      text += " :pattern (";
      reference(node.pattern);
      text += ")))";
      return;
    }
    text += '(';
    if (node.unaryApplication) {
      reference(node.a);
      text += ' ';
      reference(node.b);
    } else {
      text += node.op;
      text += ' ';
      reference(node.a);
      text += ' ';
      reference(node.b);
    }
    text += ')';
  }

  /// Binds every operation that `root` reaches and that is not bound in
  /// this assertion yet, operands first; returns how many lets it opened.
  size_t writeLets(Term root) {
    uint32_t stamp = ++stampCounter;
    stampNow = stamp;
    size_t lets = 0;
    // An explicit stack replaces recursion, because a Chain or Ladder of size n is about n
    // operations deep.
    std::vector<std::pair<Term, bool>> stack{{root, false}};
    while (!stack.empty()) {
      auto [t, expanded] = stack.back();
      stack.pop_back();
      Node &node = nodes[t];
      if (node.kind == Node::Leaf || node.kind == Node::Const ||
          node.stamp == stamp || node.stamp == ~0u)
        continue;
      // An operation goes back on the stack under its operands and is written at its second visit,
      // when they are bound. An operand shared by several users may be stacked more than once; the
      // stamp test drops the later copies. A quantifier is not expanded, so its body stays out of
      // these lets.
      if (!expanded && node.kind == Node::App) {
        stack.push_back({t, true});
        stack.push_back({node.a, false});
        stack.push_back({node.b, false});
        continue;
      }
      // The first let continues the line the caller began, so only later ones are indented.
      if (lets)
        text.append(indent, ' ');
      text += "(let ((t";
      node.letName = nextName++;
      appendNumber(text, node.letName);
      text += ' ';
      // Operands are bound already, so this writes names only; a
      // quantifier writes its body with lets of its own.
      writeTerm(t);
      text += "))\n";
      node.stamp = stamp;
      // Writing a quantifier runs a nested writeLets that leaves its own number in stampNow.
      // Without restoring it, reference would no longer recognise the names bound here and would
      // write those terms out in full.
      stampNow = stamp;
      ++lets;
    }
    if (lets)
      text.append(indent, ' ');
    stampNow = stamp;
    // The caller must append this many closing parentheses after the term that uses the names.
    return lets;
  }

  SMTLIBEncoding encoding;
  std::vector<Node> nodes;
  unsigned scopes = 0, indent = 8;
  uint32_t nextName = 0, stampCounter = 0, stampNow = 0;
  bool inQuantifier = false;
  Term boundVar = 0, quantifierBody = 0;
};

} // namespace

std::string zorv::bench::makeIRText(Workload w, size_t n) {
  IRTextBuilder builder;
  buildWorkload(w, n, builder);
  // The text is a member, so without the move the return would copy the whole string.
  return std::move(builder.text);
}

std::string zorv::bench::makeSMTLIBText(Workload w, size_t n,
                                        SMTLIBEncoding encoding) {
  SMTLIBTextBuilder builder(encoding);
  buildWorkload(w, n, builder);
  return std::move(builder.text);
}
