//===- ScopeCheck.cpp - The first pass over a solver scope ---------------===//
#include "ScopeCheck.h"

#include "CommandWriter.h"
#include "OperatorForms.h"
#include "SMTLIBSymbols.h"
#include "ScopeWalk.h"
#include "SortWriter.h"

#include "zorv/Target/SMTLIB/ExportObserver.h"

#include "dravn/SmallVector.h"

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::failure;
using dravn::success;

namespace {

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
    TypeRange nested = t.getNestedTypes();
    switch (t.getKind()) {
    case TypeKind::Integer:
    case TypeKind::Bool:
    case TypeKind::Int:
      continue;
    case TypeKind::BitVector:
      if (t.cast<BitVectorType>().getWidth() < 1)
        return "bit-vector width must be at least 1";
      continue;
    case TypeKind::Array:
      if (nested.size() != 2)
        return "array type must have a domain and a range";
      break;
    case TypeKind::Func:
      if (nested.size() < 1)
        return "function type must have a range";
      break;
    case TypeKind::Sort: {
      Attribute identifier = t.cast<SortType>().getIdentifier();
      if (!identifier || !identifier.isa<StringAttr>())
        return "sort type must have a string identifier";
      break;
    }
    }
    for (Type param : nested) {
      // SMT-LIB is first order: a function is no sort of an argument, a
      // result, an array or a sort parameter.
      if (param && param.isa<SMTFuncType>())
        return "a function type cannot be part of another type";
      stack.push_back(param);
    }
  }
  return nullptr;
}

/// Whether `value` is a literal, or a constant array (whose own element
/// the pass checks where it meets that array): cvc5 takes nothing else as
/// the element of a constant array.
bool isConstantTerm(Value value) {
  Operation *def = value.getDefiningOp();
  return def && (isa<BoolConstantOp>(def) || isa<IntConstantOp>(def) ||
                 isa<BVConstantOp>(def) || isa<ArrayBroadcastOp>(def));
}

/// Whether a type of a result or a block argument of `op` holds an
/// uninterpreted sort.
bool holdsSort(Operation *op) {
  dravn::SmallVector<Type, 8> stack;
  for (unsigned i = 0; i < op->getNumResults(); ++i)
    stack.push_back(op->getResult(i).getType());
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (unsigned i = 0; i < block.getNumArguments(); ++i)
        stack.push_back(block.getArgument(i).getType());
  while (!stack.empty()) {
    Type type = stack.back();
    stack.pop_back();
    if (type.isa<SortType>())
      return true;
    for (Type nested : type.getNestedTypes())
      stack.push_back(nested);
  }
  return false;
}

} // namespace

const char *ScopeCheck::typeProblem(Type type) {
  if (type && recentSound.contains(type))
    return nullptr;
  const char *problem = findTypeProblem(type, soundTypes);
  if (!problem)
    recentSound.add(type);
  return problem;
}

LogicalResult ScopeCheck::checkTypes(Operation *op) {
  for (unsigned i = 0; i < op->getNumResults(); ++i) {
    Type type = op->getResult(i).getType();
    if (const char *problem = typeProblem(type))
      return op->emitError()
             << "result " << i << " has an invalid type: " << problem;
    // Only a declared function can be applied; a function-valued term,
    // such as an ite of two functions, has no SMT-LIB form.
    if (type.isa<SMTFuncType>() && getSMTOpcode(op) && !hasNoTerm(op))
      return op->emitError() << "result " << i << " has an invalid type: "
                             << "only a declaration can be a function";
  }
  for (unsigned i = 0; i < op->getNumOperands(); ++i)
    if (const char *problem = typeProblem(op->getOperand(i).getType()))
      return op->emitError()
             << "operand " << i << " has an invalid type: " << problem;
  for (unsigned r = 0; r < op->getNumRegions(); ++r)
    for (Block &block : op->getRegion(r))
      for (unsigned i = 0; i < block.getNumArguments(); ++i)
        if (const char *problem = typeProblem(block.getArgument(i).getType()))
          return op->emitError() << "argument " << i << " of a block of region "
                                 << r << " has an invalid type: " << problem;
  return success();
}

LogicalResult ScopeCheck::checkOperation(Operation *op) {
  if (failed(checkTypes(op)))
    return failure();
  if (auto verify = op->getName().getInfo()->verify)
    return verify(op);
  return success();
}

LogicalResult ScopeCheck::declareSort(SortType sort, Operation *op) {
  StringAttr identifier = sort.getIdentifier();
  auto arity = uint32_t(sort.getSortParams().size());
  auto [entry, inserted] = arities.try_emplace(identifier, arity);
  if (!inserted) {
    if (entry->second != arity)
      return op->emitError(
          "uninterpreted sorts with same identifier but different arity found");
    return success();
  }

  dravn::StringRef name = identifier.getValue();
  if (failed(checkSymbolName(op, name, "sort identifier")))
    return failure();
  if (isPredefinedSortName(name))
    return op->emitError() << "sort identifier '" << name
                           << "' names a predefined sort";
  if (isPredefinedFunctionName(name))
    return op->emitError() << "sort identifier '" << name
                           << "' names a predefined function";
  if (isUnquotableReservedWord(name))
    return op->emitError() << "sort identifier '" << name
                           << "' is a reserved word that cannot be quoted";

  facts.sorts.emplace_back(name, arity);
  if (observer)
    observer->beforeCommand(op);
  writeSortDeclaration(out, name, arity);
  return success();
}

/// Declares the sorts in `type` depth first, left to right, each sort
/// before its parameters.
LogicalResult ScopeCheck::declareSortsIn(Type type, Operation *op) {
  if (type && recentDeclared.contains(type))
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
    TypeRange nested = t.getNestedTypes();
    for (size_t i = nested.size(); i-- > 0;)
      stack.push_back(nested[i]);
  }
  recentDeclared.add(type);
  return success();
}

bool WellFormedQuantifiers::keyOf(Operation *op, Key &key) {
  if (!isa<ForallOp>(op) && !isa<ExistsOp>(op))
    return false;
  unsigned regions = op->getNumRegions();
  if (op->getNumOperands() || op->getNumResults() != 1 || !regions ||
      regions > maxRegions)
    return false;
  key.name = op->getName().getInfo();
  key.attributes = op->getAttrDictionary().getImpl();
  key.result = op->getResult(0).getType().getImpl();
  key.regionCount = regions;
  for (unsigned r = 0; r < regions; ++r) {
    Block *block = op->getRegion(r).getFirstBlock();
    if (!block || block->getNumArguments() > maxBound)
      return false;
    key.argumentCounts[r] = uint8_t(block->getNumArguments());
  }
  Block *body = op->getRegion(0).getFirstBlock();
  for (unsigned i = 0; i < body->getNumArguments(); ++i)
    key.boundTypes[i] = body->getArgument(i).getType().getImpl();
  return true;
}

bool WellFormedQuantifiers::hasQuantifierLayout(Operation *op) {
  // The block of a region that has only it, and the yield that ends it.
  auto onlyBlock = [](Region &region, Operation *&yield) -> Block * {
    if (!region.hasOneBlock())
      return nullptr;
    Block *block = &region.front();
    yield = block->getTerminator();
    return yield && isa<YieldOp>(yield) ? block : nullptr;
  };
  Operation *yield = nullptr;
  Block *body = onlyBlock(op->getRegion(0), yield);
  if (!body || yield->getNumOperands() != 1 ||
      !yield->getOperand(0).getType().isa<BoolType>())
    return false;
  for (unsigned r = 1; r < op->getNumRegions(); ++r) {
    Block *pattern = onlyBlock(op->getRegion(r), yield);
    // The key holds the pattern's argument count, at most the body's.
    if (!pattern || !yield->getNumOperands())
      return false;
    for (unsigned i = 0; i < pattern->getNumArguments(); ++i)
      if (pattern->getArgument(i).getType() != body->getArgument(i).getType())
        return false;
    for (unsigned i = 0; i < yield->getNumOperands(); ++i) {
      Value term = yield->getOperand(i);
      Operation *def = term.getDefiningOp();
      if (!def || def->getBlock() != pattern || !def->getNumOperands())
        return false;
      for (unsigned j = 0; j < i; ++j)
        if (yield->getOperand(j) == term)
          return false;
    }
  }
  return true;
}

LogicalResult ScopeCheck::declareSortsOf(Operation *op, ShapeMark *mark) {
  for (unsigned i = 0; i < op->getNumResults(); ++i)
    if (failed(declareSortsIn(op->getResult(i).getType(), op)))
      return failure();
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (unsigned i = 0; i < block.getNumArguments(); ++i)
        if (failed(declareSortsIn(block.getArgument(i).getType(), op)))
          return failure();
  // The types of a shape are its results' and, for a quantifier, its
  // bound variables', which are also its patterns' arguments.
  if (mark) {
    mark->declaredInScope = scopeNumber;
    mark->declaresNothing = !holdsSort(op);
  }
  return success();
}

WalkResult ScopeCheck::visitInFull(Operation *op, ShapeMark *mark) {
  // A shape found well formed was of an SMT operation.
  bool hasRegions = op->getNumRegions() != 0;
  if (!mark) {
    Dialect *dialect = op->getDialect();
    if (!dialect ||
        dialect->getTypeID() != dravn::TypeID::get<SMTDialect>()) {
      op->emitError("solver must not contain any non-SMT operations");
      return WalkResult::interrupt();
    }
    if (failed(checkOperation(op)))
      return WalkResult::interrupt();
    mark = hasRegions && !WellFormedShapes::keepsShapesOf(op)
               ? wellFormedQuantifiers.add(op)
               : wellFormed.add(op);
  }
  if (isa<ArrayBroadcastOp>(op) && !isConstantTerm(op->getOperand(0))) {
    op->emitError("the value of a constant array must be a constant");
    return WalkResult::interrupt();
  }

  if (facts.listsStatements)
    facts.noteVisited(op);
  facts.valueCount += op->getNumResults();
  for (Region &region : op->getRegions())
    for (Block &block : region)
      facts.valueCount += block.getNumArguments();

  if ((!mark || !mark->isDeclaredIn(scopeNumber)) &&
      failed(declareSortsOf(op, mark)))
    return WalkResult::interrupt();
  return WalkResult::advance();
}

void ScopeFacts::noteVisited(Operation *op) {
  ++operationCount;
  if (!CommandWriter::actsOn(SMTOpcode(op->getName().getInfo()->opcode)))
    return;
  statements.push_back(op);
  // A list of a few hundred statements costs nothing to keep; beyond
  // that, one for every eight operations is the most it may hold.
  constexpr size_t alwaysKept = 512, operationsPerStatement = 8;
  if (statements.size() > alwaysKept &&
      statements.size() * operationsPerStatement > operationCount) {
    listsStatements = false;
    statements.clear();
  }
}

bool ScopeBlocks::isInTable(const Block *block) const {
  if (!body)
    return false;
  if (!complete) {
    // The blocks the first pass met, walked as it walked them.
    NestedScopeChains chains;
    table.insert(body);
    (void)walkScopeBody(
        const_cast<Block *>(body),
        [&](Operation *op) {
          for (Region &region : op->getRegions())
            for (Block &nested : region)
              table.insert(&nested);
          return WalkResult::advance();
        },
        chains);
    complete = true;
  }
  return table.contains(block);
}
