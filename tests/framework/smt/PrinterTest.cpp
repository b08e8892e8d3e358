//===- PrinterTest.cpp - Types, attributes and operations as text ---------===//
#include "SMTTest.h"

#include "dravn/APInt.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

using PrinterTest = SMTTest;

// Compares the printed text of types, attributes and whole operations with exact expected strings.
// Small cases go through tables of value and text; larger ones build operations and print them
// from the outermost one down. The last tests build very deep nesting, where a printer that calls
// itself for each level would exhaust the stack and where unlimited indentation would make the
// output grow quadratically. Their expected text is computed by loops that mirror the
// construction.
TEST_F(PrinterTest, EveryKindOfType) {
  struct Case {
    Type type;
    const char *text;
  } cases[] = {
      {IntegerType::get(&context, 1), "i1"},
      {IntegerType::get(&context, 64), "i64"},
      {boolType(), "bool"},
      {intType(), "int"},
      {bv(1), "bv<1>"},
      {bv(9223372036854775807), "bv<9223372036854775807>"},
      {array(bv(32), bv(8)), "array<bv<32> -> bv<8>>"},
      {array(intType(), array(intType(), boolType())),
       "array<int -> array<int -> bool>>"},
      {func({}, intType()), "func<() -> int>"},
      {func({intType(), bv(4)}, boolType()), "func<(int, bv<4>) -> bool>"},
      {func({array(intType(), intType())}, sort("S")),
       "func<(array<int -> int>) -> sort<S>>"},
      {sort("Elem"), "sort<Elem>"},
      {sort("List", {sort("Elem")}), "sort<List[sort<Elem>]>"},
      {sort("Pair", {intType(), bv(2)}), "sort<Pair[int, bv<2>]>"},
      {sort("a.b$c_1"), "sort<a.b$c_1>"},
      // Identifiers that are not bare ones are written as strings.
      {sort("has space"), "sort<\"has space\">"},
      {sort("1st"), "sort<\"1st\">"},
      {sort("true"), "sort<\"true\">"},
      {sort(""), "sort<\"\">"},
      {sort("q\"uote"), "sort<\"q\\\"uote\">"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(print(c.type), c.text);
  // A null handle prints as a placeholder, so printing one while debugging does no harm.
  EXPECT_EQ(print(Type()), "<<null type>>");
}

TEST_F(PrinterTest, EveryKindOfAttribute) {
  // Needs more than 64 bits, and is negative to cover the sign as well.
  auto huge = *dravn::APInt::fromDecimal("-123456789012345678901234567890");
  Attribute inner[] = {BoolAttr::get(&context, true)};
  Attribute mixed[] = {IntegerAttr::get(&context, int64_t(1)),
                       StringAttr::get(&context, "s"),
                       ArrayAttr::get(&context, inner),
                       ArrayAttr::get(&context, {})};
  // The dictionary reuses the number and the two arrays from above, so nested and empty arrays are
  // also printed as named values.
  NamedAttribute named[] = {{StringAttr::get(&context, "a"), mixed[0]},
                            {StringAttr::get(&context, "b"), mixed[2]},
                            {StringAttr::get(&context, "c"), mixed[3]}};
  struct Case {
    Attribute attr;
    std::string text;
  } cases[] = {
      {StringAttr::get(&context, "plain"), "\"plain\""},
      {StringAttr::get(&context, ""), "\"\""},
      {IdentifierAttr::get(&context, "ult"), "ult"},
      {IntegerAttr::get(&context, int64_t(0)), "0"},
      {IntegerAttr::get(&context, huge), "-123456789012345678901234567890"},
      {BoolAttr::get(&context, true), "true"},
      {BoolAttr::get(&context, false), "false"},
      // Bit-vector literals keep their width: leading zeros stay.
      {BitVectorAttr::get(&context, 5, 3), "#b101"},
      {BitVectorAttr::get(&context, 0, 5), "#b00000"},
      {BitVectorAttr::get(&context, 15, 8), "#x0f"},
      {BitVectorAttr::get(&context, 0, 4), "#x0"},
      {BitVectorAttr::get(&context, 0x10, 32), "#x00000010"},
      {ArrayAttr::get(&context, mixed), "[1, \"s\", [true], []]"},
      {DictionaryAttr::get(&context, named), "[a = 1, b = [true], c = []]"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(print(c.attr), c.text);
  // The attribute counterpart of the null type's placeholder.
  EXPECT_EQ(print(Attribute()), "<<null attribute>>");
}

TEST_F(PrinterTest, StringEscapes) {
  // The special bytes are appended one at a time. In a single literal, the zero byte would end the
  // string, and a hex escape would swallow hex digits that follow it. Newline and tab have short
  // escapes, while the carriage return and the other unprintable bytes become a backslash and two
  // upper-case hex digits. The tilde and the blank, the two ends of printable ASCII, stay as they
  // are.
  std::string bytes = "a\"b\\c\nd\te";
  bytes += '\x01';
  bytes += '\x7f';
  bytes += '\xff';
  bytes += '\0';
  bytes += "\r~ ";
  EXPECT_EQ(print(StringAttr::get(&context, bytes)),
            "\"a\\\"b\\\\c\\nd\\te\\01\\7F\\FF\\00\\0D~ \"");
}

TEST_F(PrinterTest, OperationsWithRegionsAndValueNumbers) {
  Location loc;
  ModuleOp module = ModuleOp::create(&context);
  builder.setInsertionPointToEnd(module.getBody());
  auto solver = builder.create<SolverOp>(loc);
  builder.setInsertionPointToEnd(solver.getBody());
  Value x = builder.create<DeclareFunOp>(loc, bv(8), dravn::StringRef("x"))
                .getResult();
  Value one = builder.create<BVConstantOp>(loc, 1, 8).getResult();
  Value sum = builder.create<BVAddOp>(loc, x, one).getResult();
  Value wraps =
      builder.create<BVCmpOp>(loc, BVCmpPredicate::ult, sum, x).getResult();
  builder.create<AssertOp>(loc, wraps);
  // The body callback compares the bound variable with itself; the trailing 2 is the weight.
  auto forall = builder.create<ForallOp>(
      loc, TypeRange({intType()}),
      [&](OpBuilder &b, ValueRange vars) {
        return b.create<EqOp>(loc, ValueRange{vars[0], vars[0]}).getResult();
      },
      dravn::ArrayRef<QuantifierPatternBuilder>(),
      std::vector<dravn::StringRef>{"a"}, 2);
  builder.create<AssertOp>(loc, forall.getResult());
  builder.create<PushOp>(loc, 1);
  builder.create<CheckOp>(loc);

  // Values are numbered as the printer meets them, so the forall takes %4 before its argument %5
  // and its body's %6. The forall's block shows a label because it has an argument; the single
  // blocks of the solver and the check have none and go without. The no-pattern flag was not set
  // and does not appear.
  EXPECT_EQ(print(*module.getOperation()),
            "module {\n"
            "  smt.solver {\n"
            "    %0 = smt.declare_fun [name_prefix = \"x\"] : bv<8>\n"
            "    %1 = smt.bv.constant [value = #x01] : bv<8>\n"
            "    %2 = smt.bv.add(%0, %1) : bv<8>\n"
            "    %3 = smt.bv.cmp(%2, %0) [pred = ult] : bool\n"
            "    smt.assert(%3)\n"
            "    %4 = smt.forall [weight = 2, bound_var_names = [\"a\"]] {\n"
            "    ^bb0(%5: int):\n"
            "      %6 = smt.eq(%5, %5) : bool\n"
            "      smt.yield(%6)\n"
            "    } : bool\n"
            "    smt.assert(%4)\n"
            "    smt.push [count = 1]\n"
            "    smt.check {\n"
            "      smt.yield\n"
            "    } {\n"
            "      smt.yield\n"
            "    } {\n"
            "      smt.yield\n"
            "    }\n"
            "  }\n"
            "}\n");
}

TEST_F(PrinterTest, GenericFormOfBlocksAndEmptyRegions) {
  // Defined outside the printed operation, so it has no number of its own when printing starts. It
  // gets %2, after the two results of test.op.
  Value outside = builder.create<DeclareFunOp>(Location(), intType()).getResult();
  OperationState state(Location(), "test.op", &context);
  state.addOperands({outside});
  state.addAttribute("tag", StringAttr::get(&context, "t"));
  state.addType(boolType());
  state.addType(intType());
  state.addRegion(); // no block
  // The reference gives access to the region's block list inside the state, so the blocks pushed
  // here become part of the operation.
  std::vector<Block *> &blocks = state.addRegion();
  blocks.push_back(Block::create(&context, {}));
  blocks.push_back(Block::create(&context, {IntegerType::get(&context, 8)}));
  Operation *op = builder.create(state);
  OperationState inner(Location(), "test.inner", &context);
  // A second builder works inside the new operation and leaves the fixture's builder where it was.
  OpBuilder nested(&context);
  nested.setInsertionPointToEnd(&op->getRegion(1).front());
  nested.create(inner);

  OperationState emptyBlock(Location(), "test.empty", &context);
  // One block with neither arguments nor operations. Its label has to be printed, or it would look
  // like the region without any block.
  emptyBlock.addRegion().push_back(Block::create(&context, {}));
  nested.create(emptyBlock);

  // Covers three forms: {} for a region with no block, labels for a region with two blocks, and a
  // label for a lone empty block. Block numbers start again in the nested region, and the outer
  // one then goes on with ^bb1.
  EXPECT_EQ(print(*op), "%0, %1 = test.op(%2) [tag = \"t\"] {} {\n"
                        "^bb0:\n"
                        "  test.inner\n"
                        "  test.empty {\n"
                        "  ^bb0:\n"
                        "  }\n"
                        "^bb1(%3: i8):\n"
                        "} : bool, int\n");
}

TEST_F(PrinterTest, TypesNestedFarDeeperThanTheStack) {
  // Each level wraps the type below it in one of three ways; the expected
  // text is the openings, outermost first, then the closings.
  constexpr size_t depth = 200000;
  Type type = boolType();
  std::vector<const char *> openings, closings;
  for (size_t i = 0; i < depth; ++i) {
    // Rotates through an array's domain, a sort's parameter and a function's parameter, so each
    // way of nesting is reached at great depth.
    switch (i % 3) {
    case 0:
      type = array(type, intType());
      openings.push_back("array<");
      closings.push_back(" -> int>");
      break;
    case 1:
      type = sort("L", {bv(2), type});
      openings.push_back("sort<L[bv<2>, ");
      closings.push_back("]>");
      break;
    default:
      type = func({intType(), type}, boolType());
      openings.push_back("func<(int, ");
      closings.push_back(") -> bool>");
      break;
    }
  }
  std::string expected = "%0 = smt.declare_fun : ";
  // The loop built the type from the inside out, so the openings are read backwards. Testing
  // before the decrement lets the unsigned index stop after 0.
  for (size_t i = depth; i-- > 0;)
    expected += openings[i];
  expected += "bool";
  // The closings are already in the right order, innermost first.
  for (const char *closing : closings)
    expected += closing;
  expected += '\n';

  Operation *op =
      builder.create<DeclareFunOp>(Location(), type).getOperation();
  std::string text = print(*op);
  // The text runs to about 3.4 million characters. Comparing sizes first gives a short hint on
  // failure, and EXPECT_TRUE with the first 200 characters avoids dumping both strings.
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_TRUE(text == expected) << text.substr(0, 200);
}

TEST_F(PrinterTest, AttributesNestedFarDeeperThanTheStack) {
  constexpr size_t depth = 200000;
  Attribute attr = IntegerAttr::get(&context, int64_t(0));
  Attribute seven = IntegerAttr::get(&context, int64_t(7));
  for (size_t i = 0; i < depth; ++i) {
    Attribute one[] = {attr};
    // Even levels put the nested value between two sevens, odd levels wrap it alone. The first two
    // steps give [7, 0, 7] and then [[7, 0, 7]], so nesting is followed by further elements at
    // every other level.
    Attribute two[] = {seven, attr, seven};
    attr = i % 2 ? ArrayAttr::get(&context, one) : ArrayAttr::get(&context, two);
  }
  std::string expected = "test.op [tag = ";
  // Walks from the outermost level inwards; the closing loop below runs the other way.
  for (size_t i = depth; i-- > 0;)
    expected += i % 2 ? "[" : "[7, ";
  expected += "0";
  for (size_t i = 0; i < depth; ++i)
    expected += i % 2 ? "]" : ", 7]";
  expected += "]\n";

  OperationState state(Location(), "test.op", &context);
  state.addAttribute("tag", attr);
  std::string text = print(*builder.create(state));
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_TRUE(text == expected) << text.substr(0, 200);
}

TEST_F(PrinterTest, IndentationStopsGrowingDeepDown) {
  // Lines indent by two blanks a level, up to 128 blanks.
  auto nest = [&](size_t depth) {
    // Every solver is placed in the body of the one before, and the reset goes into the innermost.
    // The result has depth + 2 levels, counting the module and the reset.
    ModuleOp module = ModuleOp::create(&context);
    builder.setInsertionPointToEnd(module.getBody());
    for (size_t i = 0; i < depth; ++i)
      builder.setInsertionPointToEnd(builder.create<SolverOp>(Location()).getBody());
    builder.create<ResetOp>(Location());
    return module;
  };
  std::string text = print(*nest(70).getOperation());
  std::vector<size_t> indents;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The position of the first character that is not a blank, less the start of the line, is its
    // indentation.
    indents.push_back(text.find_first_not_of(' ', start) - start);
    start = end + 1;
  }
  // The module, 70 scopes and the reset at level 71, then 71 closings.
  ASSERT_EQ(indents.size(), 2u * 71 + 1);
  // Checks from both ends towards the middle: the closing line of a level is as far from the end
  // as its opening line is from the start. At level 71 both indexes meet at the reset.
  for (size_t level = 0; level <= 71; ++level) {
    // The limit is reached at level 64, so the last levels checked lie beyond it.
    size_t expected = std::min<size_t>(2 * level, 128);
    EXPECT_EQ(indents[level], expected) << "line " << level;
    EXPECT_EQ(indents[indents.size() - 1 - level], expected)
        << "closing line " << level;
  }

  // With growing indentation, 65536 levels would be some 8.6 GB of blanks.
  constexpr size_t depth = 65536;
  ModuleOp deep = nest(depth);
  // Discards the text but still counts the bytes, so the size can be checked without holding the
  // output in memory.
  dravn::raw_null_ostream sink;
  deep.getOperation()->print(sink);
  // Each level adds an opening and a closing line of at most 128 blanks each. With the short text
  // around them that is about 271 bytes, which stays under 300.
  EXPECT_LT(sink.tell(), uint64_t(depth) * 300);
}

} // namespace
