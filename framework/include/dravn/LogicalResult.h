//===- LogicalResult.h - Success or failure of an operation ---------------===//
//
// The result type of every fallible function: no exceptions are thrown, and
// a failure has always been reported (as a diagnostic) where it was found.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_LOGICALRESULT_H
#define DRAVN_LOGICALRESULT_H

#include <optional>
#include <utility>

namespace dravn {

class [[nodiscard]] LogicalResult {
public:
  static LogicalResult success(bool isSuccess = true) {
    return LogicalResult(isSuccess);
  }
  static LogicalResult failure(bool isFailure = true) {
    return LogicalResult(!isFailure);
  }
  bool succeeded() const { return isSuccess; }
  bool failed() const { return !isSuccess; }

private:
  explicit LogicalResult(bool isSuccess) : isSuccess(isSuccess) {}
  bool isSuccess;
};

inline LogicalResult success(bool isSuccess = true) {
  return LogicalResult::success(isSuccess);
}
inline LogicalResult failure(bool isFailure = true) {
  return LogicalResult::failure(isFailure);
}
inline bool succeeded(LogicalResult result) { return result.succeeded(); }
inline bool failed(LogicalResult result) { return result.failed(); }

/// A value, or a failure that has already been reported.
template <typename T> class [[nodiscard]] FailureOr {
public:
  FailureOr(LogicalResult result) { (void)result; }
  FailureOr(T value) : value(std::move(value)) {}
  bool succeeded() const { return value.has_value(); }
  bool failed() const { return !value.has_value(); }
  operator LogicalResult() const { return success(value.has_value()); }
  T &operator*() { return *value; }
  const T &operator*() const { return *value; }
  T *operator->() { return &*value; }
  const T *operator->() const { return &*value; }

private:
  std::optional<T> value;
};

template <typename T> bool succeeded(const FailureOr<T> &r) {
  return r.succeeded();
}
template <typename T> bool failed(const FailureOr<T> &r) { return r.failed(); }

} // namespace dravn

#endif
