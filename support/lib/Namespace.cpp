//===- Namespace.cpp - Names that are unique within one namespace ---------===//
#include "zorv/Support/Namespace.h"

#include "dravn/SmallVector.h"

#include "absl/strings/string_view.h"

#include <cstring>
#include <optional>

using namespace zorv;

namespace {

/// A name split as "B_k": the text before its last "_" and the number after
/// it, which must be written as newName writes numbers (decimal digits, no
/// leading zero unless it is "0", at most 2^64 - 1).
struct NumberedForm {
  absl::string_view base;
  uint64_t number;
};

std::optional<NumberedForm> splitNumbered(absl::string_view name) {
  // Names are short: a loop, not a call.
  size_t underscore = name.size();
  while (underscore && name[underscore - 1] != '_')
    --underscore;
  if (!underscore)
    return std::nullopt;
  --underscore;
  absl::string_view digits = name.substr(underscore + 1);
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    // A number past 2^64 - 1 can never be reached by a counter, and must not
    // wrap around onto one that can.
    if (__builtin_mul_overflow(number, 10, &number) ||
        __builtin_add_overflow(number, uint64_t(c - '0'), &number))
      return std::nullopt;
  }
  return NumberedForm{name.substr(0, underscore), number};
}

/// The bit of `base` in a Namespace's set of bases with keys ahead: from
/// its length and its first and last characters, which tell most bases
/// apart without hashing the whole text.
uint64_t baseBit(absl::string_view base) {
  size_t mixed = base.size() * 0x9E3779B1u;
  if (!base.empty())
    mixed += uint8_t(base.front()) * 41u + uint8_t(base.back()) * 7u;
  return uint64_t(1) << ((mixed ^ (mixed >> 7)) & 63);
}

/// Writes `number` in decimal so that it ends just before `end`, and returns
/// where it starts.
char *renderDecimal(uint64_t number, char *end) {
  char *cur = end;
  do {
    *--cur = char('0' + number % 10);
    number /= 10;
  } while (number);
  return cur;
}

} // namespace

Namespace::KeyRef Namespace::findKeyInTable(absl::string_view name) {
  auto entry = nextSuffix.find(name);
  if (entry == nextSuffix.end())
    return {};
  return {entry->first, &entry->second};
}

Namespace::KeyRef Namespace::addKeyToTable(absl::string_view kept) {
  if (!keysInTable) {
    // The counters move into the table (kept from an earlier use when it
    // was cleared), and every record of one is stale.
    for (unsigned i = 0; i < smallKeyCount; ++i)
      nextSuffix.emplace(smallKeys[i].name, smallKeys[i].counter);
    keysInTable = true;
  }
  auto entry = nextSuffix.emplace(kept, 0).first;
  // A table's capacity is never 0, the stamp of the small keys.
  keyStamp = nextSuffix.capacity();
  return {entry->first, &entry->second};
}

bool Namespace::addIfFree(absl::string_view name, KeyRef &added) {
  // Taken if it is "B_k" for a key B whose counter has passed k, that is,
  // if newName has already tried it as a numbered name of B.
  std::optional<NumberedForm> form = splitNumbered(name);
  if (form) {
    KeyRef key = findKey(form->base);
    if (key.counter && form->number < *key.counter)
      return false;
  }
  added = addKey(keep(name));
  // Free means its base's counter has not passed its number (if it has the
  // form at all), so that numbering may still come to it.
  if (form)
    basesWithKeysAhead |= baseBit(form->base);
  return true;
}

void Namespace::renderDigits(uint64_t number) {
  digitsStart = renderDecimal(number, digits + sizeof(digits));
}

void Namespace::refillNames(size_t size) {
  // Blocks grow from a few dozen names to a few hundred: a solver scope of
  // a few names then takes its block from the storage's first slab, which
  // clear keeps. A longer name gets a block of its own size.
  constexpr size_t largestBlock = 4096;
  size_t block = size > nextBlockSize ? size : nextBlockSize;
  if (nextBlockSize < largestBlock)
    nextBlockSize *= 2;
  freeStart = nameStorage.allocate<char>(block);
  freeEnd = freeStart + block;
}

absl::string_view Namespace::newNumberedName(absl::string_view base,
                                             uint64_t &counter) {
  bool mayReachKeys =
      basesWithKeysAhead != 0 && (basesWithKeysAhead & baseBit(base)) != 0;
  while (true) {
    absl::string_view candidate = takeNumberedName(base, counter);
    // A number at or above the counter was never handed out, so the
    // candidate is taken only if it is a key.
    if (mayReachKeys && isKey(candidate))
      continue;
    return candidate;
  }
}

void Namespace::noteRecentBase(KeyRef entry) {
  // Both records are made in registers and stored once each: a record
  // cleared and then copied would be read back before its stores had
  // reached the cache.
  RecentBase previous =
      recentStamp == keyStamp ? recentBases[0] : RecentBase();
  RecentBase latest{entry, baseBit(entry.name), 0};
  if (entry.name.size() <= maxWordBase)
    for (size_t i = 0; i < entry.name.size(); ++i)
      latest.word |= uint64_t(uint8_t(entry.name[i])) << (8 * i);
  recentBases[1] = previous;
  recentBases[0] = latest;
  recentStamp = keyStamp;
}

dravn::StringRef Namespace::newName(const dravn::Twine &base) {
  dravn::SmallVector<char, 64> buffer;
  dravn::StringRef text = base.toStringRef(buffer);
  return newNameOf(absl::string_view(text.data(), text.size()),
                   /*recentIfAdded=*/false);
}

dravn::StringRef Namespace::newNameOf(absl::string_view baseText,
                                      bool recentIfAdded) {
  // A free base without "_", as addIfFree below would hand it out, found
  // without the search of the recent bases and the split.
  if (KeyRef added; recentIfAdded && addPlainSmallKey(baseText, added)) {
    noteRecentBase(added);
    return dravn::StringRef(added.name.data(), added.name.size());
  }
  if (recentStamp == keyStamp)
    for (const RecentBase &recent : recentBases)
      if (recent.key.counter && recent.key.name == baseText) {
        absl::string_view name =
            newNumberedName(recent.key.name, *recent.key.counter);
        return dravn::StringRef(name.data(), name.size());
      }
  KeyRef entry = findKey(baseText);
  if (!entry.counter) {
    if (KeyRef added; addIfFree(baseText, added)) {
      // A let name handed out as itself is most often asked for again
      // next (the second let of a scope): its numbering then starts from
      // the recent bases.
      if (recentIfAdded)
        noteRecentBase(added);
      return dravn::StringRef(added.name.data(), added.name.size());
    }
    // A numbered name requested as a base becomes a key of its own, with a
    // fresh counter. Its number is below its base's counter, so numbering
    // never reaches it again, and it is not a key ahead.
    entry = addKey(keep(baseText));
  }
  // The numbering inserts nothing, so the entry stays where it is. Entries
  // kept from before the map grew are gone.
  noteRecentBase(entry);
  absl::string_view name = newNumberedName(entry.name, *entry.counter);
  return dravn::StringRef(name.data(), name.size());
}

void Namespace::reserveKey(dravn::StringRef name) {
  absl::string_view text(name.data(), name.size());
  if (isKey(text))
    return;
  KeyRef added;
  addIfFree(text, added);
}

void Namespace::clear() {
  if (keysInTable)
    nextSuffix.clear();
  keysInTable = false;
  smallKeyCount = 0;
  keyStamp = 0;
  nameStorage.reset();
  basesWithKeysAhead = 0;
  recentBases[0] = RecentBase();
  recentBases[1] = RecentBase();
  recentStamp = 0;
  wordDigitsLength = 0;
  freeStart = freeEnd = nullptr;
  nextBlockSize = firstBlockSize;
}
