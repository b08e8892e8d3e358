//===- ModelQuery.cpp - Reading a sat answer's model and checking it ------===//
#include "SolveSession.h"

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/Solve/Evaluator.h"
#include "zorv/Solve/ModelReader.h"

#include <unordered_map>

namespace zorv::smt::detail {

namespace {

// The length test keeps a lone '|' from counting as both the opening and the closing bar. Thus |a
// b| becomes a b, and a name without bars comes back unchanged. Lookups by name in this file use
// this form, so the symbol in the log and the one in the answer can differ in quoting.
std::string unquoted(const std::string &symbol) {
  if (symbol.size() >= 2 && symbol.front() == '|' && symbol.back() == '|')
    return symbol.substr(1, symbol.size() - 2);
  return symbol;
}

// %g drops trailing zeros, so 10.0 reads as 10 and 0.5 as 0.5 in the timeout message.
std::string formatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

/// A value of a batch solver's model: bits, "x" for bits it left open.
std::optional<GroundValue> readBits(std::string bits, Type type) {
  // An open bit is fixed to 0, so "x1x0" is read as 0100, which is 4. Any other character rejects
  // the whole value.
  for (char &c : bits) {
    if (c == 'x')
      c = '0';
    else if (c != '0' && c != '1')
      return std::nullopt;
  }
  if (type.isa<BoolType>() && bits.size() == 1)
    return GroundValue::boolean(bits == "1");
  // The number of digits must equal the declared width; shorter text is not padded. Types other
  // than Bool and bit-vectors have no value in this form.
  auto bv = type.dyn_cast<BitVectorType>();
  if (!bv || bits.size() != size_t(bv.getWidth()))
    return std::nullopt;
  std::optional<dravn::APInt> n =
      dravn::APInt::fromUnsignedDigits(bits, 2, unsigned(bits.size()));
  if (!n)
    return std::nullopt;
  return GroundValue::bitVector(*n, unsigned(bits.size()));
}

} // namespace

// Sends one command and waits for its reply. A true result promises that `response` holds an
// expression that is neither `success` nor a two-part `(error ...)`, and readModel dereferences it
// on that promise. Each false return has already reported its reason against `op`.
bool SolveSession::query(SolverSeat &seat, const std::string &text,
                         Operation *op, std::optional<SExpr> &response) {
  SolverProcess *process = seat.process();
  seat.sendQuery(text, op);
  std::string error;
  bool failedRead = false;
  // Called by the pump to ask whether waiting can end. It drains complete expressions and skips
  // each `success`, since those acknowledge commands and are not the reply. With no complete
  // expression yet, it ends the wait only on a read error or closed output.
  auto ready = [&] {
    for (;;) {
      response = process->output().take(error);
      if (!response) {
        failedRead = !error.empty() || process->outputClosed();
        return failedRead;
      }
      if (!response->isSymbol(response->root(), "success"))
        return true;
    }
  };
  // The option is a floating-point number of seconds, so it needs an explicit cast to the clock's
  // own duration type.
  auto deadline = Clock::now() +
                  std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(options.responseSeconds));
  PumpResult pumped = pumpProcesses({process}, deadline, ready);
  if (response)
    seat.answered();
  // The command name is the text between the opening parenthesis and the first blank or closing
  // parenthesis: "(get-value (a))" gives get-value and "(get-model)" gives get-model.
  std::string command = text.substr(1, text.find_first_of(" )") - 1);
  if (pumped == PumpResult::Interrupted) {
    report(op, true, "interrupted");
    return false;
  }
  if (pumped == PumpResult::Deadline) {
    report(op, true, seat.name() + " stopped responding (no answer to " +
                         command + " in " +
                         formatSeconds(options.responseSeconds) + " s)");
    return false;
  }
  if (failedRead) {
    // The stored answer is reset before collecting again, so a fault left from the earlier answer
    // cannot be reported as the cause of this failure.
    seat.answer = SeatAnswer();
    collectAnswer(seat, op);
    report(op, true, seat.answer.fault.empty()
                         ? seat.name() + " failed to answer " + command
                         : seat.answer.fault);
    return false;
  }
  SExpr::Id root = response->root();
  if (response->isApplication(root, "error") && response->size(root) == 2) {
    report(op, true, seat.name() + " cannot answer " + command + ": " +
                         response->text(response->child(root, 1)));
    return false;
  }
  return true;
}

// Fills record.model with one entry per value read, then has checkModel test the assertions
// against it. A batch solver's values come from text already held in the seat's answer; an
// interactive one is asked with get-value and, where needed, get-model. A value that cannot be
// read does not fail the call, but a failed query or a malformed reply does.
dravn::LogicalResult SolveSession::readModel(SolverSeat &seat, CheckOp check,
                                             CheckRecord &record) {
  Operation *checkOp = check;
  // These point into `log`, so they hold only while the log is left unchanged.
  std::vector<const LogEntry *> constants, functions;
  for (const LogEntry &entry : log)
    if (entry.kind == LogEntry::Kind::Declaration)
      (entry.op->getResult(0).getType().isa<SMTFuncType>() ? functions
                                                           : constants)
          .push_back(&entry);
  // Set before any query, so a record can say it has a model and yet hold no entries when a query
  // then fails.
  record.hasModel = true;
  auto entryFor = [&](const LogEntry &entry) {
    ModelEntry value;
    auto declaration = cast<DeclareFunOp>(entry.op);
    std::optional<dravn::StringRef> prefix = declaration.getNamePrefix();
    value.name = prefix ? prefix->str() : std::string();
    value.location = locationOf(entry.op);
    return value;
  };
  // Runs parallel to record.model: each entry pushed there is matched by its operation here,
  // because checkModel pairs the two by index. This requires record.model to be empty on entry.
  std::vector<Operation *> order;

  if (!seat.getProfile().interactive) {
    // name value, or name[index] value for an array entry.
    std::unordered_map<std::string, std::string> scalars;
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>>
        arrays;
    std::string_view rest = seat.answer.rest;
    size_t from = 0;
    while (from < rest.size()) {
      size_t to = rest.find('\n', from);
      if (to == std::string_view::npos)
        to = rest.size();
      std::string line(rest.substr(from, to - from));
      from = to + 1;
      // Splitting at the last blank keeps blanks inside a name: "a b 01" gives the name "a b" and
      // the bits "01". Lines without a blank are skipped.
      size_t blank = line.rfind(' ');
      if (blank == std::string::npos)
        continue;
      std::string name = line.substr(0, blank), bits = line.substr(blank + 1);
      // "m[01] 1" files index 01 with element 1 under m. A name with a bracket but no closing one
      // at its end stays a scalar.
      size_t bracket = name.find('[');
      if (bracket != std::string::npos && name.back() == ']')
        arrays[name.substr(0, bracket)].emplace_back(
            name.substr(bracket + 1, name.size() - bracket - 2), bits);
      else
        scalars[name] = bits;
    }
    for (const LogEntry *entry : constants) {
      ModelEntry value = entryFor(*entry);
      Type type = entry->op->getResult(0).getType();
      std::string symbol = unquoted(entry->symbol);
      if (auto array = type.dyn_cast<ArrayType>()) {
        std::vector<std::pair<GroundValue, GroundValue>> entries;
        // One unreadable index or element leaves the whole array unspecified, rather than keeping
        // a part of it. An array with no lines at all still gets a value, a partial array without
        // entries.
        bool ok = true;
        for (const auto &[index, element] : arrays[symbol]) {
          std::optional<GroundValue> i = readBits(index, array.getDomainType());
          std::optional<GroundValue> e = readBits(element, array.getRangeType());
          ok = ok && i && e;
          if (ok)
            entries.emplace_back(*i, *e);
        }
        if (ok)
          value.value = GroundValue::partialArray(
              std::move(entries), cardinalityOf(array.getDomainType()),
              sortText(type));
      } else if (scalars.count(symbol)) {
        value.value = readBits(scalars[symbol], type);
      }
      value.text = value.value ? value.value->toString() : "unspecified";
      record.model.push_back(std::move(value));
      order.push_back(entry->op);
    }
    return checkModel(seat, record, order);
  }

  std::optional<SExpr> values, definitions;
  // get-value needs at least one term, so the query is left out when there are no constants;
  // `values` then stays empty and the loop that reads it does not run.
  if (!constants.empty()) {
    std::string text = "(get-value (";
    for (size_t i = 0; i < constants.size(); ++i)
      text += (i ? " " : "") + constants[i]->symbol;
    text += "))\n";
    if (!query(seat, text, checkOp, values))
      return dravn::failure();
    SExpr::Id root = values->root();
    // The shape is checked in full here because the loop below takes child 1 of each pair without
    // looking again, and matches pairs to constants by position.
    bool wellFormed = values->isList(root) && values->size(root) == constants.size();
    for (size_t i = 0; wellFormed && i < constants.size(); ++i) {
      SExpr::Id pair = values->child(root, i);
      wellFormed = values->isList(pair) && values->size(pair) == 2;
    }
    if (!wellFormed) {
      report(checkOp, true, seat.name() + " answered get-value with '" +
                                values->source().substr(0, 60) +
                                "', not one pair per symbol");
      return dravn::failure();
    }
  }
  // An array value may be written as `(_ as-array f)`, which only names a function. Its body is in
  // the get-model answer, so that is fetched even when no function was declared.
  if (!functions.empty() ||
      (values && values->source().find("as-array") != std::string::npos)) {
    if (!query(seat, "(get-model)\n", checkOp, definitions))
      return dravn::failure();
    if (!definitions->isList(definitions->root())) {
      report(checkOp, true, seat.name() + " answered get-model with '" +
                                definitions->source().substr(0, 60) + "'");
      return dravn::failure();
    }
  }

  ModelReader reader(definitions ? &*definitions : nullptr);
  auto unreadable = [&](const ModelEntry &value, const std::string &why) {
    report(checkOp, false,
           "the value of '" + value.name + "' (" + value.location + ") from " +
               seat.name() + " is kept as written: " + why);
  };
  for (size_t i = 0; i < constants.size(); ++i) {
    ModelEntry value = entryFor(*constants[i]);
    SExpr::Id term = values->child(values->child(values->root(), i), 1);
    std::string error;
    value.value = reader.readValue(*values, term,
                                   constants[i]->op->getResult(0).getType(), error);
    value.text = value.value ? value.value->toString() : values->print(term);
    if (!value.value)
      unreadable(value, error);
    record.model.push_back(std::move(value));
    order.push_back(constants[i]->op);
  }
  for (const LogEntry *function : functions) {
    ModelEntry value = entryFor(*function);
    std::optional<SExpr::Id> definition =
        reader.findDefinition(unquoted(function->symbol));
    if (definition) {
      std::string error;
      value.value = reader.readFunction(
          *definition, function->op->getResult(0).getType(), error);
      if (!value.value) {
        // In `(define-fun name parameters sort body)`, children 2 and 4 are the parameters and the
        // body; together they show the definition as a lambda.
        SExpr::Id d = *definition;
        value.text = "(lambda " + definitions->print(definitions->child(d, 2)) +
                     " " + definitions->print(definitions->child(d, 4)) + ")";
        unreadable(value, error);
      } else {
        value.text = value.value->toString();
      }
    } else {
      // The solver leaves a function that no assertion constrains open.
      value.text = "unspecified";
    }
    record.model.push_back(std::move(value));
    order.push_back(function->op);
  }
  return checkModel(seat, record, order);
}

// Evaluates every logged assertion under the values that were read, and fails at the first one
// that comes out false. Entries without a value are left out of the model, so an assertion may
// turn out undecidable; that is counted but is no failure.
dravn::LogicalResult
SolveSession::checkModel(SolverSeat &seat, CheckRecord &record,
                         const std::vector<Operation *> &declarations) {
  Model model;
  for (size_t i = 0; i < declarations.size(); ++i) {
    const std::optional<GroundValue> &value = record.model[i].value;
    if (!value)
      continue;
    Value symbol = declarations[i]->getResult(0);
    // Functions and constants are stored through separate setters, chosen by the kind of the value
    // and not by the declaration.
    if (value->getKind() == GroundValue::Kind::Function)
      model.setFunction(symbol, *value);
    else
      model.setConstant(symbol, *value);
  }
  Evaluator evaluator(model);
  for (const LogEntry &entry : log) {
    if (entry.kind != LogEntry::Kind::Assertion)
      continue;
    std::optional<GroundValue> holds =
        evaluator.evaluate(cast<AssertOp>(entry.op).getInput());
    // No result, or one that is not a Bool, says nothing about the solver's model, so the
    // assertion is counted apart from those checked.
    if (!holds || holds->getKind() != GroundValue::Kind::Bool) {
      ++record.assertionsUndecided;
      continue;
    }
    ++record.assertionsChecked;
    if (!holds->getBool()) {
      report(entry.op, true,
             "the model from " + seat.name() +
                 " does not satisfy this assertion");
      return dravn::failure();
    }
  }
  return dravn::success();
}

} // namespace zorv::smt::detail
