//===- VisitorTest.cpp - Class tests and the dispatch templates -----------===//
#include "SMTTest.h"

#include "zorv/Dialect/Func.h"
#include "zorv/IR/Visitors.h"

#include <map>
#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::test;

namespace {

// Checks that SMT operations and types are told apart by class, and that the two visitor templates
// dispatch on that. The operation tests start from buildOneOfEach, which sets the module and the
// builder's insertion point and returns the solver with its direct children. classesOf then asks
// the classof of each class in turn, an answer that does not pass through a visitor, so the
// dispatch test can compare the visitor's result with it. The visitors return a different string
// or number on each path, which shows whether a visit of its own, the unhandled fallback or the
// invalid fallback was reached.
class VisitorTest : public SMTTest {
protected:
  /// One operation of each of the 53 classes, in a solver scope.
  std::vector<Operation *> buildOneOfEach() {
    Location loc;
    module = ModuleOp::create(&context);
    builder.setInsertionPointToEnd(module.getBody());
    auto solver = builder.create<SolverOp>(loc);
    builder.setInsertionPointToEnd(solver.getBody());
    // The op classes share no static type here, so a generic lambda turns each of them into the
    // plain Value that later operands need.
    auto value = [](auto op) { return op.getResult(); };
    Value t = value(builder.create<BoolConstantOp>(loc, true));
    Value i = value(builder.create<IntConstantOp>(loc, 1));
    Value x = value(builder.create<BVConstantOp>(loc, 1, 8));
    Value f = value(builder.create<DeclareFunOp>(loc, func({intType()}, intType())));
    // A second DeclareFunOp, this time of array type, because the array operations below need an
    // array operand. The list therefore holds one class twice.
    Value m = value(builder.create<DeclareFunOp>(loc, array(intType(), intType())));
    builder.create<BVNegOp>(loc, x);
    builder.create<BVAddOp>(loc, x, x);
    builder.create<BVMulOp>(loc, x, x);
    builder.create<BVURemOp>(loc, x, x);
    builder.create<BVSRemOp>(loc, x, x);
    builder.create<BVSModOp>(loc, x, x);
    builder.create<BVShlOp>(loc, x, x);
    builder.create<BVLShrOp>(loc, x, x);
    builder.create<BVAShrOp>(loc, x, x);
    builder.create<BVUDivOp>(loc, x, x);
    builder.create<BVSDivOp>(loc, x, x);
    builder.create<BVNotOp>(loc, x);
    builder.create<BVAndOp>(loc, x, x);
    builder.create<BVOrOp>(loc, x, x);
    builder.create<BVXOrOp>(loc, x, x);
    builder.create<ConcatOp>(loc, x, x);
    builder.create<ExtractOp>(loc, bv(1), 0, x);
    builder.create<RepeatOp>(loc, 2, x);
    builder.create<BVCmpOp>(loc, BVCmpPredicate::sle, x, x);
    builder.create<BV2IntOp>(loc, x);
    builder.create<IntAddOp>(loc, ValueRange{i, i});
    builder.create<IntMulOp>(loc, ValueRange{i, i});
    builder.create<IntSubOp>(loc, i, i);
    builder.create<IntDivOp>(loc, i, i);
    builder.create<IntModOp>(loc, i, i);
    builder.create<IntCmpOp>(loc, IntPredicate::le, i, i);
    // An integer has no width of its own, so the result type, here 4 bits, has to be passed in.
    builder.create<Int2BVOp>(loc, bv(4), i);
    builder.create<EqOp>(loc, ValueRange{i, i});
    builder.create<DistinctOp>(loc, ValueRange{i, i});
    builder.create<IteOp>(loc, t, i, i);
    builder.create<ApplyFuncOp>(loc, f, ValueRange{i});
    builder.create<AssertOp>(loc, t);
    builder.create<ResetOp>(loc);
    builder.create<PushOp>(loc, 1);
    builder.create<PopOp>(loc, 1);
    builder.create<CheckOp>(loc);
    builder.create<SetLogicOp>(loc, "ALL");
    builder.create<NotOp>(loc, t);
    builder.create<AndOp>(loc, ValueRange{t});
    builder.create<OrOp>(loc, ValueRange{t});
    builder.create<XOrOp>(loc, ValueRange{t, t});
    builder.create<ImpliesOp>(loc, t, t);
    builder.create<ArrayStoreOp>(loc, m, i, i);
    builder.create<ArraySelectOp>(loc, m, i);
    builder.create<ArrayBroadcastOp>(loc, array(intType(), intType()), i);
    // Both quantifiers bind one variable, so vars[0] exists. The equation is made with the builder
    // passed in, not the outer one, so that it lands inside the quantifier.
    auto body = [&](OpBuilder &b, ValueRange vars) {
      return b.create<EqOp>(loc, ValueRange{vars[0], vars[0]}).getResult();
    };
    builder.create<ForallOp>(loc, TypeRange({intType()}), body);
    builder.create<ExistsOp>(loc, TypeRange({intType()}), body);
    // This yield lies directly in the solver's body, so it is the one that stands for YieldOp in
    // the result; nested ones are filtered out below.
    builder.create<YieldOp>(loc);

    std::vector<Operation *> ops;
    // The walk also visits the solver itself, whose parent is the module, so the test on the
    // parent alone would lose it.
    walk(solver, [&](Operation *op) {
      // Skip the yields the check and quantifier builders made for
      // themselves, and the equations inside the quantifiers.
      if (op->getParentOp() == solver || op == solver)
        ops.push_back(op);
    });
    return ops;
  }

  // Set by buildOneOfEach. The tests also use it as an operation that belongs to no SMT class.
  ModuleOp module;
};

/// The names of the classes whose classof accepts `op`.
std::vector<std::string> classesOf(const Operation *op) {
  std::vector<std::string> names;
// Expands to one independent check per class, with no early exit, so an op accepted by two classes
// yields two names. The name check uses EXPECT because gtest's ASSERT macros need a function
// returning void.
#define ZORV_TEST_CLASSOF(CLASS, ...)                                          \
  if (CLASS::classof(op)) {                                                    \
    names.push_back(#CLASS);                                                   \
    EXPECT_EQ(CLASS::getOperationName(), op->getName().getStringRef());        \
  }
  ZORV_SMT_OPS(ZORV_TEST_CLASSOF)
#undef ZORV_TEST_CLASSOF
  return names;
}

TEST_F(VisitorTest, EachOpIsRecognisedByExactlyOneClass) {
  std::vector<Operation *> ops = buildOneOfEach();
  // Keyed by class name, so the two DeclareFunOps fall on one entry and the size counts classes,
  // not operations.
  std::map<std::string, int> seen;
  for (Operation *op : ops) {
    std::vector<std::string> classes = classesOf(op);
    // Has to be fatal: classes[0] below would be out of bounds for an op that no class accepts.
    ASSERT_EQ(classes.size(), 1u) << op->getName().getStringRef().str();
    ++seen[classes[0]];
    EXPECT_EQ(op->getDialect(), context.getLoadedDialect("smt"));
    EXPECT_TRUE(getSMTOpcode(op).has_value());
  }
  EXPECT_EQ(seen.size(), size_t(SMTOpcode::NumOpcodes));
  // The check above follows the enum; the literal also fails when a class is added to both the
  // enum and the builder, and then needs updating.
  EXPECT_EQ(seen.size(), 53u);
  // Operations of other dialects, and unregistered ones that only look like
  // SMT operations, belong to no class.
  EXPECT_TRUE(classesOf(module).empty());
  OperationState fake(Location(), "smt.frobnicate", &context);
  Operation *unregistered = builder.create(fake);
  EXPECT_TRUE(classesOf(unregistered).empty());
  EXPECT_FALSE(getSMTOpcode(unregistered).has_value());
  EXPECT_FALSE(getSMTOpcode(module).has_value());
  // ... although the dialect of the unregistered one is smt, by its prefix.
  EXPECT_EQ(unregistered->getDialect(), context.getLoadedDialect("smt"));
}

/// Names the class of every visited op.
class NamingVisitor : public SMTOpVisitor<NamingVisitor, std::string, int> {
public:
  using SMTOpVisitor::visitSMTOp;
// Generates one overload per class, so an AssertOp dispatched with 3 gives "AssertOp:3". The tag
// shows that the extra argument arrives unchanged.
#define ZORV_TEST_VISIT(CLASS, ...)                                            \
  std::string visitSMTOp(CLASS op, int tag) {                                  \
    EXPECT_TRUE(op);                                                           \
    return std::string(#CLASS) + ":" + std::to_string(tag);                    \
  }
  ZORV_SMT_OPS(ZORV_TEST_VISIT)
#undef ZORV_TEST_VISIT
  std::string visitInvalidSMTOp(Operation *, int tag) {
    return "invalid:" + std::to_string(tag);
  }
};

TEST_F(VisitorTest, DispatchReachesTheVisitOfEachClass) {
  std::vector<Operation *> ops = buildOneOfEach();
  NamingVisitor visitor;
  for (Operation *op : ops) {
    std::vector<std::string> classes = classesOf(op);
    ASSERT_EQ(classes.size(), 1u);
    // The expected name comes from classof, so a visitor that casts to the wrong class shows up as
    // a different string.
    EXPECT_EQ(visitor.dispatchSMTOpVisitor(op, 3), classes[0] + ":3");
  }
  EXPECT_EQ(visitor.dispatchSMTOpVisitor(module, 4), "invalid:4");
  auto fn = builder.create<func::FuncOp>(Location(), "f");
  EXPECT_EQ(visitor.dispatchSMTOpVisitor(fn, 5), "invalid:5");
}

/// Handles two classes; everything else falls to the unhandled visit.
class PartialVisitor : public SMTOpVisitor<PartialVisitor, std::string> {
public:
  using SMTOpVisitor::visitSMTOp;
  // Declaring any visitSMTOp here hides the inherited overloads of that name. The using
  // declaration above keeps them visible, and through them the remaining classes reach
  // visitUnhandledSMTOp.
  std::string visitSMTOp(AssertOp) { return "assert"; }
  std::string visitSMTOp(ForallOp) { return "forall"; }
  std::string visitUnhandledSMTOp(Operation *op) {
    // The name in the result proves that the fallback received the very kind of operation that was
    // dispatched.
    return "unhandled " + op->getName().getStringRef().str();
  }
};

TEST_F(VisitorTest, ClassesWithoutAVisitFallBack) {
  std::vector<Operation *> ops = buildOneOfEach();
  PartialVisitor visitor;
  for (Operation *op : ops) {
    std::string result = visitor.dispatchSMTOpVisitor(op);
    if (isa<AssertOp>(op))
      EXPECT_EQ(result, "assert");
    else if (isa<ForallOp>(op))
      EXPECT_EQ(result, "forall");
    else
      EXPECT_EQ(result, "unhandled " + op->getName().getStringRef().str());
  }
  // Without an override, an op of no SMT class gets the default result.
  EXPECT_EQ(visitor.dispatchSMTOpVisitor(module), "");
}

// Has a visit for each of the six SMT types and appends the extra char to every result, which
// shows that the argument is passed on.
class TypeNamer : public SMTTypeVisitor<TypeNamer, std::string, char> {
public:
  using SMTTypeVisitor::visitSMTType;
  // The explicit std::string matters: adding a char to a bare literal would be pointer arithmetic.
  std::string visitSMTType(BoolType, char c) { return std::string("bool") + c; }
  std::string visitSMTType(IntType, char c) { return std::string("int") + c; }
  std::string visitSMTType(BitVectorType t, char c) {
    return "bv" + std::to_string(t.getWidth()) + c;
  }
  std::string visitSMTType(ArrayType, char c) { return std::string("array") + c; }
  // Counts the domain types only, not the range: two arguments and a Boolean result give "func2".
  std::string visitSMTType(SMTFuncType t, char c) {
    return "func" + std::to_string(t.getDomainTypes().size()) + c;
  }
  std::string visitSMTType(SortType t, char c) {
    return "sort " + t.getIdentifier().str() + c;
  }
  std::string visitInvalidSMTType(Type, char c) { return std::string("invalid") + c; }
};

// Takes no extra argument and handles one type, so 1, 2 and 3 stand for its own visit, the
// unhandled fallback and the invalid fallback.
class SortOnly : public SMTTypeVisitor<SortOnly, int> {
public:
  using SMTTypeVisitor::visitSMTType;
  int visitSMTType(SortType) { return 1; }
  int visitUnhandledSMTType(Type) { return 2; }
  int visitInvalidSMTType(Type) { return 3; }
};

TEST_F(VisitorTest, TypeDispatch) {
  TypeNamer namer;
  EXPECT_EQ(namer.dispatchSMTTypeVisitor(boolType(), '!'), "bool!");
  EXPECT_EQ(namer.dispatchSMTTypeVisitor(intType(), '!'), "int!");
  EXPECT_EQ(namer.dispatchSMTTypeVisitor(bv(17), '!'), "bv17!");
  EXPECT_EQ(namer.dispatchSMTTypeVisitor(array(intType(), bv(1)), '!'), "array!");
  EXPECT_EQ(namer.dispatchSMTTypeVisitor(func({intType(), bv(2)}, boolType()), '!'),
            "func2!");
  EXPECT_EQ(namer.dispatchSMTTypeVisitor(sort("List", {intType()}), '!'),
            "sort List!");
  // A plain 8-bit integer type is not an SMT bit-vector, despite having a width, and must take the
  // invalid path.
  EXPECT_EQ(namer.dispatchSMTTypeVisitor(IntegerType::get(&context, 8), '!'),
            "invalid!");

  SortOnly sortOnly;
  EXPECT_EQ(sortOnly.dispatchSMTTypeVisitor(sort("S")), 1);
  // The five SMT types that SortOnly has no visit for, including a function type with an empty
  // domain. Printing the type tells which one failed.
  for (Type t : {boolType(), intType(), bv(3), array(intType(), intType()),
                 func({}, intType())})
    EXPECT_EQ(sortOnly.dispatchSMTTypeVisitor(t), 2) << print(t);
  EXPECT_EQ(sortOnly.dispatchSMTTypeVisitor(IntegerType::get(&context, 1)), 3);
}

} // namespace
