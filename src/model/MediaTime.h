#pragma once

#include <cstdint>
#include <compare>

// A rational time in media: value / timescale seconds, with flags for the special times.
// Arithmetic is exact where it can be and never wraps: an overflow gives an invalid time.
struct MediaTime {
  enum Flags : uint32_t {
    kValid = 1u << 0,
    kHasBeenRounded = 1u << 1,
    kPositiveInfinity = 1u << 2,
    kNegativeInfinity = 1u << 3,
    kIndefinite = 1u << 4,
  };

  enum class Rounding {
    HalfAwayFromZero,       // what the conversions call "nearest"
    TowardZero,
    TowardNegativeInfinity,
    TowardPositiveInfinity,
  };

  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;

  static MediaTime make(int64_t value, int32_t timescale);
  static MediaTime makeWithSeconds(double seconds, int32_t preferredTimescale,
                                   Rounding rounding = Rounding::HalfAwayFromZero);
  static MediaTime zero() { return make(0, 1); }
  static MediaTime invalid() { return MediaTime{}; }
  static MediaTime positiveInfinity();
  static MediaTime negativeInfinity();
  static MediaTime indefinite();

  bool isValid() const { return (flags & kValid) != 0; }
  bool isPositiveInfinity() const { return isValid() && (flags & kPositiveInfinity); }
  bool isNegativeInfinity() const { return isValid() && (flags & kNegativeInfinity); }
  bool isIndefinite() const { return isValid() && (flags & kIndefinite); }
  // A finite, valid time with a positive timescale.
  bool isNumeric() const {
    return isValid() && !(flags & (kPositiveInfinity | kNegativeInfinity | kIndefinite)) && timescale > 0;
  }

  // Seconds as a double: NaN for invalid or indefinite, +/- infinity for the infinities.
  double seconds() const;

  MediaTime convertScale(int32_t newTimescale, Rounding rounding = Rounding::HalfAwayFromZero) const;

  static MediaTime add(MediaTime a, MediaTime b);
  static MediaTime subtract(MediaTime a, MediaTime b);
  static MediaTime multiply(MediaTime t, int64_t multiplier);
  static MediaTime multiplyByFloat64(MediaTime t, double multiplier);
  static MediaTime multiplyByRatio(MediaTime t, int64_t multiplier, int64_t divisor);

  // Total order: negative infinity < numeric times < positive infinity < indefinite < invalid.
  // Numeric times compare exactly by cross multiplication.
  static int compare(MediaTime a, MediaTime b);

  static MediaTime minimum(MediaTime a, MediaTime b) { return compare(a, b) <= 0 ? a : b; }
  static MediaTime maximum(MediaTime a, MediaTime b) { return compare(a, b) >= 0 ? a : b; }

  friend bool operator==(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) {
    const int c = compare(a, b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  friend MediaTime operator+(MediaTime a, MediaTime b) { return add(a, b); }
  friend MediaTime operator-(MediaTime a, MediaTime b) { return subtract(a, b); }
};

// A start and a duration, both media times.
struct MediaTimeRange {
  MediaTime start;
  MediaTime duration;

  static MediaTimeRange make(MediaTime start, MediaTime duration) { return {start, duration}; }
  static MediaTimeRange fromStartToEnd(MediaTime start, MediaTime end) {
    return {start, MediaTime::subtract(end, start)};
  }
  MediaTime end() const { return MediaTime::add(start, duration); }
  bool isValid() const { return start.isValid() && duration.isValid() && duration.value >= 0; }
  bool containsTime(MediaTime t) const {
    return MediaTime::compare(t, start) >= 0 && MediaTime::compare(t, end()) < 0;
  }
};

namespace mediatime {
__extension__ typedef __int128 Int128;
// Divides n by d (d != 0) with the given rounding; exposed for the conversions that share it.
Int128 roundedDivide(Int128 n, Int128 d, MediaTime::Rounding rounding);
}  // namespace mediatime
