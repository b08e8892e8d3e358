//===- FuncArithDialects.cpp - The minimal func and arith dialects --------===//
//
// Just enough of func and arith for SMT code to sit inside a function and
// next to integer constants.
//
//===----------------------------------------------------------------------===//
#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/IR/ZORVContext.h"

using namespace zorv;
using dravn::failure;
using dravn::LogicalResult;
using dravn::success;

namespace {

/// Checks the operand, result and region counts that all three share.
LogicalResult verifyCounts(Operation *op, bool anyOperands, unsigned results,
                           unsigned regions) {
  // With `anyOperands` set, this test is skipped and the operand count is left free, as smt-free
  // returns need; the result and region counts below are exact in both cases.
  if (!anyOperands && op->getNumOperands() != 0)
    return op->emitOpError() << "expected 0 operands, got "
                             << op->getNumOperands();
  if (op->getNumResults() != results)
    return op->emitOpError() << "expected " << results << " result"
                             << (results == 1 ? "" : "s") << ", got "
                             << op->getNumResults();
  if (op->getNumRegions() != regions)
    return op->emitOpError() << "expected " << regions << " region"
                             << (regions == 1 ? "" : "s") << ", got "
                             << op->getNumRegions();
  return success();
}

/// Only the attribute `allowed` (or none, when null) may be present; when
/// `allowed` is given it is required.
LogicalResult verifyOnlyAttribute(Operation *op, const char *allowed) {
  // The dictionary is read as a list of entries, so the same name may turn up more than once; the
  // loop, the size test and the lookup below each rule out a different fault.
  DictionaryAttr dict = op->getAttrDictionary();
  for (size_t i = 0; i < dict.size(); ++i)
    if (!allowed || dict[i].name.getValue() != allowed)
      return op->emitOpError() << "unknown attribute '"
                               << dict[i].name.getValue() << "'";
  // Past the loop every entry is named `allowed`, so a second entry can only be a repeat. With
  // `allowed` null any entry has already failed in the loop, so the null pointer is not streamed
  // here.
  if (dict.size() > 1)
    return op->emitOpError() << "attribute '" << allowed << "' is given twice";
  if (allowed && !dict.get(allowed))
    return op->emitOpError() << "requires attribute '" << allowed << "'";
  return success();
}

LogicalResult verifyFunc(Operation *op) {
  if (failed(verifyCounts(op, false, 0, 1)) ||
      failed(verifyOnlyAttribute(op, "name")))
    return failure();
  // verifyOnlyAttribute has already established that 'name' is present, so only its kind is left
  // to test.
  if (!op->getAttr("name").isa<StringAttr>())
    return op->emitOpError("attribute 'name' must be a string");
  return success();
}

// Operands may be of any number and type; a return has no results, regions or attributes.
LogicalResult verifyReturn(Operation *op) {
  if (failed(verifyCounts(op, true, 0, 0)) ||
      failed(verifyOnlyAttribute(op, nullptr)))
    return failure();
  return success();
}

LogicalResult verifyConstant(Operation *op) {
  if (failed(verifyCounts(op, false, 1, 0)) ||
      failed(verifyOnlyAttribute(op, "value")))
    return failure();
  if (!op->getAttr("value").isa<IntegerAttr>())
    return op->emitOpError("attribute 'value' must be an integer");
  // The count check above guarantees one result, so getResult(0) is valid. The width is read only
  // once the cast has succeeded, and i0 is refused along with non-integer types.
  auto type = op->getResult(0).getType().dyn_cast<IntegerType>();
  if (!type || type.getWidth() < 1)
    return op->emitOpError() << "result must be an integer type iN, got "
                             << op->getResult(0).getType();
  return success();
}

// Fills in the name record of one op class and hands it to the context. The verifier is a plain
// function pointer, so adding an op to these dialects takes a verify function and one registerOp
// line in the constructor.
template <typename OpTy>
void registerOp(Dialect *dialect, LogicalResult (*verify)(Operation *)) {
  OperationNameInfo info;
  info.name = OpTy::getOperationName();
  info.dialect = dialect;
  info.typeID = dravn::TypeID::get<OpTy>();
  info.verify = verify;
  dialect->getContext()->registerOperation(info);
}

} // namespace

// The base class is constructed first, which matters because registerOp reads the context back
// through the dialect.
func::FuncDialect::FuncDialect(ZORVContext *context)
    : Dialect(getDialectNamespace(), context,
              dravn::TypeID::get<FuncDialect>()) {
  registerOp<FuncOp>(this, verifyFunc);
  registerOp<ReturnOp>(this, verifyReturn);
}

arith::ArithDialect::ArithDialect(ZORVContext *context)
    : Dialect(getDialectNamespace(), context,
              dravn::TypeID::get<ArithDialect>()) {
  registerOp<ConstantOp>(this, verifyConstant);
}

void func::FuncOp::build(OpBuilder &builder, OperationState &state,
                         dravn::StringRef name) {
  state.addAttribute("name", builder.getStringAttr(name));
  // The region gets one empty block without arguments, so that the single region verifyFunc asks
  // for exists from the start and the caller has a block to fill.
  state.addRegion().push_back(Block::create(builder.getContext(), {}));
}

void func::ReturnOp::build(OpBuilder &, OperationState &state,
                           ValueRange operands) {
  state.addOperands(operands);
}

void arith::ConstantOp::build(OpBuilder &builder, OperationState &state,
                              Type type, int64_t value) {
  // The type is taken as given; that it is an iN with N of at least 1 is checked by
  // verifyConstant, not here.
  state.addAttribute("value", builder.getIntegerAttr(value));
  state.addType(type);
}
