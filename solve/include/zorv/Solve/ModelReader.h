//===- ModelReader.h - Typed values from a solver's model answers ---------===//
//
// Turns the terms of get-value and get-model answers into ground values of
// the IR type they were asked for: literals of every sort, constant arrays
// with stores, arrays given as functions or lambdas, abstract elements of
// uninterpreted sorts, and function definitions (ite chains and trees over
// the arguments) as tables with a default.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SOLVE_MODELREADER_H
#define ZORV_SOLVE_MODELREADER_H

#include "zorv/Solve/GroundValue.h"
#include "zorv/Solve/ResponseReader.h"

#include "zorv/IR/Types.h"

#include <optional>
#include <string>

namespace zorv::smt {

/// The SMT-LIB sort of `type`: Bool, Int, (_ BitVec 8), (Array Int Int).
std::string sortText(Type type);

class ModelReader {
public:
  /// `definitions` is the answer to get-model, when there is one; arrays
  /// given as (_ as-array f) are looked up there.
  explicit ModelReader(const SExpr *definitions = nullptr)
      : definitions(definitions) {}

  /// The value of `term` (a node of `answer`) as a value of `type`.
  std::optional<GroundValue> readValue(const SExpr &answer, SExpr::Id term,
                                       Type type, std::string &error) const;
  /// The definition of `symbol` in the get-model answer.
  std::optional<SExpr::Id> findDefinition(const std::string &symbol) const;
  /// The function that the define-fun `definition` of the get-model answer
  /// gives, as a value of `type` (an SMTFuncType).
  std::optional<GroundValue> readFunction(SExpr::Id definition, Type type,
                                          std::string &error) const;

private:
  struct Table;
  std::optional<GroundValue> readTerm(const SExpr &answer, SExpr::Id term,
                                      Type type, unsigned depth,
                                      std::string &error) const;
  std::optional<GroundValue> readArray(const SExpr &answer, SExpr::Id term,
                                       Type type, unsigned depth,
                                       std::string &error) const;
  bool readTable(const SExpr &answer, SExpr::Id parameters, SExpr::Id body,
                 const std::vector<Type> &domain, Type range, unsigned depth,
                 Table &table, std::string &error) const;

  const SExpr *definitions;
};

} // namespace zorv::smt

#endif
