//===- Names.cpp - Names that programs give their symbols and sorts -------===//
#include "Names.h"

namespace solvercheck {

// The table is built on the first call and lives until the program ends, so a caller may keep the
// reference. The other lists here work the same way.
const std::vector<std::string> &validSymbolNames() {
  // A hex escape takes in every hex digit that follows it. In "\xc3\x9f x" the space ends the
  // escape; a letter from a to f in its place would be read as part of the byte, so split the
  // literal there.
  static const std::vector<std::string> names = {
      // Plain simple symbols, and ones that collide with the names the
      // export makes up for let-bindings and variants.
      "x", "y", "z", "a1", "f", "g", "h", "p", "v", "w", "tmp", "tmp_0",
      "tmp_1", "x_0", "_0", "", "s!", "a.b", "a@b", "x'", "~n", "$v", "%p",
      "^up", "&", "*star*", "?q", "<=>", "->", "a-b", "CamelCase",
      // Quoting needed.
      "a b", " x", "x ", "1x", "42", "0", "#x1", "#b0", "(", ")", "()", "x;y",
      ";", "\"q\"", "a\"b", "'", "a,b", "{}", "[x]", ":kw", "x:y", "\xc3\xa9",
      "\xe6\x97\xa5\xe6\x9c\xac", "\xc3\x9f x", "x\xc2\xa0y",
      // Words that look like numbers or other literals.
      "-5", "-0", "+5", "-1x", "1.5", "-1.5", "0x10", "#xff", "1e3",
      // Reserved words and command names.
      "_", "!", "as", "let", "forall", "exists", "match", "par", "NUMERAL",
      "DECIMAL", "STRING", "BINARY", "HEXADECIMAL", "assert", "check-sat",
      "declare-fun", "declare-const", "declare-sort", "define-fun", "push",
      "pop", "reset", "set-logic", "exit", "get-model", "set-option",
      // Symbols of the theories the export writes, and a few of others.
      "and", "or", "not", "xor", "=>", "=", "distinct", "ite", "true",
      "false", "+", "-", "*", "div", "mod", "<", "<=", ">", ">=", "bvadd",
      "bvneg", "bvult", "bvsge", "bvsmod", "bvudiv", "bvshl", "bvashr",
      "bvand", "concat", "extract", "repeat", "select", "store", "const",
      "Int", "Bool", "Array", "BitVec", "abs", "bvcomp", "bvnand", "iand",
      "bvultbv", "int2bv", "nat2bv", "emp", "nil", "Real", "String",
  };
  return names;
}

// Symbols of theories the export never writes, which cvc5 (with all
// theories on) refuses to see declared again.
const std::vector<std::string> &theorySymbolNames() {
  // No entry repeats one of validSymbolNames, so a caller that wants both kinds must draw from
  // both lists.
  static const std::vector<std::string> names = {
      "to_real", "to_int", "is_int", "/", "^", "exp", "sin", "real.pi",
      "int.pow2", "str.len", "str.++", "str.at", "re.all", "re.none", "re.*",
      "seq.len", "seq.empty", "set.union", "set.empty", "bag.count",
      "rel.join", "fp", "fp.add", "fp.isNaN", "RNE", "roundNearestTiesToEven",
      "bv2nat", "bvredor", "bvredand", "bvxnor", "bvnor", "bvsdivo", "tuple",
      "tuple.select", "sep", "pto", "seq.unit", "str.from_int",
  };
  return names;
}

// "Bag0" belongs here while "Bag" is in doubtfulSortNames: the added digit makes it a different
// symbol from the predefined one. Names such as "my sort" and "1S" are valid because they can be
// quoted.
const std::vector<std::string> &validSortNames() {
  static const std::vector<std::string> names = {
      "U", "V", "Elem", "Key", "Node", "Obj", "Lst", "Pair", "T1",
      "my sort", "1S", "S!", "x.y", "\xc3\xa9", "S S", "(S)", "a;b", "0",
      "-5", "Bag0",
  };
  return names;
}

const std::vector<std::string> &unwritableNameParts() {
  // SMT-LIB quotes a symbol between bars and has no escape inside them, so a bar or a backslash
  // cannot be written even in quotes.
  static const std::vector<std::string> parts = {
      "|", "\\", "\x01", "\n", "\t", "\r", "\x1f", "a|b", "\\x", "\x1b[0m",
  };
  return parts;
}

// Only the first character counts. "a.b" and "a@b" are in validSymbolNames, but the same
// characters in front make a name reserved.
const std::vector<std::string> &reservedNamePrefixes() {
  static const std::vector<std::string> prefixes = {"@", "."};
  return prefixes;
}

// These words are also in validSymbolNames, because SMT-LIB keeps sort names and function names
// apart: a function may be called Int, a declared sort may not.
const std::vector<std::string> &predefinedSortNames() {
  static const std::vector<std::string> names = {"Bool",   "Int",    "Real",
                                                 "Array",  "BitVec", "String"};
  return names;
}

const std::vector<std::string> &invalidLogicNames() {
  // Written bare, "A L L" would read as three tokens, and the semicolon in "ALL;" would start a
  // comment that swallows the closing parenthesis of the command.
  static const std::vector<std::string> names = {
      "A L L", "1ALL", "", "QF|BV", "ALL\n", "(ALL)", "ALL;", "a\\b", "\"ALL\""};
  return names;
}

const std::vector<std::string> &doubtfulSortNames() {
  // Words such as "and" and "select" name functions, not sorts, so solvers may differ on them
  // here.
  static const std::vector<std::string> names = {
      "List",  "Seq",     "Set",     "Bag",          "Tuple",   "Table",
      "Relation", "RegLan", "FloatingPoint", "Float16", "Float32", "Float64",
      "Float128", "RoundingMode", "Char", "UnitTuple", "Nullable", "_",
      "as",    "let",     "par",     "!",            "forall",  "and",
      "true",  "=",       "select",  "NUMERAL",      "x\x7f",   "\xff",
      "\xc3",
  };
  return names;
}

const std::vector<std::string> &doubtfulSymbolNames() {
  // Keep these out of validSymbolNames: there a refusal by the export counts as a fault, here it
  // does not.
  static const std::vector<std::string> names = {"\x7f", "a\x7f", "\xff",
                                                 "\xc3", "\xfe\xff", "\x80"};
  return names;
}

} // namespace solvercheck
