//===- ExportSMTLIB.cpp - Writing SMT dialect programs as SMT-LIB 2 ------===//
//
// Each solver scope is written in two passes over its body. The first checks
// that the body holds well-formed SMT operations only and declares the
// uninterpreted sorts; the second writes the statements. An assertion prints
// its expression with a worklist: every value is bound once, to a fresh let
// name or, when it has one use and the options ask for it, to the text of
// its whole term, which its user then writes in place.
//
//===----------------------------------------------------------------------===//
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"

#include "Rope.h"
#include "SMTLIBSymbols.h"
#include "SolverLimits.h"
#include "ScopeWalk.h"
#include "ValueBindings.h"

#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/Visitors.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Support/IndentedOstream.h"
#include "zorv/Support/Namespace.h"
#include "zorv/Tools/Translation.h"

#include "dravn/Allocator.h"
#include "dravn/CommandLine.h"
#include "dravn/DenseMap.h"
#include "dravn/OutOfMemory.h"
#include "dravn/SmallVector.h"
#include "dravn/StackSpace.h"
#include "dravn/raw_ostream.h"

#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace zorv;
using namespace zorv::smt;
using dravn::failure;
using dravn::LogicalResult;
using dravn::StringRef;
using dravn::success;

namespace {

//===----------------------------------------------------------------------===//
// Shared state
//===----------------------------------------------------------------------===//

using smt::detail::ValueText;
using ValueNameTable = smt::detail::ValueBindings;
using ValueNameScope = smt::detail::ValueBindings::Scope;

/// How deeply quantifiers may nest in one expression. Each level costs a
/// few recursive calls, and this bound keeps them far from the end of an
/// ordinary thread stack, sanitizers included.
constexpr unsigned maxQuantifierDepth = 1000;

/// What the solver scopes of one export call share.
struct ExportState {
  smt::detail::NestedScopeChains chains;
  dravn::StackSpace stack;
  /// The caller's stream, which the indenting stream of the export wraps.
  dravn::raw_ostream &sink;
};

/// What the first pass learns about one solver scope and the second needs.
struct ScopeState {
  /// Every block in the scope, its body included. A value defined in any
  /// other block cannot be named in the scope's script.
  dravn::DenseSet<const Block *> blocks;
  /// The uninterpreted sorts declared, in order, with their arities. A
  /// reset forgets them, so they are declared again after every reset.
  std::vector<std::pair<StringRef, uint32_t>> sorts;
};

void writeSortDeclaration(raw_indented_ostream &out, StringRef identifier,
                          uint32_t arity) {
  out << "(declare-sort ";
  smt::detail::writeSymbol(out, identifier);
  out << " " << arity << ")\n";
}

/// The context of printing one expression.
struct VisitorInfo {
  /// Where text goes.
  raw_indented_ostream &out;
  /// The texts that stand for values.
  ValueNameTable &nameTable;
  /// The column at which the expression begins.
  unsigned indentWidth;
  /// Let-bindings opened through this record and not yet closed.
  unsigned openLetCount;
  /// The rope that `out` writes into while a term is rendered for
  /// inlining; null when `out` leads to the script.
  smt::detail::RopeBuilder *rope = nullptr;
  /// While a term is printed: where the numbers of its operation's
  /// operands begin in the expression visitor's operand list.
  uint32_t operandBase = 0;
  /// The stream that `out` wraps, when known. `out` is unbuffered, so a
  /// line whose layout is known can go here directly, in one write.
  dravn::raw_ostream *sink = nullptr;
};

/// Reports, on `op`, why `name` cannot be written as a symbol. `what` says
/// which name of the operation it is.
LogicalResult checkSymbolName(Operation *op, StringRef name,
                              const dravn::Twine &what) {
  switch (smt::detail::getSymbolProblem(name)) {
  case smt::detail::SymbolProblem::None:
    return success();
  case smt::detail::SymbolProblem::Unquotable:
    return op->emitError() << what
                           << " cannot be an SMT-LIB symbol: it holds '|', "
                              "'\\' or a control character";
  case smt::detail::SymbolProblem::SolverReserved:
    return op->emitError() << what
                           << " cannot be an SMT-LIB symbol: it begins with "
                              "'@' or '.'";
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Sorts
//===----------------------------------------------------------------------===//

/// One part of a sort's text, waiting to be written.
struct SortPart {
  enum class Kind { Text, Symbol, Number, Type } kind;
  StringRef text;
  int64_t number = 0;
  Type type;
};
using SortParts = dravn::SmallVector<SortPart, 8>;

/// Writes SMT dialect types as SMT-LIB sorts. Types nest without bound, so
/// each visit only queues the parts of its text, and print writes the queue
/// in order.
class TypeVisitor : public SMTTypeVisitor<TypeVisitor, void, SortParts &> {
public:
  explicit TypeVisitor(const SMTEmissionOptions &options) : options(options) {}

  void print(Type type, raw_indented_ostream &out) {
    // The queue is a stack whose top is the next part to write.
    SortParts parts;
    parts.push_back(typePart(type));
    while (!parts.empty()) {
      SortPart part = parts.back();
      parts.pop_back();
      switch (part.kind) {
      case SortPart::Kind::Text:
        out << part.text;
        break;
      case SortPart::Kind::Symbol:
        smt::detail::writeSymbol(out, part.text);
        break;
      case SortPart::Kind::Number:
        out << part.number;
        break;
      case SortPart::Kind::Type:
        dispatchSMTTypeVisitor(part.type, parts);
        break;
      }
    }
  }

  // Each visit pushes its parts last first.
  void visitSMTType(BoolType, SortParts &parts) { parts.push_back(text("Bool")); }
  void visitSMTType(IntType, SortParts &parts) { parts.push_back(text("Int")); }
  void visitSMTType(BitVectorType type, SortParts &parts) {
    parts.push_back(text(")"));
    parts.push_back({SortPart::Kind::Number, {}, type.getWidth(), {}});
    parts.push_back(text("(_ BitVec "));
  }
  void visitSMTType(ArrayType type, SortParts &parts) {
    parts.push_back(text(")"));
    parts.push_back(typePart(type.getRangeType()));
    parts.push_back(text(" "));
    parts.push_back(typePart(type.getDomainType()));
    parts.push_back(text("(Array "));
  }
  void visitSMTType(SMTFuncType type, SortParts &parts) {
    parts.push_back(typePart(type.getRangeType()));
    parts.push_back(text(") "));
    TypeRange domain = type.getDomainTypes();
    for (size_t i = domain.size(); i-- > 0;) {
      parts.push_back(typePart(domain[i]));
      if (i)
        parts.push_back(text(" "));
    }
    parts.push_back(text("("));
  }
  void visitSMTType(SortType type, SortParts &parts) {
    TypeRange params = type.getSortParams();
    if (params.empty()) {
      parts.push_back(symbol(type.getIdentifier().getValue()));
      return;
    }
    parts.push_back(text(")"));
    for (size_t i = params.size(); i-- > 0;) {
      parts.push_back(typePart(params[i]));
      parts.push_back(text(" "));
    }
    parts.push_back(symbol(type.getIdentifier().getValue()));
    parts.push_back(text("("));
  }
  // Only SMT types reach the printer: the verifier admits no other type
  // where a sort is written.
  void visitInvalidSMTType(Type, SortParts &) {}

  const SMTEmissionOptions &options;

private:
  static SortPart text(StringRef text) {
    return {SortPart::Kind::Text, text, 0, {}};
  }
  static SortPart symbol(StringRef name) {
    return {SortPart::Kind::Symbol, name, 0, {}};
  }
  static SortPart typePart(Type type) {
    return {SortPart::Kind::Type, {}, 0, type};
  }
};

//===----------------------------------------------------------------------===//
// First pass: SMT operations only, well-formed, and their sorts declared
//===----------------------------------------------------------------------===//

/// Why `type`, or a type nested in it, cannot be written; null when it
/// can. `checked` holds types found sound before.
const char *findTypeProblem(Type type, dravn::DenseSet<Type> &checked) {
  dravn::SmallVector<Type, 8> stack{type};
  while (!stack.empty()) {
    Type t = stack.back();
    stack.pop_back();
    if (!t)
      return "a type is missing";
    if (!checked.insert(t).second)
      continue;
    const zorv::detail::TypeStorage *storage = t.getImpl();
    switch (t.getKind()) {
    case TypeKind::Integer:
    case TypeKind::Bool:
    case TypeKind::Int:
      continue;
    case TypeKind::BitVector:
      if (storage->width < 1)
        return "bit-vector width must be at least 1";
      continue;
    case TypeKind::Array:
      if (storage->numParams != 2)
        return "array type must have a domain and a range";
      break;
    case TypeKind::Func:
      if (storage->numParams < 1)
        return "function type must have a range";
      break;
    case TypeKind::Sort:
      if (!storage->identifier ||
          !Attribute(storage->identifier).isa<StringAttr>())
        return "sort type must have a string identifier";
      break;
    }
    for (uint32_t i = 0; i < storage->numParams; ++i) {
      // SMT-LIB is first order: a function is no sort of an argument, a
      // result, an array or a sort parameter.
      if (storage->params[i] && storage->params[i]->kind == TypeKind::Func)
        return "a function type cannot be part of another type";
      stack.push_back(Type(storage->params[i]));
    }
  }
  return nullptr;
}

bool hasNoTerm(Operation *op);

/// Whether `value` is a literal, or a constant array (whose own element
/// the pass checks where it meets that array): cvc5 takes nothing else as
/// the element of a constant array.
bool isConstantTerm(Value value) {
  Operation *def = value.getDefiningOp();
  return def && (isa<BoolConstantOp>(def) || isa<IntConstantOp>(def) ||
                 isa<BVConstantOp>(def) || isa<ArrayBroadcastOp>(def));
}

/// The first pass over one solver scope: rejects operations that are not
/// SMT or not well-formed, and writes a declare-sort line for every
/// uninterpreted sort that the scope's types contain.
class SortDeclarationPass {
public:
  SortDeclarationPass(raw_indented_ostream &out, ScopeState &scope)
      : out(out), scope(scope) {}

  LogicalResult checkOperation(Operation *op);
  zorv::WalkResult visit(Operation *op);

  /// The results and block arguments of the operations visited: the values
  /// that the second pass may name.
  size_t getValueCount() const { return valueCount; }

private:
  LogicalResult checkTypes(Operation *op);
  LogicalResult declareSortsIn(Type type, Operation *op);
  LogicalResult declareSort(SortType sort, Operation *op);

  raw_indented_ostream &out;
  ScopeState &scope;
  /// The arity of every sort identifier declared in this scope.
  dravn::DenseMap<StringAttr, uint32_t> arities;
  /// Why `type` cannot be written, or null.
  const char *typeProblem(Type type) {
    // Most operations of a scope share one type: the last one found sound
    // needs no probe of the set.
    if (type && type == lastSoundType)
      return nullptr;
    const char *problem = findTypeProblem(type, soundTypes);
    if (!problem)
      lastSoundType = type;
    return problem;
  }

  dravn::DenseSet<Type> soundTypes;
  Type lastSoundType;
  dravn::DenseSet<Type> typesDeclared;
  /// The last type whose sorts were all declared.
  Type lastDeclaredType;
  size_t valueCount = 0;
};

LogicalResult SortDeclarationPass::checkTypes(Operation *op) {
  for (unsigned i = 0; i < op->getNumResults(); ++i) {
    Type type = op->getResult(i).getType();
    if (const char *problem = typeProblem(type))
      return op->emitError() << "result " << i << " has an invalid type: "
                             << problem;
    // Only a declared function can be applied; a function-valued term,
    // such as an ite of two functions, has no SMT-LIB form.
    if (type.isa<SMTFuncType>() && getSMTOpcode(op) && !hasNoTerm(op))
      return op->emitError() << "result " << i << " has an invalid type: "
                             << "only a declaration can be a function";
  }
  for (unsigned i = 0; i < op->getNumOperands(); ++i)
    if (const char *problem =
            typeProblem(op->getOperand(i).getType()))
      return op->emitError() << "operand " << i << " has an invalid type: "
                             << problem;
  for (unsigned r = 0; r < op->getNumRegions(); ++r)
    for (Block &block : op->getRegion(r))
      for (unsigned i = 0; i < block.getNumArguments(); ++i)
        if (const char *problem =
                typeProblem(block.getArgument(i).getType()))
          return op->emitError() << "argument " << i << " of a block of region "
                                 << r << " has an invalid type: " << problem;
  return success();
}

/// Checks `op` as the verifier would before anything reads its operands,
/// attributes or regions, so that the export is safe on IR that was never
/// verified.
LogicalResult SortDeclarationPass::checkOperation(Operation *op) {
  if (failed(checkTypes(op)))
    return failure();
  if (auto verify = op->getName().getInfo()->verify)
    return verify(op);
  return success();
}

LogicalResult SortDeclarationPass::declareSort(SortType sort, Operation *op) {
  StringAttr identifier = sort.getIdentifier();
  auto arity = uint32_t(sort.getSortParams().size());
  auto [entry, inserted] = arities.try_emplace(identifier, arity);
  if (!inserted) {
    if (entry->second != arity)
      return op->emitError(
          "uninterpreted sorts with same identifier but different arity found");
    return success();
  }

  StringRef name = identifier.getValue();
  if (failed(checkSymbolName(op, name, "sort identifier")))
    return failure();
  if (smt::detail::isPredefinedSortName(name))
    return op->emitError() << "sort identifier '" << name
                           << "' names a predefined sort";
  if (smt::detail::isPredefinedFunctionName(name))
    return op->emitError() << "sort identifier '" << name
                           << "' names a predefined function";
  if (smt::detail::isUnquotableReservedWord(name))
    return op->emitError() << "sort identifier '" << name
                           << "' is a reserved word that cannot be quoted";

  scope.sorts.emplace_back(name, arity);
  writeSortDeclaration(out, name, arity);
  return success();
}

/// Declares the sorts in `type` depth first, left to right, each sort
/// before its parameters.
LogicalResult SortDeclarationPass::declareSortsIn(Type type, Operation *op) {
  if (type && type == lastDeclaredType)
    return success();
  dravn::SmallVector<Type, 8> stack{type};
  while (!stack.empty()) {
    Type t = stack.back();
    stack.pop_back();
    // A type handled before declares nothing new and passes every arity
    // check again: recorded arities never change.
    if (!typesDeclared.insert(t).second)
      continue;
    if (auto sort = t.dyn_cast<SortType>())
      if (failed(declareSort(sort, op)))
        return failure();
    const zorv::detail::TypeStorage *storage = t.getImpl();
    for (uint32_t i = storage->numParams; i-- > 0;)
      stack.push_back(Type(storage->params[i]));
  }
  lastDeclaredType = type;
  return success();
}

zorv::WalkResult SortDeclarationPass::visit(Operation *op) {
  Dialect *dialect = op->getDialect();
  if (!dialect || dialect->getTypeID() != dravn::TypeID::get<SMTDialect>()) {
    op->emitError("solver must not contain any non-SMT operations");
    return zorv::WalkResult::interrupt();
  }
  if (failed(checkOperation(op)))
    return zorv::WalkResult::interrupt();
  if (isa<ArrayBroadcastOp>(op) && !isConstantTerm(op->getOperand(0))) {
    op->emitError("the value of a constant array must be a constant");
    return zorv::WalkResult::interrupt();
  }

  valueCount += op->getNumResults();
  for (Region &region : op->getRegions())
    for (Block &block : region) {
      scope.blocks.insert(&block);
      valueCount += block.getNumArguments();
    }

  for (unsigned i = 0; i < op->getNumResults(); ++i)
    if (failed(declareSortsIn(op->getResult(i).getType(), op)))
      return zorv::WalkResult::interrupt();
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (unsigned i = 0; i < block.getNumArguments(); ++i)
        if (failed(declareSortsIn(block.getArgument(i).getType(), op)))
          return zorv::WalkResult::interrupt();
  return zorv::WalkResult::advance();
}

//===----------------------------------------------------------------------===//
// Operator forms
//===----------------------------------------------------------------------===//

/// How an operation's term is laid out around its operands.
enum class Shape : uint8_t {
  /// The operation has no term: constants and declarations are named by
  /// the statement pass, statements define nothing that is printed.
  NoTerm,
  Unary,    // (N a)
  Binary,   // (N a b)
  Ternary,  // (N a b c)
  Variadic, // (N a ...), every operand
  /// Written by a visit of its own.
  Special,
};

struct OperatorForm {
  SMTOpcode opcode;
  Shape shape;
  const char *name;
};

constexpr OperatorForm operatorForms[] = {
    {SMTOpcode::BVNegOp, Shape::Unary, "bvneg"},
    {SMTOpcode::BVNotOp, Shape::Unary, "bvnot"},
    {SMTOpcode::BVAddOp, Shape::Binary, "bvadd"},
    {SMTOpcode::BVMulOp, Shape::Binary, "bvmul"},
    {SMTOpcode::BVURemOp, Shape::Binary, "bvurem"},
    {SMTOpcode::BVSRemOp, Shape::Binary, "bvsrem"},
    {SMTOpcode::BVSModOp, Shape::Binary, "bvsmod"},
    {SMTOpcode::BVShlOp, Shape::Binary, "bvshl"},
    {SMTOpcode::BVLShrOp, Shape::Binary, "bvlshr"},
    {SMTOpcode::BVAShrOp, Shape::Binary, "bvashr"},
    {SMTOpcode::BVUDivOp, Shape::Binary, "bvudiv"},
    {SMTOpcode::BVSDivOp, Shape::Binary, "bvsdiv"},
    {SMTOpcode::BVAndOp, Shape::Binary, "bvand"},
    {SMTOpcode::BVOrOp, Shape::Binary, "bvor"},
    {SMTOpcode::BVXOrOp, Shape::Binary, "bvxor"},
    {SMTOpcode::ConcatOp, Shape::Binary, "concat"},
    {SMTOpcode::IntAddOp, Shape::Variadic, "+"},
    {SMTOpcode::IntMulOp, Shape::Variadic, "*"},
    {SMTOpcode::IntSubOp, Shape::Binary, "-"},
    {SMTOpcode::IntDivOp, Shape::Binary, "div"},
    {SMTOpcode::IntModOp, Shape::Binary, "mod"},
    {SMTOpcode::EqOp, Shape::Variadic, "="},
    {SMTOpcode::DistinctOp, Shape::Variadic, "distinct"},
    {SMTOpcode::IteOp, Shape::Ternary, "ite"},
    {SMTOpcode::NotOp, Shape::Unary, "not"},
    {SMTOpcode::AndOp, Shape::Variadic, "and"},
    {SMTOpcode::OrOp, Shape::Variadic, "or"},
    {SMTOpcode::XOrOp, Shape::Variadic, "xor"},
    {SMTOpcode::ImpliesOp, Shape::Binary, "=>"},
    {SMTOpcode::ArrayStoreOp, Shape::Ternary, "store"},
    {SMTOpcode::ArraySelectOp, Shape::Binary, "select"},
    {SMTOpcode::ExtractOp, Shape::Special, nullptr},
    {SMTOpcode::RepeatOp, Shape::Special, nullptr},
    {SMTOpcode::BVCmpOp, Shape::Special, nullptr},
    {SMTOpcode::IntCmpOp, Shape::Special, nullptr},
    {SMTOpcode::ApplyFuncOp, Shape::Special, nullptr},
    {SMTOpcode::ArrayBroadcastOp, Shape::Special, nullptr},
    {SMTOpcode::ForallOp, Shape::Special, nullptr},
    {SMTOpcode::ExistsOp, Shape::Special, nullptr},
};

/// The forms by opcode; classes without a row have no term.
constexpr auto formsByOpcode = [] {
  std::array<OperatorForm, size_t(SMTOpcode::NumOpcodes)> table{};
  for (OperatorForm &form : table)
    form = {SMTOpcode::NumOpcodes, Shape::NoTerm, nullptr};
  for (const OperatorForm &form : operatorForms)
    table[size_t(form.opcode)] = form;
  return table;
}();

/// Whether `op` is of an SMT class that has no term of its own.
bool hasNoTerm(Operation *op) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(op);
  return opcode && formsByOpcode[size_t(*opcode)].shape == Shape::NoTerm;
}

/// How many operands the term of `op` in one of the plain forms writes;
/// none for a form without a term or with a visit of its own.
std::optional<unsigned> plainOperandCount(const OperatorForm &form,
                                          Operation *op) {
  switch (form.shape) {
  case Shape::NoTerm:
  case Shape::Special:
    return std::nullopt;
  case Shape::Unary:
    return 1;
  case Shape::Binary:
    return 2;
  case Shape::Ternary:
    return 3;
  case Shape::Variadic:
    return op->getNumOperands();
  }
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Expressions
//===----------------------------------------------------------------------===//

/// One value waiting to be printed, with the operation that uses it (the
/// place to report a value that cannot be printed).
struct WorkItem {
  Value value;
  Operation *user;
  /// Whether its operands have been queued already.
  bool expanded = false;
  /// Whether `id` holds the value's number in the name table already.
  bool numbered = false;
  ValueNameTable::Id id = 0;
  /// Once expanded: where the numbers of its operands begin in the
  /// expression visitor's operand list.
  uint32_t firstOperand = 0;
};
using Worklist = dravn::SmallVector<WorkItem, 6>;

/// What a forall or an exists is printed from.
struct QuantifierParts {
  StringRef keyword;
  bool noPattern;
  uint32_t weight;
  ArrayAttr boundVarNames;
  Block *body;
  dravn::MutableArrayRef<Region> patterns;
};

template <typename OpTy>
QuantifierParts getQuantifierParts(OpTy op, StringRef keyword) {
  // The first pass verified the quantifier: a body block that binds at
  // least one variable, a name for each variable if names are given, and
  // pattern blocks with no more arguments than the body.
  return {keyword,           op.getNoPattern(),      op.getWeight(),
          op.getBoundVarNames(), &op.getBody().front(), op.getPatterns()};
}

QuantifierParts getQuantifierParts(Operation *op) {
  if (isa<ForallOp>(op))
    return getQuantifierParts(ForallOp(op), "forall");
  return getQuantifierParts(ExistsOp(op), "exists");
}

/// A quantifier being printed. Everything bound while it is printed lands
/// in its scope.
struct QuantifierState {
  QuantifierState(const QuantifierParts &parts, raw_indented_ostream &out,
                  ValueNameTable &nameTable, unsigned width,
                  smt::detail::RopeBuilder *rope)
      : parts(parts), scope(nameTable), out(out), nameTable(nameTable),
        width(width), rope(rope) {}

  QuantifierParts parts;
  ValueNameScope scope;
  raw_indented_ostream &out;
  ValueNameTable &nameTable;
  /// The column at which the quantifier begins.
  unsigned width;
  smt::detail::RopeBuilder *rope;
  bool annotated = false;
  /// The bound variables' names, as written.
  dravn::SmallVector<StringRef, 4> boundNames;
  /// The worklist and context of the body or of the current pattern term.
  Worklist worklist;
  std::optional<VisitorInfo> exprInfo;
  /// The lets of the body or of a pattern term are closed at its end, so
  /// what it binds must not outlive it: a later term that needs the same
  /// value prints it again.
  std::optional<ValueNameScope> exprScope;

  void startExpression(Value root, Operation *user) {
    exprScope.reset();
    exprScope.emplace(nameTable);
    worklist.push_back({root, user});
    exprInfo.emplace(VisitorInfo{out, nameTable, width + 8, 0, rope});
  }
  void endExpression() { exprScope.reset(); }
};

/// The stream that renders one inlined term into its rope.
struct InlinedTerm {
  explicit InlinedTerm(const VisitorInfo &user)
      : info{stream, user.nameTable, user.indentWidth, user.openLetCount,
             &rope} {}
  smt::detail::RopeBuilder rope;
  raw_indented_ostream stream{rope};
  VisitorInfo info;
};

class ExpressionVisitor
    : public SMTOpVisitor<ExpressionVisitor, LogicalResult, VisitorInfo &> {
public:
  ExpressionVisitor(const SMTEmissionOptions &options, Namespace &names,
                    const ScopeState &scope, dravn::StackSpace &stack)
      : options(options), typeVisitor(options), names(names), scope(scope),
        stack(stack) {}

  /// Binds every value on the worklist, writing the let-bindings it needs
  /// to `info.out`. The caller then writes each value's text and closes
  /// `info.openLetCount` lets.
  LogicalResult printExpression(Worklist &worklist, VisitorInfo &info);

  /// Writes the text that stands for the bound `value`.
  void writeValue(Value value, VisitorInfo &info) {
    writeText(info.nameTable.lookup(value), info);
  }
  /// Writes the text of operand `index` of the operation whose term is
  /// being printed: its number is known, so no lookup by value is needed.
  void writeOperand(unsigned index, VisitorInfo &info) {
    writeText(info.nameTable.lookup(operandIds[info.operandBase + index]),
              info);
  }

  /// Where the ropes of inlined terms are allocated; set while an
  /// assertion is printed.
  void setRopeArena(dravn::BumpPtrAllocator *arena) { ropeArena = arena; }

  using SMTOpVisitor::visitSMTOp;
  LogicalResult visitSMTOp(ExtractOp op, VisitorInfo &info);
  LogicalResult visitSMTOp(RepeatOp op, VisitorInfo &info);
  LogicalResult visitSMTOp(BVCmpOp op, VisitorInfo &info);
  LogicalResult visitSMTOp(IntCmpOp op, VisitorInfo &info);
  LogicalResult visitSMTOp(ApplyFuncOp op, VisitorInfo &info);
  LogicalResult visitSMTOp(ArrayBroadcastOp op, VisitorInfo &info);
  LogicalResult visitSMTOp(ForallOp op, VisitorInfo &info) {
    return printQuantifier(op, info.out, info.nameTable, info.indentWidth,
                           info.rope);
  }
  LogicalResult visitSMTOp(ExistsOp op, VisitorInfo &info) {
    return printQuantifier(op, info.out, info.nameTable, info.indentWidth,
                           info.rope);
  }
  /// Every class with a plain form, and the classes without a term.
  LogicalResult visitUnhandledSMTOp(Operation *op, VisitorInfo &info);
  LogicalResult visitInvalidSMTOp(Operation *op, VisitorInfo &) {
    return op->emitOpError("unknown SMT node");
  }

  template <typename OpTy>
  LogicalResult printBinaryOp(OpTy, StringRef name, VisitorInfo &info) {
    info.out << "(" << name << " ";
    writeOperand(0, info);
    info.out << " ";
    writeOperand(1, info);
    info.out << ")";
    return success();
  }

  const SMTEmissionOptions &options;
  TypeVisitor typeVisitor;
  Namespace &names;

private:
  // Quantifiers print their bodies and patterns through printExpression,
  // so each level of quantifier nesting puts printExpression, bindLet or
  // bindInlined, printQuantifier and printQuantifierBody on the stack once
  // more. These functions keep their frames small: the work that needs
  // locals of its own is done by helpers that return before the recursion,
  // what must live across it is on the heap, and the operation dispatch,
  // whose frame has a case for every class, is never on that path.

  void writeText(const ValueText *text, VisitorInfo &info);

  enum class Step { Failed, Dropped, Queued, Ready };
  Step examineTop(Worklist &worklist, VisitorInfo &info);
  LogicalResult checkPrintable(const WorkItem &item);
  static LogicalResult reportCycle(Operation *user) {
    return user->emitError(
        "uses a value whose definition depends on this operation");
  }
  static LogicalResult reportRemoved(Operation *user) {
    return user->emitError(
        "uses a declaration that an earlier reset or pop removed");
  }

  LogicalResult bindInlined(ValueNameTable::Id id, uint32_t firstOperand,
                            Operation *def, VisitorInfo &info);
  void recordInlined(ValueNameTable::Id id, InlinedTerm &term,
                     VisitorInfo &info);
  LogicalResult bindLet(ValueNameTable::Id id, uint32_t firstOperand,
                        Operation *def, VisitorInfo &info);
  unsigned openLet(ValueNameTable::Id id, VisitorInfo &info);
  void closeLet(VisitorInfo &info);
  void finishLet(VisitorInfo &info);
  bool assemblePlainTerm(Operation *def, uint32_t firstOperand,
                         const ValueNameTable &table);
  LogicalResult printPlainTerm(Operation *def, uint32_t firstOperand,
                               VisitorInfo &info, unsigned width);

  static bool isQuantifier(Operation *op) {
    return isa<ForallOp>(op) || isa<ExistsOp>(op);
  }
  LogicalResult printQuantifier(Operation *op, raw_indented_ostream &out,
                                ValueNameTable &nameTable, unsigned width,
                                smt::detail::RopeBuilder *rope);
  LogicalResult printQuantifierBody(QuantifierState &state);
  LogicalResult checkQuantifier(Operation *op, const QuantifierParts &parts);
  QuantifierState *openQuantifier(Operation *op, raw_indented_ostream &out,
                                  ValueNameTable &nameTable, unsigned width,
                                  smt::detail::RopeBuilder *rope);
  void closeBody(QuantifierState &state);
  Operation *openPattern(QuantifierState &state, size_t index);
  void openTerm(QuantifierState &state, Value term, Operation *yield);
  void closeTerm(QuantifierState &state, Value term);
  void closeQuantifier(QuantifierState &state);

  const ScopeState &scope;
  const Block *lastBlockInScope = nullptr;
  dravn::StackSpace &stack;
  dravn::BumpPtrAllocator *ropeArena = nullptr;
  unsigned quantifierDepth = 0;
  /// The numbers of the operands of every expanded value on the worklists,
  /// each value's after those of the values below it: a value is bound,
  /// and its numbers dropped, before any value below it.
  std::vector<ValueNameTable::Id> operandIds;
  /// Reused for every let that is written in one piece.
  std::string termText, letText;
  /// Reused for the plain texts of a term that holds ropes.
  std::string pieceText;
};

void ExpressionVisitor::writeText(const ValueText *text, VisitorInfo &info) {
  if (!text)
    return;
  if (!text->rope) {
    info.out << text->text;
    return;
  }
  if (!info.rope) {
    smt::detail::writeRope(text->rope, info.out);
    return;
  }
  // The rope's first line continues this one, indented as any text would
  // be that starts a line.
  if (info.out.isIndentPending())
    info.out.indentTo(info.out.getLineIndent());
  info.rope->appendRope(text->rope, info.out.getLineIndent());
}

/// Reports a value that has no text and cannot be given one.
LogicalResult ExpressionVisitor::checkPrintable(const WorkItem &item) {
  Value value = item.value;
  const Block *block = value.getParentBlock();
  // Most values of an expression are defined in one block: the last one
  // found in the scope needs no probe of the set.
  if (!block || (block != lastBlockInScope && !scope.blocks.contains(block)))
    return item.user->emitError("uses a value defined outside the solver scope");
  lastBlockInScope = block;
  Operation *def = value.getDefiningOp();
  if (!def)
    return item.user->emitError() << "uses block argument "
                                  << value.getIndex()
                                  << ", which no enclosing quantifier binds";
  if (hasNoTerm(def)) {
    if (isa<BV2IntOp>(def) || isa<Int2BVOp>(def))
      return def->emitError("operation not supported for SMTLIB emission");
    return item.user->emitError("uses a value before its definition");
  }
  return success();
}

/// Drops the top of the worklist when it is bound, or queues its unbound
/// operands, or finds it ready to be bound.
ExpressionVisitor::Step ExpressionVisitor::examineTop(Worklist &worklist,
                                                      VisitorInfo &info) {
  WorkItem &item = worklist.back();
  if (item.expanded)
    return Step::Ready;
  ValueNameTable &table = info.nameTable;
  ValueNameTable::Id id = item.numbered ? item.id : table.numberOf(item.value);
  // A let name is bound before its term is printed, so a term that reaches
  // its own value finds it bound.
  if (table.isInProgress(id)) {
    (void)reportCycle(item.user);
    return Step::Failed;
  }
  if (const ValueText *text = table.lookup(id)) {
    if (text->removed) {
      (void)reportRemoved(item.user);
      return Step::Failed;
    }
    worklist.pop_back();
    return Step::Dropped;
  }
  if (failed(checkPrintable(item)))
    return Step::Failed;
  item.expanded = true;
  item.numbered = true;
  item.id = id;
  item.firstOperand = uint32_t(operandIds.size());
  table.setInProgress(id, true);
  Operation *def = item.value.getDefiningOp();
  bool queued = false;
  // `item` is not used below: queuing may move the worklist.
  for (unsigned i = 0, e = def->getNumOperands(); i < e; ++i) {
    Value operand = def->getOperand(i);
    ValueNameTable::Id operandId = table.numberOf(operand);
    operandIds.push_back(operandId);
    if (table.isInProgress(operandId)) {
      (void)reportCycle(def);
      return Step::Failed;
    }
    if (const ValueText *text = table.lookup(operandId)) {
      if (text->removed) {
        (void)reportRemoved(def);
        return Step::Failed;
      }
      continue;
    }
    // The operand is expanded soon, and the numbers of its own operands
    // are then looked up: their slots are mostly not in the cache yet.
    if (Operation *operandDef = operand.getDefiningOp())
      for (unsigned j = 0, n = operandDef->getNumOperands(); j < n && j < 4;
           ++j)
        table.prefetch(operandDef->getOperand(j));
    worklist.push_back({operand, def, false, true, operandId});
    queued = true;
  }
  return queued ? Step::Queued : Step::Ready;
}

LogicalResult ExpressionVisitor::printExpression(Worklist &worklist,
                                                 VisitorInfo &info) {
  while (!worklist.empty()) {
    switch (examineTop(worklist, info)) {
    case Step::Failed:
      return failure();
    case Step::Dropped:
    case Step::Queued:
      continue;
    case Step::Ready:
      break;
    }
    // Every operand of the top value is bound now. (Nested calls work on
    // worklists of their own, so the reference stays valid.)
    WorkItem &top = worklist.back();
    Operation *def = top.value.getDefiningOp();
    ValueNameTable::Id id = top.id;
    uint32_t firstOperand = top.firstOperand;
    if (options.inlineSingleUseValues && top.value.hasOneUse()) {
      if (failed(bindInlined(id, firstOperand, def, info)))
        return failure();
    } else if (failed(bindLet(id, firstOperand, def, info))) {
      return failure();
    }
    info.nameTable.setInProgress(id, false);
    operandIds.resize(firstOperand);
    worklist.pop_back();
  }
  return success();
}

LogicalResult ExpressionVisitor::bindInlined(ValueNameTable::Id id,
                                             uint32_t firstOperand,
                                             Operation *def,
                                             VisitorInfo &info) {
  // On the heap, and freed by hand: a quantifier's term recurses while it
  // lives.
  auto *term = new InlinedTerm(info);
  term->info.operandBase = firstOperand;
  LogicalResult result =
      isQuantifier(def)
          ? printQuantifier(def, term->stream, info.nameTable,
                            info.indentWidth, &term->rope)
          : dispatchSMTOpVisitor(def, term->info);
  if (succeeded(result))
    recordInlined(id, *term, info);
  delete term;
  return result;
}

void ExpressionVisitor::recordInlined(ValueNameTable::Id id,
                                      InlinedTerm &term, VisitorInfo &info) {
  info.nameTable.insert(id, ValueText{{}, term.rope.finish(*ropeArena)});
}

LogicalResult ExpressionVisitor::bindLet(ValueNameTable::Id id,
                                         uint32_t firstOperand,
                                         Operation *def, VisitorInfo &info) {
  // Most lets are one line of plain texts: assembled here, the line costs
  // one write to the stream instead of a dozen. The text is what the
  // general path below writes piece by piece; none of it holds a line feed.
  if (!isQuantifier(def) &&
      assemblePlainTerm(def, firstOperand, info.nameTable)) {
    StringRef name = names.newName("tmp");
    info.nameTable.insert(id, ValueText{name});
    letText.assign("(let ((");
    letText.append(name.data(), name.size());
    letText.push_back(' ');
    letText.append(termText);
    letText.append("))\n");
    // When the line is mid-way and the next one keeps its indentation, the
    // stream would write the line as it is and then the blanks of the next:
    // both go straight to the sink in one piece.
    if (info.sink && !options.nestLetIndentation &&
        !info.out.isIndentPending() &&
        info.out.getLineIndent() == info.indentWidth) {
      letText.append(info.indentWidth, ' ');
      info.sink->write(letText.data(), letText.size());
      ++info.openLetCount;
      return success();
    }
    info.out.write(letText.data(), letText.size());
    finishLet(info);
    return success();
  }
  unsigned termWidth = openLet(id, info);
  LogicalResult result =
      isQuantifier(def)
          ? printQuantifier(def, info.out, info.nameTable, termWidth, info.rope)
          : printPlainTerm(def, firstOperand, info, termWidth);
  if (succeeded(result))
    closeLet(info);
  return result;
}

LogicalResult ExpressionVisitor::printPlainTerm(Operation *def,
                                                uint32_t firstOperand,
                                                VisitorInfo &info,
                                                unsigned width) {
  VisitorInfo term{info.out, info.nameTable, width, 0, info.rope,
                   firstOperand};
  return dispatchSMTOpVisitor(def, term);
}

/// Names `value`, writes the opening of its let and returns the column at
/// which its term begins.
unsigned ExpressionVisitor::openLet(ValueNameTable::Id id,
                                   VisitorInfo &info) {
  // The Namespace keeps the name's text for the whole solver scope.
  StringRef name = names.newName("tmp");
  info.nameTable.insert(id, ValueText{name});
  info.out << "(let ((" << name << " ";
  // The 8 is "(let ((" and the blank after the name.
  return info.indentWidth + unsigned(name.size()) + 8;
}

void ExpressionVisitor::closeLet(VisitorInfo &info) {
  info.out << "))\n";
  finishLet(info);
}

/// Moves on to the line after a let-binding.
void ExpressionVisitor::finishLet(VisitorInfo &info) {
  if (options.nestLetIndentation)
    info.indentWidth += 5;
  ++info.openLetCount;
  info.out.indentTo(info.indentWidth);
}

/// Lays out the term of `def` in `termText` if it has one of the plain
/// forms and all its operands have plain texts (no ropes); false, with
/// nothing else changed, otherwise.
bool ExpressionVisitor::assemblePlainTerm(Operation *def, uint32_t firstOperand,
                                          const ValueNameTable &table) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(def);
  if (!opcode)
    return false;
  const OperatorForm &form = formsByOpcode[size_t(*opcode)];
  std::optional<unsigned> operands = plainOperandCount(form, def);
  if (!operands)
    return false;
  unsigned count = *operands;
  termText.assign("(");
  termText.append(form.name);
  for (unsigned i = 0; i < count; ++i) {
    const ValueText *text = table.lookup(operandIds[firstOperand + i]);
    if (!text || text->rope)
      return false;
    termText.push_back(' ');
    termText.append(text->text.data(), text->text.size());
  }
  termText.push_back(')');
  return true;
}

LogicalResult ExpressionVisitor::visitUnhandledSMTOp(Operation *op,
                                                     VisitorInfo &info) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(op);
  if (!opcode)
    return visitInvalidSMTOp(op, info);
  const OperatorForm &form = formsByOpcode[size_t(*opcode)];
  std::optional<unsigned> operands = plainOperandCount(form, op);
  if (!operands)
    return success();
  unsigned count = *operands;
  // The first pass verified the operand count of every fixed shape. The
  // plain texts between ropes are gathered and written in one piece; none
  // of them holds a line feed, so the stream lays them out the same.
  pieceText.assign("(");
  pieceText.append(form.name);
  for (unsigned i = 0; i < count; ++i) {
    pieceText.push_back(' ');
    const ValueText *text =
        info.nameTable.lookup(operandIds[info.operandBase + i]);
    if (!text || !text->rope) {
      if (text)
        pieceText.append(text->text.data(), text->text.size());
      continue;
    }
    info.out.write(pieceText.data(), pieceText.size());
    pieceText.clear();
    writeText(text, info);
  }
  pieceText.push_back(')');
  info.out.write(pieceText.data(), pieceText.size());
  return success();
}

LogicalResult ExpressionVisitor::visitSMTOp(ExtractOp op, VisitorInfo &info) {
  uint32_t low = op.getLowBit();
  int64_t width = op.getType().cast<BitVectorType>().getWidth();
  int64_t high = int64_t(low) + width - 1;
  info.out << "((_ extract " << high << " " << low << ") ";
  writeOperand(0, info);
  info.out << ")";
  return success();
}

LogicalResult ExpressionVisitor::visitSMTOp(RepeatOp op, VisitorInfo &info) {
  info.out << "((_ repeat " << op.getCount() << ") ";
  writeOperand(0, info);
  info.out << ")";
  return success();
}

LogicalResult ExpressionVisitor::visitSMTOp(BVCmpOp op, VisitorInfo &info) {
  std::string name = "bv" + stringifyBVCmpPredicate(op.getPred()).str();
  return printBinaryOp(op, name, info);
}

LogicalResult ExpressionVisitor::visitSMTOp(IntCmpOp op, VisitorInfo &info) {
  switch (op.getPred()) {
  case IntPredicate::lt:
    return printBinaryOp(op, "<", info);
  case IntPredicate::le:
    return printBinaryOp(op, "<=", info);
  case IntPredicate::gt:
    return printBinaryOp(op, ">", info);
  case IntPredicate::ge:
    return printBinaryOp(op, ">=", info);
  }
  // The verifier admits only the four predicates.
  return op.emitError("unknown integer comparison predicate");
}

LogicalResult ExpressionVisitor::visitSMTOp(ApplyFuncOp op, VisitorInfo &info) {
  auto [funcStart, funcLength] = op.getODSOperandIndexAndLength(0);
  auto [argStart, argLength] = op.getODSOperandIndexAndLength(1);
  (void)funcLength;
  // A function without arguments is applied by its name alone: "(g)" is
  // not a term.
  if (argLength == 0) {
    writeOperand(funcStart, info);
    return success();
  }
  info.out << "(";
  writeOperand(funcStart, info);
  for (unsigned i = 0; i < argLength; ++i) {
    info.out << " ";
    writeOperand(argStart + i, info);
  }
  info.out << ")";
  return success();
}

LogicalResult ExpressionVisitor::visitSMTOp(ArrayBroadcastOp op,
                                            VisitorInfo &info) {
  info.out << "((as const ";
  typeVisitor.print(op.getType(), info.out);
  info.out << ") ";
  writeOperand(0, info);
  info.out << ")";
  return success();
}

LogicalResult ExpressionVisitor::printQuantifier(
    Operation *op, raw_indented_ostream &out, ValueNameTable &nameTable,
    unsigned width, smt::detail::RopeBuilder *rope) {
  QuantifierState *state = openQuantifier(op, out, nameTable, width, rope);
  if (!state)
    return failure();
  ++quantifierDepth;
  LogicalResult result = printQuantifierBody(*state);
  --quantifierDepth;
  // Closes the quantifier's scopes; those of nested quantifiers are closed
  // already.
  delete state;
  return result;
}

LogicalResult ExpressionVisitor::printQuantifierBody(QuantifierState &state) {
  if (failed(printExpression(state.worklist, *state.exprInfo)))
    return failure();
  closeBody(state);
  for (size_t r = 0; r < state.parts.patterns.size(); ++r) {
    Operation *yield = openPattern(state, r);
    for (unsigned t = 0; t < yield->getNumOperands(); ++t) {
      openTerm(state, yield->getOperand(t), yield);
      if (failed(printExpression(state.worklist, *state.exprInfo)))
        return failure();
      closeTerm(state, yield->getOperand(t));
    }
  }
  closeQuantifier(state);
  return success();
}

/// What a quantifier is checked for before any of it is written.
LogicalResult ExpressionVisitor::checkQuantifier(Operation *op,
                                                 const QuantifierParts &parts) {
  if (parts.noPattern)
    return op->emitError("no-pattern attribute not supported yet");
  if (quantifierDepth >= maxQuantifierDepth)
    return op->emitError() << "quantifiers nested more than "
                           << maxQuantifierDepth << " deep are not supported";
  // The limit holds on an ordinary stack; a thread given less must stop
  // before its stack runs out.
  if (stack.isBelow())
    return op->emitError() << "quantifiers nested " << quantifierDepth + 1
                           << " deep do not fit on this thread's stack";
  if (!parts.boundVarNames)
    return success();
  for (unsigned i = 0; i < parts.body->getNumArguments(); ++i)
    if (failed(checkSymbolName(
            op, parts.boundVarNames[i].cast<StringAttr>().getValue(),
            "bound variable name " + dravn::Twine(i))))
      return failure();
  return success();
}

/// Writes the quantifier up to its body and opens its scope; null after a
/// reported error, when nothing has been written.
QuantifierState *ExpressionVisitor::openQuantifier(
    Operation *op, raw_indented_ostream &out, ValueNameTable &nameTable,
    unsigned width, smt::detail::RopeBuilder *rope) {
  QuantifierParts parts = getQuantifierParts(op);
  if (failed(checkQuantifier(op, parts)))
    return nullptr;
  auto *state = new QuantifierState(parts, out, nameTable, width, rope);

  out << "(" << parts.keyword << " (";
  for (unsigned i = 0; i < parts.body->getNumArguments(); ++i) {
    BlockArgument arg = parts.body->getArgument(i);
    StringRef prefix = parts.boundVarNames
                           ? parts.boundVarNames[i].cast<StringAttr>().getValue()
                           : StringRef("tmp");
    state->boundNames.push_back(nameTable.keep(smt::detail::formatSymbol(
        smt::detail::newSymbolName(names, prefix))));
    state->nameTable.insert(arg, ValueText{state->boundNames.back()});
    if (i)
      out << " ";
    out << "(" << state->boundNames.back() << " ";
    typeVisitor.print(arg.getType(), out);
    out << ")";
  }
  out << ")\n";

  // The body's column is 8 to the right: "(forall " and "(exists " are 8
  // wide.
  state->annotated = parts.weight != 0 || !parts.patterns.empty();
  if (state->annotated) {
    out.indentTo(state->width + 8);
    out << "( ! ";
  } else {
    out.indentTo(state->width);
  }
  Operation *bodyYield = parts.body->getTerminator();
  state->startExpression(bodyYield->getOperand(0), bodyYield);
  return state;
}

void ExpressionVisitor::closeBody(QuantifierState &state) {
  Value bodyValue = state.parts.body->getTerminator()->getOperand(0);
  writeValue(bodyValue, *state.exprInfo);
  for (unsigned i = 0; i < state.exprInfo->openLetCount; ++i)
    state.out << ")";
  state.endExpression();
  if (state.parts.weight != 0)
    state.out << " :weight " << state.parts.weight;
  if (!state.parts.patterns.empty())
    state.out << "\n:pattern (";
}

/// Binds the arguments of pattern `index` to the bound variables' names
/// and returns the yield that holds its terms.
Operation *ExpressionVisitor::openPattern(QuantifierState &state,
                                          size_t index) {
  if (index)
    state.out << " ";
  Block &pattern = state.parts.patterns[index].front();
  for (unsigned i = 0; i < pattern.getNumArguments(); ++i)
    state.nameTable.insert(pattern.getArgument(i),
                           ValueText{state.boundNames[i]});
  return pattern.getTerminator();
}

void ExpressionVisitor::openTerm(QuantifierState &state, Value term,
                                 Operation *yield) {
  // Each term starts with the line indentation at 0.
  state.out.indentTo(0);
  state.startExpression(term, yield);
}

void ExpressionVisitor::closeTerm(QuantifierState &state, Value term) {
  writeValue(term, *state.exprInfo);
  for (unsigned i = 0; i < state.exprInfo->openLetCount; ++i)
    state.out << ")";
  state.endExpression();
}

void ExpressionVisitor::closeQuantifier(QuantifierState &state) {
  if (!state.parts.patterns.empty())
    state.out << ")";
  if (state.annotated)
    state.out << ")";
  state.out << ")";
}

//===----------------------------------------------------------------------===//
// Second pass: statements
//===----------------------------------------------------------------------===//

/// Where set-logic may stand: first in its scope, or first after a reset.
/// Solvers reject it anywhere else, and reject a second one.
class LogicPlacement {
public:
  /// Writes the set_logic operations among [from, end) that come before the
  /// first operation writing a command; they are skipped later. `verify`
  /// checks each before it is read (null when that was done).
  LogicalResult hoist(Block::iterator from, Block::iterator end,
                      raw_indented_ostream &out,
                      SortDeclarationPass *verify) {
    for (; from != end; ++from) {
      Operation *op = &*from;
      if (writesCommand(op))
        break;
      auto setLogic = dyn_cast<SetLogicOp>(op);
      if (!setLogic)
        continue;
      if (verify && failed(verify->checkOperation(op)))
        return failure();
      if (failed(write(setLogic, out)))
        return failure();
      hoisted.insert(op);
    }
    return success();
  }

  /// Writes a set_logic where it stands, if it may stand there.
  LogicalResult writeInPlace(SetLogicOp op, raw_indented_ostream &out) {
    if (hoisted.contains(op.getOperation()))
      return success();
    if (commandWritten && !logicSet)
      return op.emitError(
          "logic must be set before the other commands of its solver scope, "
          "or right after a reset");
    return write(op, out);
  }

  void noteCommand() { commandWritten = true; }
  void noteReset() { commandWritten = logicSet = false; }

  /// Whether `op` writes a command in the second pass, or may: set-logic
  /// cannot be moved before it.
  static bool writesCommand(Operation *op) {
    return op->getNumRegions() != 0 || isa<DeclareFunOp>(op) ||
           isa<AssertOp>(op) || isa<CheckOp>(op) || isa<PushOp>(op) ||
           isa<PopOp>(op) || isa<ResetOp>(op);
  }

private:
  LogicalResult write(SetLogicOp op, raw_indented_ostream &out) {
    if (!smt::detail::isSimpleSymbol(op.getLogic()))
      return op.emitError("logic must be an SMT-LIB simple symbol");
    if (logicSet)
      return op.emitError("logic is already set");
    out << "(set-logic " << op.getLogic() << ")\n";
    logicSet = true;
    return success();
  }

  bool commandWritten = false;
  bool logicSet = false;
  dravn::DenseSet<Operation *> hoisted;
};

class StatementVisitor
    : public SMTOpVisitor<StatementVisitor, LogicalResult,
                          raw_indented_ostream &, ValueNameTable &> {
public:
  StatementVisitor(const SMTEmissionOptions &options, Namespace &names,
                   const ScopeState &scope, Block *body, LogicPlacement &logic,
                   ExportState &shared)
      : options(options), typeVisitor(options), names(names),
        exprVisitor(options, names, scope, shared.stack), scope(scope),
        body(body), logic(logic), sink(shared.sink) {}

  using SMTOpVisitor::visitSMTOp;
  LogicalResult visitSMTOp(BoolConstantOp op, raw_indented_ostream &,
                           ValueNameTable &table) {
    table.insert(op.getResult(), ValueText{op.getValue() ? "true" : "false"});
    return success();
  }
  LogicalResult visitSMTOp(IntConstantOp op, raw_indented_ostream &,
                           ValueNameTable &table) {
    // "-5" would be a symbol; a negative number is the negation "(- 5)".
    std::string digits = op.getValue().toString(10, /*isSigned=*/true);
    if (!digits.empty() && digits.front() == '-')
      digits = "(- " + digits.substr(1) + ")";
    table.insert(op.getResult(), ValueText{table.keep(digits)});
    return success();
  }
  LogicalResult visitSMTOp(BVConstantOp op, raw_indented_ostream &,
                           ValueNameTable &table) {
    table.insert(op.getResult(),
                 ValueText{table.keep(
                     op.getValue().getValueAsString(/*prefix=*/true))});
    return success();
  }
  LogicalResult visitSMTOp(DeclareFunOp op, raw_indented_ostream &out,
                           ValueNameTable &table);
  LogicalResult visitSMTOp(AssertOp op, raw_indented_ostream &out,
                           ValueNameTable &table);
  LogicalResult visitSMTOp(ResetOp op, raw_indented_ostream &out,
                           ValueNameTable &);
  LogicalResult visitSMTOp(PushOp op, raw_indented_ostream &out,
                           ValueNameTable &) {
    out << "(push " << op.getCount() << ")\n";
    pushDepth += op.getCount();
    logic.noteCommand();
    return success();
  }
  LogicalResult visitSMTOp(PopOp op, raw_indented_ostream &out,
                           ValueNameTable &table) {
    if (op.getCount() > pushDepth)
      return op.emitError() << "pop count " << op.getCount()
                            << " exceeds the push depth " << pushDepth;
    out << "(pop " << op.getCount() << ")\n";
    pushDepth -= op.getCount();
    removeDeclarationsFrom(pushDepth + 1, table);
    logic.noteCommand();
    return success();
  }
  LogicalResult visitSMTOp(CheckOp op, raw_indented_ostream &out,
                           ValueNameTable &table);
  LogicalResult visitSMTOp(SetLogicOp op, raw_indented_ostream &out,
                           ValueNameTable &) {
    return logic.writeInPlace(op, out);
  }
  LogicalResult visitUnhandledSMTOp(Operation *op, raw_indented_ostream &,
                                    ValueNameTable &) {
    if (isa<Int2BVOp>(op) || isa<BV2IntOp>(op))
      return op->emitError("operation not supported for SMTLIB emission");
    return success();
  }
  LogicalResult visitInvalidSMTOp(Operation *op, raw_indented_ostream &,
                                  ValueNameTable &) {
    return op->emitOpError("unknown SMT node");
  }

  const SMTEmissionOptions &options;
  TypeVisitor typeVisitor;
  Namespace &names;
  ExpressionVisitor exprVisitor;

private:
  /// Marks the declarations made at push level `level` or above as removed.
  void removeDeclarationsFrom(uint64_t level, ValueNameTable &table) {
    while (!declarations.empty() && declarations.back().first >= level) {
      table.insert(declarations.back().second, ValueText{{}, nullptr, true});
      declarations.pop_back();
    }
  }

  const ScopeState &scope;
  Block *body;
  LogicPlacement &logic;
  dravn::raw_ostream &sink;
  /// Shared by the assertions of the scope, so that it grows only as far
  /// as the deepest one needs, once.
  Worklist worklist;
  /// The levels pushed and not popped yet.
  uint64_t pushDepth = 0;
  /// The declarations still in the solver, with the push level they were
  /// made at, oldest first.
  std::vector<std::pair<uint64_t, Value>> declarations;
};

LogicalResult StatementVisitor::visitSMTOp(ResetOp op,
                                           raw_indented_ostream &out,
                                           ValueNameTable &table) {
  out << "(reset)\n";
  pushDepth = 0;
  removeDeclarationsFrom(0, table);
  logic.noteReset();
  // What follows the reset starts afresh: a set_logic right after it, then
  // the sort declarations, which the reset has forgotten.
  Operation *operation = op;
  if (operation->getBlock() == body &&
      failed(logic.hoist(std::next(Block::iterator(operation)), body->end(),
                         out, nullptr)))
    return failure();
  for (const auto &[identifier, arity] : scope.sorts)
    writeSortDeclaration(out, identifier, arity);
  if (!scope.sorts.empty())
    logic.noteCommand();
  return success();
}

LogicalResult StatementVisitor::visitSMTOp(DeclareFunOp op,
                                           raw_indented_ostream &out,
                                           ValueNameTable &table) {
  std::optional<StringRef> prefix = op.getNamePrefix();
  StringRef base = prefix ? *prefix : "tmp";
  if (failed(checkSymbolName(op, base, "name prefix")))
    return failure();
  StringRef name = smt::detail::newSymbolName(names, base);
  table.insert(op.getResult(),
               ValueText{table.keep(smt::detail::formatSymbol(name))});
  declarations.emplace_back(pushDepth, op.getResult());

  Type type = op.getType();
  out << "(" << (type.isa<SMTFuncType>() ? "declare-fun " : "declare-const ");
  smt::detail::writeSymbol(out, name);
  out << " ";
  typeVisitor.print(type, out);
  out << ")\n";
  logic.noteCommand();
  return success();
}

LogicalResult StatementVisitor::visitSMTOp(AssertOp op,
                                           raw_indented_ostream &out,
                                           ValueNameTable &table) {
  // Inlined terms live until the assertion is written; the arena outlives
  // the assertion's bindings, which refer to them.
  dravn::BumpPtrAllocator ropes;
  exprVisitor.setRopeArena(&ropes);
  struct ArenaReset {
    ExpressionVisitor &visitor;
    ~ArenaReset() { visitor.setRopeArena(nullptr); }
  } arenaReset{exprVisitor};
  ValueNameScope assertionScope(table);

  Value asserted = op.getInput();
  // A failed assertion leaves items behind. Erasing keeps the storage,
  // which clear would free.
  worklist.erase(worklist.begin(), worklist.end());
  worklist.push_back({asserted, op});
  VisitorInfo info{out, table, /*indentWidth=*/8, /*openLetCount=*/0};
  info.sink = &sink;
  logic.noteCommand();
  out << "(assert ";
  if (failed(exprVisitor.printExpression(worklist, info)))
    return failure();
  exprVisitor.writeValue(asserted, info);
  for (unsigned i = 0; i <= info.openLetCount; ++i)
    out << ")";
  out << "\n";
  out.indentTo(0);
  return success();
}

LogicalResult StatementVisitor::visitSMTOp(CheckOp op,
                                           raw_indented_ostream &out,
                                           ValueNameTable &) {
  Operation *operation = op;
  if (operation->getNumResults())
    return op.emitError("must not have any result values");
  static const char *const regionNames[] = {"sat", "unknown", "unsat"};
  for (unsigned r = 0; r < 3; ++r) {
    Region &region = operation->getRegion(r);
    if (region.empty())
      return op.emitError() << "'" << regionNames[r]
                            << "' region must have a block";
    if (!region.front().hasOneOp())
      return op.emitError() << "'" << regionNames[r]
                            << "' region must be empty";
  }
  out << "(check-sat)\n";
  logic.noteCommand();
  return success();
}

//===----------------------------------------------------------------------===//
// Solver scopes
//===----------------------------------------------------------------------===//

/// Writes everything of one solver scope after its comment line.
LogicalResult emit(SolverOp solver, const SMTEmissionOptions &options,
                   raw_indented_ostream &stream, ExportState &shared) {
  Operation *solverOp = solver;
  if (solverOp->getNumOperands() || solverOp->getNumResults())
    return solver.emitError(
        "solver scopes with inputs or results are not supported");

  ScopeState scope;
  SortDeclarationPass sortPass(stream, scope);
  if (failed(sortPass.checkOperation(solverOp)))
    return failure();
  Block *body = solver.getBody();
  scope.blocks.insert(body);

  // set-logic must be a script's first command, so the set_logic
  // operations that open the body come before the sort declarations.
  LogicPlacement logic;
  if (failed(logic.hoist(body->begin(), body->end(), stream, &sortPass)))
    return failure();

  if (smt::detail::walkScopeBody(
          body, [&](Operation *nested) { return sortPass.visit(nested); },
          shared.chains)
          .wasInterrupted())
    return failure();
  if (!scope.sorts.empty())
    logic.noteCommand();

  ValueNameTable table;
  table.reserve(sortPass.getValueCount());
  ValueNameScope solverScope(table);
  Namespace names;
  names.reserve("");
  StatementVisitor statements(options, names, scope, body, logic, shared);
  if (smt::detail::walkScopeBody(
          body,
          [&](Operation *nested) {
            // Most operations of a scope bind their result when visited,
            // and the table slot it lands in is far from the last one.
            if (Operation *next = nested->getNextNode())
              if (next->getNumResults())
                table.prefetch(next->getResult(0));
            return failed(
                       statements.dispatchSMTOpVisitor(nested, stream, table))
                       ? zorv::WalkResult::interrupt()
                       : zorv::WalkResult::advance();
          },
          shared.chains)
          .wasInterrupted())
    return failure();

  if (options.emitResetAfterScope)
    stream << "(reset)\n";
  return success();
}

} // namespace

LogicalResult smt::exportSMTLIB(Operation *module, dravn::raw_ostream &os,
                                const SMTEmissionOptions &options) {
  if (!module)
    return failure();
  if (module->getNumRegions() != 1)
    return module->emitError("must have exactly one region");
  if (!module->getRegion(0).hasOneBlock())
    return module->emitError("op region must have exactly one block");

  zorv::WalkResult result = zorv::WalkResult::advance();
  if (!dravn::runUnlessOutOfMemory([&] {
        raw_indented_ostream stream(os);
        ExportState shared{{}, {}, os};
        uint32_t scopeNumber = 0;
        result = zorv::walk(module, [&](Operation *op) {
          auto solver = dyn_cast<SolverOp>(op);
          if (!solver)
            return zorv::WalkResult::advance();
          stream << "; solver scope " << scopeNumber << "\n";
          if (failed(emit(solver, options, stream, shared)))
            return zorv::WalkResult::interrupt();
          ++scopeNumber;
          return zorv::WalkResult::advance();
        });
      })) {
    module->getContext()->emitError(Location::unknown())
        << "out of memory while exporting SMT-LIB";
    return failure();
  }
  return failure(result.wasInterrupted());
}

void smt::registerExportSMTLIBTranslation() {
  static dravn::cl::opt<bool> inlineSingleUseValues(
      "smtlibexport-inline-single-use-values",
      dravn::cl::desc("Inline expressions that are used only once rather than "
                      "generating a let-binding"),
      dravn::cl::init(false));
  static TranslateFromZORVRegistration toSMTLIB(
      "export-smtlib", "export SMT-LIB",
      [](Operation *op, dravn::raw_ostream &output) {
        SMTEmissionOptions options;
        options.inlineSingleUseValues = inlineSingleUseValues;
        options.nestLetIndentation = false;
        options.emitResetAfterScope = true;
        return exportSMTLIB(op, output, options);
      },
      [](DialectRegistry &registry) {
        registry.insert<func::FuncDialect, arith::ArithDialect, SMTDialect>();
      },
      smt::detail::noteSolverLimits);
}
