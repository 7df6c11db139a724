/*
 * These tests pin the arithmetic of a rational time, a 64-bit value over a 32-bit timescale:
 * changing the scale, adding, subtracting, multiplying and comparing. Results stay exact where a
 * common timescale fits and are otherwise rounded and flagged. A result that does not fit in 64
 * bits becomes invalid instead of wrapping, and infinite, indefinite and invalid times pass
 * through the same operations by rules of their own.
 */
#include "model/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using R = MediaTime::Rounding;

namespace {

// The input is value / timescale seconds, and expected is the value once the same time is counted
// in units of 1 / newScale.
struct ScaleCase {
  int64_t value;
  int32_t timescale;
  int32_t newScale;
  R rounding;
  int64_t expected;
};

class ConvertScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ConvertScaleTest, RoundsAsNamed) {
  const auto& c = GetParam();
  const MediaTime t = MediaTime::make(c.value, c.timescale).convertScale(c.newScale, c.rounding);
  // An assertion rather than an expectation, because value and timescale say nothing useful about
  // a time that is not numeric.
  ASSERT_TRUE(t.isNumeric());
  EXPECT_EQ(t.timescale, c.newScale);
  EXPECT_EQ(t.value, c.expected) << c.value << "/" << c.timescale << " -> /" << c.newScale;
}

// The four modes differ only when a remainder is left, so 5/2 and -5/2 are run through each of
// them: the sign separates rounding toward zero from rounding toward an infinity. In the frame
// case 1001 * 1000 / 30000 is 33.37, so 33.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertScaleTest,
    ::testing::Values(
        // 2.5 and -2.5 frames: half away from zero goes outward
        ScaleCase{5, 2, 1, R::HalfAwayFromZero, 3}, ScaleCase{-5, 2, 1, R::HalfAwayFromZero, -3},
        ScaleCase{5, 2, 1, R::TowardZero, 2}, ScaleCase{-5, 2, 1, R::TowardZero, -2},
        ScaleCase{5, 2, 1, R::TowardNegativeInfinity, 2}, ScaleCase{-5, 2, 1, R::TowardNegativeInfinity, -3},
        ScaleCase{5, 2, 1, R::TowardPositiveInfinity, 3}, ScaleCase{-5, 2, 1, R::TowardPositiveInfinity, -2},
        // just below half stays, exact results are untouched
        ScaleCase{1499, 1000, 1, R::HalfAwayFromZero, 1}, ScaleCase{3000, 1000, 1, R::TowardNegativeInfinity, 3},
        // milliseconds to 29.97 frames (timescale 30000, 1001 a frame) and back
        ScaleCase{1001, 30000, 1000, R::HalfAwayFromZero, 33}, ScaleCase{1000, 1000, 30000, R::HalfAwayFromZero, 30000},
        // large values use 128-bit intermediates
        ScaleCase{std::numeric_limits<int64_t>::max() / 2, 1000000000, 1000000000, R::TowardZero,
                  std::numeric_limits<int64_t>::max() / 2}));

TEST(MediaTime, ConvertScaleOverflowIsInvalidNotWrapped) {
  // A tenth of the maximum is about 9.2e17; times 600 it is about 5.5e20, far above the 9.2e18
  // that int64_t holds.
  const MediaTime big = MediaTime::make(std::numeric_limits<int64_t>::max() / 10, 1);
  EXPECT_FALSE(big.convertScale(600).isValid());
  EXPECT_FALSE(MediaTime::make(1, 1).convertScale(0).isValid());
  EXPECT_FALSE(MediaTime::invalid().convertScale(600).isValid());
  // An infinity has no value to scale, so it stays infinite where an invalid time stays invalid.
  EXPECT_TRUE(MediaTime::positiveInfinity().convertScale(600).isPositiveInfinity());
}

struct SumCase {
  MediaTime a, b;
  int64_t value;
  int32_t timescale;
};

// The sum uses the least common multiple of both timescales and is not reduced afterwards: 1/6 +
// 1/10 is 5/30 + 3/30 = 8/30, not 4/15, and -1/3 + 1/3 stays 0/3.
TEST(MediaTime, AddAndSubtractAreExactAtTheCommonMultiple) {
  const SumCase cases[] = {
      {MediaTime::make(1, 3), MediaTime::make(1, 2), 5, 6},
      {MediaTime::make(1001, 30000), MediaTime::make(1, 25), 2201, 30000},
      {MediaTime::make(1, 6), MediaTime::make(1, 10), 8, 30},
      {MediaTime::make(-1, 3), MediaTime::make(1, 3), 0, 3},
  };
  for (const auto& c : cases) {
    const MediaTime s = c.a + c.b;
    EXPECT_EQ(s.value, c.value);
    EXPECT_EQ(s.timescale, c.timescale);
    // Compared by time and not by field, since taking b away again can leave a larger timescale:
    // 5/6 - 1/2 gives 2/6 for an a of 1/3.
    EXPECT_EQ(MediaTime::compare(s - c.b, c.a), 0);
  }
}

TEST(MediaTime, AddFallsBackToTheLargerTimescaleWhenTheMultipleDoesNotFit) {
  // Two large coprime timescales: their product does not fit in 32 bits.
  const MediaTime a = MediaTime::make(1, 2147483647);  // prime
  const MediaTime b = MediaTime::make(1, 2147483629);  // prime
  const MediaTime s = a + b;
  ASSERT_TRUE(s.isNumeric());
  EXPECT_EQ(s.timescale, 2147483647);
  EXPECT_EQ(s.value, 2);  // 1/2147483629 rounds to 1 at the larger scale
  // The flag is the only sign in the result that the sum is no longer exact.
  EXPECT_TRUE(s.flags & MediaTime::kHasBeenRounded);
}

TEST(MediaTime, OverflowAndInvalidOperandsGiveInvalid) {
  const MediaTime max = MediaTime::make(std::numeric_limits<int64_t>::max(), 1);
  EXPECT_FALSE((max + MediaTime::make(1, 1)).isValid());
  EXPECT_FALSE((MediaTime::make(std::numeric_limits<int64_t>::min(), 1) - MediaTime::make(1, 1)).isValid());
  EXPECT_FALSE(MediaTime::multiply(max, 2).isValid());
  EXPECT_FALSE((MediaTime::invalid() + MediaTime::make(1, 1)).isValid());
  EXPECT_FALSE((MediaTime::make(1, 1) - MediaTime::invalid()).isValid());
  // 0 minus the smallest int64_t is 2 to the power 63, one more than the maximum, so negating the
  // second operand and then adding would overflow.
  EXPECT_EQ(MediaTime::subtract(MediaTime::make(0, 1), MediaTime::make(std::numeric_limits<int64_t>::min(), 1)).isValid(),
            false);
}

TEST(MediaTime, SpecialTimes) {
  const MediaTime one = MediaTime::make(1, 1);
  EXPECT_TRUE((MediaTime::positiveInfinity() + one).isPositiveInfinity());
  // Opposite infinities have no meaningful sum, so the result is indefinite, which is a state
  // distinct from invalid.
  EXPECT_TRUE((MediaTime::positiveInfinity() + MediaTime::negativeInfinity()).isIndefinite());
  EXPECT_TRUE((one - MediaTime::positiveInfinity()).isNegativeInfinity());
  EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
  EXPECT_TRUE(std::isinf(MediaTime::positiveInfinity().seconds()));
}

TEST(MediaTime, CompareIsExactAndTotallyOrdered) {
  // 1/3 against 333333333/1000000000: cross multiplication, not doubles.
  EXPECT_GT(MediaTime::compare(MediaTime::make(1, 3), MediaTime::make(333333333, 1000000000)), 0);
  EXPECT_EQ(MediaTime::compare(MediaTime::make(2, 4), MediaTime::make(1, 2)), 0);
  // values whose products exceed 64 bits
  const MediaTime a = MediaTime::make(std::numeric_limits<int64_t>::max(), 1000000007);
  // The two values differ by 1 near 9.2e18, where neighbouring doubles lie about a thousand apart,
  // so a comparison through seconds() would call them equal.
  const MediaTime b = MediaTime::make(std::numeric_limits<int64_t>::max() - 1, 1000000007);
  EXPECT_GT(MediaTime::compare(a, b), 0);
  const MediaTime order[] = {MediaTime::negativeInfinity(), MediaTime::make(-5, 1), MediaTime::make(7, 2),
                             MediaTime::positiveInfinity(), MediaTime::indefinite(), MediaTime::invalid()};
  // Checking neighbours in both directions shows that swapping the operands flips the sign.
  // Indefinite sorts after positive infinity, and invalid comes last.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_LT(MediaTime::compare(order[i], order[i + 1]), 0) << i;
    EXPECT_GT(MediaTime::compare(order[i + 1], order[i]), 0) << i;
  }
  // Unlike NaN, an invalid time equals itself, which sorting and lookup by compare() need.
  EXPECT_EQ(MediaTime::compare(MediaTime::invalid(), MediaTime::invalid()), 0);
}

TEST(MediaTime, MultiplyAndSeconds) {
  EXPECT_EQ(MediaTime::multiply(MediaTime::make(1001, 30000), 30).value, 30030);
  EXPECT_DOUBLE_EQ(MediaTime::make(3, 2).seconds(), 1.5);
  // 1.0625 is exact in binary, so the product is exactly 8.5 and the test really hits the halfway
  // case.
  EXPECT_EQ(MediaTime::makeWithSeconds(1.0625, 8).value, 9);  // 8.5 goes outward
  EXPECT_EQ(MediaTime::makeWithSeconds(-1.0625, 8).value, -9);
  EXPECT_FALSE(MediaTime::makeWithSeconds(1e300, 1000).isValid());
  EXPECT_EQ(MediaTime::multiplyByRatio(MediaTime::make(10, 1), 1, 4).value, 3);  // 2.5 -> 3
}

}  // namespace
