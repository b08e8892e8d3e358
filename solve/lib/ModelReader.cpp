//===- ModelReader.cpp - Typed values from a solver's model answers -------===//
#include "zorv/Solve/ModelReader.h"
#include "zorv/Solve/Evaluator.h"

#include "zorv/Dialect/SMT/SMTTypes.h"

#include <cctype>
#include <unordered_set>

using dravn::APInt;

namespace zorv::smt {

namespace {

/// Types nest only as deep as the program wrote them; a deeper answer is
/// not a value of the type asked for.
constexpr unsigned maxValueDepth = 256;

// A simple symbol can be written without bars. It must not be empty or start with a digit: x!0
// passes, while 0x and "a b" do not.
bool isSimpleSymbol(const std::string &text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
    return false;
  // The cast matters because std::isalnum is undefined for negative char values, which bytes above
  // 127 can be.
  for (char c : text)
    if (!(std::isalnum((unsigned char)c) ||
          std::string_view("~!@$%^&*_-+=<>.?/").find(c) !=
              std::string_view::npos))
      return false;
  return true;
}

std::string symbolText(const std::string &text) {
  return isSimpleSymbol(text) ? text : "|" + text + "|";
}

// Shortens a term for an error message: text over 80 characters is cut to 77 plus three dots, so
// the result is at most 80 long.
std::string describe(const SExpr &answer, SExpr::Id term) {
  std::string text = answer.print(term);
  if (text.size() > 80)
    text = text.substr(0, 77) + "...";
  return text;
}

// Accepts the three SMT-LIB spellings of a bit-vector: #b0101, #x1F and (_ bv5 8). The width the
// literal states must equal the one asked for; nothing is extended or truncated.
std::optional<GroundValue> readBitVector(const SExpr &answer, SExpr::Id term,
                                         unsigned width) {
  std::string digits;
  unsigned radix = 0, bits = 0;
  const std::string &text = answer.text(term);
  if (answer.kind(term) == SExpr::Kind::Binary) {
    digits = text.substr(2), radix = 2, bits = unsigned(digits.size());
  } else if (answer.kind(term) == SExpr::Kind::Hex) {
    // After the two-character prefix each hex digit stands for four bits, so #x1F has width 8 and
    // is refused for a 5-bit type, although its value would fit.
    digits = text.substr(2), radix = 16, bits = unsigned(digits.size() * 4);
  } else if (answer.isList(term) && answer.size(term) == 3 &&
             answer.isSymbol(answer.child(term, 0), "_") &&
             answer.text(answer.child(term, 1)).rfind("bv", 0) == 0 &&
             answer.kind(answer.child(term, 2)) == SExpr::Kind::Numeral) {
    // (_ bvN W)
    std::optional<APInt> n =
        APInt::fromDecimal(answer.text(answer.child(term, 1)).substr(2));
    std::optional<APInt> w = APInt::fromDecimal(answer.text(answer.child(term, 2)));
    if (!n || !w || n->isNegative() || !(*w == int64_t(width)))
      return std::nullopt;
    return GroundValue::bitVector(*n, width);
  } else {
    return std::nullopt;
  }
  if (bits != width)
    return std::nullopt;
  std::optional<APInt> n = APInt::fromUnsignedDigits(digits, radix, width);
  if (!n)
    return std::nullopt;
  return GroundValue::bitVector(*n, width);
}

// SMT-LIB has no negative numerals, so -5 arrives as the application (- 5). Only one minus is
// unwrapped; the term under it must be a plain numeral.
std::optional<GroundValue> readInteger(const SExpr &answer, SExpr::Id term) {
  bool negative = false;
  if (answer.isApplication(term, "-") && answer.size(term) == 2) {
    negative = true;
    term = answer.child(term, 1);
  }
  if (answer.kind(term) != SExpr::Kind::Numeral)
    return std::nullopt;
  std::optional<APInt> n = APInt::fromDecimal(answer.text(term));
  if (!n)
    return std::nullopt;
  return GroundValue::integer(negative ? -*n : *n);
}

} // namespace

// Writes a type in SMT-LIB syntax, recursing into its parts: an array from Int to 8-bit vectors
// gives "(Array Int (_ BitVec 8))". The text serves both error messages and the sort passed along
// with array values.
std::string sortText(Type type) {
  switch (type.getKind()) {
  case TypeKind::Bool:
    return "Bool";
  case TypeKind::Int:
    return "Int";
  case TypeKind::BitVector:
    return "(_ BitVec " + std::to_string(type.cast<BitVectorType>().getWidth()) +
           ")";
  case TypeKind::Array: {
    auto array = type.cast<ArrayType>();
    return "(Array " + sortText(array.getDomainType()) + " " +
           sortText(array.getRangeType()) + ")";
  }
  case TypeKind::Sort: {
    auto sort = type.cast<SortType>();
    std::string name = symbolText(sort.getIdentifier().getValue().str());
    if (sort.getSortParams().empty())
      return name;
    std::string text = "(" + name;
    for (Type param : sort.getSortParams())
      text += " " + sortText(param);
    return text + ")";
  }
  case TypeKind::Func: {
    auto func = type.cast<SMTFuncType>();
    std::string text = "(";
    // A size above 1 means something already follows the opening parenthesis, so a blank is due.
    // Two Int arguments and a Bool result give "(Int Int) Bool".
    for (Type d : func.getDomainTypes())
      text += (text.size() > 1 ? " " : "") + sortText(d);
    return text + ") " + sortText(func.getRangeType());
  }
  case TypeKind::Integer:
    break;
  }
  return "?";
}

/// A function table being read: its entries in order and its default.
struct ModelReader::Table {
  FunctionValue value;
};

std::optional<GroundValue> ModelReader::readValue(const SExpr &answer,
                                                  SExpr::Id term, Type type,
                                                  std::string &error) const {
  return readTerm(answer, term, type, 0, error);
}

// Reads a term as a value of the given type, with the type deciding which syntax is accepted.
// Arrays recurse through readArray and readTable, which pass a larger depth down. `error` must be
// empty on entry, since a text already in it is kept as the more precise reason and readTable
// takes it as a sign of failure.
std::optional<GroundValue> ModelReader::readTerm(const SExpr &answer,
                                                 SExpr::Id term, Type type,
                                                 unsigned depth,
                                                 std::string &error) const {
  if (depth > maxValueDepth) {
    error = "value nested too deeply";
    return std::nullopt;
  }
  std::optional<GroundValue> value;
  switch (type.getKind()) {
  case TypeKind::Bool:
    if (answer.isSymbol(term, "true") || answer.isSymbol(term, "false"))
      value = GroundValue::boolean(answer.text(term) == "true");
    break;
  case TypeKind::Int:
    value = readInteger(answer, term);
    break;
  case TypeKind::BitVector:
    value = readBitVector(answer, term,
                          unsigned(type.cast<BitVectorType>().getWidth()));
    break;
  case TypeKind::Sort:
    // An abstract element: a symbol, or (as symbol sort).
    if (answer.kind(term) == SExpr::Kind::Symbol ||
        (answer.isApplication(term, "as") && answer.size(term) == 3 &&
         answer.kind(answer.child(term, 1)) == SExpr::Kind::Symbol))
      value = GroundValue::abstract(answer.print(term));
    break;
  case TypeKind::Array:
    return readArray(answer, term, type, depth, error);
  case TypeKind::Func:
  case TypeKind::Integer:
    break;
  }
  if (!value && error.empty())
    error = "'" + describe(answer, term) + "' is not a value of sort " +
            sortText(type);
  return value;
}

// Peels off the outer stores, reads what lies beneath as a constant array or a function table,
// then puts the stores back on top. For (store (store ((as const (Array Int Int)) 0) 1 5) 1 7) the
// outer store gives index 1 the value 7, the inner one is dropped as a duplicate, and all other
// indices give 0.
std::optional<GroundValue> ModelReader::readArray(const SExpr &answer,
                                                  SExpr::Id term, Type type,
                                                  unsigned depth,
                                                  std::string &error) const {
  auto arrayType = type.cast<ArrayType>();
  Type domain = arrayType.getDomainType(), range = arrayType.getRangeType();
  std::string sort = sortText(type);
  Cardinality size = cardinalityOf(domain);

  // A chain of stores, read from the outside in: the outermost store of an
  // index is the one that counts.
  std::vector<std::pair<GroundValue, GroundValue>> stores;
  std::unordered_set<std::string> storedIndices;
  while (answer.isApplication(term, "store") && answer.size(term) == 4) {
    std::optional<GroundValue> index =
        readTerm(answer, answer.child(term, 2), domain, depth + 1, error);
    if (!index)
      return std::nullopt;
    std::optional<GroundValue> element =
        readTerm(answer, answer.child(term, 3), range, depth + 1, error);
    if (!element)
      return std::nullopt;
    // Indices are compared by their printed form. Since the walk starts at the outermost store,
    // the first one seen for an index is kept and later ones are ignored.
    if (storedIndices.insert(index->toString()).second)
      stores.emplace_back(std::move(*index), std::move(*element));
    term = answer.child(term, 1);
  }

  std::optional<GroundValue> base;
  // The size test comes before child 1 of the `as` term is read, so a bare `(as)` falls through to
  // the other forms instead of being indexed out of range.
  if (answer.isList(term) && answer.size(term) == 2 &&
      answer.isApplication(answer.child(term, 0), "as") &&
      answer.size(answer.child(term, 0)) >= 2 &&
      answer.isSymbol(answer.child(answer.child(term, 0), 1), "const")) {
    // ((as const (Array D R)) v)
    std::optional<GroundValue> element =
        readTerm(answer, answer.child(term, 1), range, depth + 1, error);
    if (!element)
      return std::nullopt;
    base = GroundValue::constantArray(std::move(*element), size, sort);
  } else {
    // A function given as an array: (_ as-array f) or a lambda.
    Table table;
    bool read = false;
    if (answer.isList(term) && answer.size(term) == 3 &&
        answer.isSymbol(answer.child(term, 0), "_") &&
        answer.isSymbol(answer.child(term, 1), "as-array")) {
      // `as-array` only names a function, so its body is looked up in the get-model answer. From
      // there on the terms belong to `definitions` and not to `answer`; ids of one expression must
      // not be used with the other.
      std::optional<SExpr::Id> definition =
          findDefinition(answer.text(answer.child(term, 2)));
      if (!definition) {
        error = "the model does not define '" +
                answer.text(answer.child(term, 2)) + "'";
        return std::nullopt;
      }
      read = readTable(*definitions, definitions->child(*definition, 2),
                       definitions->child(*definition, 4), {domain}, range,
                       depth + 1, table, error);
    } else if (answer.isApplication(term, "lambda") && answer.size(term) == 3) {
      // A lambda carries its parameters and body itself, so here the ids stay within `answer`.
      read = readTable(answer, answer.child(term, 1), answer.child(term, 2),
                       {domain}, range, depth + 1, table, error);
    } else if (error.empty()) {
      error = "'" + describe(answer, term) + "' is not a value of sort " + sort;
    }
    if (!read)
      return std::nullopt;
    if (table.value.defaultValue)
      base = GroundValue::constantArray(*table.value.defaultValue, size, sort);
    else
      base = GroundValue::partialArray({}, size, sort);
    // First match wins in a table; a later entry of the same index is dead.
    std::vector<std::pair<GroundValue, GroundValue>> entries;
    std::unordered_set<std::string> seen;
    for (auto &[arguments, element] : table.value.entries) {
      // An entry without a test on its argument matches every index, so its element becomes the
      // base and everything after it is unreachable. For example, `(ite true 3 4)` gives 3
      // everywhere.
      if (!arguments[0]) {
        base = GroundValue::constantArray(element, size, sort);
        break;
      }
      if (seen.insert(arguments[0]->toString()).second)
        entries.emplace_back(*arguments[0], element);
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      base = arrayStore(*base, it->first, it->second);
    if (!base) {
      error = "array entries that cannot be told apart";
      return std::nullopt;
    }
  }
  // Replays the stores from the innermost outwards. arrayStore may give no value, and the test of
  // `base` in the loop condition stops the replay there, before an empty result is dereferenced.
  for (auto it = stores.rbegin(); it != stores.rend() && base; ++it)
    base = arrayStore(*base, it->first, it->second);
  if (!base)
    error = "array entries that cannot be told apart";
  return base;
}

// Returns an id into `definitions`, or nothing when there is no get-model answer or no match. The
// name is compared as it stands, so the caller has to strip quoting bars first.
std::optional<SExpr::Id>
ModelReader::findDefinition(const std::string &symbol) const {
  if (!definitions)
    return std::nullopt;
  // (model (define-fun ...) ...) or ((define-fun ...) ...)
  SExpr::Id list = definitions->root();
  if (!definitions->isList(list))
    return std::nullopt;
  // A leading `model` symbol is not an application and is passed over like any other item that
  // fits no five-part define-fun, so both list shapes work. The first match is returned.
  for (size_t i = 0; i < definitions->size(list); ++i) {
    SExpr::Id d = definitions->child(list, i);
    if (definitions->isApplication(d, "define-fun") && definitions->size(d) == 5 &&
        definitions->kind(definitions->child(d, 1)) == SExpr::Kind::Symbol &&
        definitions->text(definitions->child(d, 1)) == symbol)
      return d;
  }
  return std::nullopt;
}

// Turns a define-fun into a finite table. The id must come from findDefinition: `definitions` is
// dereferenced here without a test, and children 2 and 4 are taken as parameters and body.
std::optional<GroundValue> ModelReader::readFunction(SExpr::Id definition,
                                                     Type type,
                                                     std::string &error) const {
  auto func = type.cast<SMTFuncType>();
  std::vector<Type> domain(func.getDomainTypes().begin(),
                           func.getDomainTypes().end());
  Table table;
  for (Type d : domain)
    table.value.domainSorts.push_back(sortText(d));
  if (!readTable(*definitions, definitions->child(definition, 2),
                 definitions->child(definition, 4), domain, func.getRangeType(),
                 0, table, error))
    return std::nullopt;
  return GroundValue::function(std::move(table.value));
}

// Flattens a body of nested ite terms into rows of argument tests with a result, where the first
// matching row wins, plus a default. For parameters x and y, (ite (= x 1) (ite (= y 2) 5 6) 7)
// gives the rows x=1, y=2 → 5 and x=1 → 6, with default 7. An argument without a test in a row
// matches anything.
bool ModelReader::readTable(const SExpr &answer, SExpr::Id parameters,
                            SExpr::Id body, const std::vector<Type> &domain,
                            Type range, unsigned depth, Table &table,
                            std::string &error) const {
  // The parameters: ((x Int) (y Int)), as many as the domain has sorts.
  std::vector<std::string> names;
  // Later code indexes `names`, `domain` and each row's arguments with the same number, so their
  // lengths have to agree.
  if (!answer.isList(parameters) || answer.size(parameters) != domain.size()) {
    error = "a definition with " + std::to_string(answer.size(parameters)) +
            " parameters for a function of " + std::to_string(domain.size());
    return false;
  }
  for (size_t i = 0; i < domain.size(); ++i) {
    SExpr::Id p = answer.child(parameters, i);
    if (!answer.isList(p) || answer.size(p) != 2 ||
        answer.kind(answer.child(p, 0)) != SExpr::Kind::Symbol) {
      error = "malformed parameter '" + describe(answer, p) + "'";
      return false;
    }
    names.push_back(answer.text(answer.child(p, 0)));
  }
  // Gives the position of the parameter that a term names, or -1 for anything else, which callers
  // use to tell a parameter from a value.
  auto parameterIndex = [&](SExpr::Id t) -> int {
    if (answer.kind(t) != SExpr::Kind::Symbol)
      return -1;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == answer.text(t))
        return int(i);
    return -1;
  };

  using Arguments = FunctionValue::Arguments;
  // Adds the tests of `condition` to `arguments`; false when the condition
  // is not a conjunction of parameter tests, or contradicts them.
  auto addTests = [&](SExpr::Id condition, Arguments &arguments) -> bool {
    std::vector<SExpr::Id> tests{condition};
    // Conjunctions are unfolded on an explicit stack, so deeply nested `and` terms do not deepen
    // the call stack. `true` adds no test.
    while (!tests.empty()) {
      SExpr::Id t = tests.back();
      tests.pop_back();
      if (answer.isSymbol(t, "true"))
        continue;
      if (answer.isApplication(t, "and")) {
        for (size_t i = 1; i < answer.size(t); ++i)
          tests.push_back(answer.child(t, i));
        continue;
      }
      int index = -1;
      std::optional<GroundValue> value;
      // A Bool parameter may stand alone as a test: b means b is true, and (not b) means b is
      // false.
      if ((index = parameterIndex(t)) >= 0) {
        value = GroundValue::boolean(true);
      } else if (answer.isApplication(t, "not") && answer.size(t) == 2 &&
                 (index = parameterIndex(answer.child(t, 1))) >= 0) {
        value = GroundValue::boolean(false);
      } else if (answer.isApplication(t, "=") && answer.size(t) == 3) {
        SExpr::Id a = answer.child(t, 1), b = answer.child(t, 2);
        // The parameter may be on either side of the equality. For (= 5 x) the first look finds
        // none, so the sides are swapped and 5 is read as the value for x.
        if ((index = parameterIndex(a)) < 0) {
          std::swap(a, b);
          index = parameterIndex(a);
        }
        if (index >= 0)
          value = readTerm(answer, b, domain[index], depth + 1, error);
      }
      // The last part refuses a Bool value for a parameter of another sort, which would arise when
      // a bare non-Bool parameter is used as a condition.
      if (index < 0 || !value ||
          (value->getKind() == GroundValue::Kind::Bool &&
           !domain[index].isa<BoolType>())) {
        if (error.empty())
          error = "'" + describe(answer, t) + "' is not a test of the arguments";
        return false;
      }
      std::optional<GroundValue> &slot = arguments[size_t(index)];
      // A parameter already tested on the way here must agree with the new value: (and (= x 1) (=
      // x 2)) can hold for no argument, so its branch yields no row.
      if (slot) {
        std::optional<bool> same = groundEquals(*slot, *value);
        if (!same || !*same)
          return false; // never true: the branch is dead
      }
      slot = std::move(value);
    }
    return true;
  };

  // Each pending subtree with the tests that lead to it. The else-spine of
  // an ite chain is followed in a loop; a then-branch that is itself an
  // ite (a tree over the arguments) is taken up in turn, in order.
  struct Pending {
    SExpr::Id node;
    Arguments tests;
    bool topLevel;
  };
  // Used as a stack: the item pushed last is handled first, and rows must come out in the order in
  // which the tree would be tried.
  std::vector<Pending> work{{body, Arguments(domain.size()), true}};
  size_t guard = 0;
  while (!work.empty()) {
    Pending item = std::move(work.back());
    work.pop_back();
    // Bounds both the number of items handled (2^24) and the number waiting (256 * 64 = 16384), so
    // a huge definition ends in an error instead of running on.
    if (++guard > (size_t(1) << 24) || work.size() > maxValueDepth * 64) {
      error = "function definition too large";
      return false;
    }
    SExpr::Id node = item.node;
    std::vector<Pending> nested;
    while (answer.isApplication(node, "ite") && answer.size(node) == 4) {
      // A fresh copy for each condition keeps its tests out of the else branch. The else branch
      // needs no negated test either, because the rows for the condition come earlier and win.
      Arguments tests = item.tests;
      bool live = addTests(answer.child(node, 1), tests);
      // addTests returns false in two cases. With an error set the condition could not be read and
      // the whole table fails; with none, just this then-branch is skipped and the chain goes on.
      if (!live && !error.empty())
        return false;
      SExpr::Id thenBranch = answer.child(node, 2);
      if (live) {
        if (answer.isApplication(thenBranch, "ite")) {
          nested.push_back({thenBranch, std::move(tests), false});
        } else {
          std::optional<GroundValue> value =
              readTerm(answer, thenBranch, range, depth + 1, error);
          if (!value)
            return false;
          table.value.entries.emplace_back(std::move(tests), std::move(*value));
        }
      }
      node = answer.child(node, 3);
      // A nested tree is tried before the rest of this chain.
      if (!nested.empty()) {
        // The rest of the chain goes on the stack first and the nested tree on top, so the nested
        // rows are added before the rest. It keeps the tests and the topLevel flag of the item it
        // came from, without those of the condition just passed.
        work.push_back({node, item.tests, item.topLevel});
        for (auto it = nested.rbegin(); it != nested.rend(); ++it)
          work.push_back(std::move(*it));
        // Marks that the remainder was handed to the stack, so the code after the loop does not
        // read it as a final value as well.
        node = SExpr::Id(-1);
        break;
      }
    }
    if (node == SExpr::Id(-1))
      continue;
    std::optional<GroundValue> value =
        readTerm(answer, node, range, depth + 1, error);
    if (!value) {
      // For the body x of a function from Int to Int, readTerm only says that x is not an integer.
      // The message is replaced here because the real reason is that the result varies with the
      // argument.
      if (parameterIndex(node) >= 0)
        error = "a function whose value is an argument ('" +
                describe(answer, node) + "') has no finite table";
      return false;
    }
    // The last else of the whole body applies when no row matches, so it is the default. The last
    // else of a nested tree holds only under the tests leading to it, so it becomes a row with
    // those tests.
    if (item.topLevel)
      table.value.defaultValue = std::move(*value);
    else
      table.value.entries.emplace_back(std::move(item.tests), std::move(*value));
  }
  return true;
}

} // namespace zorv::smt
