//===- SMTLIBSymbols.h - How names are written as SMT-LIB symbols --------===//
//
// Names in the output come from the IR (name prefixes, bound-variable names,
// sort identifiers) and may hold any bytes. These helpers decide whether a
// name can be written at all, write it as a simple symbol where SMT-LIB
// reads it as one and as a quoted symbol otherwise, and list the symbols
// that a script must not declare again.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_TARGET_SMTLIB_SMTLIBSYMBOLS_H
#define ZORV_TARGET_SMTLIB_SMTLIBSYMBOLS_H

#include "zorv/Support/Namespace.h"

#include "dravn/LogicalResult.h"
#include "dravn/StringRef.h"

#include <string>

namespace dravn {
class raw_ostream;
}

namespace dravn {
class Twine;
}

namespace zorv {
class Operation;
}

namespace zorv::smt::detail {

/// Why a name cannot be written as a symbol.
enum class SymbolProblem {
  None,
  /// It holds '|', '\' or a control character, which no quoted symbol may
  /// hold (a line feed would also be re-indented by the output stream).
  Unquotable,
  /// It begins with '@' or '.', which SMT-LIB keeps for solvers.
  SolverReserved,
};

SymbolProblem getSymbolProblem(dravn::StringRef name);

/// Reports, on `op`, why `name` cannot be written as a symbol. `what` says
/// which name of the operation it is.
dravn::LogicalResult checkSymbolName(Operation *op, dravn::StringRef name,
                                     const dravn::Twine &what);

/// Whether `name` is a simple symbol: not empty, made of letters, digits and
/// ~ ! @ $ % ^ & * _ - + = < > . ? /, not starting with a digit (nor with
/// "-" and a digit, which z3 reads as a number), and not a reserved word.
bool isSimpleSymbol(dravn::StringRef name);

/// Whether `name` is one of SMT-LIB's reserved words or command names.
bool isReservedWord(dravn::StringRef name);

/// Whether `name` is the name of a sort that SMT-LIB or a solver predefines.
bool isPredefinedSortName(dravn::StringRef name);

/// Whether `name` is a function symbol that solvers predefine.
bool isPredefinedFunctionName(dravn::StringRef name);

/// Whether no declaration or bound variable may take `name`: a reserved
/// word, or a function or constant symbol that solvers predefine.
bool isReservedForDeclarations(dravn::StringRef name);

/// Whether solvers read `name` as a reserved word even when it is quoted.
bool isUnquotableReservedWord(dravn::StringRef name);

/// `name` as it appears in the script: itself when it is a simple symbol,
/// otherwise between bars. The name must have no SymbolProblem.
std::string formatSymbol(dravn::StringRef name);
void writeSymbol(dravn::raw_ostream &os, dravn::StringRef name);

/// A new name in `names` for a declaration or bound variable: `base`, or
/// its next free variant when `base` is taken or reserved for solvers.
dravn::StringRef newSymbolName(Namespace &names, dravn::StringRef base);
/// newSymbolName for a base whose isReservedForDeclarations is `reserved`.
/// (Inline: a declaration's name is mostly its base, taken inline.)
inline dravn::StringRef newSymbolName(Namespace &names, dravn::StringRef base,
                                      bool reserved) {
  // Taking a reserved name just before it is first asked for has the same
  // effect as taking them all when the namespace is made: no other base
  // has a variant ("B_N") that equals a reserved name.
  if (reserved)
    names.reserve(base);
  return names.newNameOf(base);
}

/// The name prefixes of declarations found to be sound symbols lately, with
/// what the export asks of each, by the address of their text: a program
/// of many small solver scopes declares the same few names in each, and the
/// texts (the IR's strings, or a constant) stay put while it is written.
class SoundPrefixes {
public:
  struct Entry {
    const char *data = nullptr;
    size_t size = 0;
    /// isReservedForDeclarations and isSimpleSymbol of the prefix.
    bool reserved = false;
    bool simple = false;
  };
  /// The entry of `prefix`, if it was found sound lately.
  const Entry *find(dravn::StringRef prefix) const {
    for (const Entry &entry : entries)
      if (entry.data == prefix.data() && entry.size == prefix.size() &&
          entry.data)
        return &entry;
    return nullptr;
  }
  /// Records `prefix`, which has no SymbolProblem.
  const Entry *add(dravn::StringRef prefix) {
    Entry &entry = entries[next];
    next = (next + 1) % entryCount;
    entry = {prefix.data(), prefix.size(), isReservedForDeclarations(prefix),
             isSimpleSymbol(prefix)};
    return &entry;
  }

private:
  static constexpr unsigned entryCount = 4;
  Entry entries[entryCount];
  unsigned next = 0;
};

} // namespace zorv::smt::detail

#endif
