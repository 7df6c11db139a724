/*
 * Does arithmetic on times held as an integer value over an integer timescale, with flags for
 * invalid, indefinite and infinite times and for results that were rounded. Each operation settles
 * the non-numeric cases first and then computes at 128 bits, or in long double for floating-point
 * factors. A result that does not fit back into 64 bits becomes invalid instead of wrapping.
 * Changes of scale go through convertScale and roundedDivide, and add and subtract use them to
 * bring both sides to one scale.
 */
#include "MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using i128 = mediatime::Int128;

constexpr i128 kInt64Max = std::numeric_limits<int64_t>::max();
constexpr i128 kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

bool fitsInt64(i128 v) { return v >= kInt64Min && v <= kInt64Max; }

// Value and timescale stay zero, so the flags alone tell these times apart. Code that divides by
// the timescale must test isNumeric() first.
MediaTime special(uint32_t extra) {
  MediaTime t;
  t.value = 0;
  t.timescale = 0;
  t.flags = MediaTime::kValid | extra;
  return t;
}

// Rank used for ordering the non-numeric times.
int rank(const MediaTime& t) {
  if (!t.isValid()) return 4;
  if (t.flags & MediaTime::kIndefinite) return 3;
  if (t.flags & MediaTime::kPositiveInfinity) return 2;
  if (t.flags & MediaTime::kNegativeInfinity) return 0;
  // Numeric times, and also those with valid flags but an unusable timescale; callers separate the
  // two with isNumeric().
  return 1;
}

// Result of adding or subtracting when at least one side is not numeric, or nothing when both are.
bool nonNumericSum(MediaTime a, MediaTime b, MediaTime& out) {
  // Invalid wins over everything else, so it is tested first. The rank 1 tests catch times that
  // are flagged valid but have no positive timescale.
  if (!a.isValid() || !b.isValid() || (a.isValid() && !a.isNumeric() && rank(a) == 1) ||
      (b.isValid() && !b.isNumeric() && rank(b) == 1)) {
    out = MediaTime::invalid();
    return true;
  }
  if (a.isIndefinite() || b.isIndefinite()) {
    out = MediaTime::indefinite();
    return true;
  }
  const bool aPos = a.isPositiveInfinity(), aNeg = a.isNegativeInfinity();
  const bool bPos = b.isPositiveInfinity(), bNeg = b.isNegativeInfinity();
  // Opposite infinities have no defined sum. This must precede the tests below, which would
  // otherwise return whichever sign they check first.
  if ((aPos && bNeg) || (aNeg && bPos)) {
    out = MediaTime::indefinite();
    return true;
  }
  if (aPos || bPos) {
    out = MediaTime::positiveInfinity();
    return true;
  }
  if (aNeg || bNeg) {
    out = MediaTime::negativeInfinity();
    return true;
  }
  return false;
}

MediaTime negate(MediaTime t) {
  if (t.isPositiveInfinity()) return MediaTime::negativeInfinity();
  if (t.isNegativeInfinity()) return MediaTime::positiveInfinity();
  if (!t.isNumeric()) return t;
  // The magnitude of INT64_MIN is one more than INT64_MAX, so negating it would overflow.
  // subtract() relies on this invalid result to choose its wider path.
  if (t.value == std::numeric_limits<int64_t>::min()) return MediaTime::invalid();
  MediaTime r = t;
  r.value = -t.value;
  return r;
}

}  // namespace

namespace mediatime {

namespace {

// n / d rounded as asked, for d > 0, in the integer type I (wide enough for n and d).
template <typename I>
I roundedQuotient(I n, I d, MediaTime::Rounding rounding) {
  // For -7 / 2, q is -3 and r is -1. Rounding down gives -4, rounding up or toward zero gives -3,
  // and half away from zero gives -4. A non-zero remainder has the sign of n, so the sign of n
  // decides which way to step.
  const I q = n / d;  // truncates toward zero
  const I r = n % d;
  if (r == 0) return q;
  const bool negative = n < 0;
  switch (rounding) {
    case MediaTime::Rounding::TowardZero:
      return q;
    case MediaTime::Rounding::TowardNegativeInfinity:
      return negative ? q - 1 : q;
    case MediaTime::Rounding::TowardPositiveInfinity:
      return negative ? q : q + 1;
    case MediaTime::Rounding::HalfAwayFromZero: {
      // |r| * 2 >= d, written so that it cannot overflow.
      const I magnitude = r < 0 ? -r : r;
      // For 7 / 2 the remainder 1 meets 2 - 1, a tie, and the result is 4. For 7 / 3 the remainder
      // 1 is below 3 - 1, so it stays 2.
      if (magnitude >= d - magnitude) return negative ? q - 1 : q + 1;
      return q;
    }
  }
  return q;
}

}  // namespace

// Requires a non-zero d: convertScale passes a positive timescale, and multiplyByRatio rejects
// zero beforehand.
i128 roundedDivide(i128 n, i128 d, MediaTime::Rounding rounding) {
  // roundedQuotient expects d > 0; flipping both signs leaves the quotient unchanged.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  // Almost every time met in practice fits in 64 bits, where division costs a fraction of the
  // 128-bit one; the caption and open-caption timing passes divide several times a word.
  if (n > kInt64Min && n <= kInt64Max && d <= kInt64Max) {
    return roundedQuotient<int64_t>(static_cast<int64_t>(n), static_cast<int64_t>(d), rounding);
  }
  return roundedQuotient<i128>(n, d, rounding);
}

}  // namespace mediatime

MediaTime MediaTime::make(int64_t value, int32_t timescale) {
  if (timescale <= 0) return invalid();
  MediaTime t;
  t.value = value;
  t.timescale = timescale;
  t.flags = kValid;
  return t;
}

MediaTime MediaTime::makeWithSeconds(double seconds, int32_t preferredTimescale, Rounding rounding) {
  // NaN has to be caught here, since it would pass the isinf test and reach the scaling.
  if (preferredTimescale <= 0 || std::isnan(seconds)) return invalid();
  if (std::isinf(seconds)) return seconds > 0 ? positiveInfinity() : negativeInfinity();
  const long double scaled = static_cast<long double>(seconds) * preferredTimescale;
  long double rounded = 0;
  switch (rounding) {
    case Rounding::HalfAwayFromZero: rounded = std::round(scaled); break;
    case Rounding::TowardZero: rounded = std::trunc(scaled); break;
    case Rounding::TowardNegativeInfinity: rounded = std::floor(scaled); break;
    case Rounding::TowardPositiveInfinity: rounded = std::ceil(scaled); break;
  }
  // Converting a floating value outside the int64 range is undefined, so the range is tested
  // before the cast. The upper bound is exclusive because 2^63 itself does not fit.
  if (!(rounded >= -9.2233720368547758e18L && rounded < 9.2233720368547758e18L)) return invalid();
  MediaTime t = make(static_cast<int64_t>(rounded), preferredTimescale);
  // 0.125 s at timescale 30 scales to 3.75, which rounds to 4 and sets the flag; at timescale 600
  // it is exactly 75 and the flag stays clear.
  if (rounded != scaled) t.flags |= kHasBeenRounded;
  return t;
}

MediaTime MediaTime::positiveInfinity() { return special(kPositiveInfinity); }
MediaTime MediaTime::negativeInfinity() { return special(kNegativeInfinity); }
MediaTime MediaTime::indefinite() { return special(kIndefinite); }

double MediaTime::seconds() const {
  if (isPositiveInfinity()) return std::numeric_limits<double>::infinity();
  if (isNegativeInfinity()) return -std::numeric_limits<double>::infinity();
  if (!isNumeric()) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(value) / static_cast<double>(timescale);
}

MediaTime MediaTime::convertScale(int32_t newTimescale, Rounding rounding) const {
  if (!isValid()) return invalid();
  // Infinities and indefinite times have no scale to change and pass through, even when
  // newTimescale is not positive.
  if (!isNumeric()) return *this;
  if (newTimescale <= 0) return invalid();
  if (newTimescale == timescale) return *this;
  // A 64-bit value times a 32-bit timescale can need up to 95 bits, hence the wide type.
  const i128 n = static_cast<i128>(value) * newTimescale;
  const i128 q = mediatime::roundedDivide(n, timescale, rounding);
  if (!fitsInt64(q)) return invalid();
  MediaTime t = make(static_cast<int64_t>(q), newTimescale);
  // Once a time has been rounded the mark stays, even if this conversion is exact.
  t.flags |= (flags & kHasBeenRounded);
  // Multiplying back detects a loss. 1001/30000 at timescale 600 gives 600600 / 30000, rounded to
  // 20; 20 * 30000 is 600000, not 600600, so the flag is set.
  if (q * timescale != n) t.flags |= kHasBeenRounded;
  return t;
}

MediaTime MediaTime::add(MediaTime a, MediaTime b) {
  MediaTime special;
  if (nonNumericSum(a, b, special)) return special;
  int32_t scale;
  // The least common multiple lets both sides convert exactly: 1/24 + 1/30 becomes 5/120 + 4/120 =
  // 9/120. Two positive 32-bit timescales cannot overflow it at 64 bits.
  const int64_t lcm = std::lcm<int64_t, int64_t>(a.timescale, b.timescale);
  if (lcm <= kInt32Max) {
    scale = static_cast<int32_t>(lcm);
  } else {
    // No common scale fits in 32 bits, so the finer of the two is used and the other side may be
    // rounded.
    scale = std::max(a.timescale, b.timescale);
  }
  const MediaTime ca = a.convertScale(scale, Rounding::HalfAwayFromZero);
  const MediaTime cb = b.convertScale(scale, Rounding::HalfAwayFromZero);
  // Moving to a finer scale multiplies the value, which can push a large one out of range.
  if (!ca.isValid() || !cb.isValid()) return invalid();
  const i128 sum = static_cast<i128>(ca.value) + cb.value;
  if (!fitsInt64(sum)) return invalid();
  MediaTime r = make(static_cast<int64_t>(sum), scale);
  r.flags |= ((ca.flags | cb.flags) & kHasBeenRounded);
  return r;
}

MediaTime MediaTime::subtract(MediaTime a, MediaTime b) {
  if (!b.isValid()) return invalid();
  const MediaTime nb = negate(b);
  // b is known to be valid here, so an invalid negation means exactly that its value is INT64_MIN.
  if (!nb.isValid()) {
    // -INT64_MIN does not fit; subtract at 128 bits instead.
    MediaTime special;
    if (nonNumericSum(a, b, special)) return special;
    const int64_t lcm = std::lcm<int64_t, int64_t>(a.timescale, b.timescale);
    const int32_t scale = lcm <= kInt32Max ? static_cast<int32_t>(lcm) : std::max(a.timescale, b.timescale);
    const MediaTime ca = a.convertScale(scale), cb = b.convertScale(scale);
    if (!ca.isValid() || !cb.isValid()) return invalid();
    // At equal scales, -1 minus INT64_MIN is INT64_MAX and fits, while 0 minus INT64_MIN is one
    // too large and gives invalid.
    const i128 diff = static_cast<i128>(ca.value) - cb.value;
    if (!fitsInt64(diff)) return invalid();
    return make(static_cast<int64_t>(diff), scale);
  }
  return add(a, nb);
}

MediaTime MediaTime::multiply(MediaTime t, int64_t multiplier) {
  if (!t.isValid()) return invalid();
  if (t.isIndefinite()) return t;
  if (t.isPositiveInfinity() || t.isNegativeInfinity()) {
    // Zero times infinity has no defined value.
    if (multiplier == 0) return indefinite();
    return (multiplier < 0) ? negate(t) : t;
  }
  if (!t.isNumeric()) return invalid();
  const i128 p = static_cast<i128>(t.value) * multiplier;
  if (!fitsInt64(p)) return invalid();
  MediaTime r = t;
  r.value = static_cast<int64_t>(p);
  return r;
}

MediaTime MediaTime::multiplyByFloat64(MediaTime t, double multiplier) {
  if (!t.isValid() || std::isnan(multiplier)) return invalid();
  if (!t.isNumeric()) return std::isinf(multiplier) ? indefinite() : (multiplier < 0 ? negate(t) : t);
  const long double p = static_cast<long double>(t.value) * multiplier;
  const long double r = std::round(p);
  // Written as a negated range test so that NaN fails it too. An infinite multiplier on a numeric
  // time therefore gives invalid, including zero times infinity.
  if (!(r >= -9.2233720368547758e18L && r < 9.2233720368547758e18L)) return invalid();
  MediaTime out = t;
  out.value = static_cast<int64_t>(r);
  // A value of 5 times 0.5 is 2.5, stored as 3 and marked as rounded.
  if (r != p) out.flags |= kHasBeenRounded;
  return out;
}

MediaTime MediaTime::multiplyByRatio(MediaTime t, int64_t multiplier, int64_t divisor) {
  if (!t.isValid() || divisor == 0) return invalid();
  // For an infinity only the sign of the ratio is passed on: opposite signs of multiplier and
  // divisor flip it.
  if (!t.isNumeric()) return multiply(t, ((multiplier < 0) != (divisor < 0)) ? -1 : 1);
  // Multiplying before dividing keeps the precision: 100 * 1001 / 1000 is 100.1 and rounds to 100.
  // The timescale is unchanged.
  const i128 n = static_cast<i128>(t.value) * multiplier;
  const i128 q = mediatime::roundedDivide(n, divisor, Rounding::HalfAwayFromZero);
  if (!fitsInt64(q)) return invalid();
  MediaTime out = t;
  out.value = static_cast<int64_t>(q);
  return out;
}

// Gives a total order: negative infinity, numeric times, positive infinity, indefinite, then
// invalid. Two times of the same non-numeric kind compare equal, so sorting stays consistent.
int MediaTime::compare(MediaTime a, MediaTime b) {
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra != 1) return 0;
  if (!a.isNumeric() || !b.isNumeric()) {
    // Valid flags but a non-positive timescale: treat like invalid, equal among themselves.
    if (a.isNumeric() != b.isNumeric()) return a.isNumeric() ? -1 : 1;
    return 0;
  }
  // Cross-multiplying compares the fractions exactly, with no rounding: 1/2 and 300/600 both give
  // 600 and are equal. The direction holds because both timescales are positive here.
  const i128 l = static_cast<i128>(a.value) * b.timescale;
  const i128 r = static_cast<i128>(b.value) * a.timescale;
  return l < r ? -1 : (l > r ? 1 : 0);
}
