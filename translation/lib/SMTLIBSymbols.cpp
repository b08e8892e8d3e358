//===- SMTLIBSymbols.cpp - How names are written as SMT-LIB symbols ------===//
#include "SMTLIBSymbols.h"

#include "zorv/Support/Namespace.h"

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

/// Function and constant symbols of the theories whose terms the export
/// writes. Solvers reject a declaration that shadows one of them.
constexpr dravn::StringRef predefinedFunctions[] = {
    // Core.
    "true", "false", "not", "=>", "and", "or", "xor", "=", "distinct", "ite",
    // Integers.
    "-", "+", "*", "div", "mod", "abs", "<=", "<", ">=", ">",
    // Bit-vectors, with the extensions of the QF_BV logic.
    "concat", "extract", "repeat", "zero_extend", "sign_extend", "rotate_left",
    "rotate_right", "bvnot", "bvand", "bvor", "bvneg", "bvadd", "bvmul",
    "bvudiv", "bvurem", "bvshl", "bvlshr", "bvult", "bvnand", "bvnor", "bvxor",
    "bvxnor", "bvcomp", "bvsub", "bvsdiv", "bvsrem", "bvsmod", "bvashr",
    "bvule", "bvugt", "bvuge", "bvslt", "bvsle", "bvsgt", "bvsge",
    // Arrays, and the constant array of `(as const ...)`.
    "select", "store", "const"};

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

bool isSymbolCharacter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9'))
    return true;
  return dravn::StringRef("~!@$%^&*_-+=<>.?/").find(char(c)) !=
         dravn::StringRef::npos;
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
  return contains(reservedWords, name);
}

bool smt::detail::isPredefinedSortName(dravn::StringRef name) {
  return contains(predefinedSorts, name);
}

bool smt::detail::isPredefinedFunctionName(dravn::StringRef name) {
  return contains(predefinedFunctions, name);
}

bool smt::detail::isUnquotableReservedWord(dravn::StringRef name) {
  // z3 reads |_| and |as| as the reserved words themselves.
  return name == "_" || name == "as";
}

bool smt::detail::isSimpleSymbol(dravn::StringRef name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9'))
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

void smt::detail::reservePredefinedSymbols(Namespace &names) {
  for (dravn::StringRef word : reservedWords)
    names.reserve(word);
  for (dravn::StringRef symbol : predefinedFunctions)
    names.reserve(symbol);
}
