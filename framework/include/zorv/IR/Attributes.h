//===- Attributes.h - Uniqued constant data attached to operations --------===//
//
// Like types, attributes are pointers to context-uniqued storage: equal
// attributes are one object, so comparing or hashing them is comparing
// pointers. Equal strings are one StringAttr.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IR_ATTRIBUTES_H
#define ZORV_IR_ATTRIBUTES_H

#include "dravn/APInt.h"
#include "dravn/ArrayRef.h"
#include "dravn/StringRef.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>

namespace dravn {
class raw_ostream;
}

namespace zorv {

class ZORVContext;
class Dialect;

enum class AttrKind : uint8_t {
  String,     // "text"
  Identifier, // a bare identifier used as a value, such as `ult`
  Integer,    // decimal integer of any size
  Bool,       // true / false
  BitVector,  // #b... / #x...: an unsigned value with a width
  Array,      // [a, b, ...]
  Dictionary, // the attributes of one operation: name = value pairs
};

namespace detail {
/// Two words of header, then what the kind holds:
///
/// - String, Identifier: a pointer to the text (`count` bytes).
/// - Integer: a read-only integer (the bit width is its own and `count`'s),
///   then its digits.
/// - BitVector: the same where the value takes more than one limb; a value
///   of one limb or less is that one word alone (the width is `count`, the
///   sign `boolValue`), with no integer object: a 32-bit constant is three
///   words.
/// - Bool: nothing (`boolValue`).
/// - Array, Dictionary: the elements themselves (`count` of them; pairs of
///   name and value in a dictionary).
///
/// The uniquing hash is kept in the word before the header, but only where
/// computing it again would read much (texts, integers of more than one
/// limb, lists of more than `cheapHashWords` words): the constants and
/// one-entry dictionaries that make up most attributes of a large program
/// cost four to six words.
struct AttributeStorage {
  ZORVContext *context;
  uint32_t count;
  AttrKind kind;
  bool boolValue;
  /// Integer and BitVector: the digits are at most one limb.
  bool oneLimb;
  /// Made together with the one-entry dictionary that holds it, which lies
  /// right before it in memory and is found through it, not in the table.
  bool inDictionary = false;

  static constexpr size_t cheapHashWords = 4;

  bool hasText() const {
    return kind == AttrKind::String || kind == AttrKind::Identifier;
  }
  bool hasElements() const {
    return kind == AttrKind::Array || kind == AttrKind::Dictionary;
  }
  /// The number of element words of an Array or Dictionary.
  size_t elementWords() const {
    return kind == AttrKind::Dictionary ? 2 * size_t(count) : count;
  }
  /// Whether the word before the header holds the uniquing hash.
  bool keepsHash() const {
    switch (kind) {
    case AttrKind::String:
    case AttrKind::Identifier:
      return true;
    case AttrKind::Integer:
    case AttrKind::BitVector:
      return !oneLimb;
    case AttrKind::Bool:
      return false;
    case AttrKind::Array:
    case AttrKind::Dictionary:
      return elementWords() > cheapHashWords;
    }
    return true;
  }
  size_t keptHash() const { return reinterpret_cast<const size_t *>(this)[-1]; }

  /// The text of a String or Identifier; empty for other kinds.
  dravn::StringRef text() const {
    return hasText() ? dravn::StringRef(*payload<const char *>(), count)
                     : dravn::StringRef();
  }
  /// The elements of an Array or Dictionary.
  const AttributeStorage *const *elements() const {
    return payload<const AttributeStorage *>();
  }
  /// Whether the payload is a single word of magnitude, with no integer
  /// object in front of it.
  bool holdsWordOnly() const { return kind == AttrKind::BitVector && oneLimb; }
  /// The value of an Integer, or of a BitVector of more than one limb.
  const dravn::APInt &integer() const {
    assert(!holdsWordOnly() && "a one-word bit vector holds no integer");
    return *payload<dravn::APInt>();
  }
  /// The value of an Integer or BitVector, made where none is held.
  dravn::APInt integerValue() const {
    if (!holdsWordOnly())
      return integer();
    return boolValue ? -dravn::APInt(count, *payload<uint64_t>())
                     : dravn::APInt(count, *payload<uint64_t>());
  }
  /// The low limb of the magnitude of an Integer or BitVector of one limb
  /// (0 for zero).
  uint64_t oneLimbMagnitude() const {
    if (holdsWordOnly())
      return *payload<uint64_t>();
    return integer().isZero() ? 0 : uint64_t(mpz_getlimbn(integer().raw(), 0));
  }
  /// The sign of an Integer or BitVector of one limb.
  bool oneLimbNegative() const {
    return holdsWordOnly() ? boolValue : integer().isNegative();
  }

  /// The dictionary an `inDictionary` attribute was made with.
  const AttributeStorage *holdingDictionary() const {
    return reinterpret_cast<const AttributeStorage *>(
        reinterpret_cast<const char *>(this) - holdingDictionaryBytes);
  }
  /// A one-entry dictionary: its header, the name and the value.
  static constexpr size_t holdingDictionaryBytes =
      2 * sizeof(void *) + 2 * sizeof(void *);

  template <typename T> const T *payload() const {
    return reinterpret_cast<const T *>(this + 1);
  }
  template <typename T> T *payload() { return reinterpret_cast<T *>(this + 1); }
};
static_assert(sizeof(AttributeStorage) == 2 * sizeof(void *),
              "an attribute's header is two words");
} // namespace detail

class Attribute {
public:
  using ImplType = detail::AttributeStorage;

  constexpr Attribute() = default;
  constexpr Attribute(const ImplType *impl) : impl(impl) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  bool operator==(const Attribute &other) const { return impl == other.impl; }

  AttrKind getKind() const { return impl->kind; }
  ZORVContext *getContext() const { return impl->context; }
  const ImplType *getImpl() const { return impl; }

  template <typename U> bool isa() const { return impl && U::classof(*this); }
  template <typename U> U cast() const { return U(impl); }
  template <typename U> U dyn_cast() const {
    return isa<U>() ? U(impl) : U();
  }

  /// Writes the attribute value in the textual IR form.
  void print(dravn::raw_ostream &os) const;

  template <typename H> friend H AbslHashValue(H h, Attribute a) {
    return H::combine(std::move(h), a.impl);
  }

protected:
  const ImplType *impl = nullptr;
};

static_assert(sizeof(Attribute) == sizeof(void *), "attributes are pointers");

inline dravn::raw_ostream &operator<<(dravn::raw_ostream &os, Attribute a) {
  a.print(os);
  return os;
}

class StringAttr : public Attribute {
public:
  using Attribute::Attribute;
  static StringAttr get(ZORVContext *context, dravn::StringRef text);
  static bool classof(Attribute a) { return a.getKind() == AttrKind::String; }

  dravn::StringRef getValue() const { return impl->text(); }
  dravn::StringRef strref() const { return impl->text(); }
  std::string str() const { return impl->text().str(); }
  size_t size() const { return impl->text().size(); }
  bool empty() const { return impl->text().empty(); }
  /// The loaded dialect named by the text before the first '.', if any.
  Dialect *getReferencedDialect() const;
};

class IdentifierAttr : public Attribute {
public:
  using Attribute::Attribute;
  static IdentifierAttr get(ZORVContext *context, dravn::StringRef name);
  static bool classof(Attribute a) {
    return a.getKind() == AttrKind::Identifier;
  }
  dravn::StringRef getValue() const { return impl->text(); }
};

class IntegerAttr : public Attribute {
public:
  using Attribute::Attribute;
  static IntegerAttr get(ZORVContext *context, const dravn::APInt &value);
  static IntegerAttr get(ZORVContext *context, int64_t value);
  static bool classof(Attribute a) { return a.getKind() == AttrKind::Integer; }
  const dravn::APInt &getValue() const { return impl->integer(); }
};

class BoolAttr : public Attribute {
public:
  using Attribute::Attribute;
  static BoolAttr get(ZORVContext *context, bool value);
  static bool classof(Attribute a) { return a.getKind() == AttrKind::Bool; }
  bool getValue() const { return impl->boolValue; }
};

class ArrayAttr : public Attribute {
public:
  using Attribute::Attribute;
  static ArrayAttr get(ZORVContext *context,
                       dravn::ArrayRef<Attribute> elements);
  static bool classof(Attribute a) { return a.getKind() == AttrKind::Array; }
  dravn::ArrayRef<Attribute> getValue() const {
    return {reinterpret_cast<const Attribute *>(impl->elements()), impl->count};
  }
  size_t size() const { return impl->count; }
  bool empty() const { return impl->count == 0; }
  Attribute operator[](size_t i) const {
    return Attribute(impl->elements()[i]);
  }
};

struct NamedAttribute {
  StringAttr name;
  Attribute value;
};

/// The attributes of one operation, in the order they were given. Uniqued,
/// so operations with equal attributes share one dictionary.
class DictionaryAttr : public Attribute {
public:
  using Attribute::Attribute;
  static DictionaryAttr get(ZORVContext *context,
                            dravn::ArrayRef<NamedAttribute> attributes);
  static bool classof(Attribute a) {
    return a.getKind() == AttrKind::Dictionary;
  }
  size_t size() const { return impl ? impl->count : 0; }
  bool empty() const { return size() == 0; }
  NamedAttribute operator[](size_t i) const {
    return {StringAttr(impl->elements()[2 * i]),
            Attribute(impl->elements()[2 * i + 1])};
  }
  /// The value of the attribute named `name`, or null.
  Attribute get(dravn::StringRef name) const {
    for (size_t i = 0, e = size(); i < e; ++i)
      if (impl->elements()[2 * i]->text() == name)
        return Attribute(impl->elements()[2 * i + 1]);
    return Attribute();
  }
};

} // namespace zorv

template <> struct std::hash<zorv::Attribute> {
  size_t operator()(zorv::Attribute a) const {
    return std::hash<const void *>()(a.getImpl());
  }
};

#endif
