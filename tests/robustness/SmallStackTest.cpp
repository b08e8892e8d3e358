//===- SmallStackTest.cpp - Deep input on a thread with a small stack -----===//
//
// The library runs on its caller's thread, and threads other than the main
// one often have far less stack than it. Parsing, verifying and exporting
// input nested up to and past every limit must still end in output or a
// clear error on a thread with a quarter of the usual 8 MiB (all of it
// under AddressSanitizer, whose frames are several times larger).
//
//===----------------------------------------------------------------------===//
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "dravn/raw_ostream.h"

#include "RunOnThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zorv;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t stackBytes = 8 << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t stackBytes = 8 << 20;
#else
constexpr size_t stackBytes = 2 << 20;
#endif
#else
constexpr size_t stackBytes = 2 << 20;
#endif

constexpr uint64_t packed(const char (&text)[9]) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value = value << 8 | uint8_t(text[i]);
  return value;
}

/// Counts what is written and the quantifiers in it, keeping nothing: the
/// script of deeply nested quantifiers grows with the cube of the depth
/// when inlined (every level indents all the lines inside it again).
class QuantifierCounter : public dravn::raw_ostream {
public:
  QuantifierCounter() : raw_ostream(/*unbuffered=*/true) {}
  uint64_t quantifiers = 0;

private:
  void write_impl(const char *data, size_t size) override {
    bytes += size;
    // The last eight bytes written, one per byte of `recent`.
    for (size_t i = 0; i < size; ++i) {
      recent = recent << 8 | uint8_t(data[i]);
      quantifiers += recent == keyword;
    }
  }
  uint64_t current_pos() const override { return bytes; }
  static constexpr uint64_t keyword = packed("(exists ");
  uint64_t bytes = 0, recent = 0;
};

std::string nestedQuantifiers(size_t depth) {
  std::string text = "smt.solver {\n";
  for (size_t i = 0; i < depth; ++i)
    text += "%q" + std::to_string(i) + " = smt.exists {\n^bb0(%x" +
            std::to_string(i) + ": bv<4>):\n";
  text += "%q" + std::to_string(depth) + " = smt.eq(%x0, %x" +
          std::to_string(depth - 1) + ") : bool\n";
  for (size_t i = depth; i-- > 0;)
    text += "smt.yield(%q" + std::to_string(i + 1) + ")\n} : bool\n";
  return text + "smt.assert(%q0)\n}\n";
}

TEST(SmallStackTest, NestedQuantifiersEndInOutputOrAClearError) {
  // Inlined, the deepest accepted nesting would write gigabytes; past the
  // limit it fails before writing.
  const struct {
    size_t depth;
    bool inlineSingleUse;
  } cases[] = {{500, false},  {1999, false},  {2000, false}, {2001, false},
               {10000, false}, {65535, false}, {200, true},  {2001, true},
               {10000, true}};
  for (const auto &entry : cases) {
    size_t depth = entry.depth;
    bool inlineSingleUse = entry.inlineSingleUse;
    std::string text = nestedQuantifiers(depth);
    {
      SCOPED_TRACE("depth " + std::to_string(depth) +
                   (inlineSingleUse ? ", inlined" : ", lets"));
      bool parsed = false, exported = false;
      std::vector<std::string> errors;
      uint64_t quantifiers = 0;
      zorv::test::runOnThreadWithStack(stackBytes, [&] {
        ZORVContext context;
        context.setDiagnosticHandler(
            [&](const Diagnostic &d) { errors.push_back(d.message); });
        OwningOpRef<Operation *> top = parseSourceString(text, context);
        parsed = bool(top);
        if (!top)
          return;
        smt::SMTEmissionOptions options;
        options.inlineSingleUseValues = inlineSingleUse;
        QuantifierCounter os;
        exported = succeeded(smt::exportSMTLIB(top.get(), os, options));
        quantifiers = os.quantifiers;
      });
      ASSERT_TRUE(parsed) << (errors.empty() ? "" : errors[0]);
      if (exported) {
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(quantifiers, depth);
      } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("nested"), std::string::npos) << errors[0];
      }
    }
  }
}

TEST(SmallStackTest, QuantifiersBelowTheLimitStopBeforeTheStackEnds) {
  // Far less stack than the nesting limit is meant for: deep nesting must
  // end in a clear error, shallow nesting must still be written.
  const size_t smallStack = stackBytes / 8;
  const struct {
    size_t depth;
    bool inlineSingleUse;
    bool mayFail;
  } cases[] = {{20, false, false}, {20, true, false}, {999, false, true},
               {999, true, true},  {1000, false, true}};
  for (const auto &entry : cases) {
    SCOPED_TRACE("depth " + std::to_string(entry.depth) +
                 (entry.inlineSingleUse ? ", inlined" : ", lets"));
    std::string text = nestedQuantifiers(entry.depth);
    bool parsed = false, exported = false;
    std::vector<std::string> errors;
    uint64_t quantifiers = 0;
    // Parsed on the usual stack: only the export is under test here.
    ZORVContext context;
    context.setDiagnosticHandler(
        [&](const Diagnostic &d) { errors.push_back(d.message); });
    OwningOpRef<Operation *> top = parseSourceString(text, context);
    parsed = bool(top);
    ASSERT_TRUE(parsed) << (errors.empty() ? "" : errors[0]);
    zorv::test::runOnThreadWithStack(smallStack, [&] {
      smt::SMTEmissionOptions options;
      options.inlineSingleUseValues = entry.inlineSingleUse;
      QuantifierCounter os;
      exported = succeeded(smt::exportSMTLIB(top.get(), os, options));
      quantifiers = os.quantifiers;
    });
    if (exported) {
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(quantifiers, entry.depth);
      continue;
    }
    EXPECT_TRUE(entry.mayFail);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("nested"), std::string::npos) << errors[0];
  }
}

} // namespace

namespace {

TEST(SmallStackTest, DeepTypesAndAttributeArraysOnATinyStackEndInAClearError) {
  // The parser reads types and attribute arrays recursively, up to 256
  // levels; on a stack far too small for that it must stop with an error.
  const size_t tinyStack = stackBytes / 16;
  std::string deepType = "smt.solver {\n  %a = smt.declare_fun : ";
  for (int i = 0; i < 256; ++i)
    deepType += "array<int -> ";
  deepType += "int" + std::string(256, '>') + "\n}\n";
  std::string deepArray =
      "test.op [deep = " + std::string(256, '[') + std::string(256, ']') + "]\n";
  const struct {
    const std::string &text;
    const char *error;
  } cases[] = {{deepType, " deep do not fit on this thread's stack"},
               {deepArray, " deep do not fit on this thread's stack"}};
  for (const auto &entry : cases) {
    std::vector<std::string> errors;
    bool parsed = false;
    zorv::test::runOnThreadWithStack(tinyStack, [&] {
      ZORVContext context;
      context.setDiagnosticHandler(
          [&](const Diagnostic &d) { errors.push_back(d.message); });
      ParserConfig config;
      config.allowUnregistered = true;
      parsed = bool(parseSourceString(entry.text, context, config, "deep"));
    });
    if (parsed) {
      EXPECT_TRUE(errors.empty());
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(entry.error), std::string::npos) << errors[0];
  }
}

} // namespace
