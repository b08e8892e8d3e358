//===- AsmPrinter.cpp - Writing the textual IR ----------------------------===//
//
// Every operation is written in the one generic form that the parser reads,
// so printed IR parses back to the same IR. Values are numbered in the order
// they are printed; the numbers are unique in the whole printed operation,
// so no name is ever defined twice.
//
//===----------------------------------------------------------------------===//
#include "zorv/IR/Attributes.h"
#include "zorv/IR/Operation.h"
#include "zorv/IR/Types.h"

#include "dravn/DenseMap.h"
#include "dravn/raw_ostream.h"

#include <algorithm>
#include <vector>

using namespace zorv;

namespace {

bool isBareIdentifier(dravn::StringRef text) {
  if (text.empty())
    return false;
  char c = text[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
    return false;
  for (char ch : text)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
          (ch >= '0' && ch <= '9') || ch == '_' || ch == '$' || ch == '.'))
      return false;
  // Type keywords would be read as types inside sort<...>.
  return text != "true" && text != "false";
}

void printString(dravn::raw_ostream &os, dravn::StringRef text) {
  static const char hex[] = "0123456789ABCDEF";
  os << '"';
  for (unsigned char c : text) {
    if (c == '\\')
      os << "\\\\";
    else if (c == '"')
      os << "\\\"";
    else if (c == '\n')
      os << "\\n";
    else if (c == '\t')
      os << "\\t";
    else if (c >= 0x20 && c < 0x7f)
      os << char(c);
    else
      os << '\\' << hex[c >> 4] << hex[c & 15];
  }
  os << '"';
}

/// A bit vector of at most 64 bits: "#x" and lower-case hex digits when
/// the width is a multiple of 4, else "#b" and binary digits, every digit
/// of the width written.
void printWordBitVector(dravn::raw_ostream &os, uint64_t bits,
                        unsigned width) {
  static const char hex[] = "0123456789abcdef";
  char text[2 + 64];
  text[0] = '#';
  size_t size;
  if (width % 4 == 0) {
    text[1] = 'x';
    size = 2 + width / 4;
    for (size_t i = size; i-- > 2; bits >>= 4)
      text[i] = hex[bits & 15];
  } else {
    text[1] = 'b';
    size = 2 + width;
    for (size_t i = size; i-- > 2; bits >>= 1)
      text[i] = char('0' + (bits & 1));
  }
  os.write(text, size);
}

} // namespace

void Type::print(dravn::raw_ostream &os) const {
  if (!impl) {
    os << "<<null type>>";
    return;
  }
  // Types built in C++ may nest far deeper than the C++ stack would allow a
  // recursive printer, so the pieces still to write are kept on a stack of
  // their own: each is either a nested type or fixed text.
  struct Piece {
    const detail::TypeStorage *type;
    const char *text;
  };
  std::vector<Piece> pending{{impl, nullptr}};
  auto pushText = [&](const char *text) { pending.push_back({nullptr, text}); };
  auto pushType = [&](const detail::TypeStorage *type) {
    pending.push_back({type, nullptr});
  };
  while (!pending.empty()) {
    Piece piece = pending.back();
    pending.pop_back();
    if (!piece.type) {
      os << piece.text;
      continue;
    }
    const detail::TypeStorage *type = piece.type;
    // Pieces go on the stack in reverse, so they come off in text order.
    switch (type->kind) {
    case TypeKind::Integer:
      os << 'i' << type->width;
      break;
    case TypeKind::Bool:
      os << "bool";
      break;
    case TypeKind::Int:
      os << "int";
      break;
    case TypeKind::BitVector:
      os << "bv<" << type->width << '>';
      break;
    case TypeKind::Array:
      os << "array<";
      pushText(">");
      pushType(type->params[1]);
      pushText(" -> ");
      pushType(type->params[0]);
      break;
    case TypeKind::Func: {
      os << "func<(";
      uint32_t numInputs = type->numParams - 1;
      pushText(">");
      pushType(type->params[numInputs]);
      pushText(") -> ");
      for (uint32_t i = numInputs; i-- > 0;) {
        pushType(type->params[i]);
        if (i)
          pushText(", ");
      }
      break;
    }
    case TypeKind::Sort: {
      os << "sort<";
      dravn::StringRef id = type->identifier->text();
      if (isBareIdentifier(id))
        os << id;
      else
        printString(os, id);
      pushText(">");
      if (type->numParams) {
        os << '[';
        pushText("]");
        for (uint32_t i = type->numParams; i-- > 0;) {
          pushType(type->params[i]);
          if (i)
            pushText(", ");
        }
      }
      break;
    }
    }
  }
}

void Attribute::print(dravn::raw_ostream &os) const {
  // Arrays built in C++ may nest far deeper than the C++ stack would allow a
  // recursive printer, so the arrays still open are kept on a stack of
  // their own, each with the number of elements written so far.
  struct OpenList {
    const detail::AttributeStorage *list;
    uint32_t written;
  };
  std::vector<OpenList> open;
  const detail::AttributeStorage *next = impl;
  while (true) {
    if (!next) {
      os << "<<null attribute>>";
    } else {
      switch (next->kind) {
      case AttrKind::String:
        printString(os, next->text());
        break;
      case AttrKind::Identifier:
        os << next->text();
        break;
      case AttrKind::Integer:
        os << next->integer().toString(10, /*isSigned=*/true);
        break;
      case AttrKind::Bool:
        os << (next->boolValue ? "true" : "false");
        break;
      case AttrKind::BitVector: {
        unsigned width = next->count;
        if (width <= 64 && next->holdsWordOnly()) {
          printWordBitVector(os, next->oneLimbMagnitude(), width);
          break;
        }
        dravn::APInt value = next->integerValue();
        if (width % 4 == 0)
          os << "#x" << value.toPaddedUnsigned(16, width / 4);
        else
          os << "#b" << value.toPaddedUnsigned(2, width);
        break;
      }
      case AttrKind::Array:
      case AttrKind::Dictionary:
        os << '[';
        open.push_back({next, 0});
        break;
      }
    }
    // Close the lists that are done, then take the next element.
    while (!open.empty() && open.back().written == open.back().list->count) {
      os << ']';
      open.pop_back();
    }
    if (open.empty())
      return;
    OpenList &top = open.back();
    if (top.written)
      os << ", ";
    if (top.list->kind == AttrKind::Dictionary) {
      os << top.list->elements()[2 * top.written]->text() << " = ";
      next = top.list->elements()[2 * top.written + 1];
    } else {
      next = top.list->elements()[top.written];
    }
    ++top.written;
  }
}

namespace {
/// Each nesting level indents by two more blanks, up to this many: past it
/// the lines keep the same indentation, so the text stays linear in the IR
/// however deep the regions nest. Indentation means nothing to the parser.
constexpr unsigned maxIndent = 128;

class OperationPrinter {
public:
  explicit OperationPrinter(dravn::raw_ostream &os) : os(os) {}

  void print(const Operation *root) {
    struct Frame {
      const Operation *op;
      unsigned regionIndex;
      Block *block;        // block being printed, or null between regions
      Operation *nextOp;   // next operation of `block` to print
      unsigned indent;
      unsigned blockIndex; // for labels
    };
    std::vector<Frame> stack;
    auto enter = [&](const Operation *op, unsigned indent) {
      os.indent(indent);
      printHeader(op);
      if (op->getNumRegions() == 0) {
        printTail(op);
        return;
      }
      stack.push_back(Frame{op, 0, nullptr, nullptr, indent, 0});
      openRegion(op->getRegion(0), indent, stack.back().block,
                 stack.back().nextOp, stack.back().blockIndex);
    };
    enter(root, 0);
    while (!stack.empty()) {
      Frame &frame = stack.back();
      if (frame.nextOp) {
        Operation *op = frame.nextOp;
        frame.nextOp = op->getNextNode();
        enter(op, std::min(frame.indent + 2, maxIndent));
        continue;
      }
      if (frame.block && frame.block->getNextNode()) {
        frame.block = frame.block->getNextNode();
        printLabel(frame.block, ++frame.blockIndex, frame.indent, true);
        frame.nextOp = frame.block->getFirstOp();
        continue;
      }
      // The region is done.
      if (frame.block) {
        os.indent(frame.indent);
        os << '}';
      }
      if (++frame.regionIndex < frame.op->getNumRegions()) {
        openRegion(frame.op->getRegion(frame.regionIndex), frame.indent,
                   frame.block, frame.nextOp, frame.blockIndex);
        continue;
      }
      const Operation *done = frame.op;
      stack.pop_back();
      printTail(done);
    }
  }

private:
  void openRegion(Region &region, unsigned indent, Block *&block,
                  Operation *&nextOp, unsigned &blockIndex) {
    os << " {";
    block = region.getFirstBlock();
    blockIndex = 0;
    if (!block) {
      os << '}';
      nextOp = nullptr;
      return;
    }
    os << '\n';
    bool needsLabel = block->getNumArguments() || block->empty() ||
                      block->getNextNode();
    printLabel(block, 0, indent, needsLabel);
    nextOp = block->getFirstOp();
  }

  void printLabel(Block *block, unsigned index, unsigned indent, bool shown) {
    if (!shown)
      return;
    os.indent(indent);
    os << "^bb" << index;
    if (block->getNumArguments()) {
      os << '(';
      for (unsigned i = 0; i < block->getNumArguments(); ++i) {
        if (i)
          os << ", ";
        Value arg = block->getArgument(i);
        printValue(arg);
        os << ": " << arg.getType();
      }
      os << ')';
    }
    os << ":\n";
  }

  void printHeader(const Operation *op) {
    if (unsigned n = op->getNumResults()) {
      for (unsigned i = 0; i < n; ++i) {
        if (i)
          os << ", ";
        printValue(op->getResult(i));
      }
      os << " = ";
    }
    os << op->getName().getStringRef();
    if (op->getNumOperands()) {
      os << '(';
      for (unsigned i = 0; i < op->getNumOperands(); ++i) {
        if (i)
          os << ", ";
        printValue(op->getOperand(i));
      }
      os << ')';
    }
    if (!op->getAttrDictionary().empty()) {
      os << ' ';
      op->getAttrDictionary().print(os);
    }
  }

  void printTail(const Operation *op) {
    if (unsigned n = op->getNumResults()) {
      os << " : ";
      for (unsigned i = 0; i < n; ++i) {
        if (i)
          os << ", ";
        os << op->getResult(i).getType();
      }
    }
    os << '\n';
  }

  void printValue(Value value) {
    auto [it, inserted] = numbers.try_emplace(value.getImpl(), nextNumber);
    if (inserted)
      ++nextNumber;
    os << '%' << it->second;
  }

  dravn::raw_ostream &os;
  dravn::DenseMap<const detail::ValueImpl *, uint64_t> numbers;
  uint64_t nextNumber = 0;
};
} // namespace

void Operation::print(dravn::raw_ostream &os) const {
  OperationPrinter(os).print(this);
}
