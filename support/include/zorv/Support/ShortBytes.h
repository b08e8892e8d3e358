//===- ShortBytes.h - Copies and comparisons of a few bytes, inline -------===//
//
// Names, literals and operator heads are a few bytes long, and a let line
// is a handful of them. A call of memcpy or memcmp for each costs more than
// the work itself; up to 16 bytes are handled here by two overlapping moves
// instead.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_SUPPORT_SHORTBYTES_H
#define ZORV_SUPPORT_SHORTBYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorv {

/// Copies `size` bytes from `from` to `to`, which do not overlap, and
/// returns the end of the copy. Reads and writes only those bytes.
inline char *copyShort(char *to, const char *from, size_t size) {
  if (size > 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size) {
    // One to three bytes: the first, the middle and the last cover them.
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
  return to + size;
}

/// Stores the 16 bytes of `low` and `high`, in this order, at `to` in one
/// move where the machine has one: a read of any part of them soon after
/// then takes them from that one store.
inline void storeWords(char *to, uint64_t low, uint64_t high) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                   _mm_set_epi64x(int64_t(high), int64_t(low)));
#else
  std::memcpy(to, &low, 8);
  std::memcpy(to + 8, &high, 8);
#endif
}

/// Writes `size` copies of `c` at `to` and returns their end. Runs of
/// blanks (a line's indentation) and of closing parentheses are a few dozen
/// bytes: up to 64 are stored in two or four moves of 16, overlapping,
/// without the start-up of a string instruction or a call. (A loop of such
/// moves would be turned into one.)
inline char *fillBytes(char *to, char c, size_t size) {
  if (size > 64) {
    std::memset(to, c, size);
  } else if (size >= 16) {
#if defined(__SSE2__)
    const __m128i run = _mm_set1_epi8(c);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), run);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + size - 16), run);
    if (size > 32) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16), run);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + size - 32), run);
    }
#else
    std::memset(to, c, size);
#endif
  } else if (size >= 8) {
    uint64_t run = 0x0101010101010101ull * uint8_t(c);
    std::memcpy(to, &run, 8);
    std::memcpy(to + size - 8, &run, 8);
  } else if (size >= 4) {
    uint32_t run = 0x01010101u * uint8_t(c);
    std::memcpy(to, &run, 4);
    std::memcpy(to + size - 4, &run, 4);
  } else if (size) {
    to[0] = c;
    to[size / 2] = c;
    to[size - 1] = c;
  }
  return to + size;
}

/// Writes `size` blanks at `to` and returns their end.
inline char *fillBlanks(char *to, size_t size) {
  return fillBytes(to, ' ', size);
}

/// Whether the `size` bytes at `text` hold a line feed.
inline bool containsLineFeed(const char *text, size_t size) {
  if (size > 16)
    return std::memchr(text, '\n', size);
  if (size < 8) {
    for (size_t i = 0; i < size; ++i)
      if (text[i] == '\n')
        return true;
    return false;
  }
  uint64_t head, tail;
  std::memcpy(&head, text, 8);
  std::memcpy(&tail, text + size - 8, 8);
  // A byte of x is zero where the text has a line feed; (x - 1s) & ~x sets
  // the top bit of the lowest such byte.
  constexpr uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
  uint64_t x = head ^ (ones * '\n'), y = tail ^ (ones * '\n');
  return (((x - ones) & ~x) | ((y - ones) & ~y)) & tops;
}

/// Calls `visit` with the position of each line feed of the `size` bytes at
/// `text`, in order, while it returns true; whether it always did. A text
/// of a few lines is searched 16 bytes at a time in place, without a call
/// per line.
template <typename Visit>
inline bool everyLineFeed(const char *text, size_t size, Visit &&visit) {
  size_t at = 0;
#if defined(__SSE2__)
  if (size >= 16) {
    const __m128i feeds = _mm_set1_epi8('\n');
    auto visitBlock = [&](size_t start, unsigned mask) {
      for (; mask; mask &= mask - 1)
        if (!visit(text + start + unsigned(__builtin_ctz(mask))))
          return false;
      return true;
    };
    auto feedsAt = [&](size_t start) {
      __m128i block =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + start));
      return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feeds)));
    };
    for (; at + 16 <= size; at += 16)
      if (!visitBlock(at, feedsAt(at)))
        return false;
    // The rest is the end of the last 16 bytes, which overlap the blocks
    // already searched.
    if (at == size)
      return true;
    size_t last = size - 16;
    return visitBlock(last, feedsAt(last) >> (at - last) << (at - last));
  }
#endif
  for (; at < size; ++at)
    if (text[at] == '\n' && !visit(text + at))
      return false;
  return true;
}

/// Whether the `size` bytes at `a` and at `b` are equal.
inline bool equalShort(const char *a, const char *b, size_t size) {
  if (size > 16)
    return std::memcmp(a, b, size) == 0;
  if (size >= 8) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + size - 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + size - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (size >= 4) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&a1, a + size - 4, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&b1, b + size - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  return !size || (a[0] == b[0] && a[size / 2] == b[size / 2] &&
                   a[size - 1] == b[size - 1]);
}

} // namespace zorv

#endif
