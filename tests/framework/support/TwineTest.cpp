//===- TwineTest.cpp - Lazy concatenation ---------------------------------===//
#include "dravn/Twine.h"
#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace dravn;

namespace {

// Takes the Twine by reference and renders it within the call, so temporaries built in the
// argument are still alive when str() reads them.
std::string render(const Twine &twine) { return twine.str(); }

TEST(Twine, ConcatenatesEveryKindOfPieceInOrder) {
  std::string owned = "str";
  StringRef ref("ref");
  // The StringRef next to "lit" makes the first plus a Twine operator, and the rest chains from
  // it. In the result "-34", "7" and "-8" run together as "-347-8".
  EXPECT_EQ(render("lit" + ref + Twine('-') + owned + Twine(uint64_t(12)) +
                   Twine(int64_t(-34)) + Twine(7u) + Twine(-8)),
            "litref-str12-347-8");
  EXPECT_EQ(render(Twine() + "x" + Twine()), "x");
  EXPECT_EQ(render(Twine()), "");
}

TEST(Twine, NumbersAtTheirLimits) {
  EXPECT_EQ(render(Twine(std::numeric_limits<uint64_t>::max())),
            "18446744073709551615");
  // This value has no positive counterpart in int64_t, so code that negates first and prints
  // afterwards would overflow.
  EXPECT_EQ(render(Twine(std::numeric_limits<int64_t>::min())),
            "-9223372036854775808");
  EXPECT_EQ(render(Twine(std::numeric_limits<int64_t>::max())),
            "9223372036854775807");
  EXPECT_EQ(render(Twine(uint64_t(0))), "0");
  EXPECT_EQ(render(Twine(int64_t(0))), "0");
}

TEST(Twine, LeavesOfTemporariesAreCopiedIntoTheNode) {
  // Both operands are temporaries that end with the statement; the node
  // keeps their contents, not references to them.
  Twine numbers = Twine(uint64_t(7)) + Twine(int64_t(-8));
  Twine mixed = Twine('<') + Twine("tail");
  std::string overwrite(64, '#'); // reuse the temporaries' stack slots
  (void)overwrite;
  // Rendering happens only here, in a later statement than the one whose temporaries were the
  // operands.
  EXPECT_EQ(numbers.str(), "7-8");
  EXPECT_EQ(mixed.str(), "<tail");
  // A stored node may itself be a leaf of a further concatenation.
  EXPECT_EQ(render(numbers + "!" + mixed), "7-8!<tail");
}

TEST(Twine, ToVectorAppends) {
  // Starts with contents, so that a toVector which overwrote or cleared them would be caught.
  SmallVector<char, 8> buffer = {'>', ' '};
  (Twine("n=") + Twine(uint64_t(1234567890123ULL))).toVector(buffer);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "> n=1234567890123");
  SmallVector<char, 2> other;
  Twine(uint64_t(42)).toVector(other);
  EXPECT_EQ(std::string(other.data(), other.size()), "42");
}

TEST(Twine, SingleStringRef) {
  std::string owned = "owned";
  EXPECT_TRUE(Twine("abc").isSingleStringRef());
  EXPECT_TRUE(Twine(owned).isSingleStringRef());
  EXPECT_TRUE(Twine(StringRef("x")).isSingleStringRef());
  // An empty Twine counts as a single piece too: its text is simply empty.
  EXPECT_TRUE(Twine().isSingleStringRef());
  // A number has no text in memory to refer to until it is rendered, so it is not a single
  // StringRef.
  EXPECT_FALSE(Twine(uint64_t(1)).isSingleStringRef());
  EXPECT_FALSE(Twine('c').isSingleStringRef());
  EXPECT_FALSE(("a" + StringRef("b")).isSingleStringRef());

  // The single piece is the caller's text itself, not a copy.
  Twine single(owned);
  EXPECT_EQ(single.getSingleStringRef().data(), owned.data());
  SmallVector<char, 4> storage;
  // For a single piece the storage stays untouched and the result points at the caller's string,
  // so it lives only as long as that string does.
  EXPECT_EQ(single.toStringRef(storage).data(), owned.data());
  EXPECT_TRUE(storage.empty());
  // Two pieces have to be joined, so the result points into `storage`. It outlives the temporary
  // Twine but not a change to the storage.
  StringRef joined = ("a" + StringRef("bc")).toStringRef(storage);
  EXPECT_EQ(joined.str(), "abc");
  EXPECT_EQ(joined.data(), storage.data());
}

TEST(Twine, PrintsToAStream) {
  std::string text;
  raw_string_ostream os(text);
  // The whole sum is built before the shift, and the stream then prints its four pieces in order.
  os << Twine("x=") + Twine(int64_t(-1)) + Twine(',') + Twine(uint64_t(2));
  EXPECT_EQ(text, "x=-1,2");
}

} // namespace
