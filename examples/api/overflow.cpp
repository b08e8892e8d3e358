// Builds "is there an 8-bit x with x + 1 < x (unsigned)?" with the C++
// builder, and writes it as SMT-LIB to standard output.
#include "zorv/zorv.h"

using namespace zorv;

// Builds one solver scope, verifies the module and exports it. The insertion point decides where
// operations land: first the module's body, then the solver's. The exit code is 1 if verification
// or export fails.
int main() {
  ZORVContext context;
  OwningOpRef<ModuleOp> module = ModuleOp::create(&context);
  OpBuilder builder(&context);
  Location loc = Location::unknown();

  builder.setInsertionPointToEnd(module.get().getBody());
  auto solver = builder.create<smt::SolverOp>(loc);
  builder.setInsertionPointToEnd(solver.getBody());

  Type byte = smt::BitVectorType::get(&context, 8);
  Value x = builder.create<smt::DeclareFunOp>(loc, byte, dravn::StringRef("x"))
                .getResult();
  // The constant has the same width as x, as bit-vector addition requires.
  Value one = builder.create<smt::BVConstantOp>(loc, uint64_t(1), 8u).getResult();
  Value sum = builder.create<smt::BVAddOp>(loc, x, one).getResult();
  // Addition wraps modulo 256, so x = 255 gives the sum 0, which is below x.
  Value wraps = builder
                    .create<smt::BVCmpOp>(loc, smt::BVCmpPredicate::ult, sum, x)
                    .getResult();
  builder.create<smt::AssertOp>(loc, wraps);
  builder.create<smt::CheckOp>(loc);

  if (dravn::failed(verify(module.get())))
    return 1;
  smt::SMTEmissionOptions options;
  options.emitResetAfterScope = true;
  dravn::LogicalResult result =
      smt::exportSMTLIB(module.get(), dravn::outs(), options);
  dravn::outs().flush();
  return dravn::succeeded(result) ? 0 : 1;
}
