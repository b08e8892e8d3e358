//===- UseListTest.cpp - Uses, results, block lists and ownership ---------===//
#include "TestIR.h"

#include "zorv/IR/OwningOpRef.h"

#include <algorithm>
#include <vector>

using namespace zorv;
using namespace zorv::test;

namespace {

// Checks that uses, results, blocks and regions stay linked correctly while operations are
// created, changed, moved and erased. Most tests create a defining operation, attach users with
// `make`, then edit or erase the users and read the result's use list back. `users` turns that
// list into a vector of owners, newest use first. Operations from `make` sit in no block until a
// test appends them, so erasing and unlinking are tested both with and without a surrounding
// block.
class UseListTest : public IRTest {
protected:
  // Follows the list from its first use and records one owner per use, so an operation that uses
  // the value twice appears twice. The order is that of the list, which puts the latest use in
  // front; tests comparing whole vectors depend on this.
  std::vector<Operation *> users(Value v) {
    std::vector<Operation *> result;
    for (OpOperand *use = v.getFirstUse(); use; use = use->getNextUse())
      result.push_back(use->getOwner());
    return result;
  }
};

TEST_F(UseListTest, CountsEveryOperandSlot) {
  Operation *def = make("test.def", {}, {i32(), i32()});
  Value r0 = def->getResult(0), r1 = def->getResult(1);
  EXPECT_TRUE(r0.use_empty());
  EXPECT_FALSE(r0.hasOneUse());

  Operation *user = make("test.use", {r0, r0, r1});
  // One operation using a value twice is two uses.
  EXPECT_EQ(r0.getNumUses(), 2u);
  EXPECT_FALSE(r0.hasOneUse());
  EXPECT_TRUE(r1.hasOneUse());
  EXPECT_EQ(users(r0), (std::vector<Operation *>{user, user}));
  for (OpOperand &slot : user->getOpOperands())
    EXPECT_EQ(slot.getOwner(), user);
  // The operand number counts through all operands of the operation, not through the uses of one
  // value: r1 is used once, but in slot 2.
  EXPECT_EQ(user->getOpOperands()[2].getOperandNumber(), 2u);
  EXPECT_EQ(r1.getFirstUse()->getOperandNumber(), 2u);

  Operation *other = make("test.use", {r1});
  EXPECT_EQ(r1.getNumUses(), 2u);
  EXPECT_FALSE(r1.hasOneUse());
  // Erasing the second user must take its use along, which brings r1 from two uses back to one.
  other->erase();
  EXPECT_TRUE(r1.hasOneUse());
}

TEST_F(UseListTest, EverySlotFindsItsOwnerAndPosition) {
  // Slots do not store their owner; their position is spelled in tags
  // spread over neighbouring slots. Check every position of a wide
  // operation, and that moving uses around keeps the tags.
  Operation *def = make("test.def", {}, {i32(), i32()});
  Value r0 = def->getResult(0), r1 = def->getResult(1);
  std::vector<Value> operands(3000, r0);
  Operation *wide = make("test.use", operands);
  // A second, small operation joins the use lists of both values, so the walks below cross from
  // one owner to another.
  Operation *narrow = make("test.use", {r1, r0});
  for (unsigned i = 0; i < wide->getNumOperands(); ++i) {
    OpOperand &slot = wide->getOpOperands()[i];
    ASSERT_EQ(slot.getOperandNumber(), i);
    ASSERT_EQ(slot.getOwner(), wide);
    // The slot is moved only after its own check, so later slots are checked while the lists are
    // already partly rearranged. Slots 0, 3, 6 and so on go to r1, 1000 of the 3000.
    if (i % 3 == 0)
      wide->setOperand(i, r1);
  }
  for (unsigned i = 0; i < wide->getNumOperands(); ++i) {
    OpOperand &slot = wide->getOpOperands()[i];
    ASSERT_EQ(slot.getOperandNumber(), i);
    ASSERT_EQ(slot.getOwner(), wide);
    ASSERT_EQ(slot.get(), i % 3 == 0 ? r1 : r0);
  }
  EXPECT_EQ(narrow->getOpOperands()[1].getOperandNumber(), 1u);
  EXPECT_EQ(narrow->getOpOperands()[1].getOwner(), narrow);
  size_t usesOfR1 = 0;
  // The walk should meet the 1000 slots moved from `wide` and one from `narrow`, 1001 in all, and
  // agree with the value's own count.
  for (OpOperand *use = r1.getFirstUse(); use; use = use->getNextUse()) {
    Operation *owner = use->getOwner();
    ASSERT_TRUE(owner == wide || owner == narrow);
    ++usesOfR1;
  }
  EXPECT_EQ(usesOfR1, r1.getNumUses());
  wide->erase();
  // With `wide` gone, what remains is slot 0 of `narrow` on r1 and slot 1 on r0.
  EXPECT_TRUE(r1.hasOneUse());
  EXPECT_EQ(r0.getFirstUse()->getOwner(), narrow);
}

TEST_F(UseListTest, SetOperandMovesTheUse) {
  Operation *def = make("test.def", {}, {i32(), i32()});
  Value r0 = def->getResult(0), r1 = def->getResult(1);
  Operation *user = make("test.use", {r0, r0});
  // Changing an operand has to unlink the slot from the old value and link it to the new one: r0
  // goes from two uses to one and r1 from none to one.
  user->setOperand(1, r1);
  EXPECT_TRUE(r0.hasOneUse());
  EXPECT_TRUE(r1.hasOneUse());
  EXPECT_EQ(user->getOperand(0), r0);
  EXPECT_EQ(user->getOperand(1), r1);
  user->setOperand(0, r1);
  EXPECT_TRUE(r0.use_empty());
  EXPECT_EQ(r1.getNumUses(), 2u);
  user->setOperand(0, r1); // to the value it has already
  // Setting the same value again must not link the slot a second time.
  EXPECT_EQ(r1.getNumUses(), 2u);
}

TEST_F(UseListTest, RemovingAnyUseKeepsTheOthers) {
  Operation *def = make("test.def", {}, {i32()});
  Value v = def->getResult(0);
  std::vector<Operation *> all;
  for (int i = 0; i < 5; ++i)
    all.push_back(make("test.use", {v}));
  // Erase from the middle, the newest and the oldest use.
  all[2]->erase();
  all[4]->erase();
  all[0]->erase();
  std::vector<Operation *> left = users(v);
  EXPECT_EQ(left.size(), 2u);
  // Searching instead of comparing vectors leaves the order of the remaining uses open; only their
  // presence matters here.
  EXPECT_NE(std::find(left.begin(), left.end(), all[1]), left.end());
  EXPECT_NE(std::find(left.begin(), left.end(), all[3]), left.end());
}

TEST_F(UseListTest, SetOperandFindsItsSlotPastDroppedUses) {
  Operation *def = make("test.def", {}, {i32(), i32()});
  Value v = def->getResult(0), w = def->getResult(1);
  Operation *a = make("test.use", {v});
  Operation *b = make("test.use", {v});
  // Two slots of one operation, so erasing `c` drops two neighbouring uses from the middle of the
  // list.
  Operation *c = make("test.use", {v, v});
  Operation *d = make("test.use", {v});
  b->erase(); // not the newest use: stays behind as a dead slot
  c->erase();
  // Newest first, the list reads d, c, c, b, a. The slot of `a` lies behind the three dropped
  // ones, so the change has to get past them to unlink it.
  a->setOperand(0, w);
  EXPECT_EQ(users(v), (std::vector<Operation *>{d}));
  EXPECT_EQ(users(w), (std::vector<Operation *>{a}));
  a->setOperand(0, v);
  // A slot that is set back joins as the newest use: `a` was created before `d` but now comes
  // first.
  EXPECT_EQ(users(v), (std::vector<Operation *>{a, d}));
  EXPECT_TRUE(w.use_empty());
  d->erase();
  EXPECT_TRUE(v.hasOneUse());
  EXPECT_EQ(b->getOperand(0), Value());
}

TEST_F(UseListTest, ErasingUsersTakesConstantWorkPerOperand) {
  // Walking the use list to each erased slot would take about 10^12 steps
  // here, far past the test's time limit.
  constexpr size_t n = 1000000;
  Operation *def = make("test.def", {}, {i32()});
  Value v = def->getResult(0);
  Operation *oldest = make("test.use", {v});
  // One operation with a million slots, then a million operations with one slot each: both ways of
  // piling up uses are covered. They lie between `oldest` and `newest`, which stay alive while the
  // rest is erased.
  Operation *wide = make("test.use", std::vector<Value>(n, v));
  std::vector<Operation *> middle;
  middle.reserve(n);
  for (size_t i = 0; i < n; ++i)
    middle.push_back(make("test.use", {v}));
  Operation *newest = make("test.use", {v});

  // Oldest first, so no erased slot is ever at the head of the list.
  wide->erase();
  for (Operation *op : middle)
    op->erase();
  // Every reader passes the dead slots, but only the first pays for them.
  for (size_t i = 0; i < n; ++i)
    ASSERT_FALSE(v.hasOneUse());
  // Of 2,000,002 uses only the first and the last one made are left, so the count must skip
  // everything between them.
  EXPECT_EQ(v.getNumUses(), 2u);
  EXPECT_EQ(users(v), (std::vector<Operation *>{newest, oldest}));
  newest->erase();
  EXPECT_TRUE(v.hasOneUse());
  oldest->erase();
  EXPECT_TRUE(v.use_empty());

  // One operation using one value n times, erased alone.
  Operation *again = make("test.use", std::vector<Value>(n, v));
  // Here no other live use surrounds the million slots, so the erase below must leave the list
  // empty.
  EXPECT_EQ(v.getNumUses(), n);
  again->erase();
  EXPECT_TRUE(v.use_empty());
}

TEST_F(UseListTest, EraseDropsTheUsesOfNestedOperations) {
  Operation *def = make("test.def", {}, {i32()});
  Value v = def->getResult(0);
  Operation *outer = make("test.outer", {v}, {}, 1);
  Operation *middle =
      append(outer->getRegion(0).front(), make("test.middle", {v}, {}, 1));
  append(middle->getRegion(0).front(), make("test.inner", {v, v}));
  // One use from `outer`, one from `middle` and two from `inner`.
  EXPECT_EQ(v.getNumUses(), 4u);
  // Only the outermost operation is erased by hand; the operations inside its region must give up
  // their uses with it.
  outer->erase();
  EXPECT_TRUE(v.use_empty());
}

TEST_F(UseListTest, TheContextCountsTheLiveOperationsOfEachName) {
  // Builds the name afresh on each call, so the count comes from what the context keeps for that
  // text and not from a handle held by the test.
  auto live = [&](dravn::StringRef name) {
    return OperationName(name, &context).getNumLiveOperations();
  };
  Operation *outer = make("test.outer", {}, {}, 1);
  Operation *middle =
      append(outer->getRegion(0).front(), make("test.outer", {}, {}, 1));
  append(middle->getRegion(0).front(), make("test.inner"));
  Operation *detached = make("test.inner");
  // `outer` and `middle` share one name, and the second "test.inner" is the detached one, so
  // nesting makes no difference to the count.
  EXPECT_EQ(live("test.outer"), 2u);
  EXPECT_EQ(live("test.inner"), 2u);
  // Unlinked is still alive; erased is not, nested operations included.
  middle->remove();
  EXPECT_EQ(live("test.outer"), 2u);
  middle->erase();
  // Erasing `middle` also takes the "test.inner" in its region, so both counts drop by one. What
  // is left is `outer` and the detached operation.
  EXPECT_EQ(live("test.outer"), 1u);
  EXPECT_EQ(live("test.inner"), 1u);
  detached->erase();
  EXPECT_EQ(live("test.inner"), 0u);
  // Registering a name that operations already use keeps their count.
  OperationNameInfo info;
  info.name = "test.outer";
  // The name has been in use since the start of the test, so registration must keep the entry's
  // live count, which the later erase then brings down to zero.
  context.registerOperation(info);
  EXPECT_EQ(live("test.outer"), 1u);
  outer->erase();
  EXPECT_EQ(live("test.outer"), 0u);
}

TEST_F(UseListTest, ResultsAndTheirDefiningOperation) {
  Type i8 = IntegerType::get(&context, 8);
  // The middle type differs from its neighbours, so results stored or read in the wrong order
  // would be noticed.
  Operation *def = make("test.def", {}, {i8, i32(), i8});
  ASSERT_EQ(def->getNumResults(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    OpResult r = def->getResult(i);
    EXPECT_EQ(r.getDefiningOp(), def);
    EXPECT_EQ(r.getOwner(), def);
    EXPECT_EQ(r.getResultNumber(), i);
    EXPECT_TRUE(r.isResult());
    EXPECT_EQ(def->getResults()[i], r);
  }
  std::vector<Type> types;
  for (Type t : def->getResultTypes())
    types.push_back(t);
  EXPECT_EQ(types, (std::vector<Type>{i8, i32(), i8}));
  EXPECT_EQ(def->getResult(1).getType(), i32());
  // The operation was not put in a block, so its result has no parent block either.
  EXPECT_EQ(def->getResult(0).getParentBlock(), nullptr);

  Operation *none = make("test.none");
  EXPECT_EQ(none->getNumResults(), 0u);
  EXPECT_TRUE(none->getResults().empty());
  EXPECT_EQ(none->getNumOperands(), 0u);
}

TEST_F(UseListTest, CountsAndLocationsOfAnySizeAreKept) {
  // Small counts and buffer numbers are kept in the header, large ones
  // beside the operands; either way every count, result, operand, region
  // and location reads back as made, on both sides of the limits.
  Operation *def = make("test.def", {}, {i32()});
  // The counts step from 254 to 255 and the buffer numbers from 65534 to 65535. Results, regions
  // and buffer number each reach the larger value alone in one shape, and the last shape makes two
  // of them large at once.
  struct Shape {
    unsigned results, regions;
    uint32_t bufferId;
  } shapes[] = {{0, 0, 1},     {254, 254, 65534}, {255, 0, 1},
                {0, 255, 1},   {1, 1, 65535},     {300, 2, 1},
                {3, 1000, 70000}};
  for (const Shape &shape : shapes) {
    std::vector<Type> results(shape.results, i32());
    Location at{shape.bufferId, 4000000000u, 123456};
    // Every shape has two operands, because large counts are kept beside them: the owner of each
    // operand must be found whatever is stored there.
    Operation *op = make("test.shape", {def->getResult(0), def->getResult(0)},
                         results, shape.regions, at);
    // Names the shape in the message of any failure below, since the checks themselves do not say
    // which one was being tested.
    SCOPED_TRACE(shape.results);
    SCOPED_TRACE(shape.regions);
    ASSERT_EQ(op->getNumResults(), shape.results);
    ASSERT_EQ(op->getNumRegions(), shape.regions);
    EXPECT_EQ(op->getLoc(), at);
    EXPECT_EQ(op->getNumOperands(), 2u);
    for (unsigned i = 0; i < shape.results; ++i)
      ASSERT_EQ(op->getResult(i).getDefiningOp(), op);
    for (unsigned i = 0; i < shape.regions; ++i) {
      ASSERT_EQ(op->getRegion(i).getParentOp(), op);
      // `make` puts one empty block in each region, so this also shows that the blocks reached the
      // right regions.
      ASSERT_TRUE(op->getRegion(i).hasOneBlock());
    }
    for (OpOperand &operand : op->getOpOperands())
      EXPECT_EQ(operand.getOwner(), op);
  }
}

TEST_F(UseListTest, BlockArguments) {
  Type i8 = IntegerType::get(&context, 8);
  Block *block = Block::create(&context, {i8, i32()});
  ASSERT_EQ(block->getNumArguments(), 2u);
  BlockArgument arg = block->getArgument(1);
  EXPECT_TRUE(arg.isBlockArgument());
  EXPECT_EQ(arg.getOwner(), block);
  EXPECT_EQ(arg.getArgNumber(), 1u);
  EXPECT_EQ(arg.getType(), i32());
  // A block argument has an owner, its block, but no defining operation, so code that asks for one
  // must be ready for null.
  EXPECT_EQ(arg.getDefiningOp(), nullptr);
  EXPECT_EQ(arg.getParentBlock(), block);
  EXPECT_EQ(block->getArguments()[0].getType(), i8);

  // The arguments are passed in reverse, so operand 0 is argument 1; the use list has to follow
  // the value and not the position.
  Operation *user = append(*block, make("test.use", {arg, block->getArgument(0)}));
  EXPECT_TRUE(arg.hasOneUse());
  EXPECT_EQ(arg.getFirstUse()->getOwner(), user);
  EXPECT_EQ(user->getBlock(), block);
}

TEST_F(UseListTest, BlockListsStayLinkedWhenOperationsLeave) {
  Operation *holder = make("test.holder", {}, {}, 1);
  Block &block = holder->getRegion(0).front();
  Operation *a = append(block, make("test.a"));
  Operation *b = append(block, make("test.b"));
  Operation *c = append(block, make("test.c"));
  Operation *d = append(block, make("test.d"));
  EXPECT_EQ(block.getNumOps(), 4u);
  EXPECT_EQ(a->getParentOp(), holder);
  EXPECT_EQ(a->getParentRegion(), &holder->getRegion(0));

  b->remove(); // middle
  // The neighbours of the removed operation must point at each other, and the operation itself
  // must forget its block.
  EXPECT_EQ(a->getNextNode(), c);
  EXPECT_EQ(c->getPrevNode(), a);
  EXPECT_EQ(b->getBlock(), nullptr);
  a->remove(); // first
  // Taking out the first operation moves the front on to `c`, whose previous link has to become
  // null.
  EXPECT_EQ(&block.front(), c);
  EXPECT_EQ(c->getPrevNode(), nullptr);
  d->erase(); // last
  EXPECT_EQ(&block.back(), c);
  // The terminator is simply the last operation here: "test.c" was not declared as one in any way.
  EXPECT_EQ(block.getTerminator(), c);
  EXPECT_TRUE(block.hasOneOp());
  c->remove();
  EXPECT_TRUE(block.empty());
  // An empty block answers null instead of requiring an operation.
  EXPECT_EQ(block.getTerminator(), nullptr);
  // A removed operation may be put back.
  block.push_back(b);
  EXPECT_EQ(b->getBlock(), &block);
  EXPECT_TRUE(block.hasOneOp());
}

TEST_F(UseListTest, RegionsAndBlocks) {
  OperationState state(Location::unknown(), "test.regions", &context);
  // The state is filled by hand because `make` gives every region one block, and this test needs
  // one region with none and one with two.
  state.addRegion();
  std::vector<Block *> &second = state.addRegion();
  second.push_back(Block::create(&context, {}));
  second.push_back(Block::create(&context, {i32()}));
  Operation *op = builder.create(state);
  EXPECT_EQ(op->getNumRegions(), 2u);
  EXPECT_TRUE(op->getRegion(0).empty());
  EXPECT_EQ(op->getRegion(0).getNumBlocks(), 0u);
  // False for zero blocks as well as for two, so it cannot stand in for a test of emptiness.
  EXPECT_FALSE(op->getRegion(0).hasOneBlock());
  Region &region = op->getRegion(1);
  EXPECT_EQ(region.getNumBlocks(), 2u);
  EXPECT_FALSE(region.hasOneBlock());
  EXPECT_EQ(region.getParentOp(), op);
  EXPECT_EQ(region.front().getParent(), &region);
  EXPECT_EQ(region.front().getNextNode(), &region.back());
  EXPECT_EQ(region.back().getParentOp(), op);
  unsigned blocks = 0;
  for (Block &b : region) {
    (void)b;
    ++blocks;
  }
  EXPECT_EQ(blocks, 2u);
  // A new block appended by the builder becomes its insertion point.
  Block *third = builder.createBlock(&region, {i32()});
  EXPECT_EQ(&region.back(), third);
  EXPECT_EQ(builder.getInsertionBlock(), third);
  Operation *inserted = builder.create(
      OperationState(Location::unknown(), "test.in", &context));
  // No block was named for this operation: it lands in `third` because `createBlock` moved the
  // insertion point there.
  EXPECT_EQ(inserted->getBlock(), third);
}

TEST_F(UseListTest, OwningOpRefErasesWhatItHolds) {
  Operation *def = make("test.def", {}, {i32()});
  Value v = def->getResult(0);
  {
    OwningOpRef<Operation *> owner(make("test.use", {v}));
    EXPECT_TRUE(owner);
    EXPECT_EQ(owner->getName().getStringRef(), "test.use");
    // The holder owns an operation that uses v, so the number of uses shows whether that operation
    // still exists. The end of the scope has to bring it to zero.
    EXPECT_TRUE(v.hasOneUse());
  }
  EXPECT_TRUE(v.use_empty());

  // release() hands the operation back without erasing it.
  Operation *kept;
  {
    OwningOpRef<Operation *> owner(make("test.use", {v}));
    kept = owner.release();
    EXPECT_FALSE(owner);
  }
  // The holder is gone, but the use is still there, so letting go did not erase the operation.
  EXPECT_TRUE(v.hasOneUse());
  EXPECT_EQ(v.getFirstUse()->getOwner(), kept);

  // Moving transfers; assigning over a holder erases its old operation.
  OwningOpRef<Operation *> a(make("test.use", {v}));
  OwningOpRef<Operation *> b(std::move(a));
  EXPECT_FALSE(a);
  // The two uses are those of `kept` and of the operation now held by `b`. The move neither copied
  // nor erased anything.
  EXPECT_EQ(v.getNumUses(), 2u);
  // `kept` gets an owner again, and the operation `b` held before is erased, which takes the uses
  // from two to one.
  b = OwningOpRef<Operation *>(kept);
  EXPECT_TRUE(v.hasOneUse());
  EXPECT_EQ(b.get(), kept);
  b.reset();
  EXPECT_TRUE(v.use_empty());
  OwningOpRef<Operation *> null = nullptr;
  EXPECT_FALSE(null);
}

} // namespace
