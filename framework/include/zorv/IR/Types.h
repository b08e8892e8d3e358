//===- Types.h - Uniqued types --------------------------------------------===//
//
// A Type is a pointer to storage that the context uniques: two types are
// equal exactly when their handles are. Every type of the system shares one
// storage layout (a kind, a number, an identifier, a list of types), which
// keeps uniquing generic and the storage small.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IR_TYPES_H
#define ZORV_IR_TYPES_H

#include "dravn/ArrayRef.h"
#include "dravn/StringRef.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace dravn {
class raw_ostream;
}

namespace zorv {

class ZORVContext;
class StringAttr;
class TypeRange;
namespace detail {
struct AttributeStorage;
}

enum class TypeKind : uint8_t {
  Integer,   // builtin iN
  Bool,      // smt bool
  Int,       // smt int
  BitVector, // smt bv<W>
  Array,     // smt array<D -> R>: params = {D, R}
  Func,      // smt func<(D...) -> R>: params = {D..., R}
  Sort,      // smt sort<ID[P...]>: identifier, params
};

namespace detail {
struct TypeStorage {
  ZORVContext *context;
  TypeKind kind;
  int64_t width;                   // Integer and BitVector
  const AttributeStorage *identifier; // Sort: a string attribute
  const TypeStorage *const *params;
  uint32_t numParams;
};
} // namespace detail

class Type {
public:
  using ImplType = detail::TypeStorage;

  constexpr Type() = default;
  constexpr Type(const ImplType *impl) : impl(impl) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator==(const Type &other) const { return impl == other.impl; }
  bool operator!() const { return impl == nullptr; }

  TypeKind getKind() const { return impl->kind; }
  ZORVContext *getContext() const { return impl->context; }
  /// The types this one is made of: an array's domain and range, a
  /// function's domain types and range, a sort's parameters; none for the
  /// others.
  TypeRange getNestedTypes() const;
  const ImplType *getImpl() const { return impl; }

  template <typename U> bool isa() const { return impl && U::classof(*this); }
  template <typename U> U cast() const { return U(impl); }
  template <typename U> U dyn_cast() const {
    return isa<U>() ? U(impl) : U();
  }

  /// Writes the type in the textual IR form.
  void print(dravn::raw_ostream &os) const;

  template <typename H> friend H AbslHashValue(H h, Type t) {
    return H::combine(std::move(h), t.impl);
  }

protected:
  const ImplType *impl = nullptr;
};

inline dravn::raw_ostream &operator<<(dravn::raw_ostream &os, Type type) {
  type.print(os);
  return os;
}

/// A list of types in storage that someone else owns.
class TypeRange {
public:
  TypeRange() = default;
  TypeRange(const detail::TypeStorage *const *data, size_t size)
      : data(data), count(size) {}
  TypeRange(dravn::ArrayRef<Type> types)
      : data(reinterpret_cast<const detail::TypeStorage *const *>(types.data())),
        count(types.size()) {}
  /// Only for arguments: the list must outlive the range.
  TypeRange(std::initializer_list<Type> types)
      : TypeRange(dravn::ArrayRef<Type>(types.begin(), types.size())) {}
  TypeRange(const std::vector<Type> &types)
      : TypeRange(dravn::ArrayRef<Type>(types.data(), types.size())) {}

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  Type operator[](size_t i) const { return Type(data[i]); }

  class iterator {
  public:
    using value_type = Type;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(const detail::TypeStorage *const *p) : p(p) {}
    Type operator*() const { return Type(*p); }
    iterator &operator++() {
      ++p;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++p;
      return old;
    }
    bool operator==(const iterator &o) const { return p == o.p; }

  private:
    const detail::TypeStorage *const *p = nullptr;
  };
  iterator begin() const { return iterator(data); }
  iterator end() const { return iterator(data + count); }

private:
  const detail::TypeStorage *const *data = nullptr;
  size_t count = 0;
};

static_assert(sizeof(Type) == sizeof(void *), "types are plain pointers");

inline TypeRange Type::getNestedTypes() const {
  return TypeRange(impl->params, impl->numParams);
}

/// The deepest nesting of types (an array of arrays of ...) that the
/// textual IR reads back: 1 for an array of integers, 0 for the integers.
/// Whatever builds IR from outside text keeps within it, so that the IR it
/// prints can be parsed again.
constexpr unsigned maxTextualTypeNesting = 256;

/// Builtin integer type iN, for operations outside the SMT dialect.
class IntegerType : public Type {
public:
  using Type::Type;
  static IntegerType get(ZORVContext *context, int64_t width);
  static bool classof(Type type) { return type.getKind() == TypeKind::Integer; }
  int64_t getWidth() const { return impl->width; }
};

} // namespace zorv

template <> struct std::hash<zorv::Type> {
  size_t operator()(zorv::Type t) const {
    return std::hash<const void *>()(t.getImpl());
  }
};

#endif
