//===- ParserTest.cpp - The parser through its C++ API --------------------===//
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"

#include "dravn/APInt.h"
#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace zorv;

namespace {

/// A context whose diagnostics are collected instead of printed.
struct ParseFixture : ::testing::Test {
  // Each diagnostic is rendered to text when it arrives and stored in order, so `diagnostics[0]`
  // is the first one reported. Entries add up over several parses in one test: a test that wants
  // the first error of a later parse has to clear the vector before it.
  ParseFixture() {
    context.setDiagnosticHandler([this](const Diagnostic &d) {
      std::string text;
      dravn::raw_string_ostream os(text);
      context.printDiagnostic(d, os);
      diagnostics.push_back(text);
    });
  }
  // Parses in the fixture's own context, so attributes and types from the text can be compared
  // directly with ones built through `&context`. The name "input.zorv" is what located messages
  // begin with.
  OwningOpRef<Operation *> parse(const std::string &text,
                                 ParserConfig config = ParserConfig()) {
    return parseSourceString(text, context, config, "input.zorv");
  }
  // For texts whose operations need not be valid, such as a long bit vector literal on an
  // operation typed `bv<1>`. The parser then accepts them on syntax alone.
  static ParserConfig unverified() {
    ParserConfig config;
    config.verify = false;
    return config;
  }
  // Cuts the first diagnostic at its first newline, so tests can compare the message without
  // anything printed below it. With no newline `find` returns `npos` and the whole text is kept;
  // with no diagnostic the result is empty.
  std::string firstLine() const {
    return diagnostics.empty() ? ""
                               : diagnostics[0].substr(0, diagnostics[0].find('\n'));
  }
  ZORVContext context;
  std::vector<std::string> diagnostics;
};

std::string nested(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i)
    text += "smt.solver {\n";
  text += "^bb0:\n";
  for (size_t i = 0; i < depth; ++i)
    text += "}\n";
  return text;
}

TEST_F(ParseFixture, TenThousandNestedRegionsParseAndVerify) {
  auto top = parse(nested(10000));
  ASSERT_TRUE(top) << firstLine();
  size_t depth = 0;
  // Goes down through the first operation of each region with a loop, so the test itself needs no
  // deep recursion. It ends in the innermost block, which is empty and has no first operation.
  for (Operation *op = &cast<ModuleOp>(top.get()).getBody()->front(); op;
       op = op->getRegion(0).front().getFirstOp())
    ++depth;
  EXPECT_EQ(depth, 10000u);
}

TEST_F(ParseFixture, TooDeepNestingIsALocatedErrorNotACrash) {
  ParserConfig config;
  EXPECT_FALSE(parse(nested(200000), config));
  // Exactly one message: leaving the 65536 open regions must not report an error for each of them.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(firstLine().find("regions are nested more than 65536 levels deep"),
            std::string::npos)
      << firstLine();
  EXPECT_EQ(firstLine().rfind("input.zorv:65537:12: error:", 0), 0u)
      << firstLine();
}

TEST_F(ParseFixture, ImplicitModuleRules) {
  auto single = parse("module {\n  smt.solver {\n  ^bb0:\n  }\n}\n");
  ASSERT_TRUE(single);
  EXPECT_TRUE(isa<ModuleOp>(single.get()));
  // An explicit module at the top is taken as it is. Had it been wrapped in another, the result
  // would also be a module with one operation, but that operation would be the inner module.
  EXPECT_EQ(cast<ModuleOp>(single.get()).getBody()->getNumOps(), 1u);

  auto wrapped = parse("smt.solver {\n^bb0:\n}\nsmt.solver {\n^bb0:\n}\n");
  ASSERT_TRUE(wrapped);
  // Two operations at the top level share one implicit module.
  EXPECT_EQ(cast<ModuleOp>(wrapped.get()).getBody()->getNumOps(), 2u);

  auto empty = parse("// nothing here\n");
  ASSERT_TRUE(empty);
  // Text with no operation at all still gives a module, so callers get a non-null result with an
  // empty body.
  EXPECT_TRUE(cast<ModuleOp>(empty.get()).getBody()->empty());

  ParserConfig exact;
  // Without the implicit module the one top-level operation is itself the result, and a second one
  // has nowhere to go.
  exact.implicitModule = false;
  auto solver = parse("smt.solver {\n^bb0:\n}\n", exact);
  ASSERT_TRUE(solver);
  EXPECT_TRUE(isa<smt::SolverOp>(solver.get()));
  EXPECT_FALSE(parse("smt.solver {\n^bb0:\n}\nsmt.solver {\n^bb0:\n}\n", exact));
  EXPECT_EQ(firstLine(),
            "input.zorv:4:1: error: expected exactly one top-level operation");
}

TEST_F(ParseFixture, HugeIntegerLiteralKeepsEveryDigit) {
  std::string digits(100000, '7');
  // The solver's block has no label here: operations may directly follow the opening brace.
  auto top = parse("smt.solver {\n  %c = smt.int.constant [value = -" + digits +
                   "] : int\n}\n");
  ASSERT_TRUE(top) << firstLine();
  Operation *solver = &cast<ModuleOp>(top.get()).getBody()->front();
  auto constant =
      cast<smt::IntConstantOp>(&solver->getRegion(0).front().front());
  // The number is turned back into decimal and compared as text, so a single lost digit or a lost
  // sign would fail.
  EXPECT_EQ(constant.getValue().toString(10, true), "-" + digits);
}

TEST_F(ParseFixture, LiteralsOfAWordAreTheSameAttributesAsBuiltOnes) {
  // Literals that fit in a word are read without a big integer; each must
  // be the one attribute the builder API makes for its value, and print
  // back as written, on both sides of the word's limits.
  const char *integers[] = {"0", "-0", "1", "-1", "127", "-128", "128",
                            "999999999999999999", "-999999999999999999",
                            "1000000000000000000", "9223372036854775807",
                            "-9223372036854775808", "-9223372036854775809",
                            "18446744073709551615", "18446744073709551616",
                            "-18446744073709551616"};
  // Each text takes two routes, through the parser and through a big integer, and both must end at
  // the same attribute object.
  for (const char *text : integers) {
    auto top = parse(std::string("%c = arith.constant [value = ") + text +
                         "] : i64\n",
                     unverified());
    ASSERT_TRUE(top) << text << ": " << firstLine();
    Attribute parsed =
        cast<ModuleOp>(top.get()).getBody()->front().getAttr("value");
    IntegerAttr built =
        IntegerAttr::get(&context, *dravn::APInt::fromDecimal(text));
    EXPECT_EQ(parsed, Attribute(built)) << text;
    std::string printed;
    dravn::raw_string_ostream os(printed);
    parsed.print(os);
    os.flush();
    // There is one zero, so "-0" prints without its sign; every other text must come back
    // unchanged.
    EXPECT_EQ(printed, std::string(text) == "-0" ? "0" : text);
  }
  // The list varies width and value separately. "#b1" with 64 zeros has 65 digits and needs them
  // all, while the last entry has 71 digits but only the value 1, so a small value must not
  // shorten the width.
  const std::string bitVectors[] = {
      "#b0", "#b1", "#x0", "#xF", "#xffffffffffffffff", "#x8000000000000000",
      "#b" + std::string(64, '1'), "#b1" + std::string(64, '0'),
      "#x00000000000000001", "#x10000000000000000",
      "#b" + std::string(70, '0') + "1"};
  for (const std::string &text : bitVectors) {
    auto top = parse("%c = smt.bv.constant [value = " + text + "] : bv<1>\n",
                     unverified());
    ASSERT_TRUE(top) << text << ": " << firstLine();
    auto parsed = cast<ModuleOp>(top.get())
                      .getBody()
                      ->front()
                      .getAttr("value")
                      .cast<smt::BitVectorAttr>();
    dravn::StringRef digits = dravn::StringRef(text).substr(2);
    bool binary = text[1] == 'b';
    // The width follows from the number of digits, leading zeros included: "#xF" is 4 bits and
    // "#b0" is 1. The `bv<1>` written after the attribute plays no part in it.
    unsigned width = unsigned(binary ? digits.size() : 4 * digits.size());
    auto value =
        *dravn::APInt::fromUnsignedDigits(digits, binary ? 2 : 16, width);
    EXPECT_EQ(parsed, smt::BitVectorAttr::get(&context, value, width)) << text;
    EXPECT_EQ(parsed.getWidth(), width);
    // Widths of whole hex digits print in hex.
    if (binary && width % 4 == 0)
      continue;
    std::string printed;
    dravn::raw_string_ostream os(printed);
    parsed.print(os);
    os.flush();
    std::string expected = text;
    for (char &c : expected)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(ParseFixture, NamesGoOutOfScopeAtTheEndOfTheirBlock) {
  // %v is defined in both quantifier bodies: each definition is local.
  auto top = parse(R"(smt.solver {
  %a = smt.forall {
  ^bb0(%v: int):
    %t = smt.constant [value = true] : bool
    smt.yield(%t)
  } : bool
  %b = smt.exists {
  ^bb0(%v: int):
    %t = smt.constant [value = false] : bool
    smt.yield(%t)
  } : bool
}
)");
  EXPECT_TRUE(top) << firstLine();
}

TEST_F(ParseFixture, ThousandsOfNamesInNestedAndSuccessiveBlocks) {
  // Enough names for the name table to grow while regions are open, in
  // the outer block, in a quantifier body and in the second block of a
  // region whose first block defined the same names.
  auto constants = [](const std::string &prefix, int count,
                      const std::string &indent) {
    // Writes one definition per line: prefix "a" with count 2 defines %a0 as 0 and %a1 as 1.
    std::string text;
    for (int i = 0; i < count; ++i)
      text += indent + "%" + prefix + std::to_string(i) +
              " = smt.int.constant [value = " + std::to_string(i) + "] : int\n";
    return text;
  };
  // The sum in the quantifier body uses the first and last name of both open blocks, which would
  // expose entries lost while the table grew. The second block of the region defines the same c
  // names as the first, and %b0 is defined again after the quantifier closed; both are allowed
  // because the earlier names are out of scope.
  std::string text = "smt.solver {\n" + constants("a", 6000, "  ") +
                     "  %q = smt.forall {\n  ^bb0(%v: int):\n" +
                     constants("b", 6000, "    ") +
                     "    %s = smt.int.add(%a0, %a5999, %b0, %b5999, %v) : int\n"
                     "    %c = smt.int.cmp(%s, %v) [pred = ge] : bool\n"
                     "    smt.yield(%c)\n  } : bool\n" +
                     "  test.region {\n  ^bb0:\n" + constants("c", 5000, "    ") +
                     "  ^bb1:\n" + constants("c", 5000, "    ") +
                     "    %u = smt.int.add(%c0, %c4999, %a17) : int\n  }\n" +
                     "  %b0 = smt.int.add(%a1, %a2) : int\n"
                     "  smt.assert(%q)\n}\n";
  ParserConfig config;
  // "test.region" is not a registered operation, so the parser has to be told to accept it.
  config.allowUnregistered = true;
  config.verify = false;
  ASSERT_TRUE(parse(text, config)) << firstLine();

  // Names of a closed block are gone, names of enclosing blocks are not.
  std::string useAfter = text;
  // %b17 was defined only in the quantifier body, which is closed by then. %b0 would not do for
  // this check, as the outer block defines it again.
  useAfter.insert(useAfter.rfind("  smt.assert"), "  smt.assert(%b17)\n");
  EXPECT_FALSE(parse(useAfter, config));
  EXPECT_NE(firstLine().find("use of undefined value '%b17'"), std::string::npos)
      << firstLine();
  // `firstLine` reads the oldest entry, which would still be the error of the previous parse.
  diagnostics.clear();
  std::string redefine = text;
  // Puts the new definition inside the quantifier body, where %a3 of the solver block is still
  // visible. An inner block may not reuse the name of an enclosing one.
  redefine.insert(redefine.find("    %s = "), "    %a3 = smt.int.constant [value = 0] : int\n");
  EXPECT_FALSE(parse(redefine, config));
  EXPECT_NE(firstLine().find("redefinition of value '%a3'"), std::string::npos)
      << firstLine();
}

TEST_F(ParseFixture, RepeatedTypeTextEndsWhereItsTokenEnds) {
  // Types read before are recognised by their text; a longer identifier
  // that starts with the same text is another type.
  auto top = parse(R"(%a = arith.constant [value = 1] : i32
%b = arith.constant [value = 2] : i320
%c = arith.constant [value = 3] : i32
smt.solver {
  %x = smt.declare_fun : bv<8>
  %y = smt.declare_fun : bv< 8 >
  %z = smt.declare_fun : bv<80>
}
)");
  ASSERT_TRUE(top) << firstLine();
  Block *body = cast<ModuleOp>(top.get()).getBody();
  std::vector<Type> types;
  for (Operation &op : *body)
    if (op.getNumResults())
      types.push_back(op.getResult(0).getType());
  Operation &solver = body->back();
  for (Operation &op : solver.getRegion(0).front())
    types.push_back(op.getResult(0).getType());
  ASSERT_EQ(types.size(), 6u);
  EXPECT_EQ(types[0], IntegerType::get(&context, 32));
  EXPECT_EQ(types[1], IntegerType::get(&context, 320));
  // The i32 on the third line is read after i320, so a remembered type must be matched again with
  // another one in between.
  EXPECT_EQ(types[2], types[0]);
  EXPECT_EQ(types[3], smt::BitVectorType::get(&context, 8));
  // Blanks inside the brackets change the text but not the type, so both spellings must give one
  // object.
  EXPECT_EQ(types[4], types[3]);
  EXPECT_EQ(types[5], smt::BitVectorType::get(&context, 80));

  EXPECT_FALSE(parse("smt.solver {\n  %p = smt.declare_fun : int\n"
                     "  %q = smt.declare_fun : intx\n}\n"));
  // "intx" begins with the type read on the line before. It must be rejected as a whole, with the
  // position of its first letter, and not be taken as "int" with something left over.
  EXPECT_EQ(firstLine(), "input.zorv:3:26: error: unknown type 'intx'");
}

TEST_F(ParseFixture, NameUsedRightAfterItsBlockClosedIsUndefined) {
  // The name was defined and used a line before: it must not outlive its
  // block in any shortcut of the lookup. With a name before the block, the
  // block's names are erased one by one; without, the table is emptied.
  for (std::string before : {"  %x = smt.declare_fun : int\n", ""}) {
    diagnostics.clear();
    EXPECT_FALSE(parse("smt.solver {\n" + before +
                       "  %q = smt.forall {\n  ^bb0(%v: int):\n"
                       "    %c = smt.int.cmp(%v, %v) [pred = ge] : bool\n"
                       "    smt.yield(%c)\n  } : bool\n"
                       "  smt.assert(%c)\n}\n"));
    // The assertion stands right after the closing brace and asks for the name used last, the case
    // in which a remembered lookup would most easily give a stale value.
    EXPECT_NE(firstLine().find("use of undefined value '%c'"),
              std::string::npos)
        << firstLine();
  }
}

TEST_F(ParseFixture, AnUndefinedOperandIsReportedBeforeLaterErrorsOfItsList) {
  // Operands are looked up after their list is read; the first error in
  // the text is still the one reported.
  struct Case {
    // The opening parenthesis is at column 19, so the first operand starts at column 20 and the
    // second, after "%x, ", at column 24. In "(%nope, 5)" the later 5 is wrong too, but the name
    // comes first; in "(%x, 5, %nope)" it is the other way round.
    const char *operands, *error;
  } cases[] = {
      {"(%x, %nope, %x)", "3:24: error: use of undefined value '%nope'"},
      {"(%nope, 5)", "3:20: error: use of undefined value '%nope'"},
      {"(%x, %nope", "3:24: error: use of undefined value '%nope'"},
      {"(%x, %x $)", "3:27: error: unexpected '$'"},
      {"(%x, 5, %nope)", "3:24: error: expected an operand"},
  };
  for (const Case &c : cases) {
    diagnostics.clear();
    EXPECT_FALSE(parse(std::string("smt.solver {\n  %x = smt.declare_fun : int\n"
                                   "  %s = smt.int.add") +
                       c.operands + " : int\n}\n"));
    EXPECT_EQ(firstLine(), std::string("input.zorv:") + c.error) << c.operands;
  }
}

TEST_F(ParseFixture, RepeatedAttributeListsAreRecognisedByTheirWholeText) {
  // Lists read before are reused by their text; a list that shares all but
  // its last digits, or that only starts the same, is another list.
  auto top = parse(R"(%a = arith.constant [value = 1] : i32
%b = arith.constant [value = 12] : i32
%c = arith.constant [value = 1] : i32
%d = arith.constant [value = 1, note = "x"] : i32
%e = arith.constant [value = 2] : i32
)",
                   unverified());
  ASSERT_TRUE(top) << firstLine();
  std::vector<Operation *> ops;
  for (Operation &op : *cast<ModuleOp>(top.get()).getBody())
    ops.push_back(&op);
  ASSERT_EQ(ops.size(), 5u);
  auto valueOf = [](Operation *op) {
    return op->getAttr("value").cast<IntegerAttr>().getValue().getSExtValue();
  };
  // The lists of %a and %c have the same text and must share one dictionary, with the different
  // list of %b read in between.
  EXPECT_EQ(ops[0]->getAttrDictionary(), ops[2]->getAttrDictionary());
  // "[value = 12" starts with the whole of "[value = 1", so a match on the beginning alone would
  // give 1 here.
  EXPECT_EQ(valueOf(ops[1]), 12);
  EXPECT_EQ(ops[3]->getAttrDictionary().size(), 2u);
  EXPECT_EQ(valueOf(ops[4]), 2);
  NamedAttribute one{StringAttr::get(&context, "value"),
                     IntegerAttr::get(&context, 1)};
  // The dictionary made by the parser is also the one the API finds, so reuse by text does not
  // create a second copy.
  EXPECT_EQ(ops[0]->getAttrDictionary(), DictionaryAttr::get(&context, {&one, 1}));

  EXPECT_FALSE(parse("%a = arith.constant [value = 1] : i32\n"
                     "%b = arith.constant [value = 1, value = 2] : i32\n"));
  EXPECT_EQ(firstLine(), "input.zorv:2:33: error: duplicate attribute 'value'");
}

TEST_F(ParseFixture, OneEntryListsAreOneDictionaryHoweverTheyAreMade) {
  // The extra blank keeps the second list out of the cache of list texts,
  // so each list is looked up in the context.
  StringAttr value = StringAttr::get(&context, "value");
  StringAttr other = StringAttr::get(&context, "other");
  // Gives the context's dictionary for a single pair, to be compared with the one the parser made
  // for the same pair.
  auto made = [&](StringAttr name, Attribute v) {
    NamedAttribute entry{name, v};
    return DictionaryAttr::get(&context, {&entry, 1});
  };
  Attribute nine = smt::BitVectorAttr::get(&context, 9, 8);
  // Made before anything is parsed, so that for `#x09` the parser has to find an existing
  // dictionary. For the other lists the API comes second.
  DictionaryAttr madeFirst = made(value, nine);
  auto top = parse(R"(%a = arith.constant [value = #x05] : i32
%b = arith.constant [value =  #x05] : i32
%c = arith.constant [other = #x05] : i32
%d = arith.constant [value = #x07, note = "x"] : i32
%e = arith.constant [value = #x07] : i32
%f = arith.constant [value = -3] : i32
%g = arith.constant [value =  -3] : i32
%h = arith.constant [value = #x09] : i32
%i = arith.constant [value = [#x0b]] : i32
%j = arith.constant [value = #x0b] : i32
)",
                   unverified());
  ASSERT_TRUE(top) << firstLine();
  std::vector<DictionaryAttr> lists;
  // Operations %a to %j end up at indexes 0 to 9, which the checks below use.
  for (Operation &op : *cast<ModuleOp>(top.get()).getBody())
    lists.push_back(op.getAttrDictionary());
  ASSERT_EQ(lists.size(), 10u);
  Attribute five = smt::BitVectorAttr::get(&context, 5, 8);
  Attribute seven = smt::BitVectorAttr::get(&context, 7, 8);
  Attribute eleven = smt::BitVectorAttr::get(&context, 11, 8);
  EXPECT_EQ(lists[0], lists[1]);
  // Two hex digits make 8 bits, so `#x05` is the value 5 with width 8.
  EXPECT_EQ(lists[0], made(value, five));
  EXPECT_EQ(lists[0][0].value, five);
  // The same value under another name is a different dictionary.
  EXPECT_NE(lists[2], lists[0]);
  EXPECT_EQ(lists[2], made(other, five));
  EXPECT_EQ(lists[2].get("other"), five);
  EXPECT_EQ(lists[3].size(), 2u);
  EXPECT_EQ(lists[3].get("value"), seven);
  // %d holds the same value 7 with a second entry beside it. That longer list must not be returned
  // for the one-entry list of %e.
  EXPECT_EQ(lists[4], made(value, seven));
  EXPECT_EQ(lists[5], lists[6]);
  EXPECT_EQ(lists[5], made(value, IntegerAttr::get(&context, int64_t(-3))));
  EXPECT_EQ(lists[7], madeFirst);
  EXPECT_EQ(lists[9], made(value, eleven));
  // %i holds an array around `#x0b` and %j the bare value; the brackets inside the list must keep
  // them apart.
  EXPECT_NE(lists[8], lists[9]);
}

TEST_F(ParseFixture, ValueUsedByManyOperationsKeepsItsUseList) {
  std::string text = "smt.solver {\n  %x = smt.declare_fun : bool\n";
  for (int i = 0; i < 5000; ++i)
    text += "  smt.assert(%x)\n";
  text += "}\n";
  auto top = parse(text);
  ASSERT_TRUE(top);
  Operation *solver = &cast<ModuleOp>(top.get()).getBody()->front();
  // The declaration is the first operation in the solver's block, and its only result is the
  // operand of all the assertions.
  Value x = solver->getRegion(0).front().front().getResult(0);
  EXPECT_EQ(x.getNumUses(), 5000u);
}

TEST_F(ParseFixture, MissingFileIsReported) {
  EXPECT_FALSE(parseSourceFile("/nonexistent/file.zorv", context));
  // There is no text to point into, so the message has no line or column. It reaches the test
  // through the same handler as parse errors.
  EXPECT_EQ(firstLine(),
            "error: cannot open '/nonexistent/file.zorv': No such file or directory");
}

TEST_F(ParseFixture, VerificationCanBeLeftToTheCaller) {
  ParserConfig config;
  config.verify = false;
  // Well-formed text, ill-formed IR: an assertion of an integer.
  auto top = parse("smt.solver {\n  %i = smt.declare_fun : int\n  smt.assert(%i)\n}\n",
                   config);
  // The wrong operand type is a matter for the verifier. With that step off the parser returns the
  // operations and reports nothing, so a caller who wants valid IR has to verify it afterwards.
  EXPECT_TRUE(top);
  EXPECT_TRUE(diagnostics.empty());
}

} // namespace
