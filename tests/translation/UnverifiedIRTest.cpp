//===- UnverifiedIRTest.cpp - Exporting IR that was never verified --------===//
//
// IR built in C++ need not be verified. The export checks every operation
// before it reads it, so each malformed shape ends in a diagnostic, never a
// crash or a read out of bounds.
//
//===----------------------------------------------------------------------===//
#include "ExportTestSupport.h"

#include <initializer_list>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

// Builds operations by name through OperationState, exports the module and compares the
// diagnostics and the text written so far. The expected text tells when a shape is caught:
// structural faults leave only the scope header, even with declarations ahead of them, while
// faults met during printing leave the earlier declarations and an opened "(assert ".
class UnverifiedIRTest : public ExportTest {
protected:
  /// Creates an operation of any shape at the insertion point (or
  /// detached), with regions holding the given blocks.
  Operation *make(dravn::StringRef name, std::vector<Type> results,
                  std::vector<Value> operands,
                  std::vector<NamedAttribute> attributes = {},
                  std::vector<std::vector<Block *>> regions = {},
                  bool detached = false) {
    OperationState state(loc, name, &context);
    for (Type t : results)
      state.addType(t);
    state.addOperands(ValueRange(operands.data(), operands.size()));
    for (const NamedAttribute &a : attributes)
      state.attributes.push_back(a);
    // Each inner vector becomes one region. So `{}` means no regions, `{{}}` one region without
    // blocks, `{{a}, {b}}` two regions of one block, and `{{a, b}}` one region of two blocks.
    state.regions = std::move(regions);
    // A builder without an insertion point leaves the operation in no block. The caller can then
    // place it after its user with push_back, keep it outside the solver, or export it as the
    // root.
    if (detached) {
      OpBuilder free(&context);
      return free.create(state);
    }
    return builder.create(state);
  }
  NamedAttribute attr(dravn::StringRef name, Attribute value) {
    return {builder.getStringAttr(name), value};
  }
  /// A detached block holding a yield of `values` (their definitions are
  /// made by `fill` in the block first).
  Block *yieldBlock(std::vector<Type> argTypes,
                    const std::function<std::vector<Value>(OpBuilder &,
                                                           Block *)> &fill) {
    Block *block = Block::create(&context, argTypes);
    OpBuilder inner(&context);
    // The insertion point is set before `fill` runs, so whatever `fill` creates lands in the block
    // ahead of the yield, and the yield ends up last as the terminator.
    inner.setInsertionPointToEnd(block);
    // The values returned may also come from elsewhere, such as a block argument or a value of the
    // enclosing scope; several malformed patterns are made this way.
    std::vector<Value> yielded = fill(inner, block);
    inner.create<YieldOp>(loc, ValueRange(yielded.data(), yielded.size()));
    return block;
  }

  // Expects the export to stop at exactly one diagnostic. A test that exports more than once must
  // therefore erase or replace its malformed operation before the next call.
  void expectFailure(const std::string &message, const std::string &text,
                     bool inlineSingleUse = false) {
    Result result = exportModule(options(inlineSingleUse, false, true));
    EXPECT_FALSE(result.succeeded);
    // Comparing the whole vector also rejects a second diagnostic following the expected one.
    EXPECT_EQ(result.errors, std::vector<std::string>{message});
    // The text is compared in full, so output written before the failure is part of the
    // expectation.
    EXPECT_EQ(result.text, text);
  }

  static constexpr const char *scope0 = "; solver scope 0\n";
};

TEST_F(UnverifiedIRTest, QuantifierWithoutBoundVariables) {
  // The body is otherwise well formed and yields a bool, so the empty argument list is the only
  // thing left to report.
  Block *body = yieldBlock({}, [&](OpBuilder &b, Block *) {
    return std::vector<Value>{b.create<BoolConstantOp>(loc, true).getResult()};
  });
  assertValue(make("smt.forall", {boolType()}, {}, {}, {{body}})->getResult(0));
  expectFailure("'smt.forall' op body must bind at least one variable", scope0);
}

TEST_F(UnverifiedIRTest, PatternWithMoreArgumentsThanTheBody) {
  Block *body = yieldBlock({intType()}, [&](OpBuilder &b, Block *block) {
    Value a = block->getArgument(0);
    return std::vector<Value>{b.create<EqOp>(loc, ValueRange{a, a}).getResult()};
  });
  Block *pattern =
      yieldBlock({intType(), intType()}, [&](OpBuilder &b, Block *block) {
        // Argument 1 has no counterpart among the body's arguments, of which there is one, so the
        // counts have to be compared before the pattern's arguments are matched to bound
        // variables.
        Value a = block->getArgument(1);
        return std::vector<Value>{
            b.create<EqOp>(loc, ValueRange{a, a}).getResult()};
      });
  assertValue(make("smt.exists", {boolType()}, {}, {}, {{body}, {pattern}})
                  ->getResult(0));
  expectFailure("'smt.exists' op pattern must have at most 1 arguments, got 2",
                scope0);
}

TEST_F(UnverifiedIRTest, QuantifierWithoutRegion) {
  assertValue(make("smt.forall", {boolType()}, {})->getResult(0));
  expectFailure("'smt.forall' op expected at least 1 region, got 0", scope0);
}

TEST_F(UnverifiedIRTest, QuantifierWithoutBlock) {
  // One region holding zero blocks, unlike the test above, which passes no region at all; each has
  // its own message.
  assertValue(make("smt.forall", {boolType()}, {}, {}, {{}})->getResult(0));
  expectFailure("'smt.forall' op body must have exactly one block", scope0);
}

TEST_F(UnverifiedIRTest, QuantifierBodyWithoutTerminator) {
  // The block is created directly because yieldBlock would end it in a yield.
  Block *body = Block::create(&context, {intType()});
  assertValue(make("smt.forall", {boolType()}, {}, {}, {{body}})->getResult(0));
  expectFailure("'smt.forall' op body must end in smt.yield", scope0);
}

TEST_F(UnverifiedIRTest, FewerNamesThanBoundVariables) {
  Block *body =
      yieldBlock({intType(), intType()}, [&](OpBuilder &b, Block *block) {
        return std::vector<Value>{
            b.create<EqOp>(loc, block->getArguments()).getResult()};
      });
  // One name for two bound variables: looking up a name for the second would run past the end of
  // the array.
  std::vector<dravn::StringRef> names = {"x"};
  assertValue(make("smt.forall", {boolType()}, {},
                   {attr("bound_var_names", builder.getStrArrayAttr(names))},
                   {{body}})
                  ->getResult(0));
  expectFailure(
      "'smt.forall' op 'bound_var_names' must name 2 bound variables, got 1",
      scope0);
}

TEST_F(UnverifiedIRTest, PatternTermThatIsABareVariable) {
  // Yielding the bare argument is fine for a body, since it is a bool. The same yield in the
  // pattern below is what gets rejected, because a pattern term must be computed by an operation
  // in its block.
  Block *body = yieldBlock({boolType()}, [&](OpBuilder &, Block *block) {
    return std::vector<Value>{block->getArgument(0)};
  });
  Block *pattern = yieldBlock({boolType()}, [&](OpBuilder &, Block *block) {
    return std::vector<Value>{block->getArgument(0)};
  });
  assertValue(make("smt.forall", {boolType()}, {}, {}, {{body}, {pattern}})
                  ->getResult(0));
  expectFailure("'smt.forall' op pattern term 0 must be an application "
                "computed in the pattern block",
                scope0);
}

TEST_F(UnverifiedIRTest, SolverWithoutBody) {
  // The new solver goes into the module body beside the fixture's own, which makes it scope 1. Its
  // header is expected in the text, so the first scope is complete, and "(reset)" and the second
  // header are written, before the missing region is reported.
  builder.setInsertionPointToEnd(module.getBody());
  make("smt.solver", {}, {});
  expectFailure("'smt.solver' op expected 1 region, got 0",
                "; solver scope 0\n(reset)\n; solver scope 1\n");
}

TEST_F(UnverifiedIRTest, SolverWithoutBlock) {
  builder.setInsertionPointToEnd(module.getBody());
  make("smt.solver", {}, {}, {}, {{}});
  expectFailure("'smt.solver' op body must have exactly one block",
                "; solver scope 0\n(reset)\n; solver scope 1\n");
}

TEST_F(UnverifiedIRTest, CheckWithTwoRegions) {
  // The yields carry no values and the blocks take no arguments, so only the number of regions is
  // wrong.
  Block *a = yieldBlock({}, [](OpBuilder &, Block *) { return std::vector<Value>{}; });
  Block *b = yieldBlock({}, [](OpBuilder &, Block *) { return std::vector<Value>{}; });
  make("smt.check", {}, {}, {}, {{a}, {b}});
  expectFailure("'smt.check' op expected 3 regions, got 2", scope0);
}

// A check of the shape of a well-formed one is still checked for its
// number of regions and its blocks' arguments.
TEST_F(UnverifiedIRTest, MalformedCheckAfterAWellFormedTwin) {
  auto empty = [](OpBuilder &, Block *) { return std::vector<Value>{}; };
  // Makes `count` regions of one block each and gives `unknownArguments` to the block of region 1
  // alone. With `{Type()}` and 3, the blocks take no argument, one argument without a type, and no
  // argument.
  auto regions = [&](std::vector<Type> unknownArguments, unsigned count) {
    std::vector<std::vector<Block *>> blocks;
    for (unsigned r = 0; r < count; ++r)
      blocks.push_back({yieldBlock(r == 1 ? unknownArguments
                                          : std::vector<Type>{},
                                   empty)});
    return blocks;
  };
  struct Case {
    const char *what;
    std::vector<Type> unknownArguments;
    unsigned regionCount;
    const char *message;
  };
  const Case cases[] = {
      {"two regions", {}, 2, "'smt.check' op expected 3 regions, got 2"},
      {"an argument without a type", {Type()}, 3,
       "argument 0 of a block of region 1 has an invalid type: a type is "
       "missing"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The well-formed check comes first in the solver, so a result remembered for its shape would
    // be there to be wrongly reused for the second. Each call to `regions` makes fresh blocks, so
    // the two share none.
    Operation *good = make("smt.check", {}, {}, {}, regions({}, 3));
    Operation *bad = make("smt.check", {}, {}, {},
                          regions(c.unknownArguments, c.regionCount));
    expectFailure(c.message, scope0);
    // Both checks go before the next case, whose export must report its own message and no other.
    bad->erase();
    good->erase();
  }
}

TEST_F(UnverifiedIRTest, StatementsWithoutTheirOperandsOrAttributes) {
  Operation *assertion = make("smt.assert", {}, {});
  expectFailure("'smt.assert' op expected 1 operand, got 0", scope0);
  assertion->erase();

  Operation *constant = make("smt.int.constant", {intType()}, {});
  expectFailure("'smt.int.constant' op requires attribute 'value'", scope0);
  constant->erase();

  // The attribute is a string that looks like a number; its kind is what is wrong. Nothing is
  // exported after this, so the operation can stay.
  make("smt.push", {}, {}, {attr("count", builder.getStringAttr("1"))});
  expectFailure("'smt.push' op attribute 'count' must be an integer in "
                "0..4294967295",
                scope0);
}

TEST_F(UnverifiedIRTest, TermsOfTheWrongShape) {
  Value x = declare(bv(8), "x");
  Operation *extract = make("smt.bv.extract", {intType()}, {x},
                            {attr("low_bit", builder.getIntegerAttr(0))});
  expectFailure("'smt.bv.extract' op result must be a bit-vector, got int",
                scope0);
  extract->erase();

  // By now both `x` and `i` are declared ahead of the comparison, yet the expected text holds only
  // the scope header: the check fails before any declaration is written.
  Value i = declare(intType(), "i");
  make("smt.int.cmp", {boolType()}, {i, i},
       {attr("pred", builder.getIntegerAttr(7))});
  expectFailure("'smt.int.cmp' op attribute 'pred' must be one of lt, le, gt, "
                "ge (or 0 to 3)",
                scope0);
}

// Operations of one name with the same operands are checked one by one: a
// well-formed one before them does not vouch for a different attribute or
// result type.
TEST_F(UnverifiedIRTest, MalformedAfterAWellFormedTwin) {
  Value x = declare(bv(8), "x");
  Attribute lowBit = builder.getIntegerAttr(0);
  make("smt.bv.extract", {bv(4)}, {x}, {attr("low_bit", lowBit)});
  // Name, operand and attribute equal those of the operation above; only the result type differs,
  // int instead of bv<4>.
  Operation *extract =
      make("smt.bv.extract", {intType()}, {x}, {attr("low_bit", lowBit)});
  expectFailure("'smt.bv.extract' op result must be a bit-vector, got int",
                scope0);
  extract->erase();

  Value i = declare(intType(), "i");
  // 3 is the last predicate number accepted and 7 lies outside 0 to 3, so these two comparisons
  // differ in nothing but the attribute's value.
  make("smt.int.cmp", {boolType()}, {i, i},
       {attr("pred", builder.getIntegerAttr(3))});
  make("smt.int.cmp", {boolType()}, {i, i},
       {attr("pred", builder.getIntegerAttr(7))});
  expectFailure("'smt.int.cmp' op attribute 'pred' must be one of lt, le, gt, "
                "ge (or 0 to 3)",
                scope0);
}

// Constants of one shape differ in their values; what makes one malformed
// is the kind or the width of its value, never the value itself.
TEST_F(UnverifiedIRTest, MalformedConstantAfterAWellFormedOne) {
  struct Case {
    const char *name;
    Type result;
    Attribute good, bad;
    const char *message;
  };
  // In the first case the literal of value 5 and width 8 fits the bv<8> result, while value 6 with
  // width 4 calls for bv<4>. In the other two the kinds are swapped: a bool where an integer
  // belongs, and the integer 0, which does not count as false.
  const Case cases[] = {
      {"smt.bv.constant", bv(8), BitVectorAttr::get(&context, 5, 8),
       BitVectorAttr::get(&context, 6, 4),
       "'smt.bv.constant' op result must be bv<4> to match the literal, got "
       "bv<8>"},
      {"smt.int.constant", intType(), builder.getIntegerAttr(1),
       builder.getBoolAttr(true),
       "'smt.int.constant' op attribute 'value' must be an integer"},
      {"smt.constant", boolType(), builder.getBoolAttr(false),
       builder.getIntegerAttr(0),
       "'smt.constant' op attribute 'value' must be true or false"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Operation *good = make(c.name, {c.result}, {}, {attr("value", c.good)});
    Operation *bad = make(c.name, {c.result}, {}, {attr("value", c.bad)});
    expectFailure(c.message, scope0);
    bad->erase();
    good->erase();
  }
}

// A quantifier of the shape of a well-formed one (name, attributes, bound
// variables and argument counts) is still checked for how its regions are
// laid out.
TEST_F(UnverifiedIRTest, MalformedQuantifierAfterAWellFormedTwin) {
  using Fill = std::function<std::vector<Value>(OpBuilder &, Block *)>;
  // A valid body and a valid pattern alike: comparing argument 0 with itself gives a bool and is
  // an application computed in the block. The block must have at least one argument.
  auto equality = [&](OpBuilder &b, Block *block) {
    Value a = block->getArgument(0);
    return std::vector<Value>{b.create<EqOp>(loc, ValueRange{a, a}).getResult()};
  };
  // Declared in the solver ahead of the quantifiers, so a pattern may refer to it; it is rejected
  // as a term only because it is not computed in the pattern block.
  Value outside = declare(boolType(), "p");
  struct Case {
    const char *what;
    Type patternArgument;
    Fill body, pattern;
    const char *message;
  };
  const Case cases[] = {
      {"body of the wrong type", intType(),
       [&](OpBuilder &, Block *block) {
         return std::vector<Value>{block->getArgument(0)};
       },
       equality, "'smt.forall' op body must yield exactly one bool"},
      {"pattern argument of another type", boolType(), equality,
       [&](OpBuilder &b, Block *block) {
         Value a = block->getArgument(0);
         return std::vector<Value>{
             b.create<NotOp>(loc, a).getResult()};
       },
       "'smt.forall' op pattern argument 0 must have the type of bound "
       "variable 0"},
      {"pattern term from outside", intType(), equality,
       [&](OpBuilder &, Block *) { return std::vector<Value>{outside}; },
       "'smt.forall' op pattern term 0 must be an application computed in "
       "the pattern block"},
      {"pattern term repeated", intType(), equality,
       [&](OpBuilder &b, Block *block) {
         // One equality is created and yielded twice, so term 1 is the very same value as term 0.
         std::vector<Value> terms = equality(b, block);
         return std::vector<Value>{terms[0], terms[0]};
       },
       "'smt.forall' op pattern term 1 repeats term 0"},
      {"pattern without terms", intType(), equality,
       [&](OpBuilder &, Block *) { return std::vector<Value>{}; },
       "'smt.forall' op pattern must yield at least one term"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Operation *good =
        make("smt.forall", {boolType()}, {}, {},
             {{yieldBlock({intType()}, equality)},
              {yieldBlock({intType()}, equality)}});
    // The body always binds one int and the pattern always takes one argument, so the counts match
    // those of the good quantifier. Only the pattern argument's type and what the blocks compute
    // and yield change from case to case.
    Operation *bad = make("smt.forall", {boolType()}, {}, {},
                          {{yieldBlock({intType()}, c.body)},
                           {yieldBlock({c.patternArgument}, c.pattern)}});
    expectFailure(c.message, scope0);
    bad->erase();
    good->erase();
  }
}

TEST_F(UnverifiedIRTest, MissingAndMalformedTypes) {
  Operation *untyped = make("smt.declare_fun", {Type()}, {});
  expectFailure("result 0 has an invalid type: a type is missing", scope0);
  untyped->erase();

  Operation *empty = make("smt.declare_fun", {bv(0)}, {});
  expectFailure(
      "result 0 has an invalid type: bit-vector width must be at least 1",
      scope0);
  empty->erase();

  // The array type itself is present and only its first component is missing, so the check has to
  // look inside compound types to find it.
  make("smt.declare_fun",
       {smt::ArrayType::get(&context, Type(), intType())}, {});
  expectFailure("result 0 has an invalid type: a type is missing", scope0);
}

TEST_F(UnverifiedIRTest, SortWithoutIdentifier) {
  // A null StringAttr gives a sort that exists as a type but has no name to print.
  Type anonymous = smt::SortType::get(&context, StringAttr(), {});
  make("smt.declare_fun", {anonymous}, {});
  expectFailure(
      "result 0 has an invalid type: sort type must have a string identifier",
      scope0);
}

TEST_F(UnverifiedIRTest, ValuesThatDependOnThemselves) {
  Value p = declare(boolType(), "p");
  Operation *a = make("smt.not", {boolType()}, {p});
  Operation *b = make("smt.not", {boolType()}, {a->getResult(0)});
  // A cycle cannot be built directly because an operand must exist before its user. So `a` starts
  // as not p and `b` as not a, and then `a` is redirected to `b`, giving a -> b -> a. Following
  // operands without a mark for terms in progress would never end.
  a->setOperand(0, b->getResult(0));
  assertValue(a->getResult(0));
  for (bool inlineSingleUse : {false, true})
    expectFailure("uses a value whose definition depends on this operation",
                  std::string(scope0) + "(declare-const p Bool)\n(assert ",
                  inlineSingleUse);
}

// The yield is redirected to the quantifier's own result once that exists. The 19 blanks in the
// expected text are the column where "(forall" starts: "(assert " takes 8 characters, "(let " 5
// and "((tmp " 6, and the body's line is indented to that column.
TEST_F(UnverifiedIRTest, QuantifierThatYieldsItself) {
  Block *body = yieldBlock({boolType()}, [&](OpBuilder &, Block *block) {
    return std::vector<Value>{block->getArgument(0)};
  });
  Operation *q = make("smt.forall", {boolType()}, {}, {}, {{body}});
  body->getTerminator()->setOperand(0, q->getResult(0));
  assertValue(q->getResult(0));
  // The quantifier has two uses, so it is let-bound and its name is taken
  // before its body is printed.
  for (bool inlineSingleUse : {false, true})
    expectFailure("uses a value whose definition depends on this operation",
                  std::string(scope0) +
                      "(assert (let ((tmp (forall ((tmp_0 Bool))\n" +
                      std::string(19, ' '),
                  inlineSingleUse);
}

TEST_F(UnverifiedIRTest, ValuesUsedBeforeTheirDefinition) {
  // The assertion comes first; the statement pass has not named the
  // constant yet.
  OpBuilder detached(&context);
  auto constant = detached.create<BoolConstantOp>(loc, true);
  assertValue(constant.getResult());
  // Placed behind the assertion that uses it, the constant is in the right scope but in the wrong
  // order.
  solver.getBody()->push_back(constant);
  expectFailure("uses a value before its definition",
                std::string(scope0) + "(assert ");
}

TEST_F(UnverifiedIRTest, UnknownSMTNodeMetInAnExpression) {
  Operation *mystery = make("smt.mystery", {boolType()}, {}, {}, {}, true);
  assertValue(mystery->getResult(0));
  // The node goes behind the assertion, so it is first met as an operand. The expected text shows
  // that its let binding and the name tmp are already written when the node turns out to be
  // unknown.
  solver.getBody()->push_back(mystery);
  expectFailure("'smt.mystery' op unknown SMT node",
                std::string(scope0) + "(assert (let ((tmp ");
}

TEST_F(UnverifiedIRTest, UnsupportedOperationMetInAnExpression) {
  Value x = declare(bv(8), "x");
  Value zero = builder.create<IntConstantOp>(loc, 0).getResult();
  // The comparison starts out with integer constants for both operands and is asserted in that
  // form. Operand 0 is then redirected to a conversion created after the assertion, so the
  // unsupported operation is reached through the expression, not as a statement.
  Operation *cmp = make("smt.int.cmp", {boolType()}, {zero, zero},
                        {attr("pred", builder.getIdentifierAttr("lt"))});
  assertValue(cmp->getResult(0));
  Operation *toInt = make("smt.bv2int", {intType()}, {x});
  cmp->setOperand(0, toInt->getResult(0));
  expectFailure("operation not supported for SMTLIB emission",
                std::string(scope0) + "(declare-const x (_ BitVec 8))\n(assert ");
}

TEST_F(UnverifiedIRTest, DetachedValue) {
  // This declaration is never put into a block, unlike the detached operations above that are
  // later appended to the solver.
  Operation *free = make("smt.declare_fun", {boolType()}, {}, {}, {}, true);
  assertValue(free->getResult(0));
  expectFailure("uses a value defined outside the solver scope",
                std::string(scope0) + "(assert ");
}

TEST_F(UnverifiedIRTest, TopLevelShapes) {
  // The operation is passed to exportModule as the root. Faults in the root are reported before
  // any scope header, so the text stays empty.
  Operation *noRegions = make("test.top", {}, {}, {}, {}, true);
  Result result = exportModule({}, noRegions);
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.errors, std::vector<std::string>{"must have exactly one region"});
  EXPECT_EQ(result.text, "");

  Block *first = Block::create(&context, {});
  Block *second = Block::create(&context, {});
  Operation *twoBlocks = make("test.top", {}, {}, {}, {{first, second}}, true);
  result = exportModule({}, twoBlocks);
  EXPECT_EQ(result.errors,
            std::vector<std::string>{"op region must have exactly one block"});
  EXPECT_EQ(result.text, "");
}

} // namespace
