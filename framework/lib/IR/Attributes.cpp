//===- Attributes.cpp - Getters of uniqued attributes and types -----------===//
#include "zorv/IR/Attributes.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/SmallVector.h"

using namespace zorv;
using detail::AttributeStorage;

// Each getter reduces its arguments to a kind plus the one field that kind uses, and asks the
// context for the matching attribute, passing false, empty or null for the rest. Lists are first
// flattened into arrays of storage addresses, and integers are brought to their smallest width, so
// that equal values give equal keys.
StringAttr StringAttr::get(ZORVContext *context, dravn::StringRef text) {
  return StringAttr(context->getAttribute(AttrKind::String, false, text,
                                          nullptr, {}));
}

// The dialect is named by the text before the first dot: "a.b.c" looks up "a". Text without a dot
// refers to none and gives null.
Dialect *StringAttr::getReferencedDialect() const {
  dravn::StringRef text = getValue();
  size_t dot = text.find('.');
  if (dot == dravn::StringRef::npos)
    return nullptr;
  return getContext()->getLoadedDialect(text.substr(0, dot));
}

IdentifierAttr IdentifierAttr::get(ZORVContext *context,
                                   dravn::StringRef name) {
  return IdentifierAttr(context->getAttribute(AttrKind::Identifier, false,
                                              name, nullptr, {}));
}

IntegerAttr IntegerAttr::get(ZORVContext *context, const dravn::APInt &value) {
  // Integers are uniqued by value alone: the width of the text they came
  // from does not make two attributes different. A value that already has
  // its smallest width (as every parsed one has) is taken as it is.
  if (value.getBitWidth() == value.getMinSignedBits())
    return IntegerAttr(context->getAttribute(AttrKind::Integer, false, {},
                                             &value, {}));
  // The round trip through signed decimal text drops the surplus width. Should parsing fail, the
  // value keeps the width it came with.
  dravn::APInt normalized = value;
  if (auto parsed = dravn::APInt::fromDecimal(value.toString(10, true)))
    normalized = *parsed;
  return IntegerAttr(context->getAttribute(AttrKind::Integer, false, {},
                                           &normalized, {}));
}

// A small number such as 5 does not need 64 bits, so the getter above narrows it, and it becomes
// the same attribute as a 5 of any other width.
IntegerAttr IntegerAttr::get(ZORVContext *context, int64_t value) {
  return get(context, dravn::APInt(64, uint64_t(value), /*isSigned=*/true));
}

BoolAttr BoolAttr::get(ZORVContext *context, bool value) {
  return BoolAttr(
      context->getAttribute(AttrKind::Bool, value, {}, nullptr, {}));
}

ArrayAttr ArrayAttr::get(ZORVContext *context,
                         dravn::ArrayRef<Attribute> elements) {
  // Order and repeats are kept, so [a, a] and [a] are different arrays.
  dravn::SmallVector<const AttributeStorage *, 8> storages;
  for (Attribute e : elements)
    storages.push_back(e.getImpl());
  return ArrayAttr(context->getAttribute(AttrKind::Array, false, {}, nullptr,
                                         {storages.data(), storages.size()}));
}

DictionaryAttr DictionaryAttr::get(ZORVContext *context,
                                   dravn::ArrayRef<NamedAttribute> attributes) {
  // An empty dictionary is the null attribute and never reaches the context, whereas an empty
  // array does.
  if (attributes.empty())
    return DictionaryAttr();
  dravn::SmallVector<const AttributeStorage *, 8> storages;
  // Names and values alternate, so two entries become four words. Nothing is sorted here: the same
  // entries in another order make another key.
  for (const NamedAttribute &a : attributes) {
    storages.push_back(a.name.getImpl());
    storages.push_back(a.value.getImpl());
  }
  return DictionaryAttr(context->getAttribute(AttrKind::Dictionary, false, {},
                                              nullptr,
                                              {storages.data(), storages.size()}));
}

IntegerType IntegerType::get(ZORVContext *context, int64_t width) {
  return IntegerType(context->getType(TypeKind::Integer, width, nullptr, {}));
}
