//===- Namespace.cpp - Names that are unique within one namespace ---------===//
#include "zorv/Support/Namespace.h"

#include "dravn/SmallVector.h"

#include "absl/hash/hash.h"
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
  size_t underscore = name.rfind('_');
  if (underscore == absl::string_view::npos)
    return std::nullopt;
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

/// The bit of `base` in a Namespace's set of bases with keys ahead.
uint64_t baseBit(absl::string_view base) {
  return uint64_t(1) << (absl::Hash<absl::string_view>{}(base) & 63);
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

absl::string_view Namespace::keep(absl::string_view text) {
  char *copy = nameStorage.allocate<char>(text.size() ? text.size() : 1);
  std::memcpy(copy, text.data(), text.size());
  return absl::string_view(copy, text.size());
}

bool Namespace::isNumberedNameTaken(absl::string_view name) const {
  std::optional<NumberedForm> form = splitNumbered(name);
  if (!form)
    return false;
  auto entry = nextSuffix.find(form->base);
  return entry != nextSuffix.end() && form->number < entry->second;
}

absl::string_view Namespace::addFreeName(absl::string_view name) {
  absl::string_view kept = keep(name);
  nextSuffix.emplace(kept, 0);
  // Free means its base's counter has not passed its number (if it has the
  // form at all), so that numbering may still come to it.
  if (std::optional<NumberedForm> form = splitNumbered(name))
    basesWithKeysAhead |= baseBit(form->base);
  return kept;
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
    if (mayReachKeys && nextSuffix.contains(candidate))
      continue;
    return candidate;
  }
}

dravn::StringRef Namespace::newName(const dravn::Twine &base) {
  dravn::SmallVector<char, 64> buffer;
  dravn::StringRef text = base.toStringRef(buffer);
  absl::string_view baseText(text.data(), text.size());

  if (lastEntryCapacity == nextSuffix.capacity())
    for (const RecentBase &recent : recentBases)
      if (recent.entry && recent.entry->first == baseText) {
        absl::string_view name =
            newNumberedName(recent.entry->first, recent.entry->second);
        return dravn::StringRef(name.data(), name.size());
      }
  auto entry = nextSuffix.find(baseText);
  if (entry == nextSuffix.end()) {
    if (!isNumberedNameTaken(baseText)) {
      absl::string_view kept = addFreeName(baseText);
      return dravn::StringRef(kept.data(), kept.size());
    }
    // A numbered name requested as a base becomes a key of its own, with a
    // fresh counter. Its number is below its base's counter, so numbering
    // never reaches it again, and it is not a key ahead.
    entry = nextSuffix.emplace(keep(baseText), 0).first;
  }
  // The numbering inserts nothing, so the entry stays where it is. Entries
  // kept from before the map grew are gone. Both records are made in
  // registers and stored once each: a record cleared and then copied would
  // be read back before its stores had reached the cache.
  RecentBase previous = lastEntryCapacity == nextSuffix.capacity()
                            ? recentBases[0]
                            : RecentBase();
  RecentBase latest{&*entry, baseBit(entry->first), 0};
  if (entry->first.size() <= maxWordBase)
    for (size_t i = 0; i < entry->first.size(); ++i)
      latest.word |= uint64_t(uint8_t(entry->first[i])) << (8 * i);
  recentBases[1] = previous;
  recentBases[0] = latest;
  lastEntryCapacity = nextSuffix.capacity();
  absl::string_view name = newNumberedName(entry->first, entry->second);
  return dravn::StringRef(name.data(), name.size());
}

void Namespace::reserve(dravn::StringRef name) {
  absl::string_view text(name.data(), name.size());
  if (nextSuffix.contains(text) || isNumberedNameTaken(text))
    return;
  addFreeName(text);
}

void Namespace::clear() {
  nextSuffix.clear();
  nameStorage.reset();
  basesWithKeysAhead = 0;
  recentBases[0] = RecentBase();
  recentBases[1] = RecentBase();
  lastEntryCapacity = 0;
  wordDigitsLength = 0;
  freeStart = freeEnd = nullptr;
  nextBlockSize = firstBlockSize;
}
