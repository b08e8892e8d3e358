//===- SMTLIBSymbols.cpp - How names are written as SMT-LIB symbols ------===//
#include "SMTLIBSymbols.h"

#include "zorv/IR/Diagnostics.h"
#include "zorv/IR/Operation.h"
#include "zorv/Support/Namespace.h"

#include "dravn/DenseMap.h"
#include "dravn/raw_ostream.h"

#include <algorithm>
#include <iterator>

using namespace zorv;
using namespace zorv::smt::detail;

namespace {

/// Reserved words and command names of SMT-LIB 2.6.
constexpr dravn::StringRef reservedWords[] = {
    "!", "_", "as", "BINARY", "DECIMAL", "exists", "HEXADECIMAL", "forall",
    "let", "match", "NUMERAL", "par", "STRING",
    // Command names.
    "assert", "check-sat", "check-sat-assuming", "declare-const",
    "declare-datatype", "declare-datatypes", "declare-fun", "declare-sort",
    "define-fun", "define-fun-rec", "define-funs-rec", "define-sort", "echo",
    "exit", "get-assertions", "get-assignment", "get-info", "get-model",
    "get-option", "get-proof", "get-unsat-assumptions", "get-unsat-core",
    "get-value", "pop", "push", "reset", "reset-assertions", "set-info",
    "set-logic", "set-option"};

/// Function symbols that solvers define; with all theories on (as cvc5 is
/// without set-logic), declaring one of them again, or naming a sort like
/// one, is rejected. The theories whose terms the export writes come first.
constexpr dravn::StringRef predefinedFunctions[] = {
    // Core.
    "not", "=>", "and", "or", "xor", "=", "distinct", "ite",
    // Integers and reals.
    "-", "+", "*", "div", "mod", "abs", "<=", "<", ">=", ">", "/", "to_real",
    "to_int", "is_int", "^",
    // Bit-vectors, with the extensions of the QF_BV logic and of cvc5.
    "concat", "bvnot", "bvand", "bvor", "bvneg", "bvadd", "bvmul", "bvudiv",
    "bvurem", "bvshl", "bvlshr", "bvult", "bvnand", "bvnor", "bvxor", "bvxnor",
    "bvcomp", "bvsub", "bvsdiv", "bvsrem", "bvsmod", "bvashr", "bvule",
    "bvugt", "bvuge", "bvslt", "bvsle", "bvsgt", "bvsge", "bv2nat", "bvredor",
    "bvredand", "bvuaddo", "bvsaddo", "bvumulo", "bvsmulo", "bvusubo",
    "bvssubo", "bvsdivo",
    // Arrays.
    "select", "store",
    // Transcendentals and powers.
    "exp", "sin", "cos", "tan", "csc", "sec", "cot", "arcsin", "arccos",
    "arctan", "arccsc", "arcsec", "arccot", "sqrt", "int.pow2",
    // Strings and regular expressions.
    "str.++", "str.len", "str.<", "str.<=", "str.at", "str.substr",
    "str.prefixof", "str.suffixof", "str.contains", "str.indexof",
    "str.replace", "str.replace_all", "str.replace_re", "str.replace_re_all",
    "str.is_digit", "str.to_code", "str.from_code", "str.to_int",
    "str.from_int", "str.to_re", "str.in_re", "str.rev", "str.update",
    "str.to_lower", "str.to_upper", "str.indexof_re", "re.++", "re.union",
    "re.inter", "re.*", "re.+", "re.opt", "re.range", "re.comp", "re.diff",
    "char",
    // Sequences.
    "seq.unit", "seq.++", "seq.len", "seq.extract", "seq.update", "seq.at",
    "seq.nth", "seq.contains", "seq.indexof", "seq.replace", "seq.prefixof",
    "seq.suffixof", "seq.rev", "seq.replace_all",
    // Sets, relations, bags and tables.
    "set.singleton", "set.union", "set.inter", "set.minus", "set.member",
    "set.subset", "set.insert", "set.card", "set.complement", "set.choose",
    "set.is_singleton", "set.map", "set.filter", "set.fold", "rel.tclosure",
    "rel.transpose", "rel.product", "rel.join", "rel.join_image", "rel.iden",
    "rel.group", "rel.aggr", "rel.project", "bag", "bag.union_max",
    "bag.union_disjoint", "bag.inter_min", "bag.difference_subtract",
    "bag.difference_remove", "bag.subbag", "bag.count", "bag.member",
    "bag.duplicate_removal", "bag.card", "bag.choose", "bag.is_singleton",
    "bag.from_set", "bag.to_set", "bag.map", "bag.filter", "bag.fold",
    "bag.partition", "table.product", "table.project", "table.join",
    "table.group",
    // Floating point.
    "fp", "fp.abs", "fp.neg", "fp.add", "fp.sub", "fp.mul", "fp.div",
    "fp.fma", "fp.sqrt", "fp.rem", "fp.roundToIntegral", "fp.min", "fp.max",
    "fp.leq", "fp.lt", "fp.geq", "fp.gt", "fp.eq", "fp.isNormal",
    "fp.isSubnormal", "fp.isZero", "fp.isInfinite", "fp.isNaN",
    "fp.isNegative", "fp.isPositive", "fp.to_real",
    // Datatypes, tuples and separation logic.
    "tuple", "tuple.project", "is", "update", "sep", "pto", "wand"};

/// Constants that solvers define: declaring one again is accepted, but a
/// use of it is then ambiguous.
constexpr dravn::StringRef predefinedConstants[] = {
    "true", "false", "real.pi", "re.none", "re.all", "re.allchar",
    "seq.empty", "set.empty", "set.universe", "bag.empty", "RNE", "RNA",
    "RTP", "RTN", "RTZ", "roundNearestTiesToEven", "roundNearestTiesToAway",
    "roundTowardPositive", "roundTowardNegative", "roundTowardZero",
    "sep.nil", "sep.emp"};

/// Indexed and qualified identifiers that the export writes, and z3's
/// binder: harmless as sort names, but no declaration should take them.
constexpr dravn::StringRef otherReservedSymbols[] = {
    "extract", "repeat", "zero_extend", "sign_extend", "rotate_left",
    "rotate_right", "const", "lambda"};

/// Sort names that SMT-LIB's theories or the solvers define; declaring one
/// of them again is rejected.
constexpr dravn::StringRef predefinedSorts[] = {
    "Bool", "Int", "Real", "String", "RegLan", "Array", "BitVec",
    "FloatingPoint", "Float16", "Float32", "Float64", "Float128",
    "RoundingMode", "Seq", "Set", "List", "Tuple", "Relation", "Table"};

template <size_t N>
bool contains(const dravn::StringRef (&list)[N], dravn::StringRef name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

/// The lengths, up to 63, of the words of some lists, by first character:
/// most names asked about (a let's, a bound variable's) begin with a
/// character or have a length that no word of the lists has.
class WordShapes {
public:
  template <size_t... N>
  explicit WordShapes(const dravn::StringRef (&...lists)[N]) {
    (add(lists), ...);
  }
  /// False when no word of the lists can be `name`.
  bool mayHold(dravn::StringRef name) const {
    if (name.empty())
      return false;
    uint64_t length = name.size() < 64 ? uint64_t(1) << name.size() : 1;
    return (lengths[static_cast<unsigned char>(name.front())] & length) != 0;
  }

private:
  template <size_t N> void add(const dravn::StringRef (&list)[N]) {
    for (dravn::StringRef word : list)
      lengths[static_cast<unsigned char>(word.front())] |=
          word.size() < 64 ? uint64_t(1) << word.size() : 1;
  }
  uint64_t lengths[256] = {};
};

const WordShapes &reservedWordShapes() {
  static const WordShapes shapes(reservedWords);
  return shapes;
}

/// Which bytes a simple symbol is made of.
struct SymbolCharacters {
  bool member[256] = {};
  SymbolCharacters() {
    for (unsigned c = 0; c < 256; ++c)
      member[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9');
    for (char c : dravn::StringRef("~!@$%^&*_-+=<>.?/"))
      member[static_cast<unsigned char>(c)] = true;
  }
};

bool isSymbolCharacter(unsigned char c) {
  static const SymbolCharacters characters;
  return characters.member[c];
}

} // namespace

SymbolProblem smt::detail::getSymbolProblem(dravn::StringRef name) {
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '|' || c == '\\' || c < 0x20 || c == 0x7f)
      return SymbolProblem::Unquotable;
  }
  if (!name.empty() && (name.front() == '@' || name.front() == '.'))
    return SymbolProblem::SolverReserved;
  return SymbolProblem::None;
}

bool smt::detail::isReservedWord(dravn::StringRef name) {
  return reservedWordShapes().mayHold(name) && contains(reservedWords, name);
}

bool smt::detail::isPredefinedSortName(dravn::StringRef name) {
  return contains(predefinedSorts, name);
}

bool smt::detail::isPredefinedFunctionName(dravn::StringRef name) {
  return contains(predefinedFunctions, name);
}

bool smt::detail::isReservedForDeclarations(dravn::StringRef name) {
  static const WordShapes shapes(reservedWords, predefinedFunctions,
                                 predefinedConstants, otherReservedSymbols);
  if (!shapes.mayHold(name))
    return false;
  static const dravn::DenseSet<dravn::StringRef> reserved = [] {
    dravn::DenseSet<dravn::StringRef> names;
    for (dravn::StringRef word : reservedWords)
      names.insert(word);
    for (dravn::StringRef symbol : predefinedFunctions)
      names.insert(symbol);
    for (dravn::StringRef symbol : predefinedConstants)
      names.insert(symbol);
    for (dravn::StringRef symbol : otherReservedSymbols)
      names.insert(symbol);
    return names;
  }();
  return reserved.contains(name);
}

bool smt::detail::isUnquotableReservedWord(dravn::StringRef name) {
  // z3 reads |_| and |as| as the reserved words themselves.
  return name == "_" || name == "as";
}

bool smt::detail::isSimpleSymbol(dravn::StringRef name) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || isDigit(name.front()))
    return false;
  // z3 reads "-1x" as the number -1 followed by x.
  if (name.size() > 1 && name.front() == '-' && isDigit(name[1]))
    return false;
  for (char c : name)
    if (!isSymbolCharacter(static_cast<unsigned char>(c)))
      return false;
  return !isReservedWord(name);
}

std::string smt::detail::formatSymbol(dravn::StringRef name) {
  if (isSimpleSymbol(name))
    return name.str();
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '|';
  quoted.append(name.data(), name.size());
  quoted += '|';
  return quoted;
}

void smt::detail::writeSymbol(dravn::raw_ostream &os, dravn::StringRef name) {
  if (isSimpleSymbol(name)) {
    os << name;
    return;
  }
  os << '|' << name << '|';
}

dravn::StringRef smt::detail::newSymbolName(Namespace &names,
                                            dravn::StringRef base) {
  return newSymbolName(names, base, isReservedForDeclarations(base));
}

dravn::LogicalResult smt::detail::checkSymbolName(Operation *op,
                                                  dravn::StringRef name,
                                                  const dravn::Twine &what) {
  switch (getSymbolProblem(name)) {
  case SymbolProblem::None:
    return dravn::success();
  case SymbolProblem::Unquotable:
    return op->emitError() << what
                           << " cannot be an SMT-LIB symbol: it holds '|', "
                              "'\\' or a control character";
  case SymbolProblem::SolverReserved:
    return op->emitError() << what
                           << " cannot be an SMT-LIB symbol: it begins with "
                              "'@' or '.'";
  }
  return dravn::success();
}
