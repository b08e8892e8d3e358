//===- ResponseReaderTest.cpp - Splitting and parsing solver output -------===//
#include "zorv/Solve/ResponseReader.h"

#include <gtest/gtest.h>

using namespace zorv::smt;

namespace {

// Takes responses until none is complete. The reader also returns nothing once it has failed, so
// the caller has to look at `error` to tell the two apart.
std::vector<std::string> readAll(ResponseReader &reader, std::string &error) {
  std::vector<std::string> printed;
  while (std::optional<SExpr> response = reader.take(error))
    printed.push_back(response->print(response->root()));
  return printed;
}

// Cuts may fall inside a symbol, a string, a comment or between doubled quotes, and the result
// must not depend on them. Printing drops comments and spare blanks but keeps bars and doubled
// quotes.
TEST(ResponseReader, ResponsesArriveInPiecesOfAnySize) {
  const std::string output =
      "sat\n((x (- 5)) (|a b| #b01))\n"
      "(error \"line 3 column 4: unknown \"\"x\"\"\")\n"
      "(\n  ;; a comment with ) and (\n  (define-fun f () Int 3)\n)\n"
      "unknown\n";
  const std::vector<std::string> expected = {
      "sat", "((x (- 5)) (|a b| #b01))",
      "(error \"line 3 column 4: unknown \"\"x\"\"\")",
      "((define-fun f () Int 3))", "unknown"};
  // Pieces of one byte cut at every possible place. The last size hands over everything at once,
  // so one append must yield all five responses.
  for (size_t piece : {size_t(1), size_t(2), size_t(7), output.size()}) {
    ResponseReader reader;
    std::vector<std::string> got;
    std::string error;
    for (size_t at = 0; at < output.size(); at += piece) {
      reader.append(output.data() + at, std::min(piece, output.size() - at));
      for (std::string &r : readAll(reader, error))
        got.push_back(r);
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(got, expected) << "pieces of " << piece;
  }
}

TEST(ResponseReader, NodesKeepTheirKindAndUnquotedText) {
  ResponseReader reader;
  std::string error;
  std::string text = "(error \"say \"\"hi\"\"\" |q s| :key 12 1.5 #x0f)\n";
  reader.append(text.data(), text.size());
  std::optional<SExpr> r = reader.take(error);
  ASSERT_TRUE(r);
  // The head counts as a child: `error` is child 0 and the string child 1.
  ASSERT_EQ(r->size(r->root()), 7u);
  auto kindAt = [&](size_t i) { return r->kind(r->child(r->root(), i)); };
  auto textAt = [&](size_t i) { return r->text(r->child(r->root(), i)); };
  EXPECT_TRUE(r->isApplication(r->root(), "error"));
  EXPECT_EQ(kindAt(1), SExpr::Kind::String);
  // Text comes without its quoting: doubled quotes become single ones, and |q s| loses its bars.
  // The kind still tells a string from a symbol.
  EXPECT_EQ(textAt(1), "say \"hi\"");
  EXPECT_EQ(kindAt(2), SExpr::Kind::Symbol);
  EXPECT_EQ(textAt(2), "q s");
  EXPECT_EQ(kindAt(3), SExpr::Kind::Keyword);
  EXPECT_EQ(kindAt(4), SExpr::Kind::Numeral);
  EXPECT_EQ(kindAt(5), SExpr::Kind::Decimal);
  EXPECT_EQ(kindAt(6), SExpr::Kind::Hex);
}

TEST(ResponseReader, MalformedOutputIsAnErrorNotAGuess) {
  struct Case {
    std::string output, error;
  } cases[] = {
      {"sat)\n", "')' without '('"},
      {std::string("sa\x01t\n"), "unexpected byte 0x01"},
      {"(" + std::string(200, 'a') + ")\n", "response longer than 100 bytes"},
  };
  for (const Case &c : cases) {
    // The limit is 100 bytes, which the third case passes with 202 bytes before its newline.
    ResponseReader reader(100);
    reader.append(c.output.data(), c.output.size());
    std::string error;
    readAll(reader, error);
    EXPECT_EQ(error, c.error) << c.output;
    // The reader stays failed.
    reader.append("sat\n", 4);
    // The input just added is a complete response by itself, yet nothing is taken after a failure.
    EXPECT_FALSE(reader.take(error));
  }
}

TEST(ResponseReader, AnUnfinishedResponseWaits) {
  ResponseReader reader;
  std::string error;
  reader.append("((x 1)", 6);
  EXPECT_FALSE(reader.take(error));
  EXPECT_TRUE(reader.hasPartial());
  reader.append(")", 1);
  // A closing parenthesis completes a list at once, with no newline needed.
  EXPECT_TRUE(reader.take(error));
  reader.append("sat", 3); // a symbol may go on until a delimiter
  EXPECT_FALSE(reader.take(error));
  reader.append("\n", 1);
  EXPECT_TRUE(reader.take(error));
}

// A million levels would overflow a usual stack if reading, printing or freeing the tree took a
// call per level. The text has no blanks, so it must print back exactly, and its 2,000,001 bytes
// must fit the reader's default limit.
TEST(ResponseReader, DeepNestingIsReadAndPrintedWithoutRecursion) {
  const size_t depth = 1000000;
  std::string text = std::string(depth, '(') + "x" + std::string(depth, ')');
  ResponseReader reader;
  reader.append(text.data(), text.size());
  std::string error;
  std::optional<SExpr> r = reader.take(error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->print(r->root()), text);
}

} // namespace
