//===- Namespace.cpp - Names that are unique within one namespace ---------===//
#include "zorv/Support/Namespace.h"

#include "dravn/SmallVector.h"

#include "absl/strings/string_view.h"

#include <cstring>

using namespace zorv;

absl::string_view Namespace::keep(absl::string_view text) {
  char *copy = keyStorage.allocate<char>(text.size() ? text.size() : 1);
  std::memcpy(copy, text.data(), text.size());
  return absl::string_view(copy, text.size());
}

dravn::StringRef Namespace::newName(const dravn::Twine &base) {
  dravn::SmallVector<char, 64> buffer;
  dravn::StringRef text = base.toStringRef(buffer);
  absl::string_view baseText(text.data(), text.size());

  auto entry = nextSuffix.find(baseText);
  if (entry == nextSuffix.end()) {
    absl::string_view kept = keep(baseText);
    nextSuffix.emplace(kept, 0);
    return dravn::StringRef(kept.data(), kept.size());
  }

  // Candidates reuse one buffer, cut back to the base and "_" each time.
  // `text` may point into `buffer`, so the stored base is copied in first.
  absl::string_view storedBase = entry->first;
  uint64_t counter = entry->second;
  buffer.assign(storedBase.begin(), storedBase.end());
  buffer.push_back('_');
  size_t stemSize = buffer.size();
  while (true) {
    buffer.resize(stemSize);
    dravn::Twine(counter++).toVector(buffer);
    // Kept before the lookup, so that a free candidate costs one probe; a
    // taken one leaves a few unused bytes in the arena.
    absl::string_view kept =
        keep(absl::string_view(buffer.data(), buffer.size()));
    auto [inserted, fresh] = nextSuffix.try_emplace(kept, 0);
    if (!fresh)
      continue;
    // The base's counter moved past every number tried, taken ones
    // included. The insertion may have moved the table's entries.
    nextSuffix.find(storedBase)->second = counter;
    return dravn::StringRef(inserted->first.data(), inserted->first.size());
  }
}

void Namespace::reserve(dravn::StringRef name) {
  absl::string_view text(name.data(), name.size());
  if (!nextSuffix.contains(text))
    nextSuffix.emplace(keep(text), 0);
}
