//===- VerifierTest.cpp - Every rule of the op table and its error --------===//
//
// Each case builds one operation in the generic form (so it can be wrong in
// any way the builders would never produce), verifies it and compares the
// one diagnostic: its text and the operation it is attached to.
//
//===----------------------------------------------------------------------===//
#include "DiagnosticCapture.h"
#include "SMTTest.h"

#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/IR/Verifier.h"

#include "dravn/APInt.h"

#include <functional>
#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

// The largest width an int64_t can carry. One bit more overflows, which the concat, extract and
// repeat cases rely on.
constexpr int64_t maxWidth = 9223372036854775807; // 2^63 - 1

// A name and value for op(). Cases pass these as a plain list, so a name can be given twice or be
// unknown to the operation.
struct Attr {
  const char *name;
  Attribute value;
};

/// What a case built: the operation to verify and the one the error must
/// be attached to (the same unless the fault is nested).
struct Built {
  Operation *root;
  // Null stands for the root itself; run() fills it in. Cases with a fault in a nested operation
  // set it.
  Operation *culprit = nullptr;
};

struct Case {
  const char *label;
  // Called by run() just before the verification, so the operations of one case do not exist yet
  // while earlier cases are checked.
  std::function<Built()> build;
  /// The whole message, or empty when the operation is valid.
  std::string error;
};

// SetUp builds a valid module holding a solver whose body declares one value per type the cases
// need. The cases then build operations with op(), use those values as operands and pass the root
// to run(). The roots stay outside the module, so a wrong one does not spoil the surroundings of
// the next case.
class VerifierTest : public SMTTest {
protected:
  void SetUp() override {
    module = ModuleOp::create(&context);
    // The insertion point moves from the module body to the solver body, so the solver lands in
    // the module and the declarations below land in the solver.
    builder.setInsertionPointToEnd(module.getBody());
    auto solver = builder.create<SolverOp>(Location());
    body = solver.getBody();
    builder.setInsertionPointToEnd(body);
    auto declare = [&](Type type) {
      return builder.create<DeclareFunOp>(Location(), type).getResult();
    };
    b = declare(boolType());
    i = declare(intType());
    x8 = declare(bv(8));
    x4 = declare(bv(4));
    mem = declare(array(bv(8), intType()));
    // f takes an int and a bv<8> and gives a bool. Its two arguments of different types let cases
    // get the count or a single argument wrong.
    f = declare(func({intType(), bv(8)}, boolType()));
    // g maps int to int, so its result can be fed to it again; the pattern cases use it for their
    // terms.
    g = declare(func({intType()}, intType()));
    // These three widths sit at the edges of the width arithmetic: wide is 2^63 - 1, huge is 2^62
    // and doubles to 2^63, and w32 is 2^32, whose last bit index is 4294967295, the highest
    // low_bit the attribute range allows.
    wide = declare(bv(maxWidth));
    huge = declare(bv(int64_t(1) << 62));
    w32 = declare(bv(int64_t(1) << 32));
    // A builtin i32, not an SMT type, for the cases that need an operand from outside the dialect.
    i32 = builder
              .create<arith::ConstantOp>(Location(),
                                         IntegerType::get(&context, 32), 0)
              .getResult();
  }

  /// A detached operation with a location of its own.
  Operation *op(dravn::StringRef name, std::vector<Value> operands = {},
                std::vector<Type> results = {}, std::vector<Attr> attrs = {},
                std::vector<std::vector<Block *>> regions = {},
                Block *into = nullptr) {
    // Each operation gets a line of its own, starting at 101. run() compares locations, so two
    // operations sharing a line would let an error on the wrong one pass.
    OperationState state(Location{0, ++line, 1}, name, &context);
    state.addOperands(ValueRange(operands.data(), operands.size()));
    for (Type t : results)
      state.addType(t);
    // Attributes are added in the order given and without looking for duplicates, as the cases
    // with a repeated name need.
    for (const Attr &a : attrs)
      state.addAttribute(a.name, a.value);
    // One inner list is one region, and its elements are the region's blocks. So {{}} is one
    // region without a block, while {{}, {}} is two such regions.
    for (auto &blocks : regions)
      state.addRegion() = blocks;
    // This builder has no insertion point unless `into` is given, so by default the operation
    // belongs to no block. With `into` it goes to the end of that block, which makes the order of
    // op() calls the order in the block.
    OpBuilder detached(&context);
    if (into)
      detached.setInsertionPointToEnd(into);
    return detached.create(state);
  }

  /// A block with arguments of `types`; `fill` adds its operations and
  /// returns what the closing smt.yield yields.
  Block *yieldBlock(std::vector<Type> types,
                    const std::function<std::vector<Value>(Block *)> &fill) {
    // The block exists with its arguments before `fill` runs, so `fill` can use them as operands.
    Block *block = Block::create(&context, types);
    std::vector<Value> yielded = fill(block);
    // Added after `fill` has put its operations in, so that smt.yield is the last operation of the
    // block.
    op("smt.yield", yielded, {}, {}, {}, block);
    return block;
  }

  /// The body of a quantifier over one int: `%e = smt.eq(%a, i)`.
  Block *intBody() {
    // Compares the bound variable with the outer i, so a valid body uses both its own argument and
    // a value from outside.
    return yieldBlock({intType()}, [&](Block *block) {
      return std::vector<Value>{
          op("smt.eq", {block->getArgument(0), i}, {boolType()}, {}, {}, block)
              ->getResult(0)};
    });
  }
  /// A pattern over one int: `smt.apply_func(g, %a)`.
  Block *intPattern() {
    // The term is an application computed in the block itself, which is what the rule for pattern
    // terms asks for. Each call makes a new block, so one case can use several patterns.
    return yieldBlock({intType()}, [&](Block *block) {
      return std::vector<Value>{op("smt.apply_func", {g, block->getArgument(0)},
                                   {intType()}, {}, {}, block)
                                    ->getResult(0)};
    });
  }
  // The first region is the body and the ones after it are patterns. The culprit stays null, so
  // the error is expected on the quantifier; a case with a nested fault takes just the root from
  // here.
  Built forall(std::vector<std::vector<Block *>> regions,
               std::vector<Attr> attrs = {}) {
    return {op("smt.forall", {}, {boolType()}, attrs, regions)};
  }

  Attribute integer(int64_t v) { return IntegerAttr::get(&context, v); }
  // For numbers beyond 64 bits. The text must be a valid decimal, since the parse result is
  // dereferenced without a check.
  Attribute bigInteger(const char *decimal) {
    return IntegerAttr::get(&context, *dravn::APInt::fromDecimal(decimal));
  }
  Attribute str(const char *text) { return StringAttr::get(&context, text); }
  // An identifier attribute differs from a string attribute with the same text: a predicate
  // accepts ult as an identifier but not as a string.
  Attribute id(const char *text) { return IdentifierAttr::get(&context, text); }
  Attribute boolean(bool v) { return BoolAttr::get(&context, v); }
  Attribute literal(uint64_t value, unsigned width) {
    return BitVectorAttr::get(&context, value, width);
  }
  // Makes an array of string attributes; an empty list gives an empty array, which is a present
  // attribute naming nothing.
  Attribute strings(std::vector<const char *> texts) {
    std::vector<Attribute> elements;
    for (const char *t : texts)
      elements.push_back(str(t));
    return ArrayAttr::get(&context, elements);
  }

  void run(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      // Adds the label to failure messages, which otherwise would not tell which entry of the
      // table failed.
      SCOPED_TRACE(c.label);
      Built built = c.build();
      Operation *culprit = built.culprit ? built.culprit : built.root;
      // Set up after the build, so that what is compared is what verify() reports.
      DiagnosticCapture capture(context);
      dravn::LogicalResult result = verify(built.root);
      if (c.error.empty()) {
        EXPECT_TRUE(dravn::succeeded(result));
        // Success alone is not enough: a valid operation must also leave no diagnostic behind.
        EXPECT_EQ(capture.messages(), std::vector<std::string>());
        continue;
      }
      EXPECT_TRUE(dravn::failed(result));
      // Exactly one error is expected, so verification has to stop at the first fault. A mismatch
      // returns from run() and skips the later cases, which also protects the indexing below.
      ASSERT_EQ(capture.diagnostics.size(), 1u);
      EXPECT_EQ(capture.diagnostics[0].message, c.error);
      // Tells an error on the nested operation from one on its parent, even when the text alone
      // would match.
      EXPECT_EQ(capture.diagnostics[0].location, culprit->getLoc());
      EXPECT_EQ(capture.diagnostics[0].severity, DiagnosticSeverity::Error);
    }
  }

  ModuleOp module;
  Block *body = nullptr;
  Value b, i, x8, x4, mem, f, g, wide, huge, w32, i32;
  // Raised by op() before use. A fixture is made anew for each test, so the numbering restarts
  // there.
  uint32_t line = 100;
};

TEST_F(VerifierTest, CountsOfOperandsResultsAndRegions) {
  // The minimum differs between operations that look alike: smt.and takes a single operand, while
  // smt.xor, smt.int.add and smt.eq need two. Where a rule fixes the count, more is an error too:
  // smt.int.sub takes exactly two although smt.int.mul takes three. The messages use the singular
  // for a count of 1 and the plural for 0.
  run({
      {"not without operand", [&] { return Built{op("smt.not", {}, {boolType()})}; },
       "'smt.not' op expected 1 operand, got 0"},
      {"not with two", [&] { return Built{op("smt.not", {b, b}, {boolType()})}; },
       "'smt.not' op expected 1 operand, got 2"},
      {"and without operand", [&] { return Built{op("smt.and", {}, {boolType()})}; },
       "'smt.and' op expected at least 1 operand, got 0"},
      {"and with one", [&] { return Built{op("smt.and", {b}, {boolType()})}; }, ""},
      {"or with many", [&] { return Built{op("smt.or", {b, b, b, b}, {boolType()})}; }, ""},
      {"xor with one", [&] { return Built{op("smt.xor", {b}, {boolType()})}; },
       "'smt.xor' op expected at least 2 operands, got 1"},
      {"implies with three",
       [&] { return Built{op("smt.implies", {b, b, b}, {boolType()})}; },
       "'smt.implies' op expected 2 operands, got 3"},
      {"int.add with one", [&] { return Built{op("smt.int.add", {i}, {intType()})}; },
       "'smt.int.add' op expected at least 2 operands, got 1"},
      {"int.mul with three", [&] { return Built{op("smt.int.mul", {i, i, i}, {intType()})}; }, ""},
      {"int.sub with three", [&] { return Built{op("smt.int.sub", {i, i, i}, {intType()})}; },
       "'smt.int.sub' op expected 2 operands, got 3"},
      {"eq with one", [&] { return Built{op("smt.eq", {i}, {boolType()})}; },
       "'smt.eq' op expected at least 2 operands, got 1"},
      {"distinct with three", [&] { return Built{op("smt.distinct", {i, i, i}, {boolType()})}; }, ""},
      {"ite with two", [&] { return Built{op("smt.ite", {b, i}, {intType()})}; },
       "'smt.ite' op expected 3 operands, got 2"},
      {"bv.add with one", [&] { return Built{op("smt.bv.add", {x8}, {bv(8)})}; },
       "'smt.bv.add' op expected 2 operands, got 1"},
      {"constant with operand",
       [&] { return Built{op("smt.constant", {b}, {boolType()}, {{"value", boolean(true)}})}; },
       "'smt.constant' op expected 0 operands, got 1"},
      {"assert with result", [&] { return Built{op("smt.assert", {b}, {boolType()})}; },
       "'smt.assert' op expected 0 results, got 1"},
      {"not without result", [&] { return Built{op("smt.not", {b}, {})}; },
       "'smt.not' op expected 1 result, got 0"},
      {"not with two results",
       [&] { return Built{op("smt.not", {b}, {boolType(), boolType()})}; },
       "'smt.not' op expected 1 result, got 2"},
      {"assert with a region",
       [&] { return Built{op("smt.assert", {b}, {}, {}, {{}})}; },
       "'smt.assert' op expected 0 regions, got 1"},
      {"check with two regions",
       [&] { return Built{op("smt.check", {}, {}, {}, {{}, {}})}; },
       "'smt.check' op expected 3 regions, got 2"},
      {"check with three empty regions",
       [&] { return Built{op("smt.check", {}, {}, {}, {{}, {}, {}})}; }, ""},
      {"check with results", [&] {
         // The result types of smt.check are free, and its regions may be empty even when it has
         // results.
         return Built{op("smt.check", {}, {boolType(), intType()}, {}, {{}, {}, {}})};
       }, ""},
      {"solver without region", [&] { return Built{op("smt.solver")}; },
       "'smt.solver' op expected 1 region, got 0"},
      {"forall without region", [&] { return Built{op("smt.forall", {}, {boolType()})}; },
       "'smt.forall' op expected at least 1 region, got 0"},
      {"yield with anything", [&] { return Built{op("smt.yield", {b, i, x8, i32})}; }, ""},
      {"yield with result", [&] { return Built{op("smt.yield", {}, {boolType()})}; },
       "'smt.yield' op expected 0 results, got 1"},
      {"reset with operand", [&] { return Built{op("smt.reset", {b})}; },
       "'smt.reset' op expected 0 operands, got 1"},
  });
}

TEST_F(VerifierTest, OperandAndResultTypes) {
  // The type of f built again, so that its printed form can be put into the expected message.
  Type fn = func({intType(), bv(8)}, boolType());
  // Where operands must agree, operand 0 sets the type and the message names the later one: x8
  // with x4 blames operand 1. Operands are checked before results, so smt.bv.add of two ints into
  // an int complains about operand 0 and not about the result. Equality takes arrays but neither
  // functions nor builtin integers.
  run({
      {"not of int", [&] { return Built{op("smt.not", {i}, {boolType()})}; },
       "'smt.not' op operand 0 must be bool, got int"},
      {"and of int", [&] { return Built{op("smt.and", {b, i}, {boolType()})}; },
       "'smt.and' op operand 1 must be bool, got int"},
      {"assert of int", [&] { return Built{op("smt.assert", {i})}; },
       "'smt.assert' op operand 0 must be bool, got int"},
      {"not to int", [&] { return Built{op("smt.not", {b}, {intType()})}; },
       "'smt.not' op result must be bool, got int"},
      {"int.add of bool", [&] { return Built{op("smt.int.add", {i, b}, {intType()})}; },
       "'smt.int.add' op operand 1 must be int, got bool"},
      {"int.div to bool", [&] { return Built{op("smt.int.div", {i, i}, {boolType()})}; },
       "'smt.int.div' op result must be int, got bool"},
      {"int.cmp of bv",
       [&] { return Built{op("smt.int.cmp", {i, x8}, {boolType()}, {{"pred", id("lt")}})}; },
       "'smt.int.cmp' op operand 1 must be int, got bv<8>"},
      {"bv.add of int", [&] { return Built{op("smt.bv.add", {i, i}, {intType()})}; },
       "'smt.bv.add' op operand 0 must be a bit-vector, got int"},
      {"bv.and of two widths", [&] { return Built{op("smt.bv.and", {x8, x4}, {bv(8)})}; },
       "'smt.bv.and' op operand 1 must have the type of operand 0 (bv<8>), got bv<4>"},
      {"bv.neg to another width", [&] { return Built{op("smt.bv.neg", {x8}, {bv(4)})}; },
       "'smt.bv.neg' op result must have the type of operand 0 (bv<8>), got bv<4>"},
      {"bv.not to int", [&] { return Built{op("smt.bv.not", {x8}, {intType()})}; },
       "'smt.bv.not' op result must have the type of operand 0 (bv<8>), got int"},
      {"bv.cmp of two widths",
       [&] { return Built{op("smt.bv.cmp", {x8, x4}, {boolType()}, {{"pred", id("ult")}})}; },
       "'smt.bv.cmp' op operand 1 must have the type of operand 0 (bv<8>), got bv<4>"},
      {"bv.cmp to bv",
       [&] { return Built{op("smt.bv.cmp", {x8, x8}, {bv(1)}, {{"pred", id("ult")}})}; },
       "'smt.bv.cmp' op result must be bool, got bv<1>"},
      {"eq of two types", [&] { return Built{op("smt.eq", {i, b}, {boolType()})}; },
       "'smt.eq' op operand 1 must have the type of operand 0 (int), got bool"},
      {"eq of functions", [&] { return Built{op("smt.eq", {f, f}, {boolType()})}; },
       "'smt.eq' op operand 0 must not be a function, got " + print(fn)},
      {"distinct of builtin integers",
       [&] { return Built{op("smt.distinct", {i32, i32}, {boolType()})}; },
       "'smt.distinct' op operand 0 must have an SMT type, got i32"},
      {"eq of arrays", [&] { return Built{op("smt.eq", {mem, mem}, {boolType()})}; }, ""},
      {"eq to int", [&] { return Built{op("smt.eq", {i, i}, {intType()})}; },
       "'smt.eq' op result must be bool, got int"},
      {"int2bv of bool", [&] { return Built{op("smt.int2bv", {b}, {bv(8)})}; },
       "'smt.int2bv' op operand 0 must be int, got bool"},
      {"int2bv to int", [&] { return Built{op("smt.int2bv", {i}, {intType()})}; },
       "'smt.int2bv' op result must be a bit-vector, got int"},
      {"bv2int of int", [&] { return Built{op("smt.bv2int", {i}, {intType()})}; },
       "'smt.bv2int' op operand 0 must be a bit-vector, got int"},
      {"bv2int to bool", [&] { return Built{op("smt.bv2int", {x8}, {boolType()})}; },
       "'smt.bv2int' op result must be int, got bool"},
      {"declare_fun of builtin integer",
       [&] { return Built{op("smt.declare_fun", {}, {IntegerType::get(&context, 8)})}; },
       "'smt.declare_fun' op result must have an SMT type, got i8"},
      {"declare_fun of every sort", [&] {
         // A sort with another sort as parameter is a valid type to declare.
         return Built{op("smt.declare_fun", {}, {sort("List", {sort("E")})})};
       }, ""},
  });
}

TEST_F(VerifierTest, TypesTheTextCannotSpell) {
  // These types can be made through the API, so the verifier has to reject them itself. The width
  // rule starts at 1; zero and negative widths both fail, and the message shows the width as it
  // was given.
  run({
      {"declare bv<0>", [&] { return Built{op("smt.declare_fun", {}, {bv(0)})}; },
       "'smt.declare_fun' op bit-vector width must be at least 1, got bv<0>"},
      {"declare bv<-3>", [&] { return Built{op("smt.declare_fun", {}, {bv(-3)})}; },
       "'smt.declare_fun' op bit-vector width must be at least 1, got bv<-3>"},
      {"declare bv<0> inside an array", [&] {
         // The check goes into the parts of a type: the array itself is fine, its range is not,
         // and the message names the inner bv<0>.
         return Built{op("smt.declare_fun", {}, {array(intType(), bv(0))})};
       }, "'smt.declare_fun' op bit-vector width must be at least 1, got bv<0>"},
      {"declare bv<0> inside a function", [&] {
         // Domain types of a function are searched as well as its range.
         return Built{op("smt.declare_fun", {}, {func({bv(0)}, intType())})};
       }, "'smt.declare_fun' op bit-vector width must be at least 1, got bv<0>"},
      {"declare bv<0> inside a sort", [&] {
         // Two levels down: the bad width is the domain of an array that is a sort parameter.
         return Built{op("smt.declare_fun", {}, {sort("S", {array(bv(0), bv(1))})})};
       }, "'smt.declare_fun' op bit-vector width must be at least 1, got bv<0>"},
      {"declare the widest bv", [&] { return Built{op("smt.declare_fun", {}, {bv(maxWidth)})}; }, ""},
      {"int2bv to bv<0>", [&] { return Built{op("smt.int2bv", {i}, {bv(0)})}; },
       "'smt.int2bv' op bit-vector width must be at least 1, got bv<0>"},
      {"bound variable bv<0>", [&] {
         // The body yields the outer b, a proper bool, so the type of the bound variable is the
         // one thing wrong.
         Block *body = yieldBlock({bv(0)}, [&](Block *) {
           return std::vector<Value>{b};
         });
         return forall({{body}});
       }, "'smt.forall' op bit-vector width must be at least 1, got bv<0>"},
      {"function returning a function", [&] {
         // A function may not return a function. The message prints the whole offending function
         // type, not just its range.
         return Built{op("smt.declare_fun", {}, {func({}, func({intType()}, intType()))})};
       }, "'smt.declare_fun' op function range must not be a function type, got "
          "func<() -> func<(int) -> int>>"},
      {"function returning a function inside an array", [&] {
         // The faulty function sits in an array's range; the message shows the function and leaves
         // the array out.
         return Built{op("smt.declare_fun", {},
                         {array(intType(), func({}, func({}, boolType())))})};
       }, "'smt.declare_fun' op function range must not be a function type, got "
          "func<() -> func<() -> bool>>"},
      {"function taking a function", [&] {
         // The ban covers the range alone: a function type as an argument is accepted here.
         return Built{op("smt.declare_fun", {}, {func({func({}, intType())}, intType())})};
       }, ""},
      {"arith constant i0", [&] {
         // Zero width is rejected for builtin integers too, here by the rule of arith.constant and
         // with its own wording.
         return Built{op("arith.constant", {}, {IntegerType::get(&context, 0)},
                         {{"value", integer(0)}})};
       }, "'arith.constant' op result must be an integer type iN, got i0"},
  });
}

TEST_F(VerifierTest, Attributes) {
  // An attribute can be missing, of the wrong kind, unknown or repeated, each with its own
  // message. The predicates differ in what they take: smt.int.cmp accepts its names or the numbers
  // 0 to 3, while smt.bv.cmp accepts names alone, so the number 4 fails there although ult has
  // that value.
  run({
      {"constant without value", [&] { return Built{op("smt.constant", {}, {boolType()})}; },
       "'smt.constant' op requires attribute 'value'"},
      {"constant of integer",
       [&] { return Built{op("smt.constant", {}, {boolType()}, {{"value", integer(1)}})}; },
       "'smt.constant' op attribute 'value' must be true or false"},
      {"int.constant of string",
       [&] { return Built{op("smt.int.constant", {}, {intType()}, {{"value", str("1")}})}; },
       "'smt.int.constant' op attribute 'value' must be an integer"},
      {"int.constant of a huge number", [&] {
         // Integer constants have no size limit; this one needs more than 64 bits and is valid.
         return Built{op("smt.int.constant", {}, {intType()},
                         {{"value", bigInteger("-99999999999999999999999999")}})};
       }, ""},
      {"int.constant to bool",
       [&] { return Built{op("smt.int.constant", {}, {boolType()}, {{"value", integer(1)}})}; },
       "'smt.int.constant' op result must be int, got bool"},
      {"bv.constant of integer",
       [&] { return Built{op("smt.bv.constant", {}, {bv(8)}, {{"value", integer(1)}})}; },
       "'smt.bv.constant' op attribute 'value' must be a bit-vector literal"},
      {"bv.constant of another width",
       [&] { return Built{op("smt.bv.constant", {}, {bv(4)}, {{"value", literal(15, 8)}})}; },
       "'smt.bv.constant' op result must be bv<8> to match the literal, got bv<4>"},
      {"bv.constant to int",
       [&] { return Built{op("smt.bv.constant", {}, {intType()}, {{"value", literal(1, 8)}})}; },
       "'smt.bv.constant' op result must be a bit-vector, got int"},
      {"unknown attribute",
       [&] { return Built{op("smt.assert", {b}, {}, {{"foo", integer(1)}})}; },
       "'smt.assert' op unknown attribute 'foo'"},
      {"unknown attribute next to a known one", [&] {
         // The known attribute comes first, so the check has to go on past it to find the unknown
         // one.
         return Built{op("smt.push", {}, {}, {{"count", integer(1)}, {"depth", integer(1)}})};
       }, "'smt.push' op unknown attribute 'depth'"},
      {"attribute named by a prefix of a known name", [&] {
         // Names must match in full. A comparison over the length of the given name would take
         // "coun" for "count".
         return Built{op("smt.push", {}, {}, {{"coun", integer(1)}})};
       }, "'smt.push' op unknown attribute 'coun'"},
      {"attribute named by a known name and more", [&] {
         // The opposite mistake: a comparison over the length of the known name would let "counts"
         // pass.
         return Built{op("smt.push", {}, {}, {{"count", integer(1)}, {"counts", integer(1)}})};
       }, "'smt.push' op unknown attribute 'counts'"},
      {"attribute given twice", [&] {
         // Both values are equal, and the repetition is still an error.
         return Built{op("smt.push", {}, {}, {{"count", integer(1)}, {"count", integer(1)}})};
       }, "'smt.push' op attribute 'count' is given twice"},
      {"set_logic of identifier",
       [&] { return Built{op("smt.set_logic", {}, {}, {{"logic", id("ALL")}})}; },
       "'smt.set_logic' op attribute 'logic' must be a string"},
      {"set_logic without logic", [&] { return Built{op("smt.set_logic")}; },
       "'smt.set_logic' op requires attribute 'logic'"},
      {"declare_fun with a numeric prefix", [&] {
         // The prefix must be a string; the case after this one shows the accepted form.
         return Built{op("smt.declare_fun", {}, {intType()}, {{"name_prefix", integer(3)}})};
       }, "'smt.declare_fun' op attribute 'name_prefix' must be a string"},
      {"declare_fun with a prefix", [&] {
         return Built{op("smt.declare_fun", {}, {intType()}, {{"name_prefix", str("x")}})};
       }, ""},
      {"bv.cmp without pred", [&] { return Built{op("smt.bv.cmp", {x8, x8}, {boolType()})}; },
       "'smt.bv.cmp' op requires attribute 'pred'"},
      {"bv.cmp with an integer predicate",
       [&] { return Built{op("smt.bv.cmp", {x8, x8}, {boolType()}, {{"pred", id("lt")}})}; },
       "'smt.bv.cmp' op attribute 'pred' must be one of slt, sle, sgt, sge, ult, ule, ugt, uge"},
      {"bv.cmp with a number",
       [&] { return Built{op("smt.bv.cmp", {x8, x8}, {boolType()}, {{"pred", integer(4)}})}; },
       "'smt.bv.cmp' op attribute 'pred' must be one of slt, sle, sgt, sge, ult, ule, ugt, uge"},
      {"bv.cmp with a string",
       [&] { return Built{op("smt.bv.cmp", {x8, x8}, {boolType()}, {{"pred", str("ult")}})}; },
       "'smt.bv.cmp' op attribute 'pred' must be one of slt, sle, sgt, sge, ult, ule, ugt, uge"},
      {"int.cmp with a bit-vector predicate",
       [&] { return Built{op("smt.int.cmp", {i, i}, {boolType()}, {{"pred", id("slt")}})}; },
       "'smt.int.cmp' op attribute 'pred' must be one of lt, le, gt, ge (or 0 to 3)"},
      {"int.cmp with 3",
       [&] { return Built{op("smt.int.cmp", {i, i}, {boolType()}, {{"pred", integer(3)}})}; }, ""},
      {"int.cmp with 4",
       [&] { return Built{op("smt.int.cmp", {i, i}, {boolType()}, {{"pred", integer(4)}})}; },
       "'smt.int.cmp' op attribute 'pred' must be one of lt, le, gt, ge (or 0 to 3)"},
      {"int.cmp with -1",
       [&] { return Built{op("smt.int.cmp", {i, i}, {boolType()}, {{"pred", integer(-1)}})}; },
       "'smt.int.cmp' op attribute 'pred' must be one of lt, le, gt, ge (or 0 to 3)"},
      {"bv2int signed of integer",
       [&] { return Built{op("smt.bv2int", {x8}, {intType()}, {{"signed", integer(1)}})}; },
       "'smt.bv2int' op attribute 'signed' must be true or false"},
      {"bv2int signed",
       [&] { return Built{op("smt.bv2int", {x8}, {intType()}, {{"signed", boolean(true)}})}; }, ""},
      {"extract without low_bit", [&] { return Built{op("smt.bv.extract", {x8}, {bv(1)})}; },
       "'smt.bv.extract' op requires attribute 'low_bit'"},
      {"repeat without count", [&] { return Built{op("smt.bv.repeat", {x8}, {bv(8)})}; },
       "'smt.bv.repeat' op requires attribute 'count'"},
      {"pop without count", [&] { return Built{op("smt.pop")}; },
       "'smt.pop' op requires attribute 'count'"},
  });
}

TEST_F(VerifierTest, CountRanges) {
  // Turns a count into a build function for smt.push. The inner lambda outlives this call, so it
  // copies `count` and does not refer to the parameter.
  auto push = [&](Attribute count) {
    return [this, count] { return Built{op("smt.push", {}, {}, {{"count", count}})}; };
  };
  auto pop = [&](Attribute count) {
    return [this, count] { return Built{op("smt.pop", {}, {}, {{"count", count}})}; };
  };
  // Shared by the failing pushes below: a number out of range and a value that is no integer, such
  // as true, give the same message.
  const std::string pushRange =
      "'smt.push' op attribute 'count' must be an integer in 0..4294967295";
  const std::string popRange =
      "'smt.pop' op attribute 'count' must be an integer in 0..4294967295";
  // The range is 0 to 2^32 - 1, tested on both sides of each end. 2^64 and -2^64 have 64 zero bits
  // at the bottom, so a check that looked at the low word alone would read them as 0 and accept
  // them.
  run({
      {"push 0", push(integer(0)), ""},
      {"push 4294967295", push(integer(4294967295)), ""},
      {"push 4294967296", push(integer(4294967296)), pushRange},
      {"push -1", push(integer(-1)), pushRange},
      {"push 2^64", push(bigInteger("18446744073709551616")), pushRange},
      {"push -2^64", push(bigInteger("-18446744073709551616")), pushRange},
      {"push true", push(boolean(true)), pushRange},
      {"pop 0", pop(integer(0)), ""},
      {"pop 4294967295", pop(integer(4294967295)), ""},
      {"pop 4294967296", pop(integer(4294967296)), popRange},
      {"pop -1", pop(integer(-1)), popRange},
      {"repeat 0", [&] {
         // Repeating starts at 1, unlike push and pop: zero copies would give a vector without
         // bits.
         return Built{op("smt.bv.repeat", {x8}, {bv(8)}, {{"count", integer(0)}})};
       }, "'smt.bv.repeat' op attribute 'count' must be an integer in 1..4294967295"},
      {"repeat 4294967296", [&] {
         return Built{op("smt.bv.repeat", {x8}, {bv(8)}, {{"count", integer(4294967296)}})};
       }, "'smt.bv.repeat' op attribute 'count' must be an integer in 1..4294967295"},
      {"repeat 4294967295 of bv<1>", [&] {
         // The largest count allowed. With a one-bit operand the result is 1 * 4294967295 bits
         // wide, so the count limit is tested without running into the width limit.
         Value bit = op("smt.declare_fun", {}, {bv(1)})->getResult(0);
         return Built{op("smt.bv.repeat", {bit}, {bv(4294967295)},
                         {{"count", integer(4294967295)}})};
       }, ""},
      {"extract low_bit -1", [&] {
         return Built{op("smt.bv.extract", {x8}, {bv(1)}, {{"low_bit", integer(-1)}})};
       }, "'smt.bv.extract' op attribute 'low_bit' must be an integer in 0..4294967295"},
      {"extract low_bit 4294967296", [&] {
         // Bit 4294967296 exists in this operand, so what fails is the limit of the attribute and
         // not the operand's width.
         return Built{op("smt.bv.extract", {wide}, {bv(1)}, {{"low_bit", integer(4294967296)}})};
       }, "'smt.bv.extract' op attribute 'low_bit' must be an integer in 0..4294967295"},
      {"forall weight 4294967295",
       [&] { return forall({{intBody()}}, {{"weight", integer(4294967295)}}); }, ""},
      {"forall weight 4294967296",
       [&] { return forall({{intBody()}}, {{"weight", integer(4294967296)}}); },
       "'smt.forall' op attribute 'weight' must be an integer in 0..4294967295"},
      {"exists weight -1", [&] {
         // Built with op() since forall() makes the other quantifier; the weight has the same
         // range in both.
         return Built{op("smt.exists", {}, {boolType()}, {{"weight", integer(-1)}},
                         {{intBody()}})};
       }, "'smt.exists' op attribute 'weight' must be an integer in 0..4294967295"},
  });
}

TEST_F(VerifierTest, ConcatExtractAndRepeatWidths) {
  // The result width is computed from the operands and then compared: 8 + 4 = 12 for concat, 3 * 8
  // = 24 for repeat. For extract, bits low_bit to low_bit + width - 1 must lie in the operand: 4
  // bits from bit 4 end at bit 7 and fit in bv<8>, while 5 bits would need bit 8. The sums and
  // products near 2^63 check that none of this wraps around.
  run({
      {"concat", [&] { return Built{op("smt.bv.concat", {x8, x4}, {bv(12)})}; }, ""},
      {"concat of int", [&] { return Built{op("smt.bv.concat", {i, x4}, {bv(12)})}; },
       "'smt.bv.concat' op operand 0 must be a bit-vector, got int"},
      {"concat of bool", [&] { return Built{op("smt.bv.concat", {x4, b}, {bv(12)})}; },
       "'smt.bv.concat' op operand 1 must be a bit-vector, got bool"},
      {"concat of the wrong width", [&] { return Built{op("smt.bv.concat", {x8, x4}, {bv(8)})}; },
       "'smt.bv.concat' op result must be bv<12>, got bv<8>"},
      {"concat to int", [&] { return Built{op("smt.bv.concat", {x8, x4}, {intType()})}; },
       "'smt.bv.concat' op result must be a bit-vector, got int"},
      {"concat overflowing 2^63", [&] {
         // (2^63 - 1) + 1 no longer fits in a signed 64-bit width. The bv<1> result is wrong as
         // well, but the overflow is what gets reported.
         Value bit = op("smt.declare_fun", {}, {bv(1)})->getResult(0);
         return Built{op("smt.bv.concat", {wide, bit}, {bv(1)})};
       }, "'smt.bv.concat' op result width overflows"},
      {"concat up to 2^63 - 1", [&] {
         // Chosen so that the sum is exactly the largest width: 2^62 + (2^63 - 1 - 2^62) = 2^63 -
         // 1. Together with the case before, it pins the limit to the bit.
         Value rest = op("smt.declare_fun", {}, {bv(maxWidth - (int64_t(1) << 62))})
                          ->getResult(0);
         return Built{op("smt.bv.concat", {huge, rest}, {bv(maxWidth)})};
       }, ""},

      {"extract in range",
       [&] { return Built{op("smt.bv.extract", {x8}, {bv(4)}, {{"low_bit", integer(4)}})}; }, ""},
      {"extract of the whole",
       [&] { return Built{op("smt.bv.extract", {x8}, {bv(8)}, {{"low_bit", integer(0)}})}; }, ""},
      {"extract one bit past the end",
       [&] { return Built{op("smt.bv.extract", {x8}, {bv(5)}, {{"low_bit", integer(4)}})}; },
       "'smt.bv.extract' op bits 4 to 8 are out of range of the 8-bit operand"},
      {"extract starting past the end",
       [&] { return Built{op("smt.bv.extract", {x8}, {bv(1)}, {{"low_bit", integer(8)}})}; },
       "'smt.bv.extract' op bits 8 to 8 are out of range of the 8-bit operand"},
      {"extract with low_bit 2^32 - 1", [&] {
         // Low bit and last bit are the same number, since a width of 1 adds nothing: 4294967295 +
         // 1 - 1.
         return Built{op("smt.bv.extract", {x8}, {bv(1)}, {{"low_bit", integer(4294967295)}})};
       }, "'smt.bv.extract' op bits 4294967295 to 4294967295 are out of range of the "
          "8-bit operand"},
      {"extract with low_bit 2^32 - 1 of a 2^32-bit operand", [&] {
         // The operand's bits run from 0 to 4294967295, so this reads its last one.
         return Built{op("smt.bv.extract", {w32}, {bv(1)}, {{"low_bit", integer(4294967295)}})};
       }, ""},
      {"extract with low_bit 2^32 - 1 one bit too wide", [&] {
         // One bit wider than the case before, so the last bit would be 4294967296, just past the
         // end.
         return Built{op("smt.bv.extract", {w32}, {bv(2)}, {{"low_bit", integer(4294967295)}})};
       }, "'smt.bv.extract' op bits 4294967295 to 4294967296 are out of range of the "
          "4294967296-bit operand"},
      {"extract of width 2^63 - 1 from bit 1", [&] {
         // Low bit plus width is 2^63, which overflows a signed 64-bit sum. The last bit, 2^63 -
         // 1, is one past the operand's highest bit, 2^63 - 2.
         return Built{op("smt.bv.extract", {wide}, {bv(maxWidth)}, {{"low_bit", integer(1)}})};
       }, "'smt.bv.extract' op bits 1 to 9223372036854775807 are out of range of the "
          "9223372036854775807-bit operand"},
      {"extract of width 2^63 - 1 from bit 2^32 - 1", [&] {
         // Here even the last bit, 4294967295 + (2^63 - 1) - 1 = 9223372041149743101, is beyond
         // the signed 64-bit range. The message must show it as that positive number.
         return Built{op("smt.bv.extract", {wide}, {bv(maxWidth)},
                         {{"low_bit", integer(4294967295)}})};
       }, "'smt.bv.extract' op bits 4294967295 to 9223372041149743101 are out of range "
          "of the 9223372036854775807-bit operand"},
      {"extract the top of the widest", [&] {
         // Low bit plus width is exactly the operand's width, so the last bit taken is the
         // operand's highest. It is valid although both numbers are near their limits.
         return Built{op("smt.bv.extract", {wide}, {bv(maxWidth - 4294967295)},
                         {{"low_bit", integer(4294967295)}})};
       }, ""},
      {"extract to int",
       [&] { return Built{op("smt.bv.extract", {x8}, {intType()}, {{"low_bit", integer(0)}})}; },
       "'smt.bv.extract' op result must be a bit-vector, got int"},
      {"extract of int",
       [&] { return Built{op("smt.bv.extract", {i}, {bv(1)}, {{"low_bit", integer(0)}})}; },
       "'smt.bv.extract' op operand 0 must be a bit-vector, got int"},

      {"repeat",
       [&] { return Built{op("smt.bv.repeat", {x8}, {bv(24)}, {{"count", integer(3)}})}; }, ""},
      {"repeat of the wrong width",
       [&] { return Built{op("smt.bv.repeat", {x8}, {bv(8)}, {{"count", integer(3)}})}; },
       "'smt.bv.repeat' op result must be bv<24>, got bv<8>"},
      {"repeat overflowing 2^63",
       [&] { return Built{op("smt.bv.repeat", {huge}, {bv(1)}, {{"count", integer(2)}})}; },
       "'smt.bv.repeat' op result width overflows"},
      {"repeat of 2^32 bits 2^32 - 1 times", [&] {
         // The product is 2^64 - 2^32. It would still fit an unsigned word but is above 2^63 - 1,
         // so it counts as overflow.
         return Built{op("smt.bv.repeat", {w32}, {bv(1)}, {{"count", integer(4294967295)}})};
       }, "'smt.bv.repeat' op result width overflows"},
      {"repeat of 2^32 bits 2^31 - 1 times", [&] {
         // 2^32 * (2^31 - 1) = 2^63 - 2^32, the same as maxWidth - 4294967295. With this operand
         // one more copy would reach 2^63 and overflow.
         return Built{op("smt.bv.repeat", {w32}, {bv(maxWidth - 4294967295)},
                         {{"count", integer(2147483647)}})};
       }, ""},
  });
}

TEST_F(VerifierTest, IteArraysAndFunctions) {
  // The type of mem: indexed by bv<8>, holding ints. It is the right result of a store or a
  // broadcast.
  Type memType = array(bv(8), intType());
  // An array operand decides the types of index and value, and a function operand those of its
  // arguments. The function itself is operand 0 but is left out of the argument count: f with i
  // alone is "expected 2 arguments, got 1", and argument 1 is operand 2. For smt.ite the two
  // branches must agree with each other first, then the result with them.
  run({
      {"ite", [&] { return Built{op("smt.ite", {b, x8, x8}, {bv(8)})}; }, ""},
      {"ite on int", [&] { return Built{op("smt.ite", {i, x8, x8}, {bv(8)})}; },
       "'smt.ite' op condition must be bool, got int"},
      {"ite of two types", [&] { return Built{op("smt.ite", {b, i, b}, {intType()})}; },
       "'smt.ite' op operands 1 and 2 must have one type, got int and bool"},
      {"ite to another type", [&] { return Built{op("smt.ite", {b, i, i}, {boolType()})}; },
       "'smt.ite' op result must have the type of operand 1 (int), got bool"},
      {"ite of builtin integers", [&] { return Built{op("smt.ite", {b, i32, i32}, {intType()})}; },
       "'smt.ite' op operand 1 must have an SMT type, got i32"},

      {"store", [&] { return Built{op("smt.array.store", {mem, x8, i}, {memType})}; }, ""},
      {"store into int", [&] { return Built{op("smt.array.store", {i, x8, i}, {memType})}; },
       "'smt.array.store' op operand 0 must be an array, got int"},
      {"store at the wrong index", [&] { return Built{op("smt.array.store", {mem, i, i}, {memType})}; },
       "'smt.array.store' op index must be bv<8>, got int"},
      {"store the wrong value", [&] { return Built{op("smt.array.store", {mem, x8, b}, {memType})}; },
       "'smt.array.store' op value must be int, got bool"},
      {"store to the wrong type", [&] { return Built{op("smt.array.store", {mem, x8, i}, {intType()})}; },
       "'smt.array.store' op result must be " + print(memType) + ", got int"},
      {"store with two operands", [&] { return Built{op("smt.array.store", {mem, x8}, {memType})}; },
       "'smt.array.store' op expected 3 operands, got 2"},
      {"select", [&] { return Built{op("smt.array.select", {mem, x8}, {intType()})}; }, ""},
      {"select from bool", [&] { return Built{op("smt.array.select", {b, x8}, {intType()})}; },
       "'smt.array.select' op operand 0 must be an array, got bool"},
      {"select at the wrong index", [&] { return Built{op("smt.array.select", {mem, x4}, {intType()})}; },
       "'smt.array.select' op index must be bv<8>, got bv<4>"},
      {"select to the wrong type", [&] { return Built{op("smt.array.select", {mem, x8}, {bv(8)})}; },
       "'smt.array.select' op result must be int, got bv<8>"},
      {"broadcast", [&] { return Built{op("smt.array.broadcast", {i}, {memType})}; }, ""},
      {"broadcast to int", [&] { return Built{op("smt.array.broadcast", {i}, {intType()})}; },
       "'smt.array.broadcast' op result must be an array, got int"},
      {"broadcast of the wrong value", [&] { return Built{op("smt.array.broadcast", {b}, {memType})}; },
       "'smt.array.broadcast' op value must be int, got bool"},

      {"apply", [&] { return Built{op("smt.apply_func", {f, i, x8}, {boolType()})}; }, ""},
      {"apply nothing", [&] { return Built{op("smt.apply_func", {}, {boolType()})}; },
       "'smt.apply_func' op expected at least 1 operand, got 0"},
      {"apply an int", [&] { return Built{op("smt.apply_func", {i, i}, {boolType()})}; },
       "'smt.apply_func' op operand 0 must be a function, got int"},
      {"apply to too few", [&] { return Built{op("smt.apply_func", {f, i}, {boolType()})}; },
       "'smt.apply_func' op expected 2 arguments, got 1"},
      {"apply to too many", [&] { return Built{op("smt.apply_func", {f, i, x8, x8}, {boolType()})}; },
       "'smt.apply_func' op expected 2 arguments, got 3"},
      {"apply to the wrong type", [&] { return Built{op("smt.apply_func", {f, i, x4}, {boolType()})}; },
       "'smt.apply_func' op argument 1 must be bv<8>, got bv<4>"},
      {"apply to the wrong result", [&] { return Built{op("smt.apply_func", {f, i, x8}, {intType()})}; },
       "'smt.apply_func' op result must be bool, got int"},
      {"apply a nullary function", [&] {
         // A function without arguments still has to be applied to get its value. The single
         // operand is the function, which meets the minimum of one.
         Value c = op("smt.declare_fun", {}, {func({}, bv(2))})->getResult(0);
         return Built{op("smt.apply_func", {c}, {bv(2)})};
       }, ""},
  });
}

TEST_F(VerifierTest, SolverAndOtherDialects) {
  // A solver passes its inputs to its body block, so the two lists must agree in number and type.
  // Modules, functions and constants of the other dialects go through the same verify() but have
  // their own rules. An operation whose name is not registered passes with an operand, a result
  // type and an attribute that known operations would reject.
  run({
      {"solver with inputs", [&] {
         // One block argument per input, in the same order and of the same types. The solver's
         // bool result needs no operation in the body.
         Block *block = Block::create(&context, {intType(), bv(8)});
         return Built{op("smt.solver", {i, x8}, {boolType()}, {}, {{block}})};
       }, ""},
      {"solver without body block", [&] { return Built{op("smt.solver", {}, {}, {}, {{}})}; },
       "'smt.solver' op body must have exactly one block"},
      {"solver with two blocks", [&] {
         return Built{op("smt.solver", {}, {}, {},
                         {{Block::create(&context, {}), Block::create(&context, {})}})};
       }, "'smt.solver' op body must have exactly one block"},
      {"solver body missing an argument", [&] {
         // One input but no block argument to receive it.
         return Built{op("smt.solver", {i}, {}, {}, {{Block::create(&context, {})}})};
       }, "'smt.solver' op body must have 1 arguments, one per input, got 0"},
      {"solver body argument of another type", [&] {
         // The number agrees here, so the check goes on to the types: i is an int, the block
         // argument a bool.
         return Built{op("smt.solver", {i}, {}, {}, {{Block::create(&context, {boolType()})}})};
       }, "'smt.solver' op body argument 0 must have the type of input 0"},
      {"solver with an attribute", [&] {
         return Built{op("smt.solver", {}, {}, {{"x", integer(1)}},
                         {{Block::create(&context, {})}})};
       }, "'smt.solver' op unknown attribute 'x'"},

      {"module with an attribute", [&] {
         // One message covers stray operands, results and attributes as well as a wrong number of
         // regions.
         return Built{op("module", {}, {}, {{"x", integer(1)}}, {{Block::create(&context, {})}})};
       }, "'module' op expected no operands, results or attributes and one region"},
      {"module with two blocks", [&] {
         return Built{op("module", {}, {}, {},
                         {{Block::create(&context, {}), Block::create(&context, {})}})};
       }, "'module' op body must have exactly one block"},
      {"module with arguments", [&] {
         // A module has no inputs that could supply block arguments.
         return Built{op("module", {}, {}, {}, {{Block::create(&context, {intType()})}})};
       }, "'module' op body must have no arguments"},
      {"func without name", [&] {
         // The name is required although the region is complete.
         return Built{op("func.func", {}, {}, {}, {{Block::create(&context, {})}})};
       }, "'func.func' op requires attribute 'name'"},
      {"func with a numeric name", [&] {
         return Built{op("func.func", {}, {}, {{"name", integer(1)}},
                         {{Block::create(&context, {})}})};
       }, "'func.func' op attribute 'name' must be a string"},
      {"func with two names", [&] {
         // The two names differ, and the repetition is reported without choosing between them.
         return Built{op("func.func", {}, {}, {{"name", str("f")}, {"name", str("g")}},
                         {{Block::create(&context, {})}})};
       }, "'func.func' op attribute 'name' is given twice"},
      {"arith constant with two values", [&] {
         return Built{op("arith.constant", {}, {IntegerType::get(&context, 8)},
                         {{"value", integer(1)}, {"value", integer(1)}})};
       }, "'arith.constant' op attribute 'value' is given twice"},
      {"func without region", [&] { return Built{op("func.func", {}, {}, {{"name", str("f")}})}; },
       "'func.func' op expected 1 region, got 0"},
      {"func with an operand", [&] {
         // The region has no block either, but the operand count is what gets reported.
         return Built{op("func.func", {i}, {}, {{"name", str("f")}}, {{}})};
       }, "'func.func' op expected 0 operands, got 1"},
      {"return with values", [&] { return Built{op("func.return", {i, b})}; }, ""},
      {"return with an attribute",
       [&] { return Built{op("func.return", {}, {}, {{"x", integer(1)}})}; },
       "'func.return' op unknown attribute 'x'"},
      {"arith constant of bool type",
       [&] { return Built{op("arith.constant", {}, {boolType()}, {{"value", integer(1)}})}; },
       "'arith.constant' op result must be an integer type iN, got bool"},
      {"arith constant of a string", [&] {
         // A string that spells a number is still not an integer attribute.
         return Built{op("arith.constant", {}, {IntegerType::get(&context, 8)},
                         {{"value", str("1")}})};
       }, "'arith.constant' op attribute 'value' must be an integer"},
      {"arith constant without result",
       [&] { return Built{op("arith.constant", {}, {}, {{"value", integer(1)}})}; },
       "'arith.constant' op expected 1 result, got 0"},
      {"unregistered operations are not checked",
       [&] { return Built{op("smt.frobnicate", {i32}, {bv(0)}, {{"x", integer(1)}})}; }, ""},
  });
}

TEST_F(VerifierTest, QuantifierBodies) {
  // The body needs one block, at least one argument, each of a type that is a sort, and a closing
  // smt.yield of a single bool. Names, where given, must match the arguments in number.
  run({
      {"forall", [&] { return forall({{intBody()}}); }, ""},
      {"exists with every attribute", [&] {
         // The optional attributes together on one quantifier; the name list has one entry for the
         // single bound variable.
         return Built{op("smt.exists", {}, {boolType()},
                         {{"weight", integer(3)}, {"no_pattern", boolean(true)},
                          {"bound_var_names", strings({"a"})}},
                         {{intBody()}})};
       }, ""},
      {"no bound variable", [&] {
         // The yielded value is a proper bool, so the empty argument list is the one fault.
         return forall({{yieldBlock({}, [&](Block *) { return std::vector<Value>{b}; })}});
       }, "'smt.forall' op body must bind at least one variable"},
      {"bound function", [&] {
         // Even a function without arguments may not be bound, although smt.declare_fun can
         // declare one.
         return forall({{yieldBlock({func({}, intType())},
                                    [&](Block *) { return std::vector<Value>{b}; })}});
       }, "'smt.forall' op bound variable must have a sort, got func<() -> int>"},
      {"body without block", [&] { return forall({{}}); },
       "'smt.forall' op body must have exactly one block"},
      {"body with two blocks", [&] { return forall({{intBody(), intBody()}}); },
       "'smt.forall' op body must have exactly one block"},
      {"empty body block", [&] { return forall({{Block::create(&context, {intType()})}}); },
       "'smt.forall' op body must end in smt.yield"},
      {"body ending in something else", [&] {
         // Built by hand because yieldBlock() would close it with an smt.yield. The assertion
         // itself is valid; it is just not a terminator.
         Block *block = Block::create(&context, {intType()});
         op("smt.assert", {b}, {}, {}, {}, block);
         return forall({{block}});
       }, "'smt.forall' op body must end in smt.yield"},
      {"body yielding nothing", [&] {
         // Yielding no value and yielding two share one message with yielding a value that is not
         // a bool.
         return forall({{yieldBlock({intType()}, [&](Block *) { return std::vector<Value>{}; })}});
       }, "'smt.forall' op body must yield exactly one bool"},
      {"body yielding two", [&] {
         return forall({{yieldBlock({intType()}, [&](Block *) { return std::vector<Value>{b, b}; })}});
       }, "'smt.forall' op body must yield exactly one bool"},
      {"body yielding an int", [&] {
         return forall({{yieldBlock({intType()},
                                    [&](Block *block) {
                                      // The bound variable is an int, so the count is right and
                                      // the type is not.
                                      return std::vector<Value>{block->getArgument(0)};
                                    })}});
       }, "'smt.forall' op body must yield exactly one bool"},
      {"body yielding a bool from outside", [&] {
         // A body may yield a value from outside that does not depend on the bound variable.
         // Pattern terms are stricter about this.
         return forall({{yieldBlock({intType()}, [&](Block *) { return std::vector<Value>{b}; })}});
       }, ""},
      {"names for each variable", [&] {
         Block *body = yieldBlock({intType(), bv(8)}, [&](Block *) { return std::vector<Value>{b}; });
         return forall({{body}}, {{"bound_var_names", strings({"a", "b"})}});
       }, ""},
      {"too many names", [&] {
         return forall({{intBody()}}, {{"bound_var_names", strings({"a", "b"})}});
       }, "'smt.forall' op 'bound_var_names' must name 1 bound variables, got 2"},
      {"too few names", [&] {
         // An empty list is not the same as no list: leaving the attribute out is valid, naming 0
         // of 2 variables is not.
         Block *body = yieldBlock({intType(), bv(8)}, [&](Block *) { return std::vector<Value>{b}; });
         return forall({{body}}, {{"bound_var_names", strings({})}});
       }, "'smt.forall' op 'bound_var_names' must name 2 bound variables, got 0"},
      {"names that are not strings", [&] {
         // The list is also one too long for the single variable, but the kind of the elements is
         // checked first. The bad element comes second, so looking at the first alone would miss
         // it.
         Attribute names[] = {str("a"), integer(1)};
         return forall({{intBody()}}, {{"bound_var_names", ArrayAttr::get(&context, names)}});
       }, "'smt.forall' op attribute 'bound_var_names' must be an array of strings"},
      {"names that are not an array",
       [&] { return forall({{intBody()}}, {{"bound_var_names", str("a")}}); },
       "'smt.forall' op attribute 'bound_var_names' must be an array of strings"},
      {"no_pattern of integer",
       [&] { return forall({{intBody()}}, {{"no_pattern", integer(1)}}); },
       "'smt.forall' op attribute 'no_pattern' must be true or false"},
      {"forall to int", [&] {
         return Built{op("smt.forall", {}, {intType()}, {}, {{intBody()}})};
       }, "'smt.forall' op result must be bool, got int"},
      {"forall with an operand", [&] {
         return Built{op("smt.forall", {b}, {boolType()}, {}, {{intBody()}})};
       }, "'smt.forall' op expected 0 operands, got 1"},
  });
}

TEST_F(VerifierTest, QuantifierPatterns) {
  // Patterns are the regions after the body. A pattern's arguments stand for the first bound
  // variables, by position, and may be fewer. Its yielded terms must be applications computed
  // directly in the pattern block, at least one of them and none twice. Arguments and terms are
  // counted from 0 in the messages.
  run({
      {"one pattern", [&] { return forall({{intBody()}, {intPattern()}}); }, ""},
      {"two patterns", [&] { return forall({{intBody()}, {intPattern()}, {intPattern()}}); }, ""},
      {"pattern with fewer arguments", [&] {
         // The body binds two ints and the pattern takes one, which matches bound variable 0.
         Block *body = yieldBlock({intType(), intType()}, [&](Block *) { return std::vector<Value>{b}; });
         return forall({{body}, {intPattern()}});
       }, ""},
      {"pattern with more arguments than the body", [&] {
         // The body from intBody() binds one variable, so the second pattern argument has nothing
         // to stand for.
         Block *pattern = yieldBlock({intType(), intType()}, [&](Block *block) {
           return std::vector<Value>{op("smt.apply_func", {g, block->getArgument(1)},
                                        {intType()}, {}, {}, block)
                                         ->getResult(0)};
         });
         return forall({{intBody()}, {pattern}});
       }, "'smt.forall' op pattern must have at most 1 arguments, got 2"},
      {"pattern argument of another type", [&] {
         // Bound variable 0 is an int but the pattern declares a bool. The smt.not in the block is
         // valid for that bool, so no nested error gets in the way.
         Block *pattern = yieldBlock({boolType()}, [&](Block *block) {
           return std::vector<Value>{
               op("smt.not", {block->getArgument(0)}, {boolType()}, {}, {}, block)
                   ->getResult(0)};
         });
         return forall({{intBody()}, {pattern}});
       }, "'smt.forall' op pattern argument 0 must have the type of bound variable 0"},
      {"pattern without block", [&] { return forall({{intBody()}, {}}); },
       "'smt.forall' op pattern must have exactly one block"},
      {"pattern with two blocks", [&] { return forall({{intBody()}, {intPattern(), intPattern()}}); },
       "'smt.forall' op pattern must have exactly one block"},
      {"pattern not ending in yield", [&] {
         // The application is a fine term, but without a closing smt.yield it is not offered as
         // one.
         Block *pattern = Block::create(&context, {intType()});
         op("smt.apply_func", {g, pattern->getArgument(0)}, {intType()}, {}, {}, pattern);
         return forall({{intBody()}, {pattern}});
       }, "'smt.forall' op pattern must end in smt.yield"},
      {"pattern yielding nothing", [&] {
         return forall({{intBody()}, {yieldBlock({intType()}, [&](Block *) {
                          return std::vector<Value>{};
                        })}});
       }, "'smt.forall' op pattern must yield at least one term"},
      {"pattern term that is a bare variable", [&] {
         // The block's argument is not computed by an operation, so it cannot serve as a term.
         return forall({{intBody()}, {yieldBlock({intType()}, [&](Block *block) {
                          return std::vector<Value>{block->getArgument(0)};
                        })}});
       }, "'smt.forall' op pattern term 0 must be an application computed in the "
          "pattern block"},
      {"pattern term that is a constant", [&] {
         // Computed in the pattern block, as the rule asks, but a constant is not an application.
         return forall({{intBody()}, {yieldBlock({intType()}, [&](Block *block) {
                          return std::vector<Value>{
                              op("smt.int.constant", {}, {intType()}, {{"value", integer(1)}},
                                 {}, block)
                                  ->getResult(0)};
                        })}});
       }, "'smt.forall' op pattern term 0 must be an application computed in the "
          "pattern block"},
      {"pattern term that is a value from outside", [&] {
         // i comes from a declaration in the solver body, so it fails although a quantifier's body
         // may yield outside values.
         return forall({{intBody()}, {yieldBlock({intType()}, [&](Block *) {
                          return std::vector<Value>{i};
                        })}});
       }, "'smt.forall' op pattern term 0 must be an application computed in the "
          "pattern block"},
      {"pattern term from a nested region", [&] {
         return forall({{intBody()}, {yieldBlock({intType()}, [&](Block *block) {
                          // The term is an application and its block lies inside the pattern, but
                          // within a region of the smt.check. Being nested is not enough: the
                          // operation must sit in the pattern block itself.
                          Block *inner = Block::create(&context, {});
                          Value term = op("smt.apply_func", {g, block->getArgument(0)},
                                          {intType()}, {}, {}, inner)
                                           ->getResult(0);
                          // Puts the inner block under the pattern block. Without this the term
                          // would not be inside the pattern at all, and the case would not test
                          // nesting.
                          op("smt.check", {}, {}, {}, {{inner}, {}, {}}, block);
                          return std::vector<Value>{term};
                        })}});
       }, "'smt.forall' op pattern term 0 must be an application computed in the "
          "pattern block"},
      {"second pattern term that is a variable", [&] {
         return forall({{intBody()}, {yieldBlock({intType()}, [&](Block *block) {
                          Value app = op("smt.apply_func", {g, block->getArgument(0)},
                                         {intType()}, {}, {}, block)
                                          ->getResult(0);
                          // The first term is good, so the check has to look at the later ones
                          // too; the message counts this one as term 1.
                          return std::vector<Value>{app, block->getArgument(0)};
                        })}});
       }, "'smt.forall' op pattern term 1 must be an application computed in the "
          "pattern block"},
      {"repeated pattern term", [&] {
         return forall({{intBody()}, {yieldBlock({intType()}, [&](Block *block) {
                          Value app = op("smt.apply_func", {g, block->getArgument(0)},
                                         {intType()}, {}, {}, block)
                                          ->getResult(0);
                          // The same value twice. The message names the repeated term first and
                          // the earlier one it equals second.
                          return std::vector<Value>{app, app};
                        })}});
       }, "'smt.forall' op pattern term 1 repeats term 0"},
      {"two different terms", [&] {
         return forall({{intBody()}, {yieldBlock({intType()}, [&](Block *block) {
                          Value a = op("smt.apply_func", {g, block->getArgument(0)},
                                       {intType()}, {}, {}, block)
                                        ->getResult(0);
                          // Applies g to the first term, giving g(g(x)) beside g(x). Sharing a
                          // part does not make two terms the same.
                          Value c = op("smt.apply_func", {g, a}, {intType()}, {}, {}, block)
                                        ->getResult(0);
                          return std::vector<Value>{a, c};
                        })}});
       }, ""},
      {"pattern of a nullary application", [&] {
         // A pattern without arguments is allowed, and its term need not mention the bound
         // variable.
         Value c = op("smt.declare_fun", {}, {func({}, intType())})->getResult(0);
         Block *pattern = yieldBlock({}, [&](Block *block) {
           return std::vector<Value>{op("smt.apply_func", {c}, {intType()}, {}, {}, block)
                                         ->getResult(0)};
         });
         return forall({{intBody()}, {pattern}});
       }, ""},
  });
}

TEST_F(VerifierTest, NestedFaultsAreReportedOnTheNestedOperation) {
  // verify() is called on the outer operation, but the error must carry the location of the
  // operation at fault, so these cases keep a pointer to it and hand it over as the culprit.
  run({
      {"fault in a quantifier body", [&] {
         Operation *bad = nullptr;
         Block *body = yieldBlock({intType()}, [&](Block *block) {
           // smt.not gets the int bound variable. Its result is a bool, so the quantifier around
           // it finds nothing wrong with what the body yields.
           bad = op("smt.not", {block->getArgument(0)}, {boolType()}, {}, {}, block);
           return std::vector<Value>{bad->getResult(0)};
         });
         // `bad` is set while yieldBlock() runs, so it is ready before this pair is built.
         return Built{forall({{body}}).root, bad};
       }, "'smt.not' op operand 0 must be bool, got int"},
      {"fault in a check region", [&] {
         Block *sat = Block::create(&context, {});
         // The operation goes into the second of the three regions; the first is empty and must
         // not end the search.
         Operation *bad = op("smt.push", {}, {}, {{"count", integer(-1)}}, {}, sat);
         return Built{op("smt.check", {}, {}, {}, {{}, {sat}, {}}), bad};
       }, "'smt.push' op attribute 'count' must be an integer in 0..4294967295"},
      {"fault deep in a solver", [&] {
         Block *outer = Block::create(&context, {});
         Block *sat = Block::create(&context, {});
         // The check is made before the faulty operation exists. That works because a region
         // refers to the block by pointer, so what is added to `sat` later is still inside the
         // check.
         op("smt.check", {}, {}, {}, {{sat}, {}, {}}, outer);
         // Two levels below the solver: solver body, then check region. The one operand has the
         // right type, so the count is the sole fault.
         Operation *bad = op("smt.int.add", {i}, {intType()}, {}, {}, sat);
         return Built{op("smt.solver", {}, {}, {}, {{outer}}), bad};
       }, "'smt.int.add' op expected at least 2 operands, got 1"},
      {"the first fault in order is the one reported", [&] {
         Block *outer = Block::create(&context, {});
         // Both assertions are wrong. The message must speak of int, from this one, and not of
         // bv<8>, from the next, and run() accepts no second diagnostic.
         Operation *first = op("smt.assert", {i}, {}, {}, {}, outer);
         op("smt.assert", {x8}, {}, {}, {}, outer);
         return Built{op("smt.solver", {}, {}, {}, {{outer}}), first};
       }, "'smt.assert' op operand 0 must be bool, got int"},
      {"a faulty parent is reported before its body", [&] {
         Block *outer = Block::create(&context, {});
         op("smt.assert", {i}, {}, {}, {}, outer);
         // The solver has an input its block has no argument for, and the assertion inside is
         // wrong too. No culprit is given, so the error must be on the solver, and the nested one
         // must not be added to it.
         return Built{op("smt.solver", {b}, {}, {}, {{outer}})};
       }, "'smt.solver' op body must have 1 arguments, one per input, got 0"},
  });
}

} // namespace
