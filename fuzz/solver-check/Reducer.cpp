//===- Reducer.cpp - Shrinking a program while its failure persists -------===//
#include "Reducer.h"

#include "dravn/raw_ostream.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/Verifier.h"
#include "zorv/IR/Visitors.h"
#include "zorv/Parser/Parser.h"

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>

using namespace zorv;
using namespace zorv::smt;

namespace solvercheck {

// Shrinks a failing program by trying small edits and keeping those after which the judge still
// reports the same signature. reduceProgram holds the current program in a Snapshot and describes
// a change as an Edit; makeCandidate copies the program through Cloner with that edit, removes
// dead terms and prints the result for the judge. An accepted text is parsed again into a fresh
// context, so positions and operation pointers taken before it are stale and must be read anew
// from the snapshot. The rounds end when one of them accepts nothing or the candidate budget is
// spent.
unsigned countOperations(Operation *module) {
  unsigned count = 0;
  walk(module, [&](Operation *) { ++count; });
  // The walk also visits the module itself, which is not counted: a module with two declarations
  // gives 3 - 1 = 2.
  return count - 1;
}

namespace {

enum class EditKind {
  DropOps,
  ReplaceByOperand,
  ReplaceByConstant,
  DropOperand,
  DropRegion,
  DropAttribute,
};

/// One change, naming operations by their pre-order position.
struct Edit {
  Edit(EditKind kind, std::vector<unsigned> ops, unsigned index = 0,
       std::string attribute = "")
      : kind(kind), ops(std::move(ops)), index(index),
        attribute(std::move(attribute)) {}
  EditKind kind;
  // Positions in Snapshot::ops of the program the edit was made for; only DropOps is given more
  // than one.
  std::vector<unsigned> ops;
  // An operand position, a region number or, for ReplaceByConstant, the variant 0 or 1. DropOps
  // and DropAttribute do not read it.
  unsigned index;
  std::string attribute;
};

/// A parsed program with its operations in pre-order.
struct Snapshot {
  // Declared before the module so that it is destroyed after it: members go in reverse order, and
  // the module lives in this context.
  std::unique_ptr<ZORVContext> context;
  OwningOpRef<Operation *> module;
  std::vector<Operation *> ops;
  std::string text;

  // On failure the module is null and `ops` is empty, so a good text has to be loaded before the
  // snapshot is used again.
  bool load(const std::string &source) {
    // The operations belong to the module and the module to its context, so both are let go before
    // the old context is replaced.
    ops.clear();
    module = nullptr;
    context = std::make_unique<ZORVContext>();
    context->setDiagnosticHandler([](const Diagnostic &) {});
    ParserConfig config;
    // Rejection cases may hold IR that does not verify and must still load; makeCandidate verifies
    // when a valid program is expected.
    config.verify = false;
    module = parseSourceString(source, *context, config, "reduced.zorv");
    if (!module)
      return false;
    ops.clear();
    walk(
        module.get(), [&](Operation *op) { ops.push_back(op); },
        WalkOrder::PreOrder);
    text = source;
    return true;
  }
};

bool isStatementParent(Operation *parent) {
  return parent && (isa<ModuleOp>(parent) || isa<func::FuncOp>(parent) ||
                    isa<SolverOp>(parent));
}

/// Operations that deleting as a whole makes sense for: commands,
/// declarations, scopes, functions.
std::vector<unsigned> statementsOf(const Snapshot &s) {
  std::vector<unsigned> result;
  // Position 0 is the module, which is not a candidate for deletion.
  for (unsigned i = 1; i < s.ops.size(); ++i) {
    Operation *op = s.ops[i];
    if (!isStatementParent(op->getParentOp()))
      continue;
    // Other operations with results are terms, left to the later passes. A declaration can go only
    // after the terms that read it, since Cloner gives up on an operand without a copy.
    if (op->getNumResults() == 0 || isa<SolverOp>(op) || isa<CheckOp>(op) ||
        isa<DeclareFunOp>(op))
      result.push_back(i);
  }
  return result;
}

// The least number of operands `op` may keep; reduceProgram drops one only from an operation that
// has more. An `and` of 2 may shrink to 1, an `eq` of 2 may not, and ~0u rules the operation out
// because no count exceeds it.
unsigned minimumOperands(Operation *op) {
  std::optional<SMTOpcode> opcode = getSMTOpcode(op);
  if (!opcode)
    return ~0u;
  switch (*opcode) {
  case SMTOpcode::AndOp:
  case SMTOpcode::OrOp:
    return 1;
  case SMTOpcode::XOrOp:
  case SMTOpcode::IntAddOp:
  case SMTOpcode::IntMulOp:
  case SMTOpcode::EqOp:
  case SMTOpcode::DistinctOp:
    return 2;
  default:
    return ~0u;
  }
}

bool isQuantifier(Operation *op) {
  return isa<ForallOp>(op) || isa<ExistsOp>(op);
}

/// Copies a program with one edit applied.
class Cloner {
public:
  // `ops` must list the program that will be copied, since the edit's positions are turned into
  // pointers here. The edit is kept by reference and has to outlive the cloner.
  Cloner(ZORVContext *context, const Edit &edit,
         const std::vector<Operation *> &ops)
      : context(context), edit(edit) {
    for (unsigned i : edit.ops)
      targets.insert(ops[i]);
  }

  Operation *cloneTop(Operation *top) {
    // Without an insertion point the copy belongs to no block; makeCandidate takes ownership of
    // it.
    OpBuilder detached(context);
    Operation *copy = cloneOp(top, detached);
    return broken ? nullptr : copy;
  }

private:
  /// The copy of `v`; null (and the copy broken) when the edit removed
  /// what defined it.
  Value lookup(Value v) {
    auto it = mapping.find(v.getImpl());
    if (it == mapping.end() || !it->second) {
      broken = true;
      return Value();
    }
    return it->second;
  }

  // Builds false, 0 or a zero bit vector for variant 0, and true, 1 or a bit vector of value 1 for
  // variant 1. An array of integers with variant 1 becomes a broadcast of the constant 1. A null
  // result means that the sort has no such constant here, and the edit is given up.
  Value constantOf(OpBuilder &b, Type type, unsigned variant) {
    Location loc = Location::unknown();
    switch (type.getKind()) {
    case TypeKind::Bool:
      return b.create<BoolConstantOp>(loc, variant == 1).getResult();
    case TypeKind::Int:
      return b.create<IntConstantOp>(loc, int64_t(variant)).getResult();
    case TypeKind::BitVector:
      return b.create<BVConstantOp>(loc, uint64_t(variant),
                                    unsigned(type.cast<BitVectorType>().getWidth()))
          .getResult();
    case TypeKind::Array: {
      // Only constants of scalar sorts: cvc5 reads constant arrays of values
      // alone.
      Type range = type.cast<ArrayType>().getRangeType();
      if (range.isa<ArrayType>())
        return Value();
      Value element = constantOf(b, range, variant);
      if (!element)
        return Value();
      return b.create<ArrayBroadcastOp>(loc, type, element).getResult();
    }
    default:
      return Value();
    }
  }

  // Null has two meanings: the operation was left out on purpose, or `broken` is set and the whole
  // copy is given up. Operations are copied in program order, and an operand needs its entry in
  // `mapping` before its user is reached.
  Operation *cloneOp(Operation *op, OpBuilder &b) {
    bool targeted = targets.count(op) != 0;
    if (targeted) {
      switch (edit.kind) {
      case EditKind::DropOps:
        // No entry is made for its results, so a remaining user makes lookup fail and the
        // candidate is refused.
        return nullptr;
      case EditKind::ReplaceByOperand:
        // The operand takes the place of the result, so there must be exactly one result and the
        // types must be equal.
        if (edit.index >= op->getNumOperands() || op->getNumResults() != 1 ||
            op->getOperand(edit.index).getType() != op->getResult(0).getType()) {
          broken = true;
          return nullptr;
        }
        if (Value replacement = lookup(op->getOperand(edit.index)))
          mapping[op->getResult(0).getImpl()] = replacement;
        return nullptr;
      case EditKind::ReplaceByConstant: {
        if (op->getNumResults() != 1) {
          broken = true;
          return nullptr;
        }
        Value c = constantOf(b, op->getResult(0).getType(), edit.index);
        if (!c) {
          broken = true;
          return nullptr;
        }
        mapping[op->getResult(0).getImpl()] = c;
        return nullptr;
      }
      // The remaining kinds copy the operation below and leave out one operand, region or
      // attribute.
      default:
        break;
      }
    }
    if (broken)
      return nullptr;
    OperationState state(op->getLoc(), op->getName());
    for (unsigned i = 0; i < op->getNumOperands(); ++i)
      if (!(targeted && edit.kind == EditKind::DropOperand && i == edit.index))
        state.operands.push_back(lookup(op->getOperand(i)));
    if (broken)
      return nullptr;
    for (unsigned i = 0; i < op->getNumResults(); ++i)
      state.types.push_back(op->getResult(i).getType());
    DictionaryAttr attrs = op->getAttrDictionary();
    for (size_t i = 0; i < attrs.size(); ++i) {
      NamedAttribute named = attrs[i];
      if (targeted && edit.kind == EditKind::DropAttribute &&
          named.name.getValue() == dravn::StringRef(edit.attribute))
        continue;
      state.attributes.push_back(named);
    }
    // Source numbers of the kept regions, while the copy numbers its own without gaps: dropping
    // region 1 of three keeps {0, 2}, which become regions 0 and 1.
    std::vector<unsigned> regions;
    for (unsigned r = 0; r < op->getNumRegions(); ++r)
      if (!(targeted && edit.kind == EditKind::DropRegion && r == edit.index)) {
        regions.push_back(r);
        state.addRegion();
      }
    Operation *copy = b.create(state);
    for (unsigned i = 0; i < op->getNumResults(); ++i)
      mapping[op->getResult(i).getImpl()] = copy->getResult(i);
    for (unsigned r = 0; r < regions.size(); ++r) {
      for (Block &block : op->getRegion(regions[r])) {
        OpBuilder inner(context);
        std::vector<Type> argTypes;
        for (unsigned a = 0; a < block.getNumArguments(); ++a)
          argTypes.push_back(block.getArgument(a).getType());
        Block *newBlock = inner.createBlock(&copy->getRegion(r), TypeRange(argTypes));
        // Arguments are mapped before the body is copied, because the nested operations find them
        // through lookup.
        for (unsigned a = 0; a < block.getNumArguments(); ++a)
          mapping[block.getArgument(a).getImpl()] = newBlock->getArgument(a);
        // The result is not needed: a dropped operation gives null too, and a real failure stays
        // in `broken` until cloneTop reads it.
        for (Operation &nested : block)
          cloneOp(&nested, inner);
      }
    }
    return copy;
  }

  ZORVContext *context;
  const Edit &edit;
  std::unordered_set<Operation *> targets;
  std::unordered_map<const void *, Value> mapping;
  bool broken = false;
};

/// Removes terms whose results nobody uses. Commands stay, and so do
/// declarations: each one is written whether it is used or not.
void removeDeadValues(Block &block) {
  // Goes from last to first so that a user is erased before its operands are tested: when `y =
  // f(x)` is unused, erasing it can leave `x` without uses in the same pass.
  Operation *op = block.getLastOp();
  while (op) {
    Operation *previous = op->getPrevNode();
    bool dead = op->getNumResults() > 0 && !isa<CheckOp>(op) &&
                !isa<SolverOp>(op) && !isa<DeclareFunOp>(op);
    for (unsigned i = 0; dead && i < op->getNumResults(); ++i)
      dead = op->getResult(i).use_empty();
    if (dead) {
      op->erase();
    } else {
      // Nested blocks are cleaned before earlier operations are tested, so uses by dead nested
      // terms no longer hold those back.
      for (Region &region : op->getRegions())
        for (Block &nested : region)
          removeDeadValues(nested);
    }
    op = previous;
  }
}

struct Candidate {
  OwningOpRef<Operation *> module;
  std::string text;
};

/// The snapshot's program with `edit`, or nothing when the edit does not
/// apply, changes nothing or (when asked) gives IR that does not verify.
std::optional<Candidate> makeCandidate(Snapshot &snapshot, const Edit &edit,
                                       bool mustVerify) {
  Cloner cloner(snapshot.context.get(), edit, snapshot.ops);
  Operation *copy = cloner.cloneTop(snapshot.module.get());
  if (!copy)
    return std::nullopt;
  // Owns the copy from here on, so the early returns below free it.
  Candidate candidate{OwningOpRef<Operation *>(copy), ""};
  for (Region &region : copy->getRegions())
    for (Block &block : region)
      removeDeadValues(block);
  if (mustVerify && failed(verify(copy)))
    return std::nullopt;
  candidate.text = printProgram(copy);
  // Replacing a constant by an equal one, for example, changes nothing and need not be judged.
  if (candidate.text == snapshot.text)
    return std::nullopt;
  return candidate;
}

} // namespace

ReductionResult reduceProgram(const std::string &text, Expectation expectation,
                              const std::string &marker, const Failure &failure,
                              const JudgeOptions &options,
                              unsigned maxCandidates) {
  ReductionResult result;
  result.text = text;
  result.failure = failure;
  Snapshot snapshot;
  // A text that does not parse comes back unchanged with its failure, and `operations` stays 0.
  if (!snapshot.load(text))
    return result;

  // Returns true only when the candidate has become the current program; the caller must then read
  // positions from the snapshot again.
  auto attempt = [&](const Edit &edit) {
    if (result.candidatesTried >= maxCandidates)
      return false;
    std::optional<Candidate> candidate =
        makeCandidate(snapshot, edit, expectation == Expectation::Accept);
    if (!candidate)
      return false;
    // Edits that do not apply cost nothing, but a rejection case that lost its marker counts
    // although it is not judged.
    ++result.candidatesTried;
    if (expectation == Expectation::Reject &&
        candidate->text.find(marker) == std::string::npos)
      return false;
    JudgeOptions quick = options;
    quick.stopAtFirstFailure = true;
    Verdict verdict = judgeProgram(candidate->module.get(), candidate->text,
                                   expectation, marker, quick);
    for (const Failure &f : verdict.failures) {
      if (f.signature != failure.signature)
        continue;
      result.failure = f;
      std::string kept = candidate->text;
      // The candidate's operations live in the snapshot's context, which load replaces, so they
      // have to go first. The text was copied above because it goes with them.
      candidate.reset();
      if (!snapshot.load(kept)) {
        // The printed program does not parse back: keep the last one that
        // did.
        std::fprintf(stderr, "solver-check: a printed program does not parse "
                             "back:\n%s\n", kept.c_str());
        // result.text is the last text that loaded, so the snapshot is usable again for the next
        // edit.
        snapshot.load(result.text);
        return false;
      }
      result.text = kept;
      return true;
    }
    return false;
  };

  for (bool progress = true; progress && result.candidatesTried < maxCandidates;) {
    progress = false;
    // Commands and scopes: halves, quarters, ..., single ones.
    std::vector<unsigned> statements = statementsOf(snapshot);
    // Ten statements give chunks of 5, 2 and 1. The lower bound of 1 keeps the size from starting
    // at 0 for a single statement or none.
    for (size_t chunk = std::max<size_t>(statements.size() / 2, 1); chunk >= 1;
         chunk /= 2) {
      for (size_t start = 0; start < statements.size();) {
        Edit edit{EditKind::DropOps, {}};
        for (size_t i = start; i < std::min(statements.size(), start + chunk); ++i)
          edit.ops.push_back(statements[i]);
        if (attempt(edit)) {
          progress = true;
          // The statements after the dropped chunk have moved to `start`, so that stays where it
          // is.
          statements = statementsOf(snapshot);
        } else {
          start += chunk;
        }
      }
      if (chunk == 1)
        break;
    }
    // Terms, from the last to the first, so that big subterms go first.
    for (size_t i = snapshot.ops.size(); i-- > 1;) {
      // An accepted edit may have removed several operations, so `i` can lie past the end of the
      // new list.
      if (i >= snapshot.ops.size())
        continue;
      Operation *op = snapshot.ops[i];
      if (op->getNumResults() != 1 || isa<CheckOp>(op) || isa<SolverOp>(op))
        continue;
      std::vector<Edit> edits = {{EditKind::ReplaceByConstant, {unsigned(i)}, 0},
                                 {EditKind::ReplaceByConstant, {unsigned(i)}, 1}};
      for (unsigned k = 0; k < op->getNumOperands(); ++k)
        if (op->getOperand(k).getType() == op->getResult(0).getType())
          edits.push_back({EditKind::ReplaceByOperand, {unsigned(i)}, k});
      for (const Edit &edit : edits)
        if (attempt(edit)) {
          progress = true;
          // The remaining edits were made for the program before this one, and `op` is gone with
          // it.
          break;
        }
    }
    // Operands of variadic operations, patterns and quantifier attributes.
    for (size_t i = snapshot.ops.size(); i-- > 1;) {
      if (i >= snapshot.ops.size())
        continue;
      Operation *op = snapshot.ops[i];
      std::vector<Edit> edits;
      if (op->getNumOperands() > minimumOperands(op))
        for (unsigned k = 0; k < op->getNumOperands(); ++k)
          edits.push_back({EditKind::DropOperand, {unsigned(i)}, k});
      if (isQuantifier(op)) {
        // Region 0 is not offered; the others are tried from the highest number down.
        for (unsigned r = op->getNumRegions(); r-- > 1;)
          edits.push_back({EditKind::DropRegion, {unsigned(i)}, r});
        for (const char *name : {"weight", "bound_var_names", "no_pattern"})
          if (op->getAttr(name))
            edits.push_back({EditKind::DropAttribute, {unsigned(i)}, 0, name});
      }
      for (const Edit &edit : edits)
        if (attempt(edit)) {
          progress = true;
          break;
        }
    }
  }
  result.operations = countOperations(snapshot.module.get());
  return result;
}

} // namespace solvercheck
