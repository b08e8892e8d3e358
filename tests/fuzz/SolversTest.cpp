//===- SolversTest.cpp - Reading scripts and solver messages --------------===//
//
// The judge counts check-sat commands and compares scripts token by token,
// and the reducer keeps a candidate when its failure has the same
// signature; both rest on these two functions.
//
//===----------------------------------------------------------------------===//
#include "Solvers.h"

#include <gtest/gtest.h>

using namespace solvercheck;

namespace {

TEST(Script, TokensKeepQuotedSymbolsAndStringsWhole) {
  std::vector<std::string> expected = {
      "(", "declare-const", "|a (b) ; c|", "Int", ")",
      "(", "assert", "(", "=", "|x|", "\"s \"\"(\"", ")", ")"};
  EXPECT_EQ(tokenizeScript("; solver scope 0\n(declare-const |a (b) ; c| Int)\n"
                           "(assert (= |x|\n      \"s \"\"(\"))  ; done\n"),
            expected);
  // Blanks and line breaks between tokens do not matter.
  EXPECT_EQ(tokenizeScript("(let ((x 1))\n     x)"),
            tokenizeScript("(let ((x 1)) x)"));
}

TEST(Script, CountsCheckSatCommandsOnly) {
  EXPECT_EQ(countCheckSats(tokenizeScript(
                "(check-sat)\n(declare-const |(check-sat)| Bool)\n"
                "(assert |(check-sat)|)\n( check-sat )\n; (check-sat)\n")),
            2u);
}

TEST(Script, MessagesLoseWhereTheyHappened) {
  // The same fault in a smaller script: other positions, other numbers.
  EXPECT_EQ(normalizeMessage("(error \"line 27 column 59: unknown constant tmp_15\")"),
            normalizeMessage("(error \"line 3 column 4: unknown constant tmp_2\")"));
  EXPECT_EQ(normalizeMessage("(error \"Parse Error: /tmp/w/inline-off.smt2:2.21: "
                             "Symbol `str.at' is shadowing a theory function symbol"),
            "Symbol `str.at' is shadowing a theory function symbol");
  EXPECT_NE(normalizeMessage("(error \"line 1 column 2: unknown constant x\")"),
            normalizeMessage("(error \"line 1 column 2: unknown sort x\")"));
}

} // namespace
