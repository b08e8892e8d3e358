//===- ModuleState.h - What a Python module object owns -------------------===//
//
// A Python `zorv.Module` owns one context and one top-level operation. Every
// handle made from it (solver scopes, terms) shares this state, so the IR
// lives as long as any handle does; `Module.close()` frees it early, after
// which every handle raises instead of touching freed memory.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_PYTHON_MODULESTATE_H
#define ZORV_PYTHON_MODULESTATE_H

#include "zorv/IR/Operation.h"
#include "zorv/IR/OwningOpRef.h"
#include "zorv/IR/ZORVContext.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zorv::python {

/// A solver scope being built: the blocks new operations go into, innermost
/// last (the scope's body, then the body or pattern of each quantifier whose
/// Python function is running).
struct SolverState {
  Operation *op = nullptr;
  std::vector<Block *> openBlocks;

  Block *insertionBlock() const { return openBlocks.back(); }
  /// Whether a value defined in `block` may be used at the insertion point.
  bool isOpen(Block *block) const {
    for (size_t i = openBlocks.size(); i > 0; --i)
      if (openBlocks[i - 1] == block)
        return true;
    return false;
  }
};

class ModuleState {
public:
  /// A fresh context with an empty module.
  static std::shared_ptr<ModuleState> createEmpty();
  /// Takes over a context and the top-level operation parsed into it.
  static std::shared_ptr<ModuleState> adopt(std::unique_ptr<ZORVContext> context,
                                            OwningOpRef<Operation *> top);
  /// A fresh context for parsing into, with the diagnostic capture of the
  /// bindings installed.
  static std::unique_ptr<ZORVContext> makeContext();

  ZORVContext &context() { return *ownedContext; }
  Operation *top() { return topOp.get(); }
  bool isClosed() const { return closed; }

  /// The builder state of `solverOp`, made on first use.
  SolverState *solverFor(Operation *solverOp);

  /// The module's copy of a type of the process-wide sort context, and back.
  Type importSort(Type sort);
  Type exportSort(Type type);

  /// The place in the Python source that is calling the bindings now (the
  /// innermost Python frame), as a location of this module's context; the
  /// source file becomes one of the context's buffers, so diagnostics show
  /// the line. Unknown when no Python frame runs. Needs the GIL and the
  /// exclusive lock.
  Location pythonCaller();

  /// Frees the IR and the context. The caller holds the exclusive lock.
  void close();

  /// Shared by exports and printing (which only read the IR), exclusive for
  /// building and closing.
  std::shared_mutex mutex;

private:
  ModuleState() = default;
  std::unique_ptr<ZORVContext> ownedContext;
  OwningOpRef<Operation *> topOp;
  std::unordered_map<Operation *, std::unique_ptr<SolverState>> solvers;
  std::unordered_map<const void *, Type> importedSorts, exportedSorts;
  std::unordered_map<std::string, uint32_t> pythonBuffers;
  bool closed = false;
};

} // namespace zorv::python

#endif
