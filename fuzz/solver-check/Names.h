//===- Names.h - Names that programs give their symbols and sorts ---------===//
//
// The generator draws declared names, bound-variable names and sort
// identifiers from these lists. The valid lists hold names that a correct
// export must write so that both solvers read them: plain symbols, names
// that need quoting, reserved words and predefined symbols of every theory
// that need a fresh variant, and names that look like numbers. The other
// lists hold names the export must refuse, and names it may either refuse or
// write in a form that the solvers accept.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_NAMES_H
#define SOLVERCHECK_NAMES_H

#include <string>
#include <vector>

namespace solvercheck {

/// Names of declared symbols and bound variables.
const std::vector<std::string> &validSymbolNames();
/// More of them: predefined symbols of theories the export never writes.
const std::vector<std::string> &theorySymbolNames();
/// Identifiers of uninterpreted sorts.
const std::vector<std::string> &validSortNames();

/// Parts that make any name impossible to write: put one into a name.
const std::vector<std::string> &unwritableNameParts();
/// Prefixes that solvers keep for themselves.
const std::vector<std::string> &reservedNamePrefixes();
/// Sort identifiers that name a predefined sort.
const std::vector<std::string> &predefinedSortNames();
/// Logics that are not simple symbols.
const std::vector<std::string> &invalidLogicNames();

/// Sort identifiers that some solver predefines or reserves, and bytes that
/// SMT-LIB does not call printable: refusing them and writing them are both
/// fine, as long as what is written is read.
const std::vector<std::string> &doubtfulSortNames();
const std::vector<std::string> &doubtfulSymbolNames();

} // namespace solvercheck

#endif
