//===- Generator.cpp - Seeded random programs in the SMT dialect ----------===//
#include "Generator.h"

#include "Evaluator.h"

#include <gmpxx.h>
#include "Names.h"
#include "Random.h"

#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/Verifier.h"
#include "dravn/raw_ostream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <unordered_set>

using namespace zorv;
using namespace zorv::smt;

namespace solvercheck {

// Builds a random program of solver scopes from a seed, either valid or with a deliberate fault.
// generateProgram hands one random stream to addValidScopes or addFaultCase, which open scopes and
// fill them through a ScopeGenerator. That class grows typed terms recursively from a palette of
// types and a pool of earlier values, and mirrors push, pop and reset in numbered frames so that
// reuse skips dead values. A ground scope also keeps a model of its fixed symbols, from which the
// evaluator computes the values of terms. Every draw advances the shared stream, so reordering
// draws changes the program a seed gives.
const char *toString(Expectation expectation) {
  switch (expectation) {
  case Expectation::Accept:
    return "accept";
  case Expectation::Reject:
    return "reject";
  case Expectation::AcceptOrReject:
    return "accept or reject";
  }
  return "";
}

namespace {

Location here() { return Location::unknown(); }

/// Names an operation class for a helper that builds one.
template <typename OpTy> constexpr std::type_identity<OpTy> op{};

// Goes through decimal text, so integers of any size and sign pass unchanged. The result is
// dereferenced unchecked, because get_str yields only digits with an optional minus sign.
dravn::APInt toAPInt(const mpz_class &n) {
  return *dravn::APInt::fromDecimal(n.get_str());
}

/// Frame 0 holds values that depend on no declaration: they stay usable
/// through every pop and reset.
constexpr uint64_t kNoFrame = 0;

/// Builds the statements of one solver scope at the end of its body.
class ScopeGenerator {
public:
  // The base frame must exist before anything is declared, since topFrame reads the back of the
  // stack. It gets number 1, as 0 is kNoFrame. Choosing the palette already draws from the shared
  // stream.
  ScopeGenerator(ZORVContext *context, Random &rng, Block *body, bool ground,
                 int budget)
      : context(context), rng(rng), ground(ground), budget(budget),
        scopeBuilder(OpBuilder::atBlockEnd(body)), cur(&scopeBuilder) {
    pushFrames(1);
    choosePalette();
  }

  /// The whole scope: an optional logic, statements until the budget is
  /// spent, at least one check.
  void generate();

  // Pieces that the fault cases combine with a valid scope.
  OpBuilder &builder() { return scopeBuilder; }
  /// A declaration; `pooled` false keeps it out of the terms made later
  /// (for the symbols of fault cases, which are free even in ground scopes).
  Value declare(Type type, std::optional<std::string> name, bool pooled = true);
  Value term(Type type, int depth);
  Value quantifier(int depth, std::vector<std::string> names, bool noPattern,
                   std::vector<Type> boundTypes = {});
  void assertValue(Value v) { make<AssertOp>(v); }
  void check() { make<CheckOp>(); }
  Type randomType(bool allowArrays = true);
  /// After this, generate() writes no logic: a command came first.
  void noLogic() { started = true; }

private:
  // Types.
  Type boolType() { return BoolType::get(context); }
  Type intType() { return IntType::get(context); }
  Type bvType(int64_t width) { return BitVectorType::get(context, width); }
  unsigned randomWidth();
  Type randomScalarType();
  /// A sort to index arrays by: cvc5 cannot relate some store chains over
  /// Bool-indexed arrays ("does not yet support write-chains connecting two
  /// different constant arrays"), so bv<1> stands for the two-element
  /// domain.
  Type arrayDomain(Type type) { return type.isa<BoolType>() ? bvType(1) : type; }
  void choosePalette();

  // Frames of the solver stack and the values that live in them.
  uint64_t topFrame() const { return frames.back(); }
  void pushFrames(unsigned count);
  void popFrames(unsigned count);
  void resetFrames();
  bool alive(Value v) const;
  uint64_t frameOfUses(Operation *op) const;
  void remember(Value v, uint64_t frame);
  Value reuse(Type type);
  Value finish(Operation *op);
  // Creates an operation where cur points, which is the scope body or the quantifier region being
  // filled, and books it through finish. Statements without a result give a null Value. Operations
  // created directly on a builder skip the budget and the pool, which the fault cases rely on.
  template <typename OpTy, typename... Args> Value make(Args &&...args) {
    OpTy op = cur->create<OpTy>(here(), std::forward<Args>(args)...);
    return finish(op.getOperation());
  }
  void discard(Value v);

  // Pools are scoped to the region being filled.
  struct PoolMark {
    // Pool lengths by type when the region was entered. Pools only grow at the end while a region
    // is filled, apart from discard taking back the newest value, so cutting to the old length
    // removes just what the region added.
    std::unordered_map<const void *, size_t> sizes;
    size_t functions;
  };
  PoolMark mark();
  void restore(const PoolMark &m);

  // Ground values and the symbols fixed to them.
  std::optional<GroundValue> valueOf(Value v) { return evaluator.evaluate(v); }
  void fixConstant(Value symbol, GroundValue value);
  void fixApplication(Value function, Model::Arguments args, GroundValue value);
  void rebuildModel();

  // Names.
  std::string symbolName();

  // Terms.
  Value leaf(Type type);
  Value constant(Type type);
  Value boolConstant(bool value) { return make<BoolConstantOp>(value); }
  Value intConstant(const mpz_class &n) {
    return make<IntConstantOp>(toAPInt(n));
  }
  Value bvConstant(const mpz_class &n, unsigned width) {
    return make<BVConstantOp>(BitVectorAttr::get(context, toAPInt(n), width));
  }
  mpz_class interestingInt();
  mpz_class interestingBV(unsigned width);
  Value defineSymbol(Type type);
  Value declareFree(Type type);
  Value function(std::vector<Type> domain, Type range);
  Value functionTo(Type range);
  /// `function` applied to `args` (new terms when empty). In a ground
  /// scope a new argument tuple is fixed to `source` (a new term if null).
  Value application(Value function, int depth, std::vector<Value> args = {},
                    Value source = Value());
  Value boolTerm(int depth);
  Value intTerm(int depth);
  Value bvTerm(unsigned width, int depth);
  Value arrayTerm(ArrayType type, int depth);
  /// Whether arrays of `type` may be written as constant arrays: cvc5 reads
  /// `((as const A) v)` only when v is a value, and only constants are
  /// written in place, so the element must be a constant of a scalar sort.
  static bool broadcastable(Type type) {
    Type range = type.cast<ArrayType>().getRangeType();
    return range.isa<BoolType>() || range.isa<IntType>() ||
           range.isa<BitVectorType>();
  }
  /// A constant array. All constant arrays of one sort hold the same
  /// element: cvc5 cannot relate store chains over different ones ("does
  /// not yet support write-chains connecting two different constant
  /// arrays").
  Value broadcast(ArrayType type) {
    // The element is kept per array type, so a second broadcast of the same type finds it here
    // even after restore has cut it from the pool. A constant has no operands and gets frame 0, so
    // it also outlives every pop and reset.
    Value &element = broadcastElements[type.getImpl()];
    if (!element) {
      // At scope level, so that every later region may use it.
      OpBuilder *saved = std::exchange(cur, &scopeBuilder);
      element = constant(type.getRangeType());
      cur = saved;
    }
    return make<ArrayBroadcastOp>(type, element);
  }
  Value sortTerm(Type type, int depth);
  Value select(Type range, int depth);
  Value ite(Type type, int depth);
  Value divisor(int depth);
  Value atomAbout(Value var, int depth);
  Value patternTerm(ValueRange vars);
  Value chain(Type type, unsigned length);

  // Statements.
  void step();
  void groundCheck();
  void symbolicCheck();
  void assertFact(bool wantTrue);

  ZORVContext *context;
  Random &rng;
  bool ground;
  int budget;
  OpBuilder scopeBuilder;
  OpBuilder *cur;

  // The types that randomType draws from. Bool and Int are in it from the start, which random
  // choices without arrays depend on.
  std::vector<Type> palette;
  std::vector<Type> sorts;
  /// Sorts kept out of the palette: they occur only inside other types and
  /// as the sorts of bound variables (and of what those reach).
  std::vector<Type> hiddenSorts;

  // The open frames, oldest first, with the numbers rising towards the back. liveFrames holds the
  // same numbers as a set for quick lookups, so both must change together.
  std::vector<uint64_t> frames;
  uint64_t nextFrame = 1;
  std::unordered_set<uint64_t> liveFrames;
  // The frame whose end makes a value unusable, keyed by the value's implementation pointer. A
  // value without an entry counts as alive.
  std::unordered_map<const void *, uint64_t> frameOf;
  std::unordered_map<const void *, std::vector<Value>> pool;
  // Values of function type are kept here and not in the pool, because functionTo searches by
  // range type alone, whatever the domain.
  std::vector<Value> functions;
  std::unordered_map<const void *, Value> broadcastElements;
  /// Declarations made while a region was being filled; they belong to the
  /// scope and survive the region's end.
  std::vector<std::vector<Value>> scopeLevelSinceMark;

  // One symbol or application fixed by an assertion, together with the frame of that assertion.
  // The model itself is not told about frames, so this log is what rebuildModel replays after a
  // pop or reset.
  struct Fixed {
    uint64_t frame;
    Value symbol;
    bool application;
    Model::Arguments args;
    GroundValue value;
  };
  std::vector<Fixed> fixed;
  // Must stay declared before the evaluator, which is constructed from it. Members are initialised
  // in the order of their declaration.
  Model model;
  Evaluator evaluator{model};

  // Counts the quantifier bodies being filled. boolTerm offers no further quantifier once this
  // reaches 2, which bounds the nesting.
  unsigned quantifierDepth = 0;
  bool checked = false;
  /// Whether statements were generated; a logic may only come first.
  bool started = false;
};

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

unsigned ScopeGenerator::randomWidth() {
  static const std::vector<unsigned> common = {1, 2, 3, 4, 5, 7, 8, 8, 8,
                                               12, 16, 16, 31, 32, 32, 33};
  static const std::vector<unsigned> wide = {63, 64, 64, 65, 100, 128, 256};
  // Wide vectors are drawn for 20 percent of the widths in ground scopes but only 8 percent in
  // symbolic ones.
  if (rng.percent(ground ? 20 : 8))
    return unsigned(rng.pick(wide));
  return unsigned(rng.pick(common));
}

Type ScopeGenerator::randomScalarType() {
  switch (rng.weighted({3, 3, 4})) {
  case 0:
    return boolType();
  case 1:
    return intType();
  default:
    return bvType(randomWidth());
  }
}

// Fills the palette in an order that matters: scalars first, then uninterpreted sorts, then
// arrays. Array ranges are picked from what is already there, so a symbolic scope can have arrays
// of sorts, and its second array may even range over the first one.
void ScopeGenerator::choosePalette() {
  palette = {boolType(), intType()};
  for (int i = 0, n = int(rng.between(1, 3)); i < n; ++i)
    palette.push_back(bvType(randomWidth()));
  if (!ground) {
    // Uninterpreted sorts, some with parameters; a hidden one is never
    // declared as a constant, so it occurs only inside other types and as
    // the sort of bound variables.
    std::vector<std::string> ids = validSortNames();
    for (int i = 0, n = int(rng.between(0, 3)); i < n && !ids.empty(); ++i) {
      size_t at = rng.below(ids.size());
      std::string id = ids[at];
      // Each identifier is taken out once used, so two palette sorts cannot share an identifier
      // with different numbers of parameters. The SortArity fault case creates that conflict on
      // purpose.
      ids.erase(ids.begin() + long(at));
      // Gives 0, 1 or 2 parameters with odds 6 to 3 to 1. Parameters may be sorts made in earlier
      // rounds, including hidden ones, so a hidden sort can turn up inside another type.
      unsigned arity = unsigned(rng.weighted({6, 3, 1}));
      std::vector<Type> params;
      for (unsigned p = 0; p < arity; ++p)
        params.push_back(!sorts.empty() && rng.percent(30) ? rng.pick(sorts)
                                                           : randomScalarType());
      Type sort = SortType::get(context, id, TypeRange(params));
      sorts.push_back(sort);
      if (rng.percent(30))
        hiddenSorts.push_back(sort);
      else
        palette.push_back(sort);
    }
  }
  for (int i = 0, n = int(rng.between(0, 2)); i < n; ++i) {
    // cvc5 refuses arrays indexed by arrays.
    Type domain = arrayDomain(ground ? randomScalarType() : randomType(false));
    // Ground scopes keep to scalar ranges: a nested array has no constant
    // to start from.
    Type range = ground ? randomScalarType()
                 : rng.percent(15)
                     ? ArrayType::get(context, arrayDomain(randomScalarType()),
                                      rng.pick(palette))
                     : rng.pick(palette);
    // Palette arrays indexed by vectors wider than 64 bits get bv<8> as their domain instead, so
    // bv<100> becomes bv<8>. select builds its own array types and does not apply this limit.
    if (domain.isa<BitVectorType>() && domain.cast<BitVectorType>().getWidth() > 64)
      domain = bvType(8);
    palette.push_back(ArrayType::get(context, domain, range));
  }
}

// Draws again until the type fits. The loop ends because the palette always contains Bool and Int,
// which are not arrays.
Type ScopeGenerator::randomType(bool allowArrays) {
  for (;;) {
    Type type = rng.pick(palette);
    if (allowArrays || !type.isa<ArrayType>())
      return type;
  }
}

//===----------------------------------------------------------------------===//
// Frames and pools
//===----------------------------------------------------------------------===//

void ScopeGenerator::pushFrames(unsigned count) {
  // Frame numbers are never reused, so a popped value cannot come back to life. From frames 1, 2,
  // 3, a pop of one and a push of one give 1, 2, 4, and a value of frame 3 stays dead. A count of
  // 0 changes nothing.
  for (unsigned i = 0; i < count; ++i) {
    frames.push_back(nextFrame);
    liveFrames.insert(nextFrame++);
  }
}

// The count must leave the base frame in place, so callers pass at most frames.size() - 1.
// Otherwise topFrame would read an empty stack. The model is rebuilt because assertions that fixed
// symbols in the popped frames no longer hold.
void ScopeGenerator::popFrames(unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    liveFrames.erase(frames.back());
    frames.pop_back();
  }
  rebuildModel();
}

// A reset also ends the base frame, unlike a pop. The new base gets a fresh number, so every value
// tied to an older frame is dead, while values of frame 0 stay usable.
void ScopeGenerator::resetFrames() {
  liveFrames.clear();
  frames.clear();
  pushFrames(1);
  rebuildModel();
}

bool ScopeGenerator::alive(Value v) const {
  auto it = frameOf.find(v.getImpl());
  return it == frameOf.end() || it->second == kNoFrame ||
         liveFrames.count(it->second);
}

// Finds the frame a new value depends on by taking the highest frame among all operands, including
// those used inside nested regions. An operation over values of frames 2 and 4 belongs to frame 4.
// Without the walk into regions, a quantifier whose body uses a popped declaration would still
// look alive. The result is kNoFrame when no operand is tied to a frame.
uint64_t ScopeGenerator::frameOfUses(Operation *op) const {
  // Frames only grow, so the latest frame among the uses is the one whose
  // pop ends the value.
  uint64_t frame = kNoFrame;
  std::vector<Operation *> work{op};
  while (!work.empty()) {
    Operation *next = work.back();
    work.pop_back();
    for (Value operand : next->getOperands()) {
      auto it = frameOf.find(operand.getImpl());
      if (it != frameOf.end())
        frame = std::max(frame, it->second);
    }
    for (Region &region : next->getRegions())
      for (Block &block : region)
        for (Operation &nested : block)
          work.push_back(&nested);
  }
  return frame;
}

void ScopeGenerator::remember(Value v, uint64_t frame) {
  frameOf[v.getImpl()] = frame;
  if (v.getType().isa<SMTFuncType>())
    functions.push_back(v);
  else
    pool[v.getType().getImpl()].push_back(v);
}

// Every operation made costs one unit, statements included. The budget may drop below zero, since
// a term that has been started is still completed; term and generate test for zero or less.
Value ScopeGenerator::finish(Operation *op) {
  --budget;
  if (op->getNumResults() == 0)
    return Value();
  Value result = op->getResult(0);
  remember(result, frameOfUses(op));
  return result;
}

// Takes back an operation that was just made. It must be called before anything uses the result
// and before another value of the same type is made, because only the last pool entry is removed.
// The pool and frame entries are cleared first, while the value can still be asked for its type
// and key.
void ScopeGenerator::discard(Value v) {
  auto &values = pool[v.getType().getImpl()];
  if (!values.empty() && values.back() == v)
    values.pop_back();
  frameOf.erase(v.getImpl());
  v.getDefiningOp()->erase();
  ++budget;
}

// Makes up to four random picks and returns a null Value if none is alive, so callers need another
// way to get a term. Dead values are left in the pool and merely skipped.
Value ScopeGenerator::reuse(Type type) {
  auto it = pool.find(type.getImpl());
  if (it == pool.end() || it->second.empty())
    return Value();
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Recent values are likelier, which makes long shared chains.
    const std::vector<Value> &values = it->second;
    size_t n = values.size();
    // Half of the picks come from the last eight entries. With 20 values these are indexes 12 to
    // 19; with 3 values the minimum keeps the index between 0 and 2.
    size_t index = rng.percent(50) ? n - 1 - rng.below(std::min<size_t>(n, 8))
                                   : rng.below(n);
    Value v = values[index];
    if (alive(v))
      return v;
  }
  return Value();
}

// Opens a region: notes the pool sizes and starts a new list for declarations made meanwhile. Each
// call needs exactly one matching restore, innermost first, because the lists form a stack.
ScopeGenerator::PoolMark ScopeGenerator::mark() {
  PoolMark m;
  for (auto &[type, values] : pool)
    m.sizes[type] = values.size();
  m.functions = functions.size();
  scopeLevelSinceMark.emplace_back();
  return m;
}

// Drops the values made inside a region, which cannot be used outside it. A type without a
// recorded size was first seen in the region, so its pool is emptied. Declarations sit at scope
// level and are put back afterwards with their frames unchanged.
void ScopeGenerator::restore(const PoolMark &m) {
  for (auto &[type, values] : pool) {
    auto it = m.sizes.find(type);
    values.resize(it == m.sizes.end() ? 0 : std::min(values.size(), it->second));
  }
  functions.resize(std::min(functions.size(), m.functions));
  std::vector<Value> keep = std::move(scopeLevelSinceMark.back());
  scopeLevelSinceMark.pop_back();
  for (Value v : keep) {
    remember(v, frameOf[v.getImpl()]);
    // Hands the declaration on to the enclosing region's list as well. Otherwise it would survive
    // the inner quantifier but be cut from the pool when the outer one ends.
    if (!scopeLevelSinceMark.empty())
      scopeLevelSinceMark.back().push_back(v);
  }
}

//===----------------------------------------------------------------------===//
// The model of a ground scope
//===----------------------------------------------------------------------===//

void ScopeGenerator::fixConstant(Value symbol, GroundValue value) {
  // Logged under the current top frame, so the asserting equation must have been written in that
  // same frame. The only caller, defineSymbol, has just declared the symbol, and nothing has
  // evaluated it yet.
  fixed.push_back({topFrame(), symbol, false, {}, value});
  model.setConstant(symbol, std::move(value));
}

void ScopeGenerator::fixApplication(Value function, Model::Arguments args,
                                    GroundValue value) {
  fixed.push_back({topFrame(), function, true, args, value});
  model.setApplication(function, std::move(args), std::move(value));
  // The function may already occur in terms that were evaluated earlier, so the evaluator has to
  // drop what it remembers before the new entry counts.
  evaluator.forget();
}

// Keeps the fixings whose frame is still open and replays them into an empty model. It relies on
// liveFrames being up to date, so popFrames and resetFrames change the frames first. The evaluator
// must forget last, as its remembered values may rest on fixings that are gone.
void ScopeGenerator::rebuildModel() {
  std::vector<Fixed> kept;
  for (Fixed &f : fixed)
    if (liveFrames.count(f.frame))
      kept.push_back(std::move(f));
  fixed = std::move(kept);
  model = Model();
  for (const Fixed &f : fixed) {
    if (f.application)
      model.setApplication(f.symbol, f.args, f.value);
    else
      model.setConstant(f.symbol, f.value);
  }
  evaluator.forget();
}

//===----------------------------------------------------------------------===//
// Terms
//===----------------------------------------------------------------------===//

std::string ScopeGenerator::symbolName() {
  // A letter from a to f with a digit from 0 to 3 gives only 24 names, so separate declarations
  // and bound variables often ask for the same one.
  if (rng.percent(35))
    return std::string(1, char('a' + rng.below(6))) +
           std::to_string(rng.below(4));
  return rng.pick(rng.percent(80) ? validSymbolNames() : theorySymbolNames());
}

// Always builds at the end of the scope body, not at cur, so a declaration needed inside a
// quantifier still belongs to the scope. While a region is open, the symbol is also listed for
// restore. An unpooled symbol gets a frame too, so that terms built on it by hand end with it.
Value ScopeGenerator::declare(Type type, std::optional<std::string> name,
                              bool pooled) {
  Value v = scopeBuilder
                .create<DeclareFunOp>(
                    here(), type,
                    name ? std::optional<dravn::StringRef>(dravn::StringRef(*name))
                         : std::nullopt)
                .getResult();
  --budget;
  if (!pooled) {
    frameOf[v.getImpl()] = topFrame();
    return v;
  }
  remember(v, topFrame());
  if (!scopeLevelSinceMark.empty())
    scopeLevelSinceMark.back().push_back(v);
  return v;
}

mpz_class ScopeGenerator::interestingInt() {
  // Mostly small numbers, where equalities and boundaries are hit often, then machine-sized ones,
  // and rarely numbers of 19 to 61 digits. The first digit of those is never 0, so the length is
  // real.
  switch (rng.weighted({4, 3, 2, 1})) {
  case 0:
    return mpz_class(long(rng.between(-3, 3)));
  case 1:
    return mpz_class(long(rng.between(-100, 100)));
  case 2:
    return mpz_class(long(rng.next() >> 2)) * (rng.percent(50) ? 1 : -1);
  default: {
    mpz_class n;
    std::string digits = std::to_string(rng.between(1, 9));
    for (int i = 0, k = int(rng.between(18, 60)); i < k; ++i)
      digits += char('0' + rng.below(10));
    n.set_str(digits, 10);
    return rng.percent(50) ? mpz_class(-n) : n;
  }
  }
}

mpz_class ScopeGenerator::interestingBV(unsigned width) {
  mpz_class top;
  mpz_ui_pow_ui(top.get_mpz_t(), 2, width);
  // Mixes edge values with random ones. For width 8 the fixed choices are 0, 1, 255 (all ones),
  // 128 (only the sign bit) and 127 (the largest signed value); small numbers near the width are
  // useful as shift amounts.
  switch (rng.below(8)) {
  case 0:
    return 0;
  case 1:
    return 1;
  case 2:
    return top - 1;
  case 3:
    return top / 2;
  case 4:
    return top / 2 - 1;
  case 5:
    return mpz_class((unsigned long)rng.below(width + 2));
  default: {
    mpz_class n = 0;
    for (unsigned bits = 0; bits < width; bits += 32)
      n = n * 4294967296UL + (unsigned long)(rng.next() & 0xffffffffu);
    // The loop gathers whole blocks of 32 bits, so width 33 collects 64 random bits. Taking the
    // remainder by 2^width cuts the surplus off.
    mpz_class r;
    mpz_fdiv_r_2exp(r.get_mpz_t(), n.get_mpz_t(), width);
    return r;
  }
  }
}

// Only Bool, Int and bit-vector types have constants here; others give a null Value. Callers must
// check the type first, as broadcast does through broadcastable.
Value ScopeGenerator::constant(Type type) {
  switch (type.getKind()) {
  case TypeKind::Bool:
    return boolConstant(rng.percent(50));
  case TypeKind::Int:
    return intConstant(interestingInt());
  case TypeKind::BitVector: {
    unsigned width = unsigned(type.cast<BitVectorType>().getWidth());
    return bvConstant(interestingBV(width), width);
  }
  default:
    return Value();
  }
}

Value ScopeGenerator::leaf(Type type) {
  // The pool is searched before the 30 percent draw, so picks are spent even when the value found
  // is not taken. Moving the test forward would change what later draws give.
  if (Value v = reuse(type); v && rng.percent(30))
    return v;
  switch (type.getKind()) {
  case TypeKind::Bool:
  case TypeKind::Int:
  case TypeKind::BitVector:
    // A ground scope never leaves a scalar symbol free, since every term in it needs a known
    // value. It either defines the symbol by an assertion or writes a constant.
    if (ground && rng.percent(6))
      return defineSymbol(type);
    if (!ground && rng.percent(30))
      return declareFree(type);
    return constant(type);
  case TypeKind::Array: {
    // Fault cases may ask a ground scope for arrays of sorts: those can
    // only be declared.
    if (!broadcastable(type))
      return declareFree(type);
    if (ground && rng.percent(10))
      return defineSymbol(type);
    if (!ground && rng.percent(40))
      return declareFree(type);
    return broadcast(type.cast<ArrayType>());
  }
  case TypeKind::Sort:
    // Uninterpreted sorts have no constants, so any living value is taken before a new one is
    // declared.
    if (Value v = reuse(type))
      return v;
    return declareFree(type);
  default:
    break;
  }
  std::fprintf(stderr, "solver-check: no leaf for this type\n");
  std::abort();
}

Value ScopeGenerator::declareFree(Type type) {
  if (rng.percent(15)) {
    // A nullary function, written as a bare name where it is applied.
    Value f = function({}, type);
    return make<ApplyFuncOp>(f, ValueRange{});
  }
  return declare(type, rng.percent(85) ? std::optional(symbolName()) : std::nullopt);
}

Value ScopeGenerator::defineSymbol(Type type) {
  // A declared constant, or the value of a nullary function, fixed at once
  // by an assertion; the evaluator knows its value from then on. The value
  // is built first, so that it cannot use the symbol it defines.
  Value source = term(type, int(rng.between(0, 2)));
  // Every later use of the symbol depends on this value, so a source without one means that the
  // generator and the evaluator disagree. Aborting here shows the term at its origin.
  std::optional<GroundValue> value = valueOf(source);
  if (!value) {
    std::string text;
    dravn::raw_string_ostream os(text);
    if (source.getDefiningOp())
      source.getDefiningOp()->print(os);
    std::fprintf(stderr, "solver-check: a ground definition has no value: %s\n",
                 text.c_str());
    std::abort();
  }
  if (rng.percent(20))
    return application(function({}, type), 0, {}, source);
  Value symbol = declare(type, rng.percent(85) ? std::optional(symbolName())
                                               : std::nullopt);
  // The assertion and the model entry belong together and must land in the same frame. If only one
  // of them existed, the solver and the evaluator would work with different values.
  assertValue(make<EqOp>(ValueRange{symbol, source}));
  fixConstant(symbol, *value);
  return symbol;
}

// Returns a living function of exactly this type in some of the calls, otherwise declares one.
// Reuse matters because several applications of one function make the solver reason about equal
// arguments.
Value ScopeGenerator::function(std::vector<Type> domain, Type range) {
  Type type = SMTFuncType::get(context, TypeRange(domain), range);
  if (rng.percent(60)) {
    for (int attempt = 0; attempt < 4 && !functions.empty(); ++attempt) {
      Value f = functions[rng.below(functions.size())];
      if (f.getType() == type && alive(f))
        return f;
    }
  }
  return declare(type, rng.percent(85) ? std::optional(symbolName()) : std::nullopt);
}

Value ScopeGenerator::functionTo(Type range) {
  // An existing function with this range, or a new one.
  if (rng.percent(60)) {
    for (int attempt = 0; attempt < 6 && !functions.empty(); ++attempt) {
      Value f = functions[rng.below(functions.size())];
      if (f.getType().cast<SMTFuncType>().getRangeType() == range && alive(f))
        return f;
    }
  }
  std::vector<Type> domain;
  // Draws 0 to 3 arguments with odds 2, 4, 3, 1. The function call below may still find an
  // existing function of the resulting type.
  for (int i = 0, n = int(rng.weighted({2, 4, 3, 1})); i < n; ++i)
    domain.push_back(randomType(rng.percent(30)));
  return function(domain, range);
}

Value ScopeGenerator::application(Value f, int depth, std::vector<Value> args,
                                  Value source) {
  auto type = f.getType().cast<SMTFuncType>();
  TypeRange domain = type.getDomainTypes();
  if (args.empty())
    for (Type t : domain)
      args.push_back(term(t, depth - 1));
  ValueRange argRange(args.data(), args.size());
  if (!ground)
    return make<ApplyFuncOp>(f, argRange);
  // In a ground scope every application is fixed: by an earlier assertion
  // at the same arguments, or by one made now.
  Model::Arguments values;
  for (Value a : args) {
    std::optional<GroundValue> v = valueOf(a);
    if (!v) {
      std::fprintf(stderr, "solver-check: an argument in a ground scope has no value\n");
      std::abort();
    }
    values.push_back(*v);
  }
  bool undecided = false;
  if (model.getApplication(f, values, &undecided)) {
    Value app = make<ApplyFuncOp>(f, argRange);
    // Replaces the frame that finish derived from the operands. If f is from frame 1 and its
    // argument is a constant, finish says frame 1, yet the assertion fixing f there may sit in
    // frame 3. After popping frame 3 the application would have no known value, so it must not
    // outlive the current top frame.
    frameOf[app.getImpl()] = topFrame();
    return app;
  }
  // Built only when the application is not yet decided, so a repeated argument tuple ignores any
  // source passed in. The assertion that came first keeps deciding the value.
  if (!source)
    source = term(type.getRangeType(), std::max(depth - 1, 0));
  std::optional<GroundValue> value = valueOf(source);
  Value app = make<ApplyFuncOp>(f, argRange);
  // The value lives as long as the assertion that fixes it, and so does
  // the equation itself.
  frameOf[app.getImpl()] = topFrame();
  assertValue(make<EqOp>(ValueRange{app, source}));
  fixApplication(f, values, *value);
  return app;
}

// Grows a term of the given type, each level passing on a smaller depth, so the recursion ends in
// leaf. Once the budget is spent the depth is capped at 0, which lets open terms finish quickly.
// Near the leaves reuse is three times as likely as higher up, which makes shared subterms common.
Value ScopeGenerator::term(Type type, int depth) {
  if (budget <= 0)
    depth = std::min(depth, 0);
  if (rng.percent(depth <= 0 ? 45 : 15))
    if (Value v = reuse(type))
      return v;
  if (depth <= 0)
    return leaf(type);
  switch (type.getKind()) {
  case TypeKind::Bool:
    return boolTerm(depth);
  case TypeKind::Int:
    return intTerm(depth);
  case TypeKind::BitVector:
    return bvTerm(unsigned(type.cast<BitVectorType>().getWidth()), depth);
  case TypeKind::Array:
    return arrayTerm(type.cast<ArrayType>(), depth);
  case TypeKind::Sort:
    return sortTerm(type, depth);
  default:
    break;
  }
  std::fprintf(stderr, "solver-check: no term for this type\n");
  std::abort();
}

Value ScopeGenerator::ite(Type type, int depth) {
  // Separate statements fix the order of the draws. C++ leaves the evaluation order of call
  // arguments open, so nesting these calls in make could give different programs for one seed
  // under different compilers.
  Value cond = term(boolType(), depth - 1);
  Value a = term(type, depth - 1);
  Value b = term(type, depth - 1);
  return make<IteOp>(cond, a, b);
}

Value ScopeGenerator::select(Type range, int depth) {
  // An array of this range from the palette, or a new one over a scalar
  // domain.
  std::vector<Type> candidates;
  for (Type t : palette)
    if (auto array = t.dyn_cast<ArrayType>(); array && array.getRangeType() == range)
      candidates.push_back(t);
  // With a fitting palette array, 70 percent of the selects use it, so they often read arrays that
  // other terms store to. Otherwise the range gets a fresh scalar domain, which also covers ranges
  // that no palette array has.
  Type arrayType = !candidates.empty() && rng.percent(70)
                       ? rng.pick(candidates)
                       : ArrayType::get(context, arrayDomain(randomScalarType()), range);
  Value array = term(arrayType, depth - 1);
  Value index = term(arrayType.cast<ArrayType>().getDomainType(), depth - 1);
  return make<ArraySelectOp>(array, index);
}

Value ScopeGenerator::boolTerm(int depth) {
  // The positions match the case labels below, so a new case needs its weight at the same index.
  // The last weight turns quantifiers off in ground scopes and below two enclosing quantifiers.
  std::vector<unsigned> weights = {2, 4, 5, 5, 3, 3, 6, 3, 3, 5, 6, 2, 3,
                                   ground || quantifierDepth >= 2 ? 0u : 3u};
  auto operands = [&](int lo, int hi) {
    std::vector<Value> values;
    for (int i = 0, n = int(rng.between(lo, hi)); i < n; ++i)
      values.push_back(term(boolType(), depth - 1));
    return values;
  };
  switch (rng.weighted(weights)) {
  case 0:
    return boolConstant(rng.percent(50));
  case 1:
    return make<NotOp>(term(boolType(), depth - 1));
  case 2: {
    auto values = operands(1, 4);
    return make<AndOp>(ValueRange(values.data(), values.size()));
  }
  case 3: {
    auto values = operands(1, 4);
    return make<OrOp>(ValueRange(values.data(), values.size()));
  }
  case 4: {
    auto values = operands(2, 5);
    return make<XOrOp>(ValueRange(values.data(), values.size()));
  }
  case 5: {
    Value a = term(boolType(), depth - 1);
    Value b = term(boolType(), depth - 1);
    return make<ImpliesOp>(a, b);
  }
  case 6:
  case 7: {
    Type type = randomType();
    std::vector<Value> values;
    // The two leading zeros exclude 0 and 1 operands, so the comparison gets 2, 3 or 4 of them.
    for (int i = 0, n = int(rng.weighted({0, 0, 6, 3, 1})); i < n; ++i)
      values.push_back(term(type, depth - 1));
    // Repeating the first operand makes distinct(a, b, a) false whatever the values are, while
    // eq(a, b, a) means the same as eq(a, b).
    if (rng.percent(15))
      values.push_back(values.front());
    ValueRange range(values.data(), values.size());
    return rng.percent(65) ? make<EqOp>(range) : make<DistinctOp>(range);
  }
  case 8:
    return ite(boolType(), depth);
  case 9: {
    Value a = term(intType(), depth - 1);
    Value b = term(intType(), depth - 1);
    return make<IntCmpOp>(IntPredicate(rng.below(4)), a, b);
  }
  case 10: {
    Type type = bvType(randomWidth());
    // Each bit-vector type of the palette replaces the choice with probability one half, so later
    // ones win more often. With two such types, the last is used in 50 percent of the cases, the
    // first in 25, and the freshly drawn width in 25.
    for (Type t : palette)
      if (t.isa<BitVectorType>() && rng.percent(50))
        type = t;
    Value a = term(type, depth - 1);
    Value b = term(type, depth - 1);
    return make<BVCmpOp>(BVCmpPredicate(rng.below(8)), a, b);
  }
  case 11:
    return select(boolType(), depth);
  case 12:
    return application(functionTo(boolType()), depth);
  default:
    return quantifier(depth, {}, false);
  }
}

Value ScopeGenerator::divisor(int depth) {
  Value d = term(intType(), depth - 1);
  // SMT-LIB lets a solver choose the result of an integer division by zero, so a ground scope
  // would have no single expected value. A zero divisor is replaced by a constant from 1 to 7 of
  // either sign. Symbolic scopes keep the term as drawn.
  if (ground && valueOf(d)->getNumber() == 0)
    return intConstant(mpz_class(long(rng.percent(50) ? rng.between(1, 7)
                                                      : -rng.between(1, 7))));
  return d;
}

Value ScopeGenerator::intTerm(int depth) {
  std::vector<unsigned> weights = {2, 6, ground ? 3u : 1u, 4, 3, 3, 3, 2, 3};
  switch (rng.weighted(weights)) {
  case 0:
    return constant(intType());
  case 1:
  case 2: {
    // Integer products are made in ground scopes only; a symbolic scope turns both of these cases
    // into sums. Products take at most three operands, sums up to four.
    bool add = rng.percent(60) || !ground;
    std::vector<Value> values;
    for (int i = 0, n = int(rng.between(2, add ? 4 : 3)); i < n; ++i)
      values.push_back(term(intType(), depth - 1));
    ValueRange range(values.data(), values.size());
    Value result = add ? make<IntAddOp>(range) : make<IntMulOp>(range);
    // A constant of 61 digits needs up to 203 bits, so even a product of three such constants can
    // pass 600 bits. The result was made last and has no uses yet, which is what discard requires.
    // Its operands stay in the pool.
    if (ground && mpz_sizeinbase(valueOf(result)->getNumber().raw(), 2) > 600) {
      // Keep integers printable: products of products grow without bound.
      discard(result);
      return constant(intType());
    }
    return result;
  }
  case 3: {
    Value a = term(intType(), depth - 1);
    Value b = term(intType(), depth - 1);
    return make<IntSubOp>(a, b);
  }
  case 4: {
    Value a = term(intType(), depth - 1);
    return make<IntDivOp>(a, divisor(depth));
  }
  case 5: {
    Value a = term(intType(), depth - 1);
    return make<IntModOp>(a, divisor(depth));
  }
  case 6:
    return ite(intType(), depth);
  case 7:
    return select(intType(), depth);
  default:
    return application(functionTo(intType()), depth);
  }
}

Value ScopeGenerator::bvTerm(unsigned width, int depth) {
  Type type = bvType(width);
  // Shift amounts and divisors at the edges of their meaning.
  auto shiftAmount = [&]() {
    if (!rng.percent(45))
      return term(type, depth - 1);
    mpz_class top;
    mpz_ui_pow_ui(top.get_mpz_t(), 2, width);
    static const int offsets[] = {-1, 0, 1};
    // For width 8 this gives 7, 8 or 9, the last amount that keeps a bit and the first ones that
    // shift everything out, and sometimes 255. The remainder below makes the amount fit narrow
    // types: at width 1, an amount of 2 wraps to 0.
    mpz_class amount = mpz_class((unsigned long)width) + offsets[rng.below(3)];
    if (rng.percent(20))
      amount = top - 1;
    mpz_class r;
    mpz_fdiv_r_2exp(r.get_mpz_t(), amount.get_mpz_t(), width);
    return bvConstant(r, width);
  };
  auto divisorOf = [&]() {
    // Zero is wanted here even in ground scopes. Unlike integer division, SMT-LIB gives bit-vector
    // division and remainder by zero a definite result, so the expected value stays known.
    if (rng.percent(30))
      return bvConstant(0, width);
    return term(type, depth - 1);
  };
  auto anyTerm = [&]() { return term(type, depth - 1); };
  // The first operand is drawn before the second: a seed's program depends
  // on the order of the draws.
  auto binary = [&](auto opTag, auto second) {
    Value a = term(type, depth - 1);
    return make<typename decltype(opTag)::type>(a, second());
  };
  // The positions match the case labels. Concatenation gets weight 0 at width 1, because it needs
  // two parts of at least one bit each: width 8 can split into 3 and 5.
  size_t choice = rng.weighted({2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                2, 2, width >= 2 ? 3u : 0u, 3, 2, 2, 2, 2});
  switch (choice) {
  case 0:
    return constant(type);
  case 1:
    return make<BVNegOp>(term(type, depth - 1));
  case 2:
    return make<BVNotOp>(term(type, depth - 1));
  case 3:
    return binary(op<BVAddOp>, anyTerm);
  case 4:
    return binary(op<BVMulOp>, anyTerm);
  case 5:
    return binary(op<BVURemOp>, divisorOf);
  case 6:
    return binary(op<BVSRemOp>, divisorOf);
  case 7:
    return binary(op<BVSModOp>, divisorOf);
  case 8:
    return binary(op<BVShlOp>, shiftAmount);
  case 9:
    return binary(op<BVLShrOp>, shiftAmount);
  case 10:
    return binary(op<BVAShrOp>, shiftAmount);
  case 11:
    return binary(op<BVUDivOp>, divisorOf);
  case 12:
    return binary(op<BVSDivOp>, divisorOf);
  case 13:
    return binary(op<BVAndOp>, anyTerm);
  case 14:
    return binary(op<BVOrOp>, anyTerm);
  case 15:
    return binary(op<BVXOrOp>, anyTerm);
  case 16: {
    unsigned high = unsigned(rng.between(1, width - 1));
    Value a = term(bvType(high), depth - 1);
    Value b = term(bvType(width - high), depth - 1);
    return make<ConcatOp>(a, b);
  }
  case 17: {
    unsigned extra = unsigned(rng.percent(80) ? rng.between(0, 8)
                                              : rng.between(9, 70));
    // low may not exceed extra, or the slice would run past the source. For width 8 and extra 5,
    // the source is bv<13> and the highest low is 5, which reads bits 5 to 12.
    unsigned low = unsigned(rng.between(0, extra));
    Value a = term(bvType(width + extra), depth - 1);
    return make<ExtractOp>(type, low, a);
  }
  case 18: {
    // Only divisors of the width can be repeat counts. Width 12 allows 1, 2, 3, 4, 6 and 12, and a
    // count of 3 repeats a bv<4> term. The list always holds at least 1.
    std::vector<unsigned> counts;
    for (unsigned c = 1; c <= width; ++c)
      if (width % c == 0)
        counts.push_back(c);
    unsigned count = rng.pick(counts);
    Value a = term(bvType(width / count), depth - 1);
    return make<RepeatOp>(count, a);
  }
  case 19:
    return ite(type, depth);
  case 20:
    return select(type, depth);
  default:
    return application(functionTo(type), depth);
  }
}

Value ScopeGenerator::arrayTerm(ArrayType type, int depth) {
  bool canBroadcast = broadcastable(type);
  // Reading an array out of another array needs a nested array type, and ground scopes have no
  // constant to build one from.
  bool canSelect = !ground;
  switch (rng.weighted({canBroadcast ? 3u : 0u, 5, 2, canSelect ? 1u : 0u,
                        ground ? 1u : 2u})) {
  case 0:
    return broadcast(type);
  case 1: {
    Value array = term(type, depth - 1);
    Value index = term(type.getDomainType(), depth - 1);
    Value value = term(type.getRangeType(), depth - 1);
    return make<ArrayStoreOp>(array, index, value);
  }
  case 2:
    return ite(type, depth);
  case 3:
    return select(type, depth);
  default:
    return application(functionTo(type), depth);
  }
}

Value ScopeGenerator::sortTerm(Type type, int depth) {
  switch (rng.weighted({2, 3, 2, 3})) {
  case 0:
    return ite(type, depth);
  case 1:
    return application(functionTo(type), depth);
  case 2:
    return select(type, depth);
  default:
    return leaf(type);
  }
}

// Makes a Boolean term that mentions the given bound variable, so that the quantifier body really
// depends on it. Choices that do not suit the variable's type fall through to the next one: an
// uninterpreted sort drawing case 2 ends up as the argument of a predicate in case 3.
Value ScopeGenerator::atomAbout(Value var, int depth) {
  Type type = var.getType();
  if (auto func = type.dyn_cast<SMTFuncType>()) {
    // Only the fault cases bind variables of function sort.
    Value app = application(var, depth);
    if (func.getRangeType().isa<BoolType>())
      return app;
    return make<EqOp>(ValueRange{app, term(func.getRangeType(), depth - 1)});
  }
  switch (rng.below(5)) {
  case 0:
    if (type.isa<BoolType>())
      return rng.percent(50) ? var : make<NotOp>(var);
    [[fallthrough]];
  case 1: {
    Value other = term(type, depth - 1);
    return rng.percent(70) ? make<EqOp>(ValueRange{var, other})
                           : make<DistinctOp>(ValueRange{var, other});
  }
  case 2:
    if (type.isa<IntType>())
      return make<IntCmpOp>(IntPredicate(rng.below(4)), var,
                            term(type, depth - 1));
    if (type.isa<BitVectorType>())
      return make<BVCmpOp>(BVCmpPredicate(rng.below(8)), var,
                           term(type, depth - 1));
    [[fallthrough]];
  case 3: {
    std::vector<Type> domain = {type};
    if (rng.percent(30))
      domain.push_back(randomType(false));
    Value f = function(domain, boolType());
    std::vector<Value> args = {var};
    if (domain.size() > 1)
      args.push_back(term(domain[1], depth - 1));
    return application(f, depth, args);
  }
  default: {
    // These two types are not used as array indexes, so they get an equality instead of a select.
    if (type.isa<ArrayType>() || type.isa<BoolType>())
      return make<EqOp>(ValueRange{var, term(type, depth - 1)});
    Value array = term(ArrayType::get(context, type, boolType()), depth - 1);
    return make<ArraySelectOp>(array, var);
  }
  }
}

Value ScopeGenerator::patternTerm(ValueRange vars) {
  // An application over some of the bound variables, made in the pattern
  // block itself.
  std::vector<Value> chosen;
  for (Value v : vars)
    if (rng.percent(70))
      chosen.push_back(v);
  // A pattern term needs at least one bound variable, so an empty selection is filled with one of
  // them. The caller must therefore pass at least one variable.
  if (chosen.empty())
    chosen.push_back(vars[rng.below(vars.size())]);
  Value v = chosen.front();
  // An operand besides the variables; it may be shared with the body and
  // the other terms.
  auto operand = [&](Type type) { return term(type, 0); };
  switch (rng.weighted({6, 2, 2})) {
  case 1:
    if (v.getType().isa<IntType>())
      return make<IntAddOp>(ValueRange{v, operand(v.getType())});
    if (v.getType().isa<BitVectorType>())
      return make<BVAddOp>(v, operand(v.getType()));
    [[fallthrough]];
  case 2:
    if (!v.getType().isa<ArrayType>() && !v.getType().isa<BoolType>()) {
      Value array = operand(ArrayType::get(context, v.getType(), randomType(false)));
      return make<ArraySelectOp>(array, v);
    }
    [[fallthrough]];
  default: {
    std::vector<Type> domain;
    for (Value c : chosen)
      domain.push_back(c.getType());
    Value f = function(domain, randomType(false));
    return make<ApplyFuncOp>(f, ValueRange(chosen.data(), chosen.size()));
  }
  }
}

// Builds a forall or exists whose body and patterns are filled by callbacks. A caller passing
// names must pass as many bound types, while empty lists are drawn here. With odds 5, 3, 1 there
// are one to three variables, never none; the NoBoundVars fault case has to build its operation by
// hand for that reason.
Value ScopeGenerator::quantifier(int depth, std::vector<std::string> names,
                                 bool noPattern, std::vector<Type> boundTypes) {
  if (boundTypes.empty())
    for (int i = 0, n = int(rng.weighted({0, 5, 3, 1})); i < n; ++i)
      boundTypes.push_back(!hiddenSorts.empty() && rng.percent(25)
                               ? rng.pick(hiddenSorts)
                               : randomType(rng.percent(30)));
  if (names.empty() && rng.percent(75))
    for (size_t i = 0; i < boundTypes.size(); ++i)
      names.push_back(symbolName());
  // These references borrow the strings in names, so they are taken only once that list is final.
  // It must not change again before the operation is created.
  std::vector<dravn::StringRef> nameRefs(names.begin(), names.end());
  uint32_t weight = 0;
  switch (rng.weighted({6, 3, 1})) {
  case 1:
    weight = uint32_t(rng.between(1, 100));
    break;
  case 2:
    weight = rng.percent(50) ? 4294967295u : uint32_t(rng.next());
    break;
  default:
    break;
  }

  auto body = [&, depth](OpBuilder &inner, ValueRange vars) -> Value {
    // Redirects make into the region. The pools are marked before the bound variables are
    // remembered, so that restore removes them along with the body's terms. The end of the
    // callback undoes these steps in reverse, which keeps nested quantifiers apart.
    OpBuilder *saved = std::exchange(cur, &inner);
    PoolMark m = mark();
    // Frame 0 keeps the variables from tying the quantifier to any frame. Its lifetime then
    // depends only on the outer values its body uses.
    for (Value v : vars)
      remember(v, kNoFrame);
    ++quantifierDepth;
    std::vector<Value> parts;
    // The first variable always gets an atom and each further one in 70 percent of the cases, so
    // parts is never empty, but a later variable may go unused.
    for (Value v : vars)
      if (rng.percent(70) || parts.empty())
        parts.push_back(atomAbout(v, std::max(depth - 1, 1)));
    if (rng.percent(60))
      parts.push_back(term(boolType(), std::max(depth - 1, 1)));
    Value result = parts.front();
    if (parts.size() > 1) {
      ValueRange range(parts.data(), parts.size());
      switch (rng.below(3)) {
      case 0:
        result = make<AndOp>(range);
        break;
      case 1:
        result = make<OrOp>(range);
        break;
      default:
        // Uses just the first two parts. A third or later one stays in the body as an operation
        // without uses.
        result = make<ImpliesOp>(parts[0], parts[1]);
        break;
      }
    }
    --quantifierDepth;
    restore(m);
    cur = saved;
    return result;
  };
  auto pattern = [&](OpBuilder &inner, ValueRange vars) -> std::vector<Value> {
    OpBuilder *saved = std::exchange(cur, &inner);
    PoolMark m = mark();
    std::vector<Value> terms;
    for (int i = 0, n = int(rng.between(1, 2)); i < n; ++i)
      terms.push_back(patternTerm(vars));
    restore(m);
    cur = saved;
    return terms;
  };
  // Zero, one or two patterns with odds 5, 4, 1. All entries share the one callback, which draws
  // new terms each time it runs.
  std::vector<QuantifierPatternBuilder> patterns(
      rng.weighted({5, 4, 1}), QuantifierPatternBuilder(pattern));
  bool exists = rng.percent(40);
  Operation *op =
      exists ? cur->create<ExistsOp>(here(), TypeRange(boundTypes), body,
                                     dravn::ArrayRef<QuantifierPatternBuilder>(patterns),
                                     dravn::ArrayRef<dravn::StringRef>(nameRefs),
                                     weight, noPattern)
                   .getOperation()
             : cur->create<ForallOp>(here(), TypeRange(boundTypes), body,
                                     dravn::ArrayRef<QuantifierPatternBuilder>(patterns),
                                     dravn::ArrayRef<dravn::StringRef>(nameRefs),
                                     weight, noPattern)
                   .getOperation();
  // The body is complete by now, so the walk in finish sees everything it uses. A body applying a
  // function of frame 3 makes the whole quantifier end with frame 3.
  return finish(op);
}

// Each step wraps the previous result once, so the nesting grows with length until the budget
// ends. Types other than Bool and Int take the bit-vector branch, so callers must keep arrays and
// uninterpreted sorts out.
Value ScopeGenerator::chain(Type type, unsigned length) {
  // A long chain of single uses: deep terms, long let sequences.
  Value x = term(type, 1);
  for (unsigned i = 0; i < length && budget > 0; ++i) {
    switch (type.getKind()) {
    case TypeKind::Bool: {
      Value y = leaf(type);
      x = rng.percent(50) ? make<XOrOp>(ValueRange{x, y})
                          : (rng.percent(50) ? make<NotOp>(x)
                                             : make<ImpliesOp>(y, x));
      break;
    }
    case TypeKind::Int: {
      Value y = constant(type);
      x = rng.percent(60) ? make<IntAddOp>(ValueRange{x, y}) : make<IntSubOp>(x, y);
      break;
    }
    default: {
      Value y = constant(type);
      switch (rng.below(4)) {
      case 0:
        x = make<BVAddOp>(x, y);
        break;
      case 1:
        x = make<BVXOrOp>(x, y);
        break;
      case 2:
        x = make<BVMulOp>(x, y);
        break;
      default:
        x = make<BVNotOp>(x);
        break;
      }
      break;
    }
    }
  }
  return x;
}

//===----------------------------------------------------------------------===//
// Statements
//===----------------------------------------------------------------------===//

void ScopeGenerator::assertFact(bool wantTrue) {
  Value f = term(boolType(), int(rng.between(1, 4)));
  // In a ground scope the fact is negated when its value is not the wanted one, so the assertion's
  // truth is certain. wantTrue has no effect in a symbolic scope.
  if (ground && valueOf(f)->getBool() != wantTrue)
    f = make<NotOp>(f);
  assertValue(f);
}

void ScopeGenerator::groundCheck() {
  // A formula whose value the evaluator knows, asserted as it is or negated
  // in a frame of its own.
  Value f = term(boolType(), int(rng.between(1, 6)));
  unsigned count = rng.percent(85) ? 1 : unsigned(rng.between(2, 3));
  make<PushOp>(count);
  // Each push, pop or reset written must be followed by the matching change of the frames. If they
  // got out of step, reuse would offer values the solver no longer knows.
  pushFrames(count);
  assertValue(rng.percent(50) ? f : make<NotOp>(f));
  if (rng.percent(20))
    assertFact(true);
  check();
  checked = true;
  make<PopOp>(count);
  popFrames(count);
}

void ScopeGenerator::symbolicCheck() {
  Value f = term(boolType(), int(rng.between(1, 5)));
  make<PushOp>(1u);
  pushFrames(1);
  assertValue(f);
  check();
  checked = true;
  make<PopOp>(1u);
  popFrames(1);
}

void ScopeGenerator::step() {
  // The base frame does not count, so this is the highest number of frames a pop may close here.
  unsigned depth = unsigned(frames.size() - 1);
  enum Action {
    GroundCheck, AssertTrue, AssertFalse, Push, Pop, Check, Define, Chain,
    DeadTerm, Reset, Assert, Quantified, SymbolicCheck, Declare
  };
  std::vector<std::pair<Action, unsigned>> actions;
  if (ground) {
    // Weights of 0 switch an action off. Nothing can be popped at depth 0, and a false fact is
    // asserted only above the base frame, where a later pop can remove the contradiction. Pushes
    // stop at depth 6, though one push of two frames from depth 5 reaches 7.
    actions = {{GroundCheck, 30}, {AssertTrue, 8}, {Push, depth < 6 ? 7u : 0u},
               {Pop, depth ? 7u : 0u}, {Check, 5}, {AssertFalse, depth ? 3u : 0u},
               {Chain, 2}, {Define, 5}, {DeadTerm, 2}, {Reset, 1}};
  } else {
    actions = {{Assert, 16}, {Quantified, 12}, {SymbolicCheck, 14},
               {Push, depth < 6 ? 6u : 0u}, {Pop, depth ? 6u : 0u}, {Check, 8},
               {Declare, 4}, {Chain, 2}, {DeadTerm, 2}, {Reset, 1}};
  }
  std::vector<unsigned> weights;
  for (auto &a : actions)
    weights.push_back(a.second);
  switch (actions[rng.weighted(weights)].first) {
  case GroundCheck:
    groundCheck();
    break;
  case AssertTrue:
    assertFact(true);
    break;
  case AssertFalse:
    assertFact(false);
    break;
  case Push: {
    // 80 percent push one frame, and the rest is split between 0 and 2. A push of 0 still writes
    // the operation but opens nothing.
    unsigned count = rng.percent(80) ? 1 : (rng.percent(50) ? 0 : 2);
    make<PushOp>(count);
    pushFrames(count);
    break;
  }
  case Pop: {
    // Besides popping one frame, this tries a pop of none and a pop of all open frames down to the
    // base.
    unsigned count = rng.percent(80) ? 1 : (rng.percent(50) ? 0 : depth);
    make<PopOp>(count);
    popFrames(count);
    break;
  }
  case Check:
    check();
    checked = true;
    break;
  case Define:
    defineSymbol(randomType());
    break;
  case Chain: {
    Type type = randomType(false);
    // chain has no branch for uninterpreted sorts, so they are swapped for Int. Arrays were
    // already excluded by the draw.
    if (type.isa<SortType>())
      type = intType();
    Value x = chain(type, unsigned(rng.between(10, 300)));
    Value y = term(type, 1);
    Value f = make<EqOp>(ValueRange{x, y});
    if (ground) {
      // The two sides were drawn independently, so the equation may well be false. A frame of its
      // own keeps that contradiction away from the statements that follow.
      make<PushOp>(1u);
      pushFrames(1);
      assertValue(f);
      check();
      checked = true;
      make<PopOp>(1u);
      popFrames(1);
    } else {
      assertValue(rng.percent(50) ? f : make<NotOp>(f));
    }
    break;
  }
  case DeadTerm:
    // No statement uses the result here, but it stays in the pool, so a later term may still pick
    // it up.
    term(randomType(), 3);
    break;
  case Reset:
    // Everything declared so far is gone for the solver; values built from
    // constants alone remain usable.
    make<ResetOp>();
    resetFrames();
    break;
  case Assert:
    assertValue(term(boolType(), int(rng.between(1, 5))));
    break;
  case Quantified:
    assertValue(quantifier(int(rng.between(1, 4)), {}, false));
    break;
  case SymbolicCheck:
    symbolicCheck();
    break;
  case Declare:
    if (rng.percent(50))
      declareFree(randomType());
    else
      functionTo(randomType(false));
    break;
  }
}

// May run twice on one scope, as the fault cases do. The second run writes no logic, since started
// is set, and finds the budget spent. It can still close open frames or add a reset.
void ScopeGenerator::generate() {
  if (!started && rng.percent(25)) {
    // Constants write no command, so the logic is still the first one.
    for (int i = 0, n = int(rng.between(0, 2)); i < n; ++i)
      constant(randomScalarType());
    make<SetLogicOp>(dravn::StringRef("ALL"));
  }
  started = true;
  // A step that only reuses values costs nothing, so the loop counts operations and not steps. The
  // last step may overshoot the budget.
  while (budget > 0)
    step();
  if (!checked) {
    if (ground)
      groundCheck();
    else
      symbolicCheck();
  }
  // Only about half of the scopes with open frames close them, so programs also end in the middle
  // of the stack.
  if (frames.size() > 1 && rng.percent(50)) {
    unsigned depth = unsigned(frames.size() - 1);
    make<PopOp>(depth);
    popFrames(depth);
  }
  if (rng.percent(4)) {
    make<ResetOp>();
    resetFrames();
  }
}

//===----------------------------------------------------------------------===//
// Programs
//===----------------------------------------------------------------------===//

/// A solver scope at the end of `block`, or inside a function there.
Block *newScope(Random &rng, Block *block) {
  OpBuilder builder = OpBuilder::atBlockEnd(block);
  if (rng.percent(15)) {
    // The temporary string behind the name lives only until the end of this statement, so the
    // reference to it must not be kept.
    auto func = builder.create<func::FuncOp>(
        here(), dravn::StringRef("f" + std::to_string(rng.below(100))));
    Block *body = func.getBody().getFirstBlock();
    OpBuilder inner = OpBuilder::atBlockEnd(body);
    auto solver = inner.create<SolverOp>(here());
    inner.create<func::ReturnOp>(here());
    return solver.getBody();
  }
  auto solver = builder.create<SolverOp>(here());
  return solver.getBody();
}

// Draws the size evenly on a logarithmic scale, so small programs are as common as large ones per
// order of magnitude. Between 10 and 1000, the middle draw gives about 100 and not 505. A minOps
// of 0 counts as 1 for the lower bound, and a maxOps below minOps counts as minOps.
unsigned drawSize(Random &rng, const GeneratorLimits &limits) {
  double lo = std::log(double(std::max(1u, limits.minOps)));
  double hi = std::log(double(std::max(limits.minOps, limits.maxOps)));
  double u = double(rng.below(1u << 20)) / double(1u << 20);
  return unsigned(std::exp(lo + (hi - lo) * u));
}

void addValidScopes(ZORVContext *context, Random &rng, Block *top,
                    unsigned size) {
  // The zero weight rules out an empty program, so the division below is by 1 to 4. Each scope
  // gets an equal share of the size but at least 1: size 3 over 4 scopes gives 1 each.
  unsigned scopes = unsigned(rng.weighted({0, 50, 30, 15, 5}));
  if (rng.percent(8)) {
    // Operations outside every solver scope write nothing.
    OpBuilder builder = OpBuilder::atBlockEnd(top);
    builder.create<arith::ConstantOp>(here(), IntegerType::get(context, 32), 7);
  }
  for (unsigned i = 0; i < scopes; ++i) {
    bool ground = rng.percent(55);
    ScopeGenerator scope(context, rng, newScope(rng, top), ground,
                         int(std::max(1u, size / scopes)));
    scope.generate();
  }
}

//===----------------------------------------------------------------------===//
// Fault cases
//===----------------------------------------------------------------------===//

std::string tagOf(Random &rng) { return "bad" + std::to_string(rng.below(100000)); }

/// A name that cannot be written: a tag with an unwritable part, or behind
/// a reserved prefix.
std::string unwritableName(Random &rng, const std::string &tag) {
  if (rng.percent(25))
    return rng.pick(reservedNamePrefixes()) + tag;
  std::string part = rng.pick(unwritableNameParts());
  return rng.percent(50) ? tag + part : part + tag;
}

void addFaultCase(ZORVContext *context, Random &rng, Program &program,
                  Block *top) {
  // The order carries meaning twice: it indexes labels, and everything from DoubtfulSort on may be
  // accepted or rejected. A new case must go on the right side of that border, with its label at
  // the same position.
  enum Case {
    BadDeclName, BadBoundName, BadSortName, NestedBadSort, PredefinedSort,
    BadLogic, Int2BV, BV2Int, NoPattern, SortArity, ForeignOp, SolverInputs,
    CheckResults, CheckRegion, NoBoundVars,
    // Refusing and writing are both fine for these.
    DoubtfulSort, DoubtfulSymbol, DoubtfulBoundName, FuncIte, FuncInArray,
    FuncInDomain, FuncSortParam, FuncBoundVar, NestedSolver, TermBroadcast,
    NumCases
  };
  static const char *const labels[] = {
      "unwritable declared name", "unwritable bound-variable name",
      "unwritable sort identifier", "unwritable sort inside a type",
      "predefined sort identifier", "logic that is not a simple symbol",
      "int2bv", "bv2int", "no_pattern", "sort arity mismatch",
      "non-SMT operation in a solver scope", "solver scope with inputs",
      "check with results", "check with a non-empty region",
      "quantifier without bound variables", "doubtful sort identifier",
      "doubtful declared name", "doubtful bound-variable name",
      "ite over functions", "array of functions", "function-typed argument",
      "function-typed sort parameter", "function-typed bound variable",
      "nested solver scope", "constant array of a term that is not a constant"};
  Case kind = Case(rng.below(NumCases));
  program.label = labels[kind];
  program.expectation = kind >= DoubtfulSort ? Expectation::AcceptOrReject
                                             : Expectation::Reject;

  // A small valid scope first, so that the fault is not the first thing.
  if (rng.percent(50))
    addValidScopes(context, rng, top, unsigned(rng.between(3, 40)));

  OpBuilder topBuilder = OpBuilder::atBlockEnd(top);
  // Handled apart because newScope makes solver scopes without inputs, and this fault needs one
  // that takes a value from outside.
  if (kind == SolverInputs) {
    Value input = topBuilder
                      .create<arith::ConstantOp>(here(), IntegerType::get(context, 32), 1)
                      .getResult();
    auto solver = topBuilder.create<SolverOp>(here(), TypeRange{}, ValueRange{input});
    OpBuilder inner = OpBuilder::atBlockEnd(solver.getBody());
    inner.create<CheckOp>(here());
    program.marker = "smt.solver(";
    return;
  }

  // Ground scopes know no sorts, functions as values or quantifiers.
  static const std::unordered_set<int> groundable = {
      BadDeclName, BadLogic, Int2BV, BV2Int, ForeignOp, CheckResults,
      CheckRegion, NoBoundVars, DoubtfulSymbol, TermBroadcast, NestedSolver};
  // The 40 percent draw happens only for cases in the set. The others stay symbolic, as they need
  // sorts, quantifiers or free functions that have no ground value.
  bool ground = groundable.count(kind) && rng.percent(40);
  Block *body = newScope(rng, top);
  ScopeGenerator scope(context, rng, body, ground, int(rng.between(2, 30)));
  OpBuilder &b = scope.builder();
  Type intType = IntType::get(context);
  Type boolType = BoolType::get(context);
  std::string tag = tagOf(rng);
  auto someChecks = [&]() {
    if (rng.percent(50))
      scope.generate();
    else
      scope.check();
  };
  // Equates the faulty value with another term of its type, so that an assertion reaches it. The
  // equation is created on the builder directly and stays out of the pool, so later valid terms do
  // not pick it up.
  auto assertAbout = [&](Value v) {
    Value other = scope.term(v.getType(), 1);
    scope.assertValue(b.create<EqOp>(here(), ValueRange{v, other}).getResult());
  };
  auto funcType = [&]() {
    return SMTFuncType::get(context, TypeRange{intType}, intType);
  };

  if (rng.percent(50))
    scope.generate();
  // Set even when nothing was generated before, so that the closing call in someChecks cannot
  // write a logic after the faulty statement.
  scope.noLogic();
  switch (kind) {
  case BadDeclName:
    program.marker = tag;
    assertAbout(scope.declare(rng.percent(70) ? intType : boolType,
                              unwritableName(rng, tag), false));
    break;
  case BadBoundName:
  case DoubtfulBoundName: {
    std::string name = kind == BadBoundName ? unwritableName(rng, tag)
                                            : tag + rng.pick(doubtfulSymbolNames());
    program.marker = tag;
    scope.assertValue(scope.quantifier(2, {name}, false, {scope.randomType(false)}));
    break;
  }
  case BadSortName:
  case DoubtfulSort: {
    std::string id = kind == BadSortName ? unwritableName(rng, tag)
                                         : rng.pick(doubtfulSortNames());
    program.marker = kind == BadSortName ? tag : "sort<";
    Type sort = SortType::get(context, id);
    Value a = scope.declare(sort, std::string("s") + tag, false);
    Value b2 = scope.declare(sort, std::nullopt, false);
    scope.assertValue(b.create<DistinctOp>(here(), ValueRange{a, b2}).getResult());
    break;
  }
  case NestedBadSort: {
    program.marker = tag;
    Type sort = SortType::get(context, unwritableName(rng, tag));
    // The bad sort is never the type of a symbol here. It can only be found by looking into the
    // range of an array or the domain of a function.
    Type type = rng.percent(50)
                    ? Type(ArrayType::get(context, intType, sort))
                    : Type(SMTFuncType::get(context, TypeRange{sort}, intType));
    scope.declare(type, std::string("n") + tag, false);
    break;
  }
  case PredefinedSort: {
    program.marker = "sort<";
    Type sort = SortType::get(context, rng.pick(predefinedSortNames()));
    assertAbout(scope.declare(sort, std::string("p") + tag, false));
    break;
  }
  case BadLogic:
    program.marker = "smt.set_logic";
    {
      // Only a logic that stands first is hoisted; later ones stay where
      // they are, and both must be refused.
      Block *fresh = newScope(rng, top);
      OpBuilder lb = OpBuilder::atBlockEnd(fresh);
      lb.create<SetLogicOp>(here(), dravn::StringRef(rng.pick(invalidLogicNames())));
      lb.create<CheckOp>(here());
    }
    break;
  case Int2BV:
  case BV2Int: {
    program.marker = kind == Int2BV ? "smt.int2bv" : "smt.bv2int";
    Value input = scope.term(kind == Int2BV ? intType : Type(BitVectorType::get(context, 8)), 1);
    Value converted = kind == Int2BV
                          ? b.create<Int2BVOp>(here(), BitVectorType::get(context, 8), input)
                                .getResult()
                          : b.create<BV2IntOp>(here(), input, rng.percent(50)).getResult();
    // In the remaining cases nothing uses the conversion, yet the expected outcome stays a
    // rejection.
    if (rng.percent(60))
      assertAbout(converted);
    break;
  }
  case NoPattern:
    program.marker = "no_pattern";
    scope.assertValue(scope.quantifier(2, {}, true));
    break;
  case SortArity: {
    program.marker = "second" + tag;
    std::string id = "S" + tag;
    // The same identifier is declared first without and then with a parameter. The order matters,
    // because the marker names the second declaration, where the conflict becomes visible.
    scope.declare(SortType::get(context, id), std::string("first"), false);
    scope.declare(SortType::get(context, id, TypeRange{intType}),
                  "second" + tag, false);
    break;
  }
  case ForeignOp:
    program.marker = "arith.constant";
    b.create<arith::ConstantOp>(here(), IntegerType::get(context, 8), 3);
    break;
  case CheckResults:
    program.marker = "= smt.check";
    b.create<CheckOp>(here(), TypeRange{boolType});
    break;
  case CheckRegion: {
    program.marker = "smt.check";
    auto check = b.create<CheckOp>(here());
    Block *region = check.getOperation()->getRegion(rng.below(3)).getFirstBlock();
    Operation *yield = region->getFirstOp();
    // The terminator is detached, the constant is appended, and the terminator goes back to the
    // end. The region then holds an extra operation while its block still ends as it should.
    yield->remove();
    OpBuilder rb(context);
    rb.setInsertionPointToEnd(region);
    rb.create<BoolConstantOp>(here(), true);
    region->push_back(yield);
    break;
  }
  case NoBoundVars: {
    program.marker = "smt.";
    OperationState state(here(), rng.percent(50) ? "smt.forall" : "smt.exists",
                         context);
    state.addType(boolType);
    Block *qbody = Block::create(context, TypeRange{});
    OpBuilder qb(context);
    qb.setInsertionPointToEnd(qbody);
    Value t = qb.create<BoolConstantOp>(here(), true).getResult();
    qb.create<YieldOp>(here(), ValueRange{t});
    state.addRegion().push_back(qbody);
    Operation *q = b.create(state);
    scope.assertValue(q->getResult(0));
    break;
  }
  case DoubtfulSymbol:
    assertAbout(scope.declare(intType, rng.pick(doubtfulSymbolNames()), false));
    break;
  case FuncIte: {
    Value f = scope.declare(funcType(), std::string("f"), false);
    Value g = scope.declare(funcType(), std::string("g"), false);
    Value c = scope.term(boolType, 1);
    // Choosing between two functions yields a function value with no name of its own. It is then
    // applied, so the choice cannot simply be dropped as unused.
    Value h = b.create<IteOp>(here(), c, f, g).getResult();
    Value one = b.create<IntConstantOp>(here(), int64_t(1)).getResult();
    assertAbout(b.create<ApplyFuncOp>(here(), h, ValueRange{one}).getResult());
    break;
  }
  case FuncInArray: {
    Type arrayType = ArrayType::get(context, intType, funcType());
    scope.declare(arrayType, std::string("a"), false);
    break;
  }
  case FuncInDomain: {
    Type type = SMTFuncType::get(context, TypeRange{funcType()}, intType);
    scope.declare(type, std::string("hof"), false);
    break;
  }
  case FuncSortParam: {
    Type sort = SortType::get(context, "Box", TypeRange{funcType()});
    scope.declare(sort, std::string("box"), false);
    break;
  }
  case FuncBoundVar:
    scope.assertValue(scope.quantifier(2, {}, false, {funcType()}));
    break;
  case TermBroadcast: {
    Value element = scope.term(intType, 2);
    // The drawn term may turn out to be a constant, which would make the array an ordinary one.
    // Adding 1 turns a constant 5 into the sum 5 + 1, so the element is always a term that has to
    // be computed.
    if (element.getDefiningOp() && isa<IntConstantOp>(element.getDefiningOp())) {
      Value one = b.create<IntConstantOp>(here(), int64_t(1)).getResult();
      element = b.create<IntAddOp>(here(), ValueRange{element, one}).getResult();
    }
    Type arrayType = ArrayType::get(context, intType, intType);
    Value array = b.create<ArrayBroadcastOp>(here(), arrayType, element).getResult();
    Value index = b.create<IntConstantOp>(here(), int64_t(rng.between(-3, 3))).getResult();
    assertAbout(b.create<ArraySelectOp>(here(), array, index).getResult());
    break;
  }
  case NestedSolver: {
    auto inner = b.create<SolverOp>(here());
    // The inner scope gets its own pools, frames and model, so no value of the outer scope leaks
    // into it. Both share the random stream.
    ScopeGenerator nested(context, rng, inner.getBody(), rng.percent(50),
                          int(rng.between(3, 20)));
    nested.generate();
    break;
  }
  default:
    break;
  }
  // Runs after the fault, so that the scope still has a check and, in half of the cases, valid
  // statements behind the faulty one.
  someChecks();
}

} // namespace

Program generateProgram(ZORVContext &context, uint64_t seed,
                        const GeneratorLimits &limits) {
  // The multiplier is odd, so different seeds always give different starting values modulo 2^64,
  // and neighbouring seeds end up far apart.
  Random rng(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
  Program program;
  ModuleOp module = ModuleOp::create(&context);
  // The program owns the module from here on. The block pointer below stays usable only as long as
  // that owner does.
  program.module = OwningOpRef<Operation *>(module.getOperation());
  Block *top = module.getBody();
  // A fault case ignores the size limits and sets label, expectation and usually marker. A valid
  // program leaves these fields as Program initialises them.
  if (rng.percent(limits.rejectionPercent)) {
    addFaultCase(&context, rng, program, top);
    return program;
  }
  addValidScopes(&context, rng, top, drawSize(rng, limits));
  return program;
}

} // namespace solvercheck
