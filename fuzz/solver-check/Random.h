//===- Random.h - The seeded random source of the generator ---------------===//
//
// All choices go through this class so that a seed alone reproduces a
// program. The engine is fixed (mt19937_64) and the helpers avoid the
// standard distributions, whose output may differ between libraries.
//
//===----------------------------------------------------------------------===//
#ifndef SOLVERCHECK_RANDOM_H
#define SOLVERCHECK_RANDOM_H

#include <cstdint>
#include <random>
#include <vector>

namespace solvercheck {

class Random {
public:
  explicit Random(uint64_t seed) : engine(seed) {}

  uint64_t next() { return engine(); }
  /// Uniform in [0, n); n > 0.
  uint64_t below(uint64_t n) { return next() % n; }
  /// Uniform in [lo, hi].
  int64_t between(int64_t lo, int64_t hi) {
    return lo + int64_t(below(uint64_t(hi - lo) + 1));
  }
  /// True with probability percent / 100.
  bool percent(unsigned percent) { return below(100) < percent; }
  template <typename T> const T &pick(const std::vector<T> &items) {
    return items[below(items.size())];
  }
  /// An index drawn with the given weights (not all zero).
  size_t weighted(const std::vector<unsigned> &weights) {
    uint64_t total = 0;
    for (unsigned w : weights)
      total += w;
    uint64_t r = below(total);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (r < weights[i])
        return i;
      r -= weights[i];
    }
    return weights.size() - 1;
  }

private:
  std::mt19937_64 engine;
};

} // namespace solvercheck

#endif
