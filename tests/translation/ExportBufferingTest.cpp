//===- ExportBufferingTest.cpp - Buffered output and per-value numbers ----===//
//
// The export buffers its text and keeps each value's number in the value's
// scratch word. Neither may show in the result: every golden input exports
// to the same text whatever its scratch words hold and whether or not the
// export may use them, and a diagnostic finds everything written before it
// already in the caller's stream.
//
//===----------------------------------------------------------------------===//
#include "zorv/IR/Visitors.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace zorv;

namespace {

struct Exported {
  bool succeeded;
  std::string text;
  std::vector<std::string> errors;
};

Exported exportText(Operation *top, ZORVContext &context, bool inlineSingleUse) {
  Exported result;
  context.setDiagnosticHandler(
      [&](const Diagnostic &d) { result.errors.push_back(d.message); });
  smt::SMTEmissionOptions options;
  options.inlineSingleUseValues = inlineSingleUse;
  dravn::raw_string_ostream os(result.text);
  result.succeeded = dravn::succeeded(smt::exportSMTLIB(top, os, options));
  context.setDiagnosticHandler(nullptr);
  return result;
}

/// Calls `fill` with each value of `top` (results and block arguments) and
/// its position in the walk.
void forEachValue(Operation *top,
                  const std::function<void(detail::ValueImpl *, uint32_t)> &fill) {
  uint32_t position = 0;
  zorv::walk(top, [&](Operation *op) {
    for (unsigned i = 0; i < op->getNumResults(); ++i)
      fill(op->getResult(i).getImpl(), position++);
    for (unsigned r = 0; r < op->getNumRegions(); ++r)
      for (Block &block : op->getRegion(r))
        for (unsigned a = 0; a < block.getNumArguments(); ++a)
          fill(block.getArgument(a).getImpl(), position++);
    return WalkResult::advance();
  });
}

void expectSame(const Exported &expected, const Exported &actual,
                const std::string &what) {
  EXPECT_EQ(expected.succeeded, actual.succeeded) << what;
  EXPECT_EQ(expected.text, actual.text) << what;
  EXPECT_EQ(expected.errors, actual.errors) << what;
}

TEST(ExportBufferingTest, ScratchWordsNeverChangeTheOutput) {
  std::vector<std::filesystem::path> inputs;
  for (const auto &entry :
       std::filesystem::directory_iterator(ZORV_GOLDEN_EXPORT_DIR))
    if (entry.path().extension() == ".zorv")
      inputs.push_back(entry.path());
  ASSERT_FALSE(inputs.empty());

  for (const std::filesystem::path &input : inputs) {
    ZORVContext context;
    std::vector<std::string> parseErrors;
    context.setDiagnosticHandler(
        [&](const Diagnostic &d) { parseErrors.push_back(d.message); });
    // As the golden runner reads them: some inputs hold foreign operations
    // that the export must reject.
    ParserConfig config;
    config.allowUnregistered = true;
    OwningOpRef<Operation *> top =
        parseSourceFile(input.string(), context, config);
    if (!top)
      continue; // an input that does not parse tests the parser, not this
    for (bool inlineSingleUse : {false, true}) {
      std::string what =
          input.filename().string() + (inlineSingleUse ? " (inline)" : "");
      // The first export finds the parser's name offsets in the words.
      Exported reference = exportText(top.get(), context, inlineSingleUse);
      // The next finds the numbers the first one left.
      expectSame(reference, exportText(top.get(), context, inlineSingleUse),
                 what + ", numbers of an earlier export");
      // Words that name other values' numbers, or numbers out of range.
      for (uint32_t pattern : {0u, 1u, 0xFFFFFFFFu}) {
        forEachValue(top.get(), [&](detail::ValueImpl *value, uint32_t at) {
          value->scratch = pattern == 1 ? (at * 7 + 3) % 5 : pattern;
        });
        expectSame(reference, exportText(top.get(), context, inlineSingleUse),
                   what + ", scratch pattern " + std::to_string(pattern));
      }
      // While someone else holds the words, the export numbers values on its
      // own, and leaves the words alone.
      ASSERT_TRUE(context.tryClaimValueScratch());
      forEachValue(top.get(), [](detail::ValueImpl *value, uint32_t at) {
        value->scratch = 0xABC00000u + at;
      });
      expectSame(reference, exportText(top.get(), context, inlineSingleUse),
                 what + ", scratch words held elsewhere");
      forEachValue(top.get(), [&](detail::ValueImpl *value, uint32_t at) {
        EXPECT_EQ(value->scratch, 0xABC00000u + at) << what;
      });
      context.releaseValueScratch();
    }
  }
}

TEST(ExportBufferingTest, ADiagnosticFollowsTheTextWrittenBeforeIt) {
  // The second scope fails at its pop, after its declaration and assertion
  // are written; far less than a buffer's worth of text comes before.
  const char *input = R"(
smt.solver {
  %a = smt.declare_fun [name_prefix = "a"] : bool
  smt.assert(%a)
  smt.check { smt.yield } { smt.yield } { smt.yield }
}
smt.solver {
  %b = smt.declare_fun [name_prefix = "b"] : bool
  smt.assert(%b)
  smt.pop [count = 1]
}
)";
  ZORVContext context;
  OwningOpRef<Operation *> top = parseSourceString(input, context);
  ASSERT_TRUE(top);
  std::string text;
  std::vector<std::string> seenAtDiagnostic;
  context.setDiagnosticHandler(
      [&](const Diagnostic &) { seenAtDiagnostic.push_back(text); });
  {
    dravn::raw_string_ostream os(text);
    EXPECT_TRUE(dravn::failed(
        smt::exportSMTLIB(top.get(), os, smt::SMTEmissionOptions())));
  }
  context.setDiagnosticHandler(nullptr);
  ASSERT_EQ(seenAtDiagnostic.size(), 1u);
  EXPECT_NE(seenAtDiagnostic[0].find("(assert b)"), std::string::npos)
      << seenAtDiagnostic[0];
  // Nothing is written after the failure.
  EXPECT_EQ(seenAtDiagnostic[0], text);
}

} // namespace
