//===- Namespace.h - Names that are unique within one namespace -----------===//
//
// A Namespace hands out names that nobody else in it has: the proposed base
// itself while it is free, otherwise the base followed by "_" and the first
// free number. It neither checks nor changes the characters of a name.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SUPPORT_NAMESPACE_H
#define ZORV_SUPPORT_NAMESPACE_H

#include "zorv/Support/DecimalWord.h"
#include "zorv/Support/ShortBytes.h"

#include "dravn/Allocator.h"
#include "dravn/StringRef.h"
#include "dravn/Twine.h"

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorv {

class Namespace {
public:
  /// A name that was not taken before and is taken now. The text stays
  /// valid, unchanged, as long as the Namespace lives.
  dravn::StringRef newName(const dravn::Twine &base);
  /// newName for a base held in one string, without rendering a twine.
  /// A base that is no name yet is handed out as itself inline.
  dravn::StringRef newNameOf(dravn::StringRef base) {
    absl::string_view text(base.data(), base.size());
    if (KeyRef added; addPlainSmallKey(text, added))
      return dravn::StringRef(added.name.data(), added.name.size());
    return newNameOf(text, /*recentIfAdded=*/false);
  }
  /// A name handed out, and, when `inWords`, its characters once more in
  /// the low bytes of two words, the bytes after them zero: a caller that
  /// writes the name at once stores the words, and need not read back
  /// characters that were stored a moment ago.
  struct WordName {
    dravn::StringRef text;
    uint64_t low = 0, high = 0;
    bool inWords = false;
  };

  /// newName for a base held in one string. A base requested again (the
  /// let names of an export all have one) is numbered inline, without
  /// rendering a twine or looking the base up.
  /// Inline, so that the words reach the caller in registers.
  [[gnu::always_inline]] WordName
  newWordNameFromString(dravn::StringRef base) {
    if (recentStamp == keyStamp)
      for (const RecentBase &recent : recentBases) {
        if (!recent.key.counter || (basesWithKeysAhead & recent.bit) ||
            recent.key.name.size() != base.size() ||
            !equalShort(recent.key.name.data(), base.data(), base.size()))
          continue;
        uint64_t &counter = *recent.key.counter;
        if (decimalWordsInOrder && base.size() <= maxWordBase &&
            counter < decimalWordLimit)
          return takeWordName(recent.word, base.size(), counter);
        absl::string_view name = takeNumberedName(recent.key.name, counter);
        return {dravn::StringRef(name.data(), name.size())};
      }
    return {newNameOf(absl::string_view(base.data(), base.size()),
                      /*recentIfAdded=*/true)};
  }
  dravn::StringRef newNameFromString(dravn::StringRef base) {
    return newWordNameFromString(base).text;
  }

  /// Takes `name` without handing it out, so that newName never returns it.
  void reserve(dravn::StringRef name) {
    // The empty name, which every solver scope reserves first, has no
    // numbered form and no characters to keep.
    if (name.empty() && !keysInTable && !smallKeyCount) {
      smallKeys[0] = {absl::string_view("", 0), 0};
      smallKeyCount = 1;
      return;
    }
    reserveKey(name);
  }

  /// Frees every name, as a new Namespace would have them, but keeps the
  /// storage of a small one for the next use: a program may have many
  /// solver scopes of a few names each. Earlier names are invalid after.
  void clear();

private:
  /// newName of `base`; when `recentIfAdded`, a base handed out as itself
  /// becomes the latest of the recent bases, as it is when it is numbered.
  dravn::StringRef newNameOf(absl::string_view base, bool recentIfAdded);

  /// Copies `text` into storage that lives as long as the Namespace.
  /// Inline, like the key search below: a solver scope of a few names
  /// calls each a handful of times, and a call costs what they do.
  absl::string_view keep(absl::string_view text) {
    // The empty name, which every solver scope reserves, needs no storage.
    if (text.empty())
      return absl::string_view("", 0);
    // A short key is carved from the block of the numbered names, with a
    // pointer's bump instead of the storage's aligned allocation; a long
    // one would leave the rest of that block unused.
    char *copy = text.size() <= maxCarvedKey
                     ? allocateName(text.size())
                     : nameStorage.allocate<char>(text.size());
    copyShort(copy, text.data(), text.size());
    return absl::string_view(copy, text.size());
  }

  struct KeyRef;
  /// Makes `name`, which is not a key, a key with counter 0 and sets
  /// `added` to it, unless it is a numbered name that newName has handed
  /// out or tried; whether it did.
  bool addIfFree(absl::string_view name, KeyRef &added);

  /// The decimal digits of `number`, which stay valid until the next call.
  const char *digitsOf(uint64_t number, size_t &size) {
    char *end = digits + sizeof(digits);
    if (number != 0 && number == digitsNumber + 1 && digitsStart != end) {
      // Count up from the last digit; a carry out of the first digit makes
      // the number one digit longer (20 digits hold any 64-bit number).
      char *digit = end;
      while (true) {
        if (*--digit != '9') {
          ++*digit;
          break;
        }
        *digit = '0';
        if (digit == digitsStart) {
          *--digitsStart = '1';
          break;
        }
      }
    } else {
      renderDigits(number);
    }
    digitsNumber = number;
    size = size_t(end - digitsStart);
    return digitsStart;
  }
  void renderDigits(uint64_t number);

  /// Room for `size` characters of a numbered name. Candidates are written
  /// straight into the storage: a taken one leaves its bytes unused there,
  /// and each key can be a taken candidate once.
  /// The block has `room` bytes there, at least `size`, which the caller
  /// may write: it keeps only `size`.
  char *allocateName(size_t size, size_t room = 0) {
    room = room > size ? room : size;
    if (size_t(freeEnd - freeStart) < room)
      refillNames(room);
    char *name = freeStart;
    freeStart += size;
    return name;
  }
  void refillNames(size_t size);
  /// The longest key that keep carves from the block of numbered names.
  static constexpr size_t maxCarvedKey = 64;

  /// The longest base whose names takeWordName makes; their numbers are
  /// those below decimalWordLimit, and the words hold characters in the
  /// order of memory (decimalWordsInOrder).
  static constexpr size_t maxWordBase = 6;

  /// The digits of `number`, below decimalWordLimit, as decimalWord gives
  /// them. Numbering goes on by one: the digits of the number before, kept,
  /// are counted up in the word.
  [[gnu::always_inline]] uint64_t digitsWord(uint64_t number,
                                             unsigned &length) {
    if (number == wordDigitsNumber + 1 && wordDigitsLength) {
      unsigned last = wordDigitsLength - 1;
      // Nine numbers in ten just count up their last digit.
      if (uint8_t(wordDigits >> (8 * last)) != '9') [[likely]] {
        wordDigits += uint64_t(1) << (8 * last);
        wordDigitsNumber = number;
        length = wordDigitsLength;
        return wordDigits;
      }
      // The '9's at the end become '0's and the digit before them goes up
      // by one; the last digit is moved to the top byte to count them.
      uint64_t nines = (wordDigits ^ 0x3939393939393939ull)
                       << (8 * (7 - last));
      if (nines) {
        unsigned trailing = unsigned(__builtin_clzll(nines)) / 8;
        uint64_t ended =
            trailing ? (~0ull >> (64 - 8 * trailing)) << (8 * (last + 1 - trailing))
                     : 0;
        wordDigits = wordDigits - (0x0909090909090909ull & ended) +
                     (1ull << (8 * (last - trailing)));
      } else {
        // All nines (fewer than eight, below decimalWordLimit): a 1 and
        // zeros.
        wordDigits = 0x31 | ((0x3030303030303030ull >> (8 * (7 - last))) << 8);
        ++wordDigitsLength;
      }
    } else {
      wordDigits = decimalWord(uint32_t(number), wordDigitsLength);
    }
    wordDigitsNumber = number;
    length = wordDigitsLength;
    return wordDigits;
  }

  /// The numbered name of the base requested last, of at most
  /// maxWordBase characters (`baseWord`, as RecentBase keeps it), with the
  /// number `counter`, below decimalWordLimit, which moves on by one. The
  /// name is put together in two words, stored at once.
  [[gnu::always_inline]] WordName
  takeWordName(uint64_t baseWord, size_t baseSize, uint64_t &counter) {
    unsigned length;
    uint64_t number = digitsWord(counter++, length);
    unsigned shift = unsigned(8 * (baseSize + 1));
    uint64_t low = baseWord | (uint64_t('_') << (shift - 8)) |
                   (number << shift);
    uint64_t high = number >> (64 - shift);
    size_t size = baseSize + 1 + length;
    char *name = allocateName(size, /*room=*/16);
    storeWords(name, low, high);
    return {dravn::StringRef(name, size), low, high, true};
  }

  /// The numbered name of the key `base` with the number `counter`, which
  /// moves on by one: the counter moves past every number tried, taken ones
  /// included, which is what makes the numbers below it exactly the
  /// handed-out names.
  absl::string_view takeNumberedName(absl::string_view base,
                                     uint64_t &counter) {
    size_t numberSize;
    const char *number = digitsOf(counter++, numberSize);
    size_t size = base.size() + 1 + numberSize;
    char *name = allocateName(size);
    char *at = copyShort(name, base.data(), base.size());
    *at++ = '_';
    copyShort(at, number, numberSize);
    return absl::string_view(name, size);
  }

  /// Hands out the first free numbered name of the key `base`.
  absl::string_view newNumberedName(absl::string_view base, uint64_t &counter);

  /// The characters of every name taken, numbered ones included. An arena,
  /// not a node per name: a solver scope may take millions of let names.
  dravn::BumpPtrAllocator nameStorage;

  /// The names taken other than as a numbered name of a base (reserved, or
  /// handed out as their own base), with the next number to try when each
  /// is requested as a base. The numbered names "B_k" that newName handed
  /// out are not keys: they are exactly those with k below B's counter. Such
  /// a name becomes a key, with counter 0, once it is requested as a base.
  /// Key characters live in `nameStorage`. The first few keys are held in
  /// `smallKeys` and searched in order: a solver scope names a handful of
  /// symbols, and hashing each name and clearing a table for every scope
  /// cost more than the search. The table holds every key once there are
  /// more.
  absl::flat_hash_map<absl::string_view, uint64_t> nextSuffix;
  struct SmallKey {
    absl::string_view name;
    uint64_t counter;
  };
  static constexpr unsigned maxSmallKeys = 8;
  SmallKey smallKeys[maxSmallKeys];
  unsigned smallKeyCount = 0;
  bool keysInTable = false;

  /// A key's stored characters and its counter, which stays where it is
  /// until keyStamp changes; a null counter when there is no such key.
  struct KeyRef {
    absl::string_view name;
    uint64_t *counter = nullptr;
  };
  KeyRef findKey(absl::string_view name) {
    if (keysInTable)
      return findKeyInTable(name);
    for (unsigned i = 0; i < smallKeyCount; ++i) {
      SmallKey &key = smallKeys[i];
      if (key.name.size() == name.size() &&
          equalShort(key.name.data(), name.data(), name.size()))
        return {key.name, &key.counter};
    }
    return {};
  }
  KeyRef findKeyInTable(absl::string_view name);
  /// Makes `name` a key and sets `added` to it when the keys are held in
  /// place, `name` is none of them and has no "_" (so it is no numbered
  /// name either, and free); whether it did. A declaration's name in a
  /// small solver scope is mostly such a name, handed out as itself:
  /// addIfFree's answer without its split, and without a call.
  [[gnu::always_inline]] bool addPlainSmallKey(absl::string_view name,
                                               KeyRef &added) {
    if (keysInTable || smallKeyCount == maxSmallKeys)
      return false;
    for (unsigned i = 0; i < smallKeyCount; ++i) {
      const SmallKey &key = smallKeys[i];
      if (key.name.size() == name.size() &&
          equalShort(key.name.data(), name.data(), name.size()))
        return false;
    }
    if (name.size() > 16 ? std::memchr(name.data(), '_', name.size()) != nullptr
                         : hasUnderscoreShort(name.data(), name.size()))
      return false;
    added = addKey(keep(name));
    return true;
  }
  static bool hasUnderscoreShort(const char *text, size_t size) {
    for (size_t i = 0; i < size; ++i)
      if (text[i] == '_')
        return true;
    return false;
  }
  bool isKey(absl::string_view name) { return findKey(name).counter; }
  /// Makes `kept`, stored characters that are not a key, a key with
  /// counter 0.
  KeyRef addKey(absl::string_view kept) {
    if (keysInTable || smallKeyCount == maxSmallKeys)
      return addKeyToTable(kept);
    SmallKey &key = smallKeys[smallKeyCount++];
    key = {kept, 0};
    // `kept`, not the key's copy: reading that back would wait for the
    // stores just made.
    return {kept, &key.counter};
  }
  KeyRef addKeyToTable(absl::string_view kept);
  void reserveKey(dravn::StringRef name);
  /// Changes whenever counters may have moved: when the keys move into the
  /// table, and when the table grows.
  size_t keyStamp = 0;

  /// A bit per hash class of bases B for which some key has the form "B_k"
  /// of a numbered name without having been handed out as one, so that B's
  /// numbering may still reach it. While B's bit is clear, no candidate of
  /// B can be a key, and the numbering skips the lookup.
  uint64_t basesWithKeysAhead = 0;

  /// The key of a base requested lately, while keyStamp has not changed:
  /// keys are never removed but by clear. With it, the bit of its key among
  /// the bases with keys ahead, and the key's characters in the low bytes of
  /// a word when it has at most maxWordBase of them.
  struct RecentBase {
    KeyRef key;
    uint64_t bit = 0;
    uint64_t word = 0;
  };
  /// The two bases requested last, the latest first: most requests repeat
  /// one base (the let names of an export) or alternate between two (lets
  /// and bound variables).
  RecentBase recentBases[2];
  /// Makes `entry`, the key of the base requested now, the latest of the
  /// recent bases.
  void noteRecentBase(KeyRef entry);
  /// keyStamp when recentBases were taken.
  size_t recentStamp = 0;

  /// The rest of the block that numbered names are carved from, and the
  /// size of the next block.
  char *freeStart = nullptr, *freeEnd = nullptr;
  static constexpr size_t firstBlockSize = 256;
  size_t nextBlockSize = firstBlockSize;

  /// The digits of the number rendered last in a word, their count (0
  /// while there is none) and the number.
  uint64_t wordDigits = 0;
  unsigned wordDigitsLength = 0;
  uint64_t wordDigitsNumber = 0;

  /// The digits of the number rendered last, right-aligned: numbering goes
  /// on by one, and the next number is these digits counted up in place.
  char digits[20];
  char *digitsStart = digits + sizeof(digits);
  uint64_t digitsNumber = 0;
};

} // namespace zorv

#endif
