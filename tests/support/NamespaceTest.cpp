//===- NamespaceTest.cpp - Unique names -----------------------------------===//
#include "zorv/Support/Namespace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace zorv;

namespace {

TEST(NamespaceTest, ABaseThenItsNumberedVariants) {
  Namespace names;
  EXPECT_EQ(names.newName("tmp"), "tmp");
  EXPECT_EQ(names.newName("tmp"), "tmp_0");
  EXPECT_EQ(names.newName("tmp"), "tmp_1");
}

TEST(NamespaceTest, TakenVariantsAreSkippedAndStillCounted) {
  Namespace names;
  EXPECT_EQ(names.newName("tmp_0"), "tmp_0");
  EXPECT_EQ(names.newName("tmp"), "tmp");
  EXPECT_EQ(names.newName("tmp"), "tmp_1");
  EXPECT_EQ(names.newName("tmp"), "tmp_2");
}

TEST(NamespaceTest, AVariantIsABaseOfItsOwn) {
  Namespace names;
  EXPECT_EQ(names.newName("tmp"), "tmp");
  EXPECT_EQ(names.newName("tmp"), "tmp_0");
  EXPECT_EQ(names.newName("tmp_0"), "tmp_0_0");
  EXPECT_EQ(names.newName("tmp_0"), "tmp_0_1");
  EXPECT_EQ(names.newName("tmp"), "tmp_1");
}

TEST(NamespaceTest, ReservedNamesAreNeverHandedOut) {
  Namespace names;
  names.reserve("");
  EXPECT_EQ(names.newName(""), "_0");
  EXPECT_EQ(names.newName(""), "_1");

  names.reserve("and");
  EXPECT_EQ(names.newName("and"), "and_0");
  // Reserving a taken name changes nothing.
  names.reserve("and");
  names.reserve("and_0");
  EXPECT_EQ(names.newName("and"), "and_1");
}

TEST(NamespaceTest, NamespacesAreIndependent) {
  Namespace first, second;
  EXPECT_EQ(first.newName("tmp"), "tmp");
  EXPECT_EQ(second.newName("tmp"), "tmp");
  EXPECT_EQ(first.newName("tmp"), "tmp_0");
}

TEST(NamespaceTest, NamesAreNeitherCheckedNorChanged) {
  Namespace names;
  EXPECT_EQ(names.newName("a b|c"), "a b|c");
  EXPECT_EQ(names.newName("a b|c"), "a b|c_0");
  EXPECT_EQ(names.newName(dravn::StringRef("nul\0l", 5)),
            dravn::StringRef("nul\0l", 5));
}

TEST(NamespaceTest, BasesAreRenderedFromTwines) {
  Namespace names;
  dravn::StringRef stem = "x";
  EXPECT_EQ(names.newName(stem + "y"), "xy");
  EXPECT_EQ(names.newName(dravn::Twine("x") + "y"), "xy_0");
  EXPECT_EQ(names.newName(dravn::Twine("v") + dravn::Twine(12u)), "v12");
}

TEST(NamespaceTest, LongBasesGrowTheBuffer) {
  Namespace names;
  std::string base(200, 'n');
  EXPECT_EQ(names.newName(base), base);
  EXPECT_EQ(names.newName(dravn::Twine(base) + ""), base + "_0");
  EXPECT_EQ(names.newName(base), base + "_1");
}

TEST(NamespaceTest, ReturnedNamesStayValid) {
  Namespace names;
  dravn::StringRef first = names.newName("first");
  const char *data = first.data();
  std::vector<dravn::StringRef> later;
  for (int i = 0; i < 20000; ++i)
    later.push_back(names.newName("n"));
  EXPECT_EQ(first.data(), data);
  EXPECT_EQ(first, "first");
  EXPECT_EQ(later.front(), "n");
  EXPECT_EQ(later.back(), "n_19998");
}


TEST(NamespaceTest, OnlyHandedOutNumbersAreTaken) {
  Namespace names;
  EXPECT_EQ(names.newName("a"), "a");
  EXPECT_EQ(names.newName("a"), "a_0");
  EXPECT_EQ(names.newName("a"), "a_1");
  // Texts that are not written as the numbering writes numbers, or whose
  // number is past 2^64 - 1 (here 2^64 and 2^65, which wrap to 0), were
  // never handed out for "a".
  for (const char *free :
       {"a_01", "a_00", "a_1x", "a_", "a_2", "a_18446744073709551616",
        "a_36893488147419103232", "a_99999999999999999999"})
    EXPECT_EQ(names.newName(free), free);
  EXPECT_EQ(names.newName("a_1"), "a_1_0");
  // "a_2" was taken as a base of its own, so the numbering skips it.
  EXPECT_EQ(names.newName("a"), "a_3");
}

TEST(NamespaceTest, ReservingAHandedOutNumberChangesNothing) {
  Namespace names;
  EXPECT_EQ(names.newName("x"), "x");
  EXPECT_EQ(names.newName("x"), "x_0");
  names.reserve("x_0");
  names.reserve("x_2");
  EXPECT_EQ(names.newName("x_0"), "x_0_0");
  EXPECT_EQ(names.newName("x"), "x_1");
  EXPECT_EQ(names.newName("x"), "x_3");
}

/// The name generator as plainly as it can be written: every name taken is
/// a key, with the next number to try as a base.
class ReferenceNamespace {
public:
  std::string newName(const std::string &base) {
    auto entry = nextSuffix.find(base);
    if (entry == nextSuffix.end()) {
      nextSuffix.emplace(base, 0);
      return base;
    }
    while (true) {
      std::string candidate = base + "_" + std::to_string(entry->second++);
      if (nextSuffix.emplace(candidate, 0).second)
        return candidate;
    }
  }
  void reserve(const std::string &name) { nextSuffix.emplace(name, 0); }

private:
  std::map<std::string, uint64_t> nextSuffix;
};

// A cleared namespace hands out what a new one would: its keys, counters,
// keys ahead and the remembered last base are all gone, whether its storage
// was one small slab or many (a long name takes a slab of its own).
TEST(NamespaceTest, ClearedNamespaceStartsOver) {
  Namespace names;
  for (int round = 0; round < 3; ++round) {
    names.reserve("tmp_1");
    EXPECT_EQ(names.newName("tmp"), "tmp");
    EXPECT_EQ(names.newName("tmp"), "tmp_0");
    EXPECT_EQ(names.newName("tmp"), "tmp_2");
    std::string longName(size_t(100000) + round, 'n');
    EXPECT_EQ(names.newName(longName), longName);
    for (int i = 0; i < 2000 * round; ++i)
      names.newName("x");
    names.clear();
  }
  EXPECT_EQ(names.newName("tmp_1"), "tmp_1");
  EXPECT_EQ(names.newName("x"), "x");
  EXPECT_EQ(names.newName("tmp"), "tmp");
  EXPECT_EQ(names.newName("tmp"), "tmp_0");
  EXPECT_EQ(names.newName("tmp"), "tmp_2");
}

// A base requested again and again, as the let names are, goes the short
// way while nothing can make its next number taken; a name reserved ahead
// of its numbering, or a long base, must still be seen.
TEST(NamespaceTest, RepeatedBaseFromAStringSkipsWhatIsTaken) {
  Namespace names;
  EXPECT_EQ(names.newNameFromString("tmp"), "tmp");
  EXPECT_EQ(names.newNameFromString("tmp"), "tmp_0");
  EXPECT_EQ(names.newNameFromString("tmp"), "tmp_1");
  names.reserve("tmp_3");
  EXPECT_EQ(names.newNameFromString("tmp"), "tmp_2");
  EXPECT_EQ(names.newNameFromString("tmp"), "tmp_4");
  EXPECT_EQ(names.newNameFromString("tmq"), "tmq");
  EXPECT_EQ(names.newNameFromString("tmp"), "tmp_5");
  std::string longBase(40, 'b');
  EXPECT_EQ(names.newNameFromString(longBase), longBase);
  EXPECT_EQ(names.newNameFromString(longBase), longBase + "_0");
  EXPECT_EQ(names.newNameFromString(longBase + "x"), longBase + "x");
  EXPECT_EQ(names.newNameFromString(longBase), longBase + "_1");
  // Thousands of names fill many blocks of storage; each stays intact,
  // and its characters are those of the words that came with it (all but
  // the first, which finds the base that the long one displaced; "tmp",
  // with a key ahead, goes the long way throughout).
  std::vector<dravn::StringRef> kept;
  for (int i = 0; i < 12000; ++i) {
    Namespace::WordName name = names.newWordNameFromString("tmq");
    ASSERT_EQ(name.inWords, i > 0);
    if (!name.inWords) {
      kept.push_back(name.text);
      continue;
    }
    char words[16];
    std::memcpy(words, &name.low, 8);
    std::memcpy(words + 8, &name.high, 8);
    ASSERT_EQ(dravn::StringRef(words, name.text.size()), name.text);
    ASSERT_EQ(std::string(words + name.text.size(), 16 - name.text.size()),
              std::string(16 - name.text.size(), '\0'));
    kept.push_back(name.text);
  }
  EXPECT_FALSE(names.newWordNameFromString("tmp").inWords);
  for (int i = 0; i < 12000; ++i)
    ASSERT_EQ(kept[i], "tmq_" + std::to_string(i));
}

// Numbers are counted up in place from the last one written; every carry
// (9 to 10, 99 to 100, ...) and a numbering interrupted by another base's
// must still give the plain decimal.
TEST(NamespaceTest, NumbersCarryAcrossEveryDigit) {
  for (bool fromString : {false, true}) {
    Namespace names;
    auto request = [&](const char *base) {
      return fromString ? names.newNameFromString(base) : names.newName(base);
    };
    request("a");
    request("b");
    for (uint64_t i = 0; i < 12000; ++i) {
      ASSERT_EQ(request("a"), "a_" + std::to_string(i));
      if (i % 997 == 0) {
        ASSERT_EQ(request("b"), "b_" + std::to_string(i / 997));
      }
    }
  }
}

TEST(NamespaceTest, AgreesWithThePlainAlgorithm) {
  const std::string longBase(300, 'n');
  const std::vector<std::string> alphabet = {
      "", "_", "_0", "_1", "__0", "a", "a_", "a__", "a__0", "a_0", "a_1",
      "a_2", "a_5", "a_00", "a_01", "a_0_0", "a_0_1", "a_1_0", "a_1x", "a_-1",
      "b", "b_0", "tmp", "tmp_0", "tmp_3", std::string("a\0_0", 4),
      "a_18446744073709551615", "a_18446744073709551616",
      "a_18446744073709551617", "a_36893488147419103232", longBase,
      longBase + "_0", longBase + "_1"};

  for (unsigned seed = 0; seed < 400; ++seed) {
    std::mt19937 random(seed);
    auto below = [&](size_t n) { return size_t(random() % n); };
    Namespace names;
    ReferenceNamespace reference;
    if (below(2)) {
      names.reserve("");
      reference.reserve("");
    }
    std::vector<std::string> handedOut;
    std::vector<std::pair<dravn::StringRef, std::string>> kept;
    std::optional<std::string> recentBases[2];
    for (int step = 0; step < 300; ++step) {
      // Mostly the fixed alphabet or one of the last two bases (as lets and
      // bound variables alternate); sometimes a name handed out earlier, or
      // one numbered a little ahead of where its base may be.
      std::string base = alphabet[below(alphabet.size())];
      if (recentBases[1].has_value() && below(2) == 0)
        base = *recentBases[below(2)];
      else if (!handedOut.empty() && below(5) == 0)
        base = handedOut[below(handedOut.size())];
      else if (below(6) == 0)
        base += "_" + std::to_string(below(8));

      if (below(5) == 0) {
        names.reserve(base);
        reference.reserve(base);
        continue;
      }
      // Now and then the namespace starts over, as for the next solver
      // scope, with its first keys held apart from the table or in it.
      if (below(60) == 0) {
        names.clear();
        reference = ReferenceNamespace();
        handedOut.clear();
        kept.clear();
        recentBases[0].reset();
        recentBases[1].reset();
        // A solver scope reserves the empty name first.
        if (below(2)) {
          names.reserve("");
          reference.reserve("");
        }
        continue;
      }
      std::string expected = reference.newName(base);
      // A quarter of the bases arrive in two pieces, rendered into the
      // buffer, a quarter as one string, which the last base requested
      // may skip the lookup for, and a quarter as one string without it.
      size_t cut = below(base.size() + 1);
      dravn::StringRef head(base.data(), cut), rest(base.data() + cut,
                                                    base.size() - cut);
      size_t way = below(4);
      dravn::StringRef name =
          way == 0   ? names.newName(base)
          : way == 1 ? names.newName(dravn::Twine(head) + dravn::Twine(rest))
          : way == 2 ? names.newNameFromString(base)
                     : names.newNameOf(base);
      ASSERT_EQ(std::string(name.data(), name.size()), expected)
          << "seed " << seed << ", step " << step << ", base " << base;
      handedOut.push_back(expected);
      kept.emplace_back(name, expected);
      if (base != recentBases[0]) {
        recentBases[1] = recentBases[0];
        recentBases[0] = base;
      }
    }
    for (const auto &[name, text] : kept)
      ASSERT_EQ(std::string(name.data(), name.size()), text)
          << "seed " << seed;
  }
}

} // namespace
