#pragma once

// Frame sums of caption timing. Page and word frames come from conversions that answer the
// largest 64-bit value when the open file has no usable frame duration, so a plain sum such as
// "last word end + hold" could overflow, which C++ leaves undefined. Every frame sum of the
// caption engine goes through these, which stop at the ends of the 64-bit range instead.

#include <cstdint>
#include <limits>

namespace captionframes {

inline constexpr int64_t kMaxFrame = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kMinFrame = std::numeric_limits<int64_t>::min();

inline int64_t add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMaxFrame : kMinFrame;
  return sum;
}

inline int64_t sub(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? kMaxFrame : kMinFrame;
  return difference;
}

}  // namespace captionframes
