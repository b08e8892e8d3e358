//===- SMTTest.h - A context with the SMT dialect, and common types -------===//
#ifndef ZORV_TESTS_FRAMEWORK_SMT_SMTTEST_H
#define ZORV_TESTS_FRAMEWORK_SMT_SMTTEST_H

#include "zorv/Dialect/SMT/SMTOps.h"
#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/ZORVContext.h"

#include "dravn/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>

namespace zorv::test {

// Gives every SMT test its own context and a builder tied to it, with short helpers that make
// sorts in that context and a function that turns printable objects into text.
class SMTTest : public ::testing::Test {
protected:
  // Must stay declared before the builder, which is initialised with its address and must be
  // destroyed first.
  ZORVContext context;
  OpBuilder builder{&context};

  Type boolType() { return smt::BoolType::get(&context); }
  Type intType() { return smt::IntType::get(&context); }
  Type bv(int64_t width) { return smt::BitVectorType::get(&context, width); }
  Type array(Type domain, Type range) {
    return smt::ArrayType::get(&context, domain, range);
  }
  Type func(std::vector<Type> domain, Type range) {
    return smt::SMTFuncType::get(&context, domain, range);
  }
  Type sort(dravn::StringRef id, std::vector<Type> params = {}) {
    return smt::SortType::get(&context, id, params);
  }

  // Accepts whatever a raw_ostream can print, so types, attributes and operations share it.
  template <typename T> static std::string print(const T &printable) {
    std::string text;
    dravn::raw_string_ostream os(text);
    os << printable;
    return text;
  }
};

} // namespace zorv::test

#endif
