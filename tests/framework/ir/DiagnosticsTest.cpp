//===- DiagnosticsTest.cpp - Errors on operations and their text ----------===//
#include "DiagnosticCapture.h"
#include "TestIR.h"

#include "zorv/IR/OpDefinition.h"

#include "dravn/raw_ostream.h"

#include <string>

using namespace zorv;
using namespace zorv::test;

namespace {

using DiagnosticsTest = IRTest;

// Follows diagnostics from the call that raises them to the text that is printed. Most tests put a
// DiagnosticCapture in place of the context's handler and inspect what reaches it; the formatting
// tests fill in a Diagnostic by hand and pass it to printDiagnostic. An InFlightDiagnostic reports
// when it ends unless it was reported or abandoned before, so captured messages are read after the
// raising statement or scope has finished.
TEST_F(DiagnosticsTest, EmitErrorCarriesTheOperationsLocation) {
  DiagnosticCapture capture(context);
  Location where{0, 12, 5};
  Operation *op = make("test.op", {}, {}, 0, where);
  dravn::LogicalResult result = op->emitError("plain message");
  EXPECT_TRUE(dravn::failed(result));
  ASSERT_EQ(capture.diagnostics.size(), 1u);
  EXPECT_EQ(capture.diagnostics[0].message, "plain message");
  EXPECT_EQ(capture.diagnostics[0].location, where);
  EXPECT_EQ(capture.diagnostics[0].severity, DiagnosticSeverity::Error);
}

TEST_F(DiagnosticsTest, EmitOpErrorNamesTheOperation) {
  DiagnosticCapture capture(context);
  Operation *op = make("test.frob", {}, {}, 0, Location{0, 3, 9});
  (void)op->emitOpError("needs more");
  // The chain feeds one message from unsigned and signed numbers, a type, string references, a
  // string, single characters and a Twine. The temporary ends with the statement, which is when
  // the message is reported.
  op->emitOpError() << "got " << 3u << " and " << -4 << ", type "
                    << IntegerType::get(&context, 7) << ", "
                    << dravn::StringRef("ref") << ' ' << std::string("str")
                    << ' ' << (dravn::Twine("tw") + dravn::Twine(uint64_t(9)));
  // The op class wrapper must give the same prefix and location as the operation it wraps.
  OpState state(op);
  (void)state.emitOpError("through the op class");
  (void)state.emitError("plain through the op class");
  // emitOpError puts the quoted operation name and "op" before the text, while emitError leaves
  // the text as it is.
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{
                "'test.frob' op needs more",
                "'test.frob' op got 3 and -4, type i7, ref str tw9",
                "'test.frob' op through the op class",
                "plain through the op class"}));
  for (const Diagnostic &d : capture.diagnostics)
    EXPECT_EQ(d.location, (Location{0, 3, 9}));
}

TEST_F(DiagnosticsTest, ReportedOnceWhenItEnds) {
  DiagnosticCapture capture(context);
  Operation *op = make("test.op");
  {
    InFlightDiagnostic diag = op->emitError("first");
    diag << " part";
    EXPECT_TRUE(capture.diagnostics.empty()); // still in flight
    // Moving hands over the duty to report. Both objects end at the closing brace, so a source
    // that still reported would add a second message to the list checked below.
    InFlightDiagnostic moved = std::move(diag);
    moved << " two";
  }
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"first part two"});

  capture.clear();
  {
    InFlightDiagnostic diag = op->emitError("early");
    // Reports at once. Text streamed in later is dropped, and the end of the scope does not report
    // a second time.
    diag.report();
    EXPECT_EQ(capture.diagnostics.size(), 1u);
    diag << " ignored after reporting";
  }
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"early"});

  capture.clear();
  {
    InFlightDiagnostic diag = op->emitError("dropped");
    // After this the end of the scope reports nothing.
    diag.abandon();
  }
  EXPECT_TRUE(capture.diagnostics.empty());
}

TEST_F(DiagnosticsTest, DefaultFormatShowsTheSourceLineAndACaret) {
  // Each line tests a different ending or content: a plain line feed, a carriage return with a
  // line feed, and tabs with no line feed at the end. In the third line the tabs are columns 1 and
  // 6, so column 7 is the "l" of "line", and the caret line needs a tab, four blanks and a tab
  // before its caret.
  uint32_t id = context.addSourceBuffer(
      "input.zorv", "first line\n  smt.bogus(%x)\r\n\tlast\tline");
  // Id 0 stands for no buffer, which is why locations elsewhere in these tests can use it without
  // adding a source.
  EXPECT_NE(id, 0u);
  ASSERT_NE(context.getSourceBuffer(id), nullptr);
  EXPECT_EQ(context.getSourceBuffer(id)->name, "input.zorv");
  EXPECT_EQ(context.getSourceBuffer(id + 1), nullptr);
  EXPECT_EQ(context.getSourceBuffer(0), nullptr);

  // Locations are written as buffer id, line and column, with lines and columns counted from 1.
  auto format = [&](Location location, const char *message,
                    DiagnosticSeverity severity = DiagnosticSeverity::Error) {
    Diagnostic d;
    d.location = location;
    d.severity = severity;
    d.message = message;
    std::string text;
    dravn::raw_string_ostream os(text);
    context.printDiagnostic(d, os);
    return text;
  };
  // The carriage return of a CRLF line is not shown.
  EXPECT_EQ(format({id, 2, 3}, "unknown op"),
            "input.zorv:2:3: error: unknown op\n"
            "  smt.bogus(%x)\n"
            "  ^\n");
  EXPECT_EQ(format({id, 1, 1}, "at the start"),
            "input.zorv:1:1: error: at the start\n"
            "first line\n"
            "^\n");
  // Tabs before the column stay tabs, so the caret lines up.
  EXPECT_EQ(format({id, 3, 7}, "tabbed"),
            "input.zorv:3:7: error: tabbed\n"
            "\tlast\tline\n"
            "\t    \t^\n");
  EXPECT_EQ(format({id, 2, 3}, "careful", DiagnosticSeverity::Warning),
            "input.zorv:2:3: warning: careful\n"
            "  smt.bogus(%x)\n"
            "  ^\n");
  // Without a place, only the message.
  EXPECT_EQ(format(Location::unknown(), "nowhere"), "error: nowhere\n");
  // A column past the end of its line puts the caret after the line.
  EXPECT_EQ(format({id, 1, 4000000000u}, "far"),
            "input.zorv:1:4000000000: error: far\n"
            "first line\n"
            "          ^\n");
}

TEST_F(DiagnosticsTest, UntrustedBytesAreShownEscapedWithTheCaretUnderTheColumn) {
  // ESC, a bell, valid UTF-8 (two bytes, one column), a right-to-left
  // override and a byte that is no UTF-8; the column is that of the 'x'.
  uint32_t id = context.addSourceBuffer(
      "in\x1b.zorv", "a\x1b[31m\a \xc3\xa9 \xe2\x80\xae\xff x\n");
  Diagnostic d;
  // Columns count bytes: "é" takes columns 9 and 10, the override 12 to 14, the stray byte 15, and
  // "x" is at 17. The caret instead follows the width as shown. The six escaped bytes take 4
  // columns each, which is 24, "é" takes 1 and the other eight characters before "x" take 8, so 33
  // blanks precede the caret.
  d.location = {id, 1, 17};
  d.message = "bad \x1b]0;title\a name";
  std::string text;
  dravn::raw_string_ostream os(text);
  context.printDiagnostic(d, os);
  EXPECT_EQ(text, "in\\x1b.zorv:1:17: error: bad \\x1b]0;title\\x07 name\n"
                  "a\\x1b[31m\\x07 \xc3\xa9 \\xe2\\x80\\xae\\xff x\n" +
                      std::string(33, ' ') + "^\n");
}

TEST_F(DiagnosticsTest, LongSourceLinesAreCutAroundTheColumn) {
  // The 300 letters repeat only every 26, so a window shifted by a few characters shows different
  // text.
  std::string line;
  for (int i = 0; i < 300; ++i)
    line += char('a' + i % 26);
  uint32_t id = context.addSourceBuffer("long.zorv", line + "\nshort\n");
  auto format = [&](uint32_t column) {
    Diagnostic d;
    d.location = {id, 1, column};
    d.message = "m";
    std::string text;
    dravn::raw_string_ostream os(text);
    context.printDiagnostic(d, os);
    return text;
  };
  // Near the start: the first 160 characters, then an ellipsis.
  EXPECT_EQ(format(10), "long.zorv:1:10: error: m\n" + line.substr(0, 160) +
                            "...\n" + std::string(9, ' ') + "^\n");
  // Far in: 80 characters of context before the column, and the caret still
  // under the character at the column.
  std::string far = format(250);
  EXPECT_EQ(far, "long.zorv:1:250: error: m\n..." + line.substr(169) + "\n" +
                     std::string(3 + 80, ' ') + "^\n");
  // Checks the alignment again from the printed text itself: the offset of the caret in its line
  // must pick the letter at the requested column from the line above.
  size_t shown = far.find('\n') + 1;
  size_t caretLine = far.find('\n', shown) + 1;
  size_t caret = far.find('^', caretLine) - caretLine;
  EXPECT_EQ(far[shown + caret], line[249]);
  // Column 0 (no column known) puts the caret at the start.
  EXPECT_EQ(format(0), "long.zorv:1:0: error: m\n" + line.substr(0, 160) +
                           "...\n^\n");
}

TEST_F(DiagnosticsTest, DefaultHandlerWritesToStandardError) {
  uint32_t id = context.addSourceBuffer("f.zorv", "smt.x\n");
  Operation *op = make("smt.x", {}, {}, 0, Location{id, 1, 1});
  // No DiagnosticCapture is made here, so the error goes to the context's own handler. Capturing
  // has to begin before the error is raised.
  testing::internal::CaptureStderr();
  (void)op->emitOpError("is unknown");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "f.zorv:1:1: error: 'smt.x' op is unknown\nsmt.x\n^\n");
}

TEST_F(DiagnosticsTest, HandlerCanBeReplacedAndRestored) {
  Operation *op = make("test.op");
  std::vector<std::string> outer, inner;
  // This handler refers to a local vector, so the previous one is put back before the test
  // returns.
  auto previous = context.setDiagnosticHandler(
      [&](const Diagnostic &d) { outer.push_back(d.message); });
  {
    // The capture takes the outer handler as its previous one and reinstalls it when the block
    // ends, so the two nest like a stack.
    DiagnosticCapture capture(context);
    (void)op->emitError("to the capture");
    EXPECT_EQ(capture.messages().size(), 1u);
  }
  (void)op->emitError("to the outer handler");
  EXPECT_EQ(outer, std::vector<std::string>{"to the outer handler"});
  context.setDiagnosticHandler(std::move(previous));
}

TEST_F(DiagnosticsTest, ContextEmitErrorAtALocation) {
  DiagnosticCapture capture(context);
  // No operation is involved, so the location is passed in directly and the message gets no
  // operation prefix.
  context.emitError(Location{0, 4, 2}) << "from the parser";
  ASSERT_EQ(capture.diagnostics.size(), 1u);
  EXPECT_EQ(capture.diagnostics[0].location, (Location{0, 4, 2}));
  EXPECT_EQ(capture.diagnostics[0].message, "from the parser");
}

} // namespace
