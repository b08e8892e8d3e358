//===- TypeID.h - A unique identity per C++ type --------------------------===//
#ifndef DRAVN_TYPEID_H
#define DRAVN_TYPEID_H

#include <cstdint>
#include <functional>

namespace dravn {

/// Compares by address of a per-type static, so equality is one compare.
class TypeID {
public:
  TypeID() = default;
  template <typename T> static TypeID get() {
    static const char anchor = 0;
    return TypeID(&anchor);
  }
  bool operator==(const TypeID &other) const = default;
  const void *getAsOpaquePointer() const { return storage; }
  template <typename H> friend H AbslHashValue(H h, TypeID id) {
    return H::combine(std::move(h), id.storage);
  }

private:
  explicit TypeID(const void *storage) : storage(storage) {}
  const void *storage = nullptr;
};

} // namespace dravn

#endif
