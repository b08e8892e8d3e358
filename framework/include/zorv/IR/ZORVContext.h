//===- ZORVContext.h - Owner of everything uniqued and allocated ----------===//
#ifndef ZORV_IR_ZORVCONTEXT_H
#define ZORV_IR_ZORVCONTEXT_H

#include "dravn/Allocator.h"
#include "dravn/StringRef.h"
#include "dravn/TypeID.h"
#include "zorv/IR/Attributes.h"
#include "zorv/IR/Diagnostics.h"
#include "zorv/IR/Dialect.h"
#include "zorv/IR/Types.h"

#include <functional>
#include <memory>

namespace zorv {

struct OperationNameInfo;
namespace detail {
struct AttrKey;
}

/// A source buffer the context keeps for diagnostics: its name and text.
struct SourceBuffer {
  std::string name;
  std::string text;
};

class ZORVContext {
public:
  /// A context with the builtin, func, arith and smt dialects loaded.
  ZORVContext();
  /// A context with the builtin dialect and the dialects of `registry`.
  explicit ZORVContext(const DialectRegistry &registry);
  ZORVContext(const ZORVContext &) = delete;
  ZORVContext &operator=(const ZORVContext &) = delete;
  ~ZORVContext();

  // Dialects.
  Dialect *getLoadedDialect(dravn::StringRef name) const;
  /// The context's dialect of this name, created by `factory` if there is
  /// none yet.
  Dialect *getOrLoadDialect(dravn::StringRef name, dravn::TypeID typeID,
                            const std::function<std::unique_ptr<Dialect>()>
                                &factory);
  template <typename DialectTy> DialectTy *getOrLoadDialect() {
    return static_cast<DialectTy *>(getOrLoadDialect(
        DialectTy::getDialectNamespace(), dravn::TypeID::get<DialectTy>(),
        [this] { return std::unique_ptr<Dialect>(new DialectTy(this)); }));
  }
  void appendDialectRegistry(const DialectRegistry &registry);
  std::vector<Dialect *> getLoadedDialects() const;

  /// Registers an operation name for a dialect (done by the dialect when it
  /// loads). Returns the interned info.
  const OperationNameInfo *registerOperation(const OperationNameInfo &info);
  /// The interned info of `name`, registered or not.
  const OperationNameInfo *getOperationName(dravn::StringRef name);
  /// The registered info of `name`, or null.
  const OperationNameInfo *lookupRegisteredOperation(dravn::StringRef name) const;

  // Uniquing (used by the type and attribute classes).
  const detail::TypeStorage *getType(TypeKind kind, int64_t width,
                                     const detail::AttributeStorage *identifier,
                                     TypeRange params);
  const detail::AttributeStorage *
  getAttribute(AttrKind kind, bool boolValue, dravn::StringRef text,
               const dravn::APInt *integer,
               dravn::ArrayRef<const detail::AttributeStorage *> elements);
  /// The Integer or BitVector attribute of `width` bits whose value is
  /// `magnitude`, negated when `negative`, without making an APInt. For an
  /// Integer, `width` must be the value's fewest signed bits. With
  /// `entryName`, an attribute made anew is made together with the
  /// dictionary `[entryName = it]`, which DictionaryAttr::get then finds
  /// through it: a program of many distinct constants, each an operation's
  /// only attribute, keeps one table entry per constant instead of two.
  const detail::AttributeStorage *
  getInlineInteger(AttrKind kind, unsigned width, uint64_t magnitude,
                   bool negative,
                   const detail::AttributeStorage *entryName = nullptr);

  /// The arena that holds operations, blocks and uniqued storage.
  dravn::BumpPtrAllocator &getAllocator() { return *arena; }

  // Diagnostics.
  using DiagnosticHandler = std::function<void(const Diagnostic &)>;
  /// Replaces the handler; returns the previous one. The default handler
  /// prints "FILE:LINE:COL: error: MESSAGE", the source line and a caret to
  /// standard error.
  DiagnosticHandler setDiagnosticHandler(DiagnosticHandler handler);
  void emitDiagnostic(const Diagnostic &diagnostic);
  /// Writes a diagnostic in the default form.
  void printDiagnostic(const Diagnostic &diagnostic,
                       dravn::raw_ostream &os) const;
  void setDiagnosticColors(bool enabled) { diagnosticColors = enabled; }
  InFlightDiagnostic emitError(Location location) {
    return InFlightDiagnostic(this, location);
  }

  /// Claims the scratch word of every value of the context for the caller,
  /// who must call releaseValueScratch after; false while another holds it
  /// (on any thread), in which case the words are not to be touched.
  bool tryClaimValueScratch();
  void releaseValueScratch();

  // Source buffers, kept for the lines that diagnostics show.
  uint32_t addSourceBuffer(std::string name, std::string text);
  const SourceBuffer *getSourceBuffer(uint32_t id) const;

private:
  const detail::AttributeStorage *getAttribute(detail::AttrKey &key);

  struct Impl;
  std::unique_ptr<dravn::BumpPtrAllocator> arena;
  std::unique_ptr<Impl> impl;
  bool diagnosticColors = false;
};

/// While it lives, every diagnostic emitted on this thread first flushes
/// `stream`: a writer that buffers its output keeps the text it wrote before
/// a diagnostic ahead of that diagnostic. Per thread, so that writers on
/// other threads sharing the context are not affected. Of nested ones, the
/// innermost is flushed.
class FlushBeforeDiagnostics {
public:
  explicit FlushBeforeDiagnostics(dravn::raw_ostream &stream);
  ~FlushBeforeDiagnostics();
  FlushBeforeDiagnostics(const FlushBeforeDiagnostics &) = delete;
  FlushBeforeDiagnostics &operator=(const FlushBeforeDiagnostics &) = delete;

private:
  dravn::raw_ostream *previous;
};

template <typename... DialectTys> void DialectRegistry::insert() {
  (insert(dravn::TypeID::get<DialectTys>(), DialectTys::getDialectNamespace(),
          [](ZORVContext *context) -> Dialect * {
            return context->getOrLoadDialect<DialectTys>();
          }),
   ...);
}

} // namespace zorv

#endif
