//===- RopeTest.cpp - Ropes write what copied text would ------------------===//
//
// An inlined term could be rendered into a string and copied into its
// user's text; the export keeps ropes instead. Random terms, built both
// ways, must come out byte for byte the same.
//
//===----------------------------------------------------------------------===//
#include "Rope.h"

#include "zorv/Support/IndentedOstream.h"

#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::smt::detail;

namespace {

/// A term as the printer makes one: text, padding and nested terms.
struct Step {
  enum Kind { Text, IndentTo, Nested } kind;
  std::string text;
  unsigned width = 0;
  size_t nested = 0;
};

struct Built {
  const Rope *rope;
  std::string copied;
};

/// The term's steps through a stream, with nested terms as ropes.
const Rope *buildRope(const std::vector<Step> &steps,
                      const std::vector<Built> &terms,
                      dravn::BumpPtrAllocator &arena) {
  RopeBuilder rope;
  raw_indented_ostream os(rope);
  for (const Step &step : steps) {
    switch (step.kind) {
    case Step::Text:
      os << step.text;
      break;
    case Step::IndentTo:
      os.indentTo(step.width);
      break;
    case Step::Nested:
      if (os.isIndentPending())
        os.indentTo(os.getLineIndent());
      rope.appendRope(terms[step.nested].rope, os.getLineIndent());
      break;
    }
  }
  return rope.finish(arena);
}

/// The same steps, with nested terms copied in as text, each in one write.
std::string buildCopy(const std::vector<Step> &steps,
                      const std::vector<Built> &terms) {
  std::string text;
  dravn::raw_string_ostream sink(text);
  raw_indented_ostream os(sink);
  for (const Step &step : steps) {
    switch (step.kind) {
    case Step::Text:
      os << step.text;
      break;
    case Step::IndentTo:
      os.indentTo(step.width);
      break;
    case Step::Nested:
      os << terms[step.nested].copied;
      break;
    }
  }
  return text;
}

/// Random steps of the kind the printer writes: no line without content,
/// no term ending in a line feed.
std::vector<Step> randomSteps(std::mt19937 &random, size_t numTerms) {
  static const char *const texts[] = {"(f", " x", ")", "(g y z)", "\n(h",
                                      "\nk)", "( ! ", "a\nb", " :weight 2"};
  std::vector<Step> steps;
  size_t count = 1 + random() % 8;
  for (size_t i = 0; i < count; ++i) {
    unsigned choice = random() % 10;
    if (choice < 2) {
      // Padding is always followed by content on its line: a line of
      // blanks is never written.
      steps.push_back({Step::IndentTo, {}, unsigned(random() % 13), 0});
      steps.push_back({Step::Text, "p", 0, 0});
    } else if (choice < 5 && numTerms) {
      steps.push_back({Step::Nested, {}, 0, size_t(random() % numTerms)});
    } else {
      steps.push_back({Step::Text, texts[random() % std::size(texts)], 0, 0});
    }
  }
  return steps;
}

TEST(RopeTest, WritesWhatCopiedTextWould) {
  std::mt19937 random(20260101);
  for (int round = 0; round < 300; ++round) {
    dravn::BumpPtrAllocator arena;
    std::vector<Built> terms;
    for (int t = 0; t < 12; ++t) {
      std::vector<Step> steps = randomSteps(random, terms.size());
      const Rope *rope = buildRope(steps, terms, arena);
      terms.push_back({rope, buildCopy(steps, terms)});
    }
    for (const Built &term : terms) {
      unsigned outerIndent = random() % 9;
      std::string fromRope, fromCopy;
      {
        dravn::raw_string_ostream sink(fromRope);
        raw_indented_ostream os(sink);
        os.indentTo(outerIndent);
        os << "(assert ";
        writeRope(term.rope, os);
        os << ")\nnext";
      }
      {
        dravn::raw_string_ostream sink(fromCopy);
        raw_indented_ostream os(sink);
        os.indentTo(outerIndent);
        os << "(assert ";
        os << term.copied;
        os << ")\nnext";
      }
      ASSERT_EQ(fromRope, fromCopy) << "round " << round;
    }
  }
}

TEST(RopeTest, DeepRopesAreWrittenWithoutRecursion) {
  dravn::BumpPtrAllocator arena;
  const Rope *rope = nullptr;
  const size_t depth = 200000;
  for (size_t i = 0; i < depth; ++i) {
    RopeBuilder builder;
    raw_indented_ostream os(builder);
    os << "(n ";
    if (rope)
      builder.appendRope(rope, 0);
    else
      os << "x";
    os << ")";
    rope = builder.finish(arena);
  }
  std::string text;
  dravn::raw_string_ostream sink(text);
  raw_indented_ostream os(sink);
  writeRope(rope, os);
  EXPECT_EQ(text, std::string() + [&] {
    std::string expected;
    for (size_t i = 0; i < depth; ++i)
      expected += "(n ";
    expected += "x";
    expected.append(depth, ')');
    return expected;
  }());
}

} // namespace
