//===- LongDeferredTerms.cpp - Long deferred terms, from their slots ----===//
//
// A deferred term too long to count spans so much IR that its operations
// are far from the cache by the time it is written, while its slots,
// filled in the order the planner met its values, are nearer: the terms in
// it that keep their shape in their slots are written from the slots
// alone. In a unit of its own: the walk of short terms, which every other
// term takes, measured slower with this one beside it.
//
//===----------------------------------------------------------------------===//
#include "TermWriter.h"

#include "zorv/Support/ShortBytes.h"

#include <cassert>
#include <memory>

using namespace zorv;
using namespace zorv::smt;
using namespace zorv::smt::detail;
using dravn::StringRef;

bool TermWriter::hasLongTermFromSlots(ValueBindings::Id id,
                                      const ValueBindings &bindings) {
  auto isLongFromSlots = [](SlotText slot) {
    return isLong(slot) && isFromSlots(slot);
  };
  if (isLongFromSlots(bindings.slotText(id)))
    return true;
  // A term whose operands were numbered apart, such as a comparison of a
  // long term with a declared constant, is read from the IR; its long
  // operands may not be.
  Operation *def = bindings.valueOf(id).getDefiningOp();
  for (unsigned i = 0, n = def->getNumOperands(); i < n && i < 4; ++i) {
    ValueBindings::Id operandId;
    SlotText slot;
    if (bindings.lookupSlot(def->getOperand(i), operandId, slot) &&
        isLongFromSlots(slot))
      return true;
  }
  return false;
}

/// Hands the text of the deferred term of the value numbered `id` to `put`
/// piece by piece: "(", the head, and a blank and the text of each operand,
/// the deferred ones written the same way in turn, then ")". Deferred terms
/// nest as deep as chains of inlined values, so they are walked with an
/// explicit stack: on descending into an operand, what the term still has
/// to write is kept, as its text when every operand left is plain (a chain
/// then never comes back to its terms), else as a frame to take up again.
/// The terms that keep their shape in their slots (see DeferredTerm) are
/// written from the slots alone; the others are read from the IR.
template <typename Put>
void TermWriter::expandLongDeferred(ValueBindings::Id id,
                                    const ValueBindings &bindings,
                                    Put &&put) {
  size_t base = deferredTails.size();
  // Whether `operand` is deferred (its number then in `deferredId`), or
  // else its plain text.
  auto readOperand = [&](Value operand, StringRef &plain,
                         ValueBindings::Id &deferredId) {
    ValueBindings::Id operandId;
    SlotText slot;
    uint32_t size;
    if (bindings.lookupSlot(operand, operandId, slot)) {
      if (slot.getPlain(plain))
        return false;
      if (slot.getDeferred(size)) {
        deferredId = operandId;
        return true;
      }
    }
    std::optional<ValueText> text = bindings.lookup(operand);
    if (text->deferred) {
      deferredId = text->deferredId;
      return true;
    }
    plain = text->text;
    return false;
  };

  // The term being written: its value, its operation, or null while it is
  // written from the slots (then the number of its operand 0), and its
  // operand range.
  ValueBindings::Id current = id;
  Operation *def;
  unsigned next, end;
  uint32_t operandBase = 0;
  // Operand `index` of the current term, as readOperand.
  auto readOperandAt = [&](unsigned index, StringRef &plain,
                           ValueBindings::Id &deferredId) {
    if (!def) {
      ValueBindings::Id operandId = operandBase + index;
      SlotText slot = bindings.slotText(operandId);
      uint32_t size;
      if (slot.getPlain(plain))
        return false;
      if (slot.getDeferred(size)) {
        deferredId = operandId;
        return true;
      }
      // A binding kept in a record: the rest of the term is read from
      // the IR.
      def = bindings.valueOf(current).getDefiningOp();
    }
    return readOperand(def->getOperand(index), plain, deferredId);
  };
  // Takes up the term numbered `value`: whether it is written from the
  // slots, its term then in `term`; otherwise its operation is found.
  auto takeUp = [&](ValueBindings::Id value, DeferredTerm &term) {
    current = value;
    SlotText slot = bindings.slotText(value);
    if (isFromSlots(slot)) {
      term = slot.deferredTerm();
      operandBase = term.operandBase();
      def = nullptr;
      return true;
    }
    def = bindings.valueOf(value).getDefiningOp();
    return false;
  };
  auto open = [&](ValueBindings::Id value) {
    DeferredTerm term = DeferredTerm::none();
    if (takeUp(value, term)) {
      // The head by its code, the operands by their numbers, whose slots
      // are loaded now.
      put(StringRef("("));
      put(headOfCode(term.head()));
      next = 0;
      end = term.count();
      for (unsigned i = 0; i < end && i < 4; ++i)
        bindings.prefetchSlot(operandBase + i);
      return;
    }
    std::optional<Application> application = applicationOf(def, bindings);
    put(StringRef("("));
    put(application->head);
    next = application->firstOperand;
    end = next + application->operandCount;
    // The operands' numbers are read next, and their slots after them.
    for (unsigned i = next; i < end && i < next + 4; ++i) {
      Value operand = def->getOperand(i);
      bindings.prefetch(operand);
      // A deferred operand is opened in turn: its operation and operand
      // list follow its value, where the value is its first result.
      const char *impl = reinterpret_cast<const char *>(operand.getImpl());
      __builtin_prefetch(impl + 64);
      __builtin_prefetch(impl + 128);
    }
  };
  // Keeps what the current term writes after the operand it descends into.
  auto keepRest = [&] {
    reserveTail();
    char *start = deferredTails.end(), *at = start;
    for (unsigned i = next; i < end; ++i) {
      StringRef plain;
      ValueBindings::Id deferredId;
      // The text's length with this blank and the closing parenthesis.
      if (readOperandAt(i, plain, deferredId) ||
          size_t(at - start) + plain.size() + 2 > maxTailText) {
        pushFrame(current, next, end);
        *start = char(frameTail);
        deferredTails.setEnd(start + 1);
        return;
      }
      *at++ = ' ';
      at = copyShort(at, plain.data(), plain.size());
    }
    *at++ = ')';
    *at = char(uint8_t(at - start));
    deferredTails.setEnd(at + 1);
  };

  open(id);
  while (true) {
    bool descended = false;
    while (next < end) {
      StringRef plain;
      ValueBindings::Id deferredId;
      put(StringRef(" "));
      if (!readOperandAt(next++, plain, deferredId)) {
        put(plain);
        continue;
      }
      keepRest();
      open(deferredId);
      descended = true;
      break;
    }
    if (descended)
      continue;
    put(StringRef(")"));
    // The term is complete: the kept rests of the terms around it are
    // written until one of them has a deferred operand left.
    bool resumed = false;
    while (deferredTails.size() > base) {
      char *last = deferredTails.end() - 1;
      auto tail = uint8_t(*last);
      if (tail == frameTail) {
        deferredTails.setEnd(last);
        size_t top = deferredStack.size() - 1;
        current = deferredStack[top].id;
        next = frameNext(top);
        end = frameEnd(top);
        popFrame();
        DeferredTerm term = DeferredTerm::none();
        takeUp(current, term);
        resumed = true;
        break;
      }
      put(StringRef(last - tail, tail));
      deferredTails.setEnd(last - tail);
    }
    if (!resumed)
      return;
  }
}

void TermWriter::writeLongDeferred(ValueBindings::Id id,
                                   TermContext &context) {
  // As writeDeferred: the pieces are gathered a few KiB at a time.
  // The pieces are small: they are gathered and written a few KiB at a
  // time. In the middle of a line the stream would pass them on unchanged
  // (they hold no line feed), so they are gathered in the buffer itself.
  ExportBuffer *sink =
      context.sink && !context.out.isIndentPending() ? context.sink : nullptr;
  char *start = sink ? sink->room(deferredChunkSize) : nullptr;
  if (!start) {
    sink = nullptr;
    if (!deferredChunk)
      deferredChunk = std::make_unique<char[]>(deferredChunkSize);
    start = deferredChunk.get();
  }
  char *at = start, *end = start + deferredChunkSize;
  // Hands on what is gathered, and `piece` after it, if any; the next
  // pieces are gathered anew.
  auto hand = [&](StringRef piece) {
    if (sink) {
      sink->commit(at);
      if (!piece.empty())
        sink->write(piece.data(), piece.size());
      start = sink->room(deferredChunkSize);
      // The buffer had room for a chunk, so it has it again once empty.
      assert(start && "the buffer holds a chunk");
    } else {
      context.out.write(start, size_t(at - start));
      if (!piece.empty())
        context.out.write(piece.data(), piece.size());
    }
    at = start;
    end = start + deferredChunkSize;
  };
  auto put = [&](StringRef piece) __attribute__((always_inline)) {
    if (piece.size() > size_t(end - at)) {
      if (piece.size() > deferredChunkSize) {
        hand(piece);
        return;
      }
      hand({});
    }
    at = copyShort(at, piece.data(), piece.size());
  };
  expandLongDeferred(id, context.bindings, put);
  if (sink)
    sink->commit(at);
  else
    context.out.write(start, size_t(at - start));
}


