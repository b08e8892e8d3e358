//===- Parser.cpp - Reading the textual IR: operations, blocks, names -----===//
#include "IRParser.h"
#include "SourceReader.h"

#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/Verifier.h"

#include "dravn/OutOfMemory.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

using namespace zorv;
using namespace zorv::irparser;

// Enters a value under its name and reports a redefinition if the name is already in scope. For a
// nested block it also records the hash and the place of the name, which closeBlockScope needs to
// take it out again.
LogicalResult Parser::defineValue(const ResultName &name, Value value,
                                  bool nestedBlock) {
  detail::ValueImpl *impl = value.getImpl();
  // The value remembers where its name stands in the buffer. 32 bits are enough because
  // parseSourceBuffer refuses larger inputs.
  impl->scratch = uint32_t(name.name.data() - bufferStart);
  NestedName nestedName{name.key.hash, {}};
  if (!values.insert(impl, name.key, nestedBlock ? &nestedName.placed : nullptr)) {
    context.emitError(name.location)
        << "redefinition of value '" << name.name << "'";
    return failure();
  }
  // Recorded only after the insertion succeeded, so the list holds no entry for a name that was
  // refused.
  if (nestedBlock)
    nestedNames.push_back(nestedName);
  return success();
}

// Returns a null value after reporting the error. Only names already defined are found, so a use
// before the definition counts as undefined.
Value Parser::lookupValue(const Token &nameToken,
                          const detail::ValueNameKey &key) {
  detail::ValueImpl *found = values.find(key);
  if (!found) {
    emitError(nameToken, dravn::Twine("use of undefined value '") +
                             nameToken.spelling + "'");
    return Value();
  }
  return Value(found);
}

// Ends the scope of the frame's current block, if it has one. The block pointer is reset, so a
// second call does nothing and makeRoomForNames no longer visits the block.
void Parser::closeBlockScope(PendingOp &frame) {
  Block *block = frame.block;
  if (!block)
    return;
  frame.block = nullptr;
  // Zero means the table was empty when the block began. The names of such a block were never
  // recorded in nestedNames, so that list needs no update.
  if (frame.namesBeforeBlock == 0) {
    // Everything in scope belongs to this block: drop it all at once.
    values.clear();
    return;
  }
  // Names of nested regions went when those regions ended. This block's
  // names go newest first, matching their records at the end of the list.
  auto erase = [&](Value value) {
    const NestedName &newest = nestedNames.back();
    values.eraseNewest(value.getImpl(), newest.hash, newest.placed);
    nestedNames.pop_back();
  };
  // Walks against the order of definition: operations from last to first, the results of each from
  // last to first, and the arguments at the very end because they were defined first. For
  // arguments %a and %b followed by %c, %d = ..., the order is %d, %c, %b, %a. Any other order
  // would pair a value with the record of another one.
  for (Operation *op = block->getLastOp(); op; op = op->getPrevNode())
    for (unsigned i = op->getNumResults(); i-- > 0;)
      erase(op->getResult(i));
  for (unsigned i = block->getNumArguments(); i-- > 0;)
    erase(block->getArgument(i));
}

// Has to run before the new operation or block is linked in. The walk below collects every value
// it finds in the open blocks, so values not yet defined would be entered too early and then be
// reported as redefinitions.
void Parser::makeRoomForNames(size_t count) {
  // The table grows when it is 7/8 full. Rehashing it in place would read
  // every value and its name at random; inserting the names in scope anew,
  // block by block in source order, reads both front to back. Small tables
  // are left to grow by themselves.
  if (values.capacity() < 4096 || values.hasRoomFor(count))
    return;
  detail::ValueNameTable grown = values.emptyWithRoomFor(values.size() + count);
  // Slots of the new set are written at random: prefetch a few values
  // ahead of the one inserted.
  constexpr size_t ahead = 32;
  struct Pending {
    detail::ValueImpl *value;
    detail::ValueNameKey key;
  };
  Pending pending[ahead];
  size_t queued = 0;
  auto add = [&](detail::ValueImpl *value) {
    detail::ValueNameKey key = values.keyOf(value);
    grown.prefetch(key);
    // The array is used as a ring. From the 33rd value on, the slot still holds the value queued
    // 32 calls earlier, whose table slot was prefetched then; it is inserted before being
    // overwritten.
    Pending &slot = pending[queued++ % ahead];
    if (queued > ahead)
      grown.insert(slot.value, slot.key);
    slot = {value, key};
  };
  auto addBlock = [&](Block *block) {
    // A frame has no block while its region has not started one or its last block was just closed.
    if (!block)
      return;
    for (unsigned i = 0; i < block->getNumArguments(); ++i)
      add(block->getArgument(i).getImpl());
    for (Operation &op : *block)
      for (unsigned i = 0; i < op.getNumResults(); ++i)
        add(op.getResult(i).getImpl());
  };
  // The names in scope are those of the current block of every open region
  // and of the top level.
  addBlock(topBlock);
  for (PendingOp &frame : stack)
    addBlock(frame.block);
  // Inserts what is still waiting in the ring, oldest first. After 40 values, numbers 8 to 39 are
  // left; after 5, numbers 0 to 4.
  for (size_t i = queued > ahead ? queued - ahead : 0; i < queued; ++i)
    grown.insert(pending[i % ahead].value, pending[i % ahead].key);
  values.takeSetOf(grown);
}

// Works like getAttributeName: one slot for each spelling, compared by full text and replaced on a
// mismatch. The spelling must not be empty.
OperationName Parser::lookupOperationName(StringRef spelling) {
  size_t slot = (spelling.size() * 31 + (unsigned char)spelling.back()) %
                opNameCacheSize;
  CachedOperationName &entry = opNameCache[slot];
  if (!sameText(entry.spelling, spelling))
    entry = {spelling, OperationName(spelling, &context)};
  return entry.name;
}

// Reads everything up to the attributes into the pending operation and creates nothing yet. The
// token left over tells parseFile whether a region follows. Result names are only noted here and
// defined in finishOperation, so neither the operands nor the regions of an operation can refer to
// its own results.
LogicalResult Parser::parseOperationHeader(PendingOp &op) {
  if (token.is(TokenKind::ValueName)) {
    while (true) {
      op.results.push_back({token.spelling, locationOf(token),
                            detail::ValueNameKey::of(token.spelling)});
      // The name goes into the table once the operation is built: start
      // loading its slot now, while the rest of the operation is read.
      values.prefetch(op.results.back().key);
      consume();
      if (!token.is(TokenKind::Comma))
        break;
      consume();
      if (!token.is(TokenKind::ValueName))
        return emitError("expected a result name");
    }
    if (failed(expect(TokenKind::Equal, "'=' after the result names")))
      return failure();
  }
  if (!token.is(TokenKind::BareId))
    return emitError("expected an operation name");
  op.location = locationOf(token);
  op.name = lookupOperationName(token.spelling);
  if (!op.name.isRegistered() && !config.allowUnregistered)
    return emitError(dravn::Twine("unregistered operation '") +
                     token.spelling + "'");
  consume();
  if (token.is(TokenKind::LParen)) {
    consume();
    // The operands are looked up once the list is read, with the table's
    // slots of all of them prefetched first, so that the cache misses of
    // their lookups overlap. Before any error in the rest of the list, the
    // names read so far are looked up: an undefined one is still the first
    // error reported.
    dravn::SmallVector<std::pair<Token, detail::ValueNameKey>, 4> names;
    // Goes through the names in source order and stops at the first undefined one.
    auto resolve = [&]() -> LogicalResult {
      for (const auto &[name, key] : names) {
        Value operand = lookupValue(name, key);
        if (!operand)
          return failure();
        op.operands.push_back(operand);
      }
      return success();
    };
    if (!token.is(TokenKind::RParen)) {
      while (true) {
        if (!token.is(TokenKind::ValueName)) {
          if (failed(resolve()))
            return failure();
          return emitError("expected an operand");
        }
        names.push_back({token, detail::ValueNameKey::of(token.spelling)});
        values.prefetch(names.back().second);
        consume();
        if (!token.is(TokenKind::Comma))
          break;
        consume();
      }
    }
    // The names are resolved before the closing parenthesis is checked, so an undefined operand is
    // reported ahead of a missing ')'.
    if (failed(resolve()) ||
        failed(expect(TokenKind::RParen, "',' or ')' in the operand list")))
      return failure();
  }
  if (token.is(TokenKind::LBracket) && failed(parseAttributes(op)))
    return failure();
  return success();
}

// Runs once all regions of the operation are closed, or right after the header if there are none.
// It reads the result types, creates the operation, appends it to the given block and brings its
// results into scope.
LogicalResult Parser::finishOperation(PendingOp &op, Block *into) {
  dravn::SmallVector<Type, 2> types;
  if (token.is(TokenKind::Colon)) {
    if (op.results.empty())
      return emitError("operation without results takes no result types");
    consume();
    while (true) {
      Type type = parseType();
      if (!type)
        return failure();
      types.push_back(type);
      if (!token.is(TokenKind::Comma))
        break;
      consume();
    }
  }
  // This also catches a missing type list: a named result without ':' gives "expected 1 result
  // types, got 0".
  if (types.size() != op.results.size())
    return context.emitError(op.location) << (dravn::Twine("expected ") +
                     dravn::Twine(uint64_t(op.results.size())) +
                     " result types, got " +
                     dravn::Twine(uint64_t(types.size()))).str();
  Operation *created = Operation::create(
      op.location, op.name,
      TypeRange(dravn::ArrayRef<Type>(types.data(), types.size())),
      ValueRange(op.operands.data(), op.operands.size()),
      op.attributes,
      unsigned(op.regions.size()));
  // The result types follow the regions in the text, so the blocks were collected in the pending
  // operation and are handed over only now that the real one exists.
  for (size_t i = 0; i < op.regions.size(); ++i)
    for (Block *block : op.regions[i])
      created->getRegion(unsigned(i)).push_back(block);
  // Called before the operation is appended, so that the walk over the open blocks does not meet
  // the new results.
  makeRoomForNames(op.results.size());
  into->push_back(created);
  // This must be the same condition that closeBlockScope tests, since it decides whether the names
  // are later taken out one by one or all at once.
  bool nested = !stack.empty() && stack.back().namesBeforeBlock > 0;
  for (size_t i = 0; i < op.results.size(); ++i)
    if (failed(defineValue(op.results[i], created->getResult(unsigned(i)),
                           nested)))
      return failure();
  return success();
}

// The frame is already on the stack when this is called and counts towards the limit: with a limit
// of 1, an operation may have regions, but an operation inside them may not.
LogicalResult Parser::openRegion(PendingOp &frame) {
  if (stack.size() > config.maxRegionDepth)
    return emitError(dravn::Twine("regions are nested more than ") +
                     dravn::Twine(uint64_t(config.maxRegionDepth)) +
                     " levels deep");
  // Kept for the error about an unterminated region, which should point at the opening brace and
  // not at the end of the file.
  frame.regionStart = locationOf(token);
  consume(); // '{'
  frame.regions.emplace_back();
  frame.block = nullptr;
  // Labels are unique within one region only, so the next region of the same operation may use
  // them again.
  frame.labels.clear();
  frame.namesBeforeBlock = values.size();
  return success();
}

// Ends the previous block of the region and starts the next one, with its arguments as the first
// names in scope.
LogicalResult Parser::parseBlockLabel(PendingOp &frame) {
  Token labelToken = token;
  for (StringRef existing : frame.labels)
    if (existing == labelToken.spelling)
      return emitError(dravn::Twine("redefinition of block '") +
                       labelToken.spelling + "'");
  frame.labels.push_back(labelToken.spelling);
  consume();
  // The names of the previous block go before the new arguments are defined, so sibling blocks can
  // reuse each other's names but cannot see each other's values.
  closeBlockScope(frame);
  dravn::SmallVector<ResultName, 4> argNames;
  dravn::SmallVector<Type, 4> argTypes;
  // The argument list is optional, but empty parentheses are an error.
  if (token.is(TokenKind::LParen)) {
    consume();
    while (true) {
      if (!token.is(TokenKind::ValueName))
        return emitError("expected a block argument name");
      argNames.push_back({token.spelling, locationOf(token),
                          detail::ValueNameKey::of(token.spelling)});
      consume();
      if (failed(expect(TokenKind::Colon, "':' after the argument name")))
        return failure();
      Type type = parseType();
      if (!type)
        return failure();
      argTypes.push_back(type);
      if (!token.is(TokenKind::Comma))
        break;
      consume();
    }
    if (failed(expect(TokenKind::RParen, "',' or ')' in the argument list")))
      return failure();
  }
  if (failed(expect(TokenKind::Colon, "':' after the block label")))
    return failure();
  makeRoomForNames(argNames.size());
  frame.block = Block::create(
      &context, TypeRange(dravn::ArrayRef<Type>(argTypes.data(), argTypes.size())));
  frame.regions.back().push_back(frame.block);
  // Counted before the arguments are defined, so that they belong to this block and disappear with
  // it.
  frame.namesBeforeBlock = values.size();
  for (size_t i = 0; i < argNames.size(); ++i)
    if (failed(defineValue(argNames[i], frame.block->getArgument(unsigned(i)),
                           frame.namesBeforeBlock > 0)))
      return failure();
  return success();
}

// Reads the whole buffer with an explicit stack of pending operations instead of recursion, so
// nested regions do not use up the thread's stack. Each pass handles one item: a closing brace, a
// block label or an operation. Returns null after any error.
Operation *Parser::parseFile() {
  consume();
  topBlock = Block::create(&context, {});
  // On an error, what was built so far stays unreachable in the arena.
  auto fail = []() -> Operation * { return nullptr; };

  while (true) {
    if (token.is(TokenKind::Error)) {
      emitError("");
      return fail();
    }
    if (stack.empty() && token.is(TokenKind::Eof))
      break;
    if (!stack.empty()) {
      PendingOp &frame = stack.back();
      if (token.is(TokenKind::RBrace)) {
        closeBlockScope(frame);
        consume();
        // A brace directly after the closing one opens another region of the same operation, whose
        // frame stays on the stack.
        if (token.is(TokenKind::LBrace)) {
          if (failed(openRegion(frame)))
            return fail();
          continue;
        }
        // The operation is moved out before the pop destroys its frame. Only after the pop does
        // the top of the stack give the enclosing block, into which the finished operation goes.
        PendingOp done = std::move(frame);
        stack.pop_back();
        Block *into = stack.empty() ? topBlock : stack.back().block;
        if (failed(finishOperation(done, into)))
          return fail();
        continue;
      }
      if (token.is(TokenKind::BlockLabel)) {
        if (failed(parseBlockLabel(frame)))
          return fail();
        continue;
      }
      if (token.is(TokenKind::Eof)) {
        context.emitError(frame.regionStart)
            << "unterminated region: expected '}' before the end of the file";
        return fail();
      }
      // Happens only before the first label, as parseBlockLabel leaves a block set. A region
      // closed right away, "{}", never gets here and stays without blocks.
      if (!frame.block) {
        // The first block's label may be left out.
        frame.block = Block::create(&context, {});
        frame.regions.back().push_back(frame.block);
        frame.namesBeforeBlock = values.size();
      }
    }
    PendingOp op;
    if (failed(parseOperationHeader(op)))
      return fail();
    if (token.is(TokenKind::LBrace)) {
      // The operation waits on the stack until its last region is closed. It has to be pushed
      // before openRegion, which counts the stack and fills in the frame kept there.
      stack.push_back(std::move(op));
      if (failed(openRegion(stack.back())))
        return fail();
      continue;
    }
    Block *into = stack.empty() ? topBlock : stack.back().block;
    if (failed(finishOperation(op, into)))
      return fail();
  }

  Operation *first = topBlock->getFirstOp();
  // Without an implicit module the input must hold exactly one operation. The error points at the
  // second one, or at the start of the buffer if there is none at all.
  if (!config.implicitModule) {
    if (!first || first->getNextNode()) {
      context.emitError(first && first->getNextNode()
                            ? first->getNextNode()->getLoc()
                            : Location{bufferId, 1, 1})
          << "expected exactly one top-level operation";
      return nullptr;
    }
    // Unlinks the operation from the temporary top-level block, so that it is returned without a
    // parent.
    first->remove();
    return first;
  }
  // A single module at the top level is returned as it is and not wrapped in a second one.
  if (first && !first->getNextNode() && isa<ModuleOp>(first)) {
    first->remove();
    return first;
  }
  OperationState state(Location{bufferId, 1, 1}, ModuleOp::getOperationName(),
                       &context);
  // The top-level block itself becomes the body of the new module, so no operation has to be
  // moved. Empty input gives a module with an empty block.
  state.addRegion().push_back(topBlock);
  OpBuilder builder(&context);
  return builder.create(state);
}

// Returns null if the buffer is unknown, the text does not parse, memory runs out or the requested
// verification fails.
OwningOpRef<Operation *> zorv::parseSourceBuffer(uint32_t bufferId,
                                                 ZORVContext &context,
                                                 const ParserConfig &config) {
  const SourceBuffer *buffer = context.getSourceBuffer(bufferId);
  if (!buffer)
    return nullptr;
  // Positions in the buffer (value names, columns) are 32-bit.
  if (buffer->text.size() > std::numeric_limits<uint32_t>::max()) {
    context.emitError(Location{bufferId, 1, 1})
        << "input is larger than 4 GiB";
    return nullptr;
  }
  Operation *parsed = nullptr;
  if (!dravn::runUnlessOutOfMemory([&] {
        // The parser lives only inside this call, so its tables and caches are gone before the
        // result is verified.
        Parser parser(context, config, bufferId, StringRef(buffer->text));
        parsed = parser.parseFile();
      })) {
    context.emitError(Location::unknown())
        << "out of memory while parsing '" << buffer->name << "'";
    return nullptr;
  }
  OwningOpRef<Operation *> result(parsed);
  // A null result was already reported by the parser and skips verification. If verification
  // fails, the operation is released with the local owner on return.
  if (result && config.verify && failed(verify(result.get())))
    return nullptr;
  return result;
}

OwningOpRef<Operation *> zorv::parseSourceString(dravn::StringRef text,
                                                 ZORVContext &context,
                                                 const ParserConfig &config,
                                                 dravn::StringRef bufferName) {
  uint32_t id = 0;
  if (!dravn::runUnlessOutOfMemory([&] {
        // Both the name and the text are copied, so the caller's strings need not outlive this
        // call.
        id = context.addSourceBuffer(bufferName.str(), text.str());
      })) {
    context.emitError(Location::unknown())
        << "out of memory while reading '" << bufferName << "'";
    return nullptr;
  }
  return parseSourceBuffer(id, context, config);
}

OwningOpRef<Operation *> zorv::parseSourceString(dravn::StringRef text,
                                                 ZORVContext &context) {
  return parseSourceString(text, context, ParserConfig(), "<string>");
}

// Returns the id of the new buffer, or 0 on failure, which parseSourceFile relies on. The path "-"
// stands for standard input.
uint32_t zorv::loadSourceFile(dravn::StringRef path, ZORVContext &context) {
  bool fromStdin = path == "-";
  std::string name = fromStdin ? "<stdin>" : path.str();
  int fd = STDIN_FILENO;
  if (!fromStdin) {
    // A signal can interrupt open before it finishes, in which case it is simply tried again. The
    // flags keep the descriptor from being inherited by executed programs and a terminal device
    // from becoming the controlling terminal.
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      context.emitError(Location::unknown())
          << "cannot open '" << path << "': " << std::strerror(errno);
      return 0;
    }
  }
  uint32_t id = 0;
  bool read = dravn::runUnlessOutOfMemory(
      [&] { id = readSourceBuffer(fd, name, context); });
  // Closes only a descriptor opened here, never standard input. This comes before the check for
  // failure, so the descriptor is released also when memory ran out.
  if (!fromStdin)
    ::close(fd);
  if (!read) {
    context.emitError(Location::unknown())
        << "out of memory while reading '" << name << "'";
    return 0;
  }
  return id;
}

OwningOpRef<Operation *> zorv::parseSourceFile(dravn::StringRef path,
                                               ZORVContext &context,
                                               const ParserConfig &config) {
  uint32_t id = loadSourceFile(path, context);
  // An id of 0 means that loading failed, so there is nothing to parse.
  if (!id)
    return nullptr;
  return parseSourceBuffer(id, context, config);
}

OwningOpRef<Operation *> zorv::parseSourceFile(dravn::StringRef path,
                                               ZORVContext &context) {
  return parseSourceFile(path, context, ParserConfig());
}
