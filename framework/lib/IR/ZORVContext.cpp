//===- ZORVContext.cpp - Uniquing, dialects and diagnostics ---------------===//
#include "zorv/IR/ZORVContext.h"
#include "AttributeUniquer.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/BuiltinOps.h"

#include "dravn/DenseMap.h"
#include "dravn/StringMap.h"
#include "dravn/raw_ostream.h"

#include "absl/hash/hash.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <atomic>
#include <mutex>
#include <utility>

using namespace zorv;
using detail::AttributeStorage;
using detail::TypeStorage;

namespace {

// Keeps one copy of each type, attribute and operation name of a context, and holds the context's
// dialects, source texts and diagnostic handler. A lookup for a type or attribute builds a key
// that only borrows the caller's data; on a miss the data is copied into the arena and the new
// storage is entered in a table. Dialects are loaded by name, and an operation name may be in use
// before it is registered. Diagnostics pass from an InFlightDiagnostic to the context, which gives
// them to the handler or prints them.
struct TypeKey {
  TypeKind kind;
  int64_t width;
  const AttributeStorage *identifier;
  TypeRange params;
};

// A TypeKey and the TypeStorage equal to it must hash alike, or a lookup by key would miss the
// stored type. The storage overload therefore rebuilds a key and takes the same path.
struct TypeHash {
  using is_transparent = void;
  size_t operator()(const TypeKey &key) const {
    // Identifier and parameters count by address, so the cost depends on the number of parameters
    // and not on how deeply they nest.
    size_t h = absl::HashOf(int(key.kind), key.width, key.identifier);
    for (Type param : key.params)
      h = absl::HashOf(h, param.getImpl());
    return h;
  }
  size_t operator()(const TypeStorage *s) const {
    return (*this)(TypeKey{s->kind, s->width, s->identifier,
                           TypeRange(s->params, s->numParams)});
  }
};

struct TypeEq {
  using is_transparent = void;
  static bool equal(const TypeKey &a, const TypeStorage *b) {
    // The parameter counts are compared here, before the loop below indexes both lists with one
    // bound.
    if (a.kind != b->kind || a.width != b->width ||
        a.identifier != b->identifier || a.params.size() != b->numParams)
      return false;
    for (size_t i = 0; i < b->numParams; ++i)
      if (a.params[i].getImpl() != b->params[i])
        return false;
    return true;
  }
  // Comparing addresses is enough for two stored types, since getType stores no second one with
  // equal fields.
  bool operator()(const TypeStorage *a, const TypeStorage *b) const {
    return a == b;
  }
  bool operator()(const TypeKey &a, const TypeStorage *b) const {
    return equal(a, b);
  }
  bool operator()(const TypeStorage *a, const TypeKey &b) const {
    return equal(b, a);
  }
};

} // namespace

struct ZORVContext::Impl {
  // True while someone holds the value scratch; see tryClaimValueScratch.
  std::atomic<bool> valueScratchClaimed{false};
  dravn::DenseSet<const TypeStorage *, TypeHash, TypeEq> types;
  detail::AttributeUniquer attributes;
  // OperationName keeps a pointer to its entry, and each entry's name refers to the map's own key,
  // so entries must stay in place while the map grows.
  dravn::StringMap<OperationNameInfo> operationNames;
  std::vector<std::pair<std::string, std::unique_ptr<Dialect>>> dialects;
  // The buffer with id n stands at index n - 1. Each is allocated on its own, so pointers from
  // getSourceBuffer stay valid when the vector grows.
  std::vector<std::unique_ptr<SourceBuffer>> sourceBuffers;
  DiagnosticHandler handler;
};

Dialect::~Dialect() = default;

// The first entry under a name wins: a later one is dropped, even if its typeID differs.
void DialectRegistry::insert(dravn::TypeID typeID, dravn::StringRef name,
                             DialectAllocatorFunction constructor) {
  if (find(name))
    return;
  entries.push_back({name.str(), typeID, std::move(constructor)});
}

const DialectRegistry::Entry *
DialectRegistry::find(dravn::StringRef name) const {
  for (const Entry &entry : entries)
    if (entry.name == std::string_view(name))
      return &entry;
  return nullptr;
}

// Runs the constructors in the order of insertion.
void DialectRegistry::loadAll(ZORVContext *context) const {
  for (const Entry &entry : entries)
    entry.constructor(context);
}

ZORVContext::ZORVContext(const DialectRegistry &registry)
    : arena(std::make_unique<dravn::BumpPtrAllocator>()),
      impl(std::make_unique<Impl>()) {
  // The builtin dialect is loaded before those of the registry, so their constructors can count on
  // it.
  getOrLoadDialect<BuiltinDialect>();
  registry.loadAll(this);
}

ZORVContext::~ZORVContext() {
  // Dialects go first: they may refer to uniqued storage in the arena.
  impl->dialects.clear();
}

// The result is null for an unknown name and also for a dialect whose factory is still running, as
// its entry is filled only afterwards.
Dialect *ZORVContext::getLoadedDialect(dravn::StringRef name) const {
  for (auto &[dialectName, dialect] : impl->dialects)
    if (dialectName == std::string_view(name))
      return dialect.get();
  return nullptr;
}

Dialect *ZORVContext::getOrLoadDialect(
    dravn::StringRef name, dravn::TypeID typeID,
    const std::function<std::unique_ptr<Dialect>()> &factory) {
  if (Dialect *existing = getLoadedDialect(name)) {
    (void)typeID;
    return existing;
  }
  // The dialect is entered before it is constructed fully: its constructor
  // registers its operations, which looks the dialect up by name.
  impl->dialects.emplace_back(name.str(), nullptr);
  // The factory may load further dialects and so move the vector's elements. An index survives
  // that, where a reference to the new entry would not.
  size_t index = impl->dialects.size() - 1;
  std::unique_ptr<Dialect> dialect = factory();
  impl->dialects[index].second = std::move(dialect);
  return impl->dialects[index].second.get();
}

void ZORVContext::appendDialectRegistry(const DialectRegistry &registry) {
  registry.loadAll(this);
}

// The order is that of loading, with the builtin dialect first; the context keeps ownership.
std::vector<Dialect *> ZORVContext::getLoadedDialects() const {
  std::vector<Dialect *> result;
  for (auto &entry : impl->dialects)
    result.push_back(entry.second.get());
  return result;
}

// Overwrites the entry in place, so an OperationName made before the registration sees the new
// information through the pointer it already holds.
const OperationNameInfo *
ZORVContext::registerOperation(const OperationNameInfo &info) {
  auto [it, inserted] =
      impl->operationNames.try_emplace(std::string(info.name));
  OperationNameInfo &stored = it->second;
  // Operations may have been made under the name before it was registered.
  uint64_t live = stored.numLiveOperations;
  // The assignment replaces every field, so the live count is saved before it and put back after
  // it. The name is pointed at the map's key, because the text in info may belong to the caller.
  stored = info;
  stored.numLiveOperations = live;
  stored.name = dravn::StringRef(it->first);
  stored.context = this;
  return &stored;
}

const OperationNameInfo *
ZORVContext::getOperationName(dravn::StringRef name) {
  // The search uses the borrowed text; a std::string is built only for a name not seen before.
  auto it = impl->operationNames.find(absl::string_view(name));
  if (it != impl->operationNames.end())
    return &it->second;
  auto [inserted, ok] = impl->operationNames.try_emplace(std::string(name));
  (void)ok;
  inserted->second.name = dravn::StringRef(inserted->first);
  inserted->second.context = this;
  return &inserted->second;
}

const OperationNameInfo *
ZORVContext::lookupRegisteredOperation(dravn::StringRef name) const {
  auto it = impl->operationNames.find(absl::string_view(name));
  // An entry without a dialect comes from a name that was used but not registered, and counts as
  // not found.
  if (it == impl->operationNames.end() || !it->second.dialect)
    return nullptr;
  return &it->second;
}

OperationName::OperationName(dravn::StringRef name, ZORVContext *context)
    : info(context->getOperationName(name)) {}

const TypeStorage *
ZORVContext::getType(TypeKind kind, int64_t width,
                     const AttributeStorage *identifier, TypeRange params) {
  TypeKey key{kind, width, identifier, params};
  // The key points at the caller's parameters, which is enough for the search but not for storage.
  auto it = impl->types.find(key);
  if (it != impl->types.end())
    return *it;
  auto *storage = arena->allocate<TypeStorage>();
  const TypeStorage **paramCopy = nullptr;
  // The parameter list is copied because the caller's may end with the call. A type without
  // parameters keeps a null pointer and a count of zero.
  if (!params.empty()) {
    paramCopy = arena->allocate<const TypeStorage *>(params.size());
    for (size_t i = 0; i < params.size(); ++i)
      paramCopy[i] = params[i].getImpl();
  }
  new (storage) TypeStorage{this, kind, width, identifier, paramCopy,
                            uint32_t(params.size())};
  impl->types.insert(storage);
  return storage;
}

namespace {
/// A new uniqued attribute with copies of what `key` refers to: the header,
/// its hash before it where the kind keeps one, and the payload after it.
const AttributeStorage *
createAttribute(ZORVContext *context, dravn::BumpPtrAllocator &arena,
                const detail::AttrKey &key,
                const AttributeStorage *entryName = nullptr) {
  // The kind is switched on twice: first to set the count and the payload size, then, once the
  // memory is there, to fill the payload. All parts share one piece of the arena except the
  // characters of a text.
  AttributeStorage header;
  header.context = context;
  header.count = 0;
  header.kind = key.kind;
  header.boolValue = key.boolValue;
  header.oneLimb = key.inlineValue;
  size_t payloadWords = 0;
  switch (key.kind) {
  case AttrKind::String:
  case AttrKind::Identifier:
    // Texts are parts of an input of at most 4 GiB or names given in code.
    assert(key.text.size() <= std::numeric_limits<uint32_t>::max() &&
           "attribute text longer than 4 GiB");
    header.count = uint32_t(key.text.size());
    // This one word is the pointer to the characters, which are allocated separately below.
    payloadWords = 1;
    break;
  case AttrKind::Integer:
    header.count = key.width;
    // Room for the APInt object and its limbs behind it. An inline value needs one limb; an
    // integer of three limbs needs three words after the object.
    payloadWords = sizeof(dravn::APInt) / sizeof(void *) +
                   (key.inlineValue ? 1 : key.integer->getNumLimbs());
    break;
  case AttrKind::BitVector:
    header.count = key.width;
    if (key.inlineValue) {
      // The word alone: half the constants of a large program are these.
      header.boolValue = key.negative;
      // The word holds the magnitude only, which is why boolValue carries the sign here.
      payloadWords = 1;
    } else {
      payloadWords =
          sizeof(dravn::APInt) / sizeof(void *) + key.integer->getNumLimbs();
    }
    break;
  case AttrKind::Bool:
    break;
  case AttrKind::Array:
  case AttrKind::Dictionary:
    // A dictionary lists name and value in turn and counts pairs: six elements give a count of 3
    // but still take six payload words.
    header.count =
        uint32_t(key.kind == AttrKind::Dictionary ? key.elements.size() / 2
                                                  : key.elements.size());
    payloadWords = key.elements.size();
    break;
  }
  bool keepsHash = header.keepsHash();
  // The dictionary made with the attribute stands where a kept hash would.
  assert(!(entryName && keepsHash) && "a held attribute keeps no hash");
  header.inDictionary = entryName != nullptr;
  // With 8-byte pointers, an array of three elements that keeps no hash and has no entryName takes
  // sizeof(AttributeStorage) + 24 bytes.
  size_t bytes = (keepsHash ? sizeof(size_t) : 0) + sizeof(AttributeStorage) +
                 payloadWords * sizeof(void *) +
                 (entryName ? AttributeStorage::holdingDictionaryBytes : 0);
  char *memory = static_cast<char *>(arena.allocate(bytes, alignof(void *)));
  if (entryName) {
    AttributeStorage dictionary;
    dictionary.context = context;
    dictionary.count = 1;
    dictionary.kind = AttrKind::Dictionary;
    dictionary.boolValue = false;
    dictionary.oneLimb = false;
    auto *made = new (memory) AttributeStorage(dictionary);
    auto **elements = made->payload<const AttributeStorage *>();
    elements[0] = entryName;
    // The attribute will start right behind the dictionary, so its address is known before it is
    // built. holdingDictionaryBytes must cover the dictionary's header and its two elements.
    elements[1] = reinterpret_cast<const AttributeStorage *>(
        memory + AttributeStorage::holdingDictionaryBytes);
    memory += AttributeStorage::holdingDictionaryBytes;
  }
  if (keepsHash) {
    std::memcpy(memory, &key.hash, sizeof(size_t));
    memory += sizeof(size_t);
  }
  auto *storage = new (memory) AttributeStorage(header);
  switch (key.kind) {
  case AttrKind::String:
  case AttrKind::Identifier: {
    char *textCopy = nullptr;
    // An empty text gets no allocation and keeps a null pointer.
    if (!key.text.empty()) {
      textCopy = arena.allocate<char>(key.text.size());
      std::memcpy(textCopy, key.text.data(), key.text.size());
    }
    *storage->payload<const char *>() = textCopy;
    break;
  }
  case AttrKind::Integer:
  case AttrKind::BitVector: {
    if (storage->holdsWordOnly()) {
      *storage->payload<uint64_t>() = key.magnitude;
      break;
    }
    // The integer and its digits follow the header, so a constant is one
    // piece of the arena with nothing to free one by one.
    dravn::APInt *place = storage->payload<dravn::APInt>();
    // The limbs start directly after the APInt object, in the words counted for them in the first
    // switch.
    auto *limbs = reinterpret_cast<mp_limb_t *>(place + 1);
    if (key.inlineValue)
      dravn::APInt::placeReadOnly(place, limbs, key.width, key.magnitude,
                                  key.negative);
    else
      dravn::APInt::placeReadOnly(place, limbs, *key.integer);
    break;
  }
  case AttrKind::Bool:
    break;
  case AttrKind::Array:
  case AttrKind::Dictionary:
    // The data pointer of an empty list may be null, which memcpy must not be given even for zero
    // bytes.
    if (!key.elements.empty())
      std::memcpy(storage->payload<const AttributeStorage *>(),
                  key.elements.data(),
                  key.elements.size() * sizeof(const AttributeStorage *));
    break;
  }
  return storage;
}
} // namespace

const AttributeStorage *ZORVContext::getAttribute(
    AttrKind kind, bool boolValue, dravn::StringRef text,
    const dravn::APInt *integer,
    dravn::ArrayRef<const AttributeStorage *> elements) {
  detail::AttrKey key{kind, boolValue, text, nullptr, elements};
  if (integer)
    key.setInteger(integer);
  return getAttribute(key);
}

const AttributeStorage *ZORVContext::getInlineInteger(AttrKind kind,
                                                      unsigned width,
                                                      uint64_t magnitude,
                                                      bool negative,
                                                      const AttributeStorage *entryName) {
  detail::AttrKey key{kind, false, {}, nullptr, {}};
  key.inlineValue = true;
  key.width = width;
  key.magnitude = magnitude;
  // Zero drops its sign, so minus zero and zero make the same key and share one attribute.
  key.negative = negative && magnitude != 0;
  if (!entryName)
    return getAttribute(key);
  // The entry name is not part of the key. If the integer exists already it is returned as it is,
  // and no dictionary is made with it.
  key.computeHash();
  return impl->attributes.getOrCreate(
      key, [&] { return createAttribute(this, *arena, key, entryName); });
}

const AttributeStorage *ZORVContext::getAttribute(detail::AttrKey &key) {
  // A one-entry dictionary made with its value is found through the value.
  if (key.kind == AttrKind::Dictionary && key.elements.size() == 2 &&
      key.elements[1] && key.elements[1]->inDictionary) {
    // A dictionary made this way is not entered in the table, so without this check an equal
    // second one would be created. If the value was made under name a and is now asked for under
    // name b, the names differ and the search goes on in the table.
    const AttributeStorage *held = key.elements[1]->holdingDictionary();
    if (held->elements()[0] == key.elements[0])
      return held;
  }
  key.computeHash();
  // One probe: a new attribute is made in the slot the lookup found.
  return impl->attributes.getOrCreate(
      key, [&] { return createAttribute(this, *arena, key); });
}

// Returns the handler that was set before, so a caller can put it back later.
ZORVContext::DiagnosticHandler
ZORVContext::setDiagnosticHandler(DiagnosticHandler handler) {
  return std::exchange(impl->handler, std::move(handler));
}

// exchange returns the old flag, so of several callers just the one that finds false gets the
// claim. Acquire pairs with the release below and makes the last holder's writes visible to the
// next.
bool ZORVContext::tryClaimValueScratch() {
  return !impl->valueScratchClaimed.exchange(true, std::memory_order_acquire);
}

// Only the current holder may call this; otherwise two users could hold the scratch at once.
void ZORVContext::releaseValueScratch() {
  impl->valueScratchClaimed.store(false, std::memory_order_release);
}

namespace {
/// The stream of the innermost FlushBeforeDiagnostics of this thread.
thread_local dravn::raw_ostream *flushedBeforeDiagnostics = nullptr;
} // namespace

// Guards nest by remembering the stream they replace, so they must end in reverse order and on the
// thread that made them.
FlushBeforeDiagnostics::FlushBeforeDiagnostics(dravn::raw_ostream &stream)
    : previous(std::exchange(flushedBeforeDiagnostics, &stream)) {}

FlushBeforeDiagnostics::~FlushBeforeDiagnostics() {
  flushedBeforeDiagnostics = previous;
}

void ZORVContext::emitDiagnostic(const Diagnostic &diagnostic) {
  // Output buffered so far is written out first, so that it comes before the diagnostic.
  if (flushedBeforeDiagnostics)
    flushedBeforeDiagnostics->flush();
  // A handler replaces the printing to the error stream.
  if (impl->handler) {
    impl->handler(diagnostic);
    return;
  }
  printDiagnostic(diagnostic, dravn::errs());
}

uint32_t ZORVContext::addSourceBuffer(std::string name, std::string text) {
  impl->sourceBuffers.push_back(
      std::make_unique<SourceBuffer>(SourceBuffer{std::move(name), std::move(text)}));
  // The size after the insertion is the id: the first buffer gets 1, and 0 is left to mean no
  // buffer.
  return uint32_t(impl->sourceBuffers.size());
}

const SourceBuffer *ZORVContext::getSourceBuffer(uint32_t id) const {
  if (id == 0 || id > impl->sourceBuffers.size())
    return nullptr;
  return impl->sourceBuffers[id - 1].get();
}

//===----------------------------------------------------------------------===//
// Diagnostics
//===----------------------------------------------------------------------===//

void InFlightDiagnostic::report() {
  if (!context)
    return;
  // The context is cleared before the diagnostic goes out, so a second call finds null and reports
  // nothing twice.
  ZORVContext *target = std::exchange(context, nullptr);
  target->emitDiagnostic(diagnostic);
}

InFlightDiagnostic &InFlightDiagnostic::operator<<(Type type) {
  // Once reported, or without a context, the type is not even printed to text.
  if (context) {
    std::string text;
    dravn::raw_string_ostream os(text);
    type.print(os);
    diagnostic.message += text;
  }
  return *this;
}
