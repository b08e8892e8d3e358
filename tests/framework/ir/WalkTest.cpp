//===- WalkTest.cpp - Order, interrupt and erasure during a walk ----------===//
#include "TestIR.h"

#include "zorv/IR/Visitors.h"

#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::test;

namespace {

// Checks in which order operations are visited, how skip and interrupt act, and which changes a
// callback may make during the walk. Most tests build the tree of buildTree(), collect shortName()
// of each visited operation and compare the list with the expected one. walk() is given callbacks
// that return nothing; detail::walk() is given those that return a WalkResult to steer the
// traversal. Post-order applies when no order is passed, and the tests that change the IR rely on
// it.
class WalkTest : public IRTest {
protected:
  /// test.root with three regions:
  ///   region 0: block 0 [a, b { c }], an empty block, block 2 [d]
  ///   region 1: no block
  ///   region 2: one block [e]
  Operation *buildTree() {
    OperationState state(Location::unknown(), "test.root", &context);
    std::vector<Block *> &r0 = state.addRegion();
    r0 = {Block::create(&context, {}), Block::create(&context, {}),
          Block::create(&context, {})};
    state.addRegion();
    state.addRegion().push_back(Block::create(&context, {}));
    Operation *root = builder.create(state);

    Region &region0 = root->getRegion(0);
    Block &first = region0.front();
    Block &third = region0.back();
    append(first, make("test.a"));
    // The last argument gives b one region that already has a block, into which c is placed.
    Operation *b = append(first, make("test.b", {}, {}, 1));
    append(b->getRegion(0).front(), make("test.c"));
    append(third, make("test.d"));
    append(root->getRegion(2).front(), make("test.e"));
    return root;
  }

  // Cuts the five characters of "test.", so "test.root" becomes "root". Operations named here
  // therefore need that prefix.
  static std::string shortName(Operation *op) {
    return op->getName().getStringRef().drop_front(5).str();
  }
};

TEST_F(WalkTest, PostOrderVisitsNestedFirstThenInOrder) {
  Operation *root = buildTree();
  std::vector<std::string> visited;
  WalkResult result = walk(root, [&](Operation *op) {
    visited.push_back(shortName(op));
  });
  EXPECT_FALSE(result.wasInterrupted());
  // c comes before b because it is nested in b. The empty block and the region without blocks add
  // nothing and do not end the walk early.
  EXPECT_EQ(visited,
            (std::vector<std::string>{"a", "c", "b", "d", "e", "root"}));
}

TEST_F(WalkTest, PreOrderVisitsParentFirst) {
  Operation *root = buildTree();
  std::vector<std::string> visited;
  walk(
      root, [&](Operation *op) { visited.push_back(shortName(op)); },
      WalkOrder::PreOrder);
  EXPECT_EQ(visited,
            (std::vector<std::string>{"root", "a", "b", "c", "d", "e"}));
}

TEST_F(WalkTest, PreOrderSkipLeavesOutTheRegionsOnly) {
  Operation *root = buildTree();
  std::vector<std::string> visited;
  WalkResult result = detail::walk(
      root,
      [&](Operation *op) {
        visited.push_back(shortName(op));
        return shortName(op) == "b" ? WalkResult::skip()
                                    : WalkResult::advance();
      },
      WalkOrder::PreOrder);
  EXPECT_FALSE(result.wasInterrupted());
  // b itself is recorded before the skip takes effect, and only c is missing. The walk goes on
  // with d and e in later blocks and regions.
  EXPECT_EQ(visited, (std::vector<std::string>{"root", "a", "b", "d", "e"}));

  // Skipping the root visits nothing else.
  visited.clear();
  detail::walk(
      root,
      [&](Operation *op) {
        visited.push_back(shortName(op));
        return WalkResult::skip();
      },
      WalkOrder::PreOrder);
  EXPECT_EQ(visited, std::vector<std::string>{"root"});
}

TEST_F(WalkTest, InterruptStopsAtOnceAndIsReported) {
  Operation *root = buildTree();
  // Each row names the operation that interrupts and the complete list of visits, which includes
  // that operation. For example, stopping at c in post-order gives a, c and never reaches b.
  struct Case {
    WalkOrder order;
    const char *stopAt;
    std::vector<std::string> expected;
  } cases[] = {
      {WalkOrder::PostOrder, "c", {"a", "c"}},
      {WalkOrder::PostOrder, "b", {"a", "c", "b"}},
      {WalkOrder::PostOrder, "root", {"a", "c", "b", "d", "e", "root"}},
      {WalkOrder::PreOrder, "root", {"root"}},
      {WalkOrder::PreOrder, "b", {"root", "a", "b"}},
      {WalkOrder::PreOrder, "e", {"root", "a", "b", "c", "d", "e"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> visited;
    WalkResult result = detail::walk(
        root,
        [&](Operation *op) {
          visited.push_back(shortName(op));
          // shortName() returns a std::string, so this compares the text and not the pointers.
          return shortName(op) == c.stopAt ? WalkResult::interrupt()
                                           : WalkResult::advance();
        },
        c.order);
    // The result must say interrupted even when the callback stops at the very last operation, as
    // root is in post-order and e in pre-order.
    EXPECT_TRUE(result.wasInterrupted()) << c.stopAt;
    EXPECT_EQ(visited, c.expected) << c.stopAt;
  }
}

TEST_F(WalkTest, CallbackMayEraseTheOperationItIsGiven) {
  Operation *root = buildTree();
  std::vector<std::string> visited;
  // Erasing is possible here because post-order has finished an operation's regions before
  // visiting it, and its successor has already been taken. The root is kept because its regions
  // are inspected afterwards.
  walk(root, [&](Operation *op) {
    visited.push_back(shortName(op));
    if (op != root)
      op->erase();
  });
  EXPECT_EQ(visited,
            (std::vector<std::string>{"a", "c", "b", "d", "e", "root"}));
  EXPECT_TRUE(root->getRegion(0).front().empty());
  EXPECT_TRUE(root->getRegion(0).back().empty());
  EXPECT_TRUE(root->getRegion(2).front().empty());
}

TEST_F(WalkTest, NextOperationIsTakenBeforeTheCurrentOneIsWalked) {
  // When `b` (the last operation of its block) is visited, the walk has
  // already taken its successor, which was none: an operation appended
  // after `b` by the callback is not visited.
  Operation *root = make("test.root", {}, {}, 1);
  Block &body = root->getRegion(0).front();
  append(body, make("test.a"));
  Operation *b = append(body, make("test.b", {}, {}, 1));
  append(b->getRegion(0).front(), make("test.c"));
  std::vector<std::string> visited;
  walk(root, [&](Operation *op) {
    visited.push_back(shortName(op));
    if (op == b)
      body.push_back(make("test.late"));
    else if (shortName(op) == "c")
      b->getRegion(0).front().push_back(make("test.nested"));
  });
  // An operation appended after `c` inside b's block was likewise not taken.
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "c", "b", "root"}));
  // a, b and late: the new operation did enter the block, although the walk did not visit it.
  EXPECT_EQ(body.getNumOps(), 3u);
}

TEST_F(WalkTest, SingleOperationAndEmptyRegions) {
  Operation *lone = make("test.lone");
  std::vector<std::string> visited;
  walk(lone, [&](Operation *op) { visited.push_back(shortName(op)); });
  EXPECT_EQ(visited, std::vector<std::string>{"lone"});

  // Two regions with no block at all, unlike the empty block in buildTree(). Only the operation
  // itself is visited.
  OperationState state(Location::unknown(), "test.empty", &context);
  state.addRegion();
  state.addRegion();
  Operation *empty = builder.create(state);
  visited.clear();
  walk(empty, [&](Operation *op) { visited.push_back(shortName(op)); });
  EXPECT_EQ(visited, std::vector<std::string>{"empty"});
}

TEST_F(WalkTest, DeepNestingDoesNotRecurse) {
  // 100000 levels would overflow the stack of a recursive walk.
  Operation *root = make("test.level", {}, {}, 1);
  // Follows the deepest operation. Each round nests one more level inside it, so it ends at the
  // innermost one.
  Operation *inner = root;
  for (int i = 0; i < 100000; ++i)
    inner = append(inner->getRegion(0).front(), make("test.level", {}, {}, 1));
  size_t count = 0;
  Operation *first = nullptr;
  walk(root, [&](Operation *op) {
    if (!first)
      first = op;
    ++count;
  });
  // The 100000 nested operations plus the root.
  EXPECT_EQ(count, 100001u);
  EXPECT_EQ(first, inner); // the innermost is visited first
}

} // namespace
