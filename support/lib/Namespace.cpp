//===- Namespace.cpp - Names that are unique within one namespace ---------===//
#include "zorv/Support/Namespace.h"

#include "dravn/SmallVector.h"

#include "absl/strings/string_view.h"

using namespace zorv;

dravn::StringRef Namespace::newName(const dravn::Twine &base) {
  dravn::SmallVector<char, 64> buffer;
  dravn::StringRef text = base.toStringRef(buffer);

  auto [entry, inserted] = nextSuffix.try_emplace(absl::string_view(text.data(), text.size()), 0);
  if (inserted)
    return entry->first;

  // `text` may point into `buffer`, which is reused for the candidates.
  if (buffer.empty())
    buffer.assign(text.begin(), text.end());
  buffer.push_back('_');
  size_t stemSize = buffer.size();
  uint64_t &counter = entry->second;
  while (true) {
    buffer.resize(stemSize);
    dravn::Twine(counter++).toVector(buffer);
    auto [candidate, fresh] = nextSuffix.try_emplace(
        absl::string_view(buffer.data(), buffer.size()), 0);
    if (fresh)
      return candidate->first;
  }
}

void Namespace::reserve(dravn::StringRef name) {
  nextSuffix.try_emplace(absl::string_view(name.data(), name.size()), 0);
}
