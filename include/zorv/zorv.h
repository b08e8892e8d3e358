//===- zorv.h - Everything a program needs to build and export SMT IR -----===//
//
// One include for programs that link zorv::zorv: the IR and its builder, the
// dialects, the parser of the textual IR, the SMT-LIB export and import,
// and solving.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_ZORV_H
#define ZORV_ZORV_H

#include "dravn/LogicalResult.h"
#include "dravn/raw_ostream.h"
#include "zorv/Dialect/Arith.h"
#include "zorv/Dialect/Func.h"
#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/Builders.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/OwningOpRef.h"
#include "zorv/IR/Verifier.h"
#include "zorv/IR/Visitors.h"
#include "zorv/IR/ZORVContext.h"
#include "zorv/Parser/Parser.h"
#include "zorv/Target/SMTLIB/ExportObserver.h"
#include "zorv/Solve/Solve.h"
#include "zorv/Target/SMTLIB/ExportSMTLIB.h"
#include "zorv/Target/SMTLIB/ImportSMTLIB.h"

#endif
