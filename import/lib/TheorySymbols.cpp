//===- TheorySymbols.cpp - The predefined symbols the import knows --------===//
#include "TheorySymbols.h"

using namespace zorv::smt::import;

namespace {

// Holds the fixed name tables of the SMT-LIB import and answers lookups in them. The first table
// is expanded from the macro list that also generates the Builtin enumerators, so spelling and
// enumerator cannot drift apart. Two more tables map function and sort names that the dialect
// cannot express to the name of their theory, and both are searched by the same helper. All the
// tables are constant, so the functions share no mutable state and may be called in any order.
constexpr BuiltinName builtinNames[] = {
#define ZORV_IMPORT_BUILTIN_ROW(NAME, TEXT) {TEXT, Builtin::NAME},
    ZORV_IMPORT_BUILTINS(ZORV_IMPORT_BUILTIN_ROW)
#undef ZORV_IMPORT_BUILTIN_ROW
};

struct TheoryPrefix {
  dravn::StringRef prefix;
  dravn::StringRef theory;
};

/// Function symbols of theories the dialect has no sorts for. A prefix
/// ending in '.' covers a family; the others are whole names.
constexpr TheoryPrefix unsupportedFunctions[] = {
    {"str.", "strings"},      {"re.", "strings"},
    {"int.to.str", "strings"}, {"str.to.int", "strings"},
    {"fp.", "floating point"}, {"to_fp", "floating point"},
    {"to_fp_unsigned", "floating point"}, {"fp", "floating point"},
    {"roundNearestTiesToEven", "floating point"}, {"RNE", "floating point"},
    {"roundNearestTiesToAway", "floating point"}, {"RNA", "floating point"},
    {"roundTowardPositive", "floating point"}, {"RTP", "floating point"},
    {"roundTowardNegative", "floating point"}, {"RTN", "floating point"},
    {"roundTowardZero", "floating point"}, {"RTZ", "floating point"},
    {"+oo", "floating point"}, {"-oo", "floating point"},
    {"+zero", "floating point"}, {"-zero", "floating point"},
    {"NaN", "floating point"},
    {"seq.", "sequences"},    {"set.", "sets"},
    {"bag.", "bags"},         {"tuple", "datatypes"},
    {"rel.", "relations"},    {"is", "datatypes"},
    {"to_real", "reals"},     {"to_int", "reals"},
    {"is_int", "reals"},      {"/", "reals"},
    {"real.pi", "reals"},     {"exp", "reals"},
    {"sin", "reals"},         {"cos", "reals"},
    {"arcsin", "reals"},      {"arccos", "reals"},
    {"arctan", "reals"},      {"sqrt", "reals"},
    {"iand", "integer bitwise operations"},
    {"piand", "integer bitwise operations"}, {"int.pow2", "integer powers"},
    {"int.log2", "integer logarithms"},
    {"^", "integer powers"},  {"bvredor", "bit-vector reductions"},
    {"bvredand", "bit-vector reductions"},
    {"bvuaddo", "bit-vector overflow predicates"},
    {"bvsaddo", "bit-vector overflow predicates"},
    {"bvumulo", "bit-vector overflow predicates"},
    {"bvsmulo", "bit-vector overflow predicates"},
    {"bvnego", "bit-vector overflow predicates"},
    {"bvusubo", "bit-vector overflow predicates"},
    {"bvssubo", "bit-vector overflow predicates"},
    {"bvsdivo", "bit-vector overflow predicates"},
    {"sep", "separation logic"}, {"pto", "separation logic"},
    {"wand", "separation logic"}, {"emp", "separation logic"},
};

// No row here ends in '.', so sorts are matched by their whole name: "Float32" is found, while
// "Float" or "Float321" gives an empty text.
constexpr TheoryPrefix unsupportedSorts[] = {
    {"Real", "reals"},           {"String", "strings"},
    {"RegLan", "strings"},       {"FloatingPoint", "floating point"},
    {"Float16", "floating point"}, {"Float32", "floating point"},
    {"Float64", "floating point"}, {"Float128", "floating point"},
    {"RoundingMode", "floating point"}, {"Seq", "sequences"},
    {"Set", "sets"},             {"Bag", "bags"},
    {"Tuple", "datatypes"},      {"UnitTuple", "datatypes"},
    {"Relation", "relations"},
};

// Scans the rows in order and returns the theory of the first match. With the function table,
// "fp.add" matches the family "fp.", but the row "fp" matches just the bare name, and "to_fp" does
// not cover "to_fp_unsigned", which therefore has its own row. A new family must keep its final
// '.', or it turns into an exact name.
dravn::StringRef lookup(dravn::StringRef name,
                        dravn::ArrayRef<TheoryPrefix> table) {
  for (const TheoryPrefix &row : table) {
    bool family = row.prefix.ends_with(".");
    if (family ? name.starts_with(row.prefix) : name == row.prefix)
      return row.theory;
  }
  return {};
}

} // namespace

// The result is a view of the static table, so callers may keep it for the life of the program.
dravn::ArrayRef<BuiltinName> zorv::smt::import::getBuiltinNames() {
  return builtinNames;
}

dravn::StringRef zorv::smt::import::getBuiltinSpelling(Builtin builtin) {
  for (const BuiltinName &row : builtinNames)
    if (row.builtin == builtin)
      return row.text;
  // Builtin::None has no row in the table and ends up here.
  return "?";
}

dravn::StringRef
zorv::smt::import::unsupportedTheoryOfFunction(dravn::StringRef name) {
  return lookup(name, unsupportedFunctions);
}

dravn::StringRef zorv::smt::import::unsupportedTheoryOfSort(dravn::StringRef name) {
  return lookup(name, unsupportedSorts);
}
