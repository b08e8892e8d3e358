//===- Dialect.h - Groups of operations, and the registry of dialects -----===//
#ifndef ZORV_IR_DIALECT_H
#define ZORV_IR_DIALECT_H

#include "dravn/StringRef.h"
#include "dravn/TypeID.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorv {

class ZORVContext;

class Dialect {
public:
  virtual ~Dialect();
  dravn::StringRef getNamespace() const { return name; }
  dravn::TypeID getTypeID() const { return typeID; }
  ZORVContext *getContext() const { return context; }

protected:
  Dialect(dravn::StringRef name, ZORVContext *context, dravn::TypeID typeID)
      : name(name.str()), context(context), typeID(typeID) {}

private:
  std::string name;
  ZORVContext *context;
  dravn::TypeID typeID;
};

using DialectAllocatorFunction = std::function<Dialect *(ZORVContext *)>;

/// Dialects that a context may load, each with a function that loads it.
class DialectRegistry {
public:
  struct Entry {
    std::string name;
    dravn::TypeID typeID;
    DialectAllocatorFunction constructor;
  };

  /// Enters a dialect under its name and identity; a second entry of the
  /// same name is ignored.
  void insert(dravn::TypeID typeID, dravn::StringRef name,
              DialectAllocatorFunction constructor);
  template <typename... DialectTys> void insert();

  const std::vector<Entry> &getEntries() const { return entries; }
  const Entry *find(dravn::StringRef name) const;
  /// Loads every dialect of the registry into `context`.
  void loadAll(ZORVContext *context) const;

private:
  std::vector<Entry> entries;
};

} // namespace zorv

#endif
