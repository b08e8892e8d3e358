//===- ModelReaderTest.cpp - Model answers as typed values ----------------===//
//
// The forms are the ones z3, cvc5 and boolector print for get-value and
// get-model; each must become the value it denotes.
//
//===----------------------------------------------------------------------===//
#include "zorv/Solve/ModelReader.h"

#include "zorv/Dialect/SMT/SMTTypes.h"
#include "zorv/IR/ZORVContext.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::smt;

namespace {

// The added newline ends a bare symbol or numeral, which the reader would otherwise hold back as
// possibly unfinished. When parsing fails, the test is marked failed and an empty SExpr lets the
// caller go on.
SExpr parse(const std::string &text) {
  ResponseReader reader;
  std::string input = text + "\n", error;
  reader.append(input.data(), input.size());
  std::optional<SExpr> r = reader.take(error);
  EXPECT_TRUE(r) << error;
  return r ? *r : SExpr();
}

class ModelReaderTest : public ::testing::Test {
protected:
  // Must stay the first member: the types below are made from it, and members are initialized in
  // the order of their declaration.
  ZORVContext context;
  Type boolean = BoolType::get(&context);
  Type integer = IntType::get(&context);
  Type byte = BitVectorType::get(&context, 8);
  Type nibble = BitVectorType::get(&context, 4);
  Type intArray = ArrayType::get(&context, integer, integer);
  // An uninterpreted sort, whose values are mere names and print as they were read.
  Type sort = SortType::get(&context, "S", {});
  GroundValue number(long n) {
    dravn::APInt v;
    mpz_set_si(v.raw(), n);
    return GroundValue::integer(v);
  }
};

// Different spellings must meet in one printed form: #b00001111 and #x0f both print as #x0f. In
// the nested stores the outer one, 7 at index 5, replaces the 6. The lambda's else branch becomes
// the default 3 and its test a store of 2 at index 1.
TEST_F(ModelReaderTest, LiteralsOfEverySortInEveryForm) {
  struct Case {
    const char *term;
    Type type;
    const char *literal;
  } cases[] = {
      {"true", boolean, "true"},
      {"(- 6)", integer, "(- 6)"},
      {"123456789012345678901234567890", integer,
       "123456789012345678901234567890"},
      {"#b00001111", byte, "#x0f"},
      {"#x0f", byte, "#x0f"},
      {"(_ bv5 4)", nibble, "#x5"},
      {"(as @S_0 S)", sort, "(as @S_0 S)"},
      {"S!val!1", sort, "S!val!1"},
      // z3: a constant array with a store; cvc5: stores on stores.
      {"(store ((as const (Array Int Int)) 4) 5 6)", intArray,
       "(store ((as const (Array Int Int)) 4) 5 6)"},
      {"(store (store ((as const (Array Int Int)) 0) 5 6) 5 7)", intArray,
       "(store ((as const (Array Int Int)) 0) 5 7)"},
      {"(lambda ((x!1 Int)) (ite (= x!1 1) 2 3))", intArray,
       "(store ((as const (Array Int Int)) 3) 1 2)"},
  };
  for (const Case &c : cases) {
    SExpr term = parse(c.term);
    std::string error;
    // Made without a model, the reader has only the term itself to go by, which is enough for
    // these literals.
    std::optional<GroundValue> value =
        ModelReader().readValue(term, term.root(), c.type, error);
    ASSERT_TRUE(value) << c.term << ": " << error;
    EXPECT_EQ(value->toString(), c.literal) << c.term;
  }
}

// A literal isn't widened to fit: the four bits of #b0101 are no value of an 8-bit sort. The
// as-array term fails for another reason, as this reader has no model in which to look up k!0.
TEST_F(ModelReaderTest, TermsThatAreNotValuesOfTheSortAreErrors) {
  struct Case {
    const char *term;
    Type type;
    const char *error;
  } cases[] = {
      {"#b0101", byte, "'#b0101' is not a value of sort (_ BitVec 8)"},
      {"5", boolean, "'5' is not a value of sort Bool"},
      {"(_ as-array k!0)", intArray, "the model does not define 'k!0'"},
      {"(store x 1)", intArray, "'(store x 1)' is not a value of sort (Array Int Int)"},
  };
  for (const Case &c : cases) {
    SExpr term = parse(c.term);
    std::string error;
    EXPECT_FALSE(ModelReader().readValue(term, term.root(), c.type, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(ModelReaderTest, FunctionsBecomeTablesWithADefault) {
  // Shared by f, g and h, which all take two integers and return one.
  Type f = SMTFuncType::get(&context, {integer, integer}, integer);
  // z3 lists argument tuples; cvc5 nests a test per argument.
  SExpr model = parse(
      "((define-fun f ((x!0 Int) (x!1 Int)) Int"
      "   (ite (and (= x!0 3) (= x!1 4)) 8 (ite (= x!0 1) 9 7)))"
      " (define-fun g ((_arg_1 Int) (_arg_2 Int)) Int"
      "   (ite (= _arg_1 1) (ite (= 2 _arg_2) 7 8) 6))"
      " (define-fun h ((a Int) (b Int)) Int a)"
      " (define-fun k!0 ((x Int)) Int (ite (= x 2) 5 0))"
      " (define-fun c () Int (- 4))"
      " (define-fun v () (Array Int Int) (_ as-array k!0)))");
  // Given the model, the reader can find definitions by name and follow an as-array reference into
  // them.
  ModelReader reader(&model);
  auto at = [&](const GroundValue &table, long a, long b) {
    return applyFunction(table, {number(a), number(b)})->toString();
  };
  std::string error;
  std::optional<GroundValue> zf =
      reader.readFunction(*reader.findDefinition("f"), f, error);
  ASSERT_TRUE(zf) << error;
  // The pair (3, 4) meets the first test. In the next lines (1, 5) meets the second, which leaves
  // the other argument free, and (3, 5) meets neither and gets the default 7.
  EXPECT_EQ(at(*zf, 3, 4), "8");
  EXPECT_EQ(at(*zf, 1, 5), "9");
  EXPECT_EQ(at(*zf, 3, 5), "7");
  // The table prints with its own parameter names, x0 and x1, not the x!0 and x!1 of the model,
  // and a row that tests one argument stays so.
  EXPECT_EQ(zf->toString(), "(lambda ((x0 Int) (x1 Int)) (ite (and (= x0 3) (= "
                            "x1 4)) 8 (ite (= x0 1) 9 7)))");
  std::optional<GroundValue> cg =
      reader.readFunction(*reader.findDefinition("g"), f, error);
  ASSERT_TRUE(cg) << error;
  // The inner test has its constant on the left, (= 2 _arg_2), and must be read all the same. The
  // inner else applies only where the first argument is 1: (1, 3) gives 8, while (2, 2) gives the
  // outer default 6 although its second argument matches.
  EXPECT_EQ(at(*cg, 1, 2), "7");
  EXPECT_EQ(at(*cg, 1, 3), "8");
  EXPECT_EQ(at(*cg, 2, 2), "6");

  // Returning its argument, h has a different value for each integer, which no finite list of rows
  // with one default can hold.
  EXPECT_FALSE(reader.readFunction(*reader.findDefinition("h"), f, error));
  EXPECT_EQ(error, "a function whose value is an argument ('a') has no finite "
                   "table");

  // A function without arguments is just its value.
  std::optional<GroundValue> constant = reader.readFunction(
      *reader.findDefinition("c"), SMTFuncType::get(&context, {}, integer),
      error);
  ASSERT_TRUE(constant) << error;
  EXPECT_EQ(constant->toString(), "(- 4)");

  SExpr asArray = parse("(_ as-array k!0)");
  // Drops the message that the failed reading of h left behind.
  error.clear();
  // The body of k!0 turns into an array: its else value 0 is the default, and the test for 2 a
  // store of 5.
  std::optional<GroundValue> array =
      reader.readValue(asArray, asArray.root(), intArray, error);
  ASSERT_TRUE(array) << error;
  EXPECT_EQ(array->toString(), "(store ((as const (Array Int Int)) 0) 2 5)");
}

} // namespace
