/*
 * These tests pin the conversion between a running frame count and an hours, minutes, seconds and
 * frames label, with and without drop-frame counting. Most cases convert a count to a label and
 * back and expect the same count, while labels that drop-frame counting skips are tested in one
 * direction only. The rest covers negative counts, a rate of zero, labels too large for the
 * record, and deriving the whole-number rate from a frame duration.
 */
#include "model/QBSMPTETime.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct SmpteCase {
  int64_t frames;
  uint32_t quanta;
  bool drop;
  int h, m, s, f;
};

class SmpteTableTest : public ::testing::TestWithParam<SmpteCase> {};

TEST_P(SmpteTableTest, ConvertsAndConvertsBack) {
  const SmpteCase& c = GetParam();
  const QBSMPTETime t = smpteTimeFromFrameCount(c.frames, c.quanta, c.drop);
  ASSERT_TRUE(t.isValid());
  EXPECT_EQ(t.hours, c.h);
  EXPECT_EQ(t.minutes, c.m);
  EXPECT_EQ(t.seconds, c.s);
  EXPECT_EQ(t.frames, c.f);
  // Stricter than isValid(): no flag other than the valid bit may be set.
  EXPECT_EQ(t.flags, 1u);
  EXPECT_EQ(t.subframes, 0);
  EXPECT_EQ(t.counter, 0u);
  EXPECT_EQ(frameCountFromSMPTETime(c.quanta, c.drop, t), c.frames);
}

// Drop-frame skips 2 labels at 30 (4 at 60) at the start of each minute not divisible by ten.
// Frame 1800 is therefore labelled as 1802 would be, 0:01:00:02, and ten minutes take 18000 - 9 *
// 2 = 17982 frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmpteTableTest,
    ::testing::Values(SmpteCase{0, 30, true, 0, 0, 0, 0},
                      SmpteCase{1799, 30, true, 0, 0, 59, 29},
                      SmpteCase{1800, 30, true, 0, 1, 0, 2},
                      SmpteCase{3597, 30, true, 0, 1, 59, 29},
                      SmpteCase{3598, 30, true, 0, 2, 0, 2},
                      SmpteCase{17982, 30, true, 0, 10, 0, 0},
                      SmpteCase{107892, 30, true, 1, 0, 0, 0},
                      SmpteCase{35964, 60, true, 0, 10, 0, 0},
                      SmpteCase{3600, 60, true, 0, 1, 0, 4},
                      SmpteCase{90000, 25, false, 1, 0, 0, 0},
                      SmpteCase{2592000, 25, false, 28, 48, 0, 0},  // hours are not wrapped
                      SmpteCase{86399, 24, false, 0, 59, 59, 23}));

// 1,500 nominal seconds are 25 minutes, so the loop crosses minutes that skip labels as well as
// the tenth and twentieth, which don't.
TEST(SmpteTime, EveryDropFrameCountRoundTrips) {
  for (uint32_t q : {30u, 60u}) {
    for (int64_t n = 0; n < static_cast<int64_t>(q) * 1500; ++n) {
      const QBSMPTETime t = smpteTimeFromFrameCount(n, q, true);
      ASSERT_EQ(frameCountFromSMPTETime(q, QBTimecodeFlagDropFrame, t), n) << n << " at " << q;
    }
  }
}

// A label that no frame carries. Several of them share one expected count, so converting back
// would not return the same label.
struct SkippedLabelCase {
  uint32_t quanta;
  int16_t minutes;
  int16_t frames;
  int64_t expected;  // the last frame before the minute
};

class SkippedLabelTest : public ::testing::TestWithParam<SkippedLabelCase> {};

TEST_P(SkippedLabelTest, MapsToTheFrameBefore) {
  const SkippedLabelCase& c = GetParam();
  // The other fields keep their defaults, flags included, so the conversion to a count also works
  // on a record not marked valid.
  QBSMPTETime t;
  t.minutes = c.minutes;
  t.frames = c.frames;
  EXPECT_EQ(frameCountFromSMPTETime(c.quanta, true, t), c.expected);
}

// Minute 2 at 30 nominally starts at frame 3600; less the 2 labels skipped at minute 1 it starts
// at 3598, so its skipped labels map to 3597. At 60 the same sum is 7200 - 4 - 1 = 7195.
INSTANTIATE_TEST_SUITE_P(
    Labels, SkippedLabelTest,
    ::testing::Values(SkippedLabelCase{30, 1, 0, 1799}, SkippedLabelCase{30, 1, 1, 1799},
                      SkippedLabelCase{30, 2, 0, 3597}, SkippedLabelCase{30, 2, 1, 3597},
                      SkippedLabelCase{60, 1, 0, 3599}, SkippedLabelCase{60, 1, 1, 3599},
                      SkippedLabelCase{60, 1, 2, 3599}, SkippedLabelCase{60, 1, 3, 3599},
                      SkippedLabelCase{60, 2, 2, 7195}, SkippedLabelCase{60, 2, 3, 7195}));

TEST(SmpteTime, NegativeCountsMarkBitSevenOfMinutes) {
  const QBSMPTETime t = smpteTimeFromFrameCount(-1800, 30, true);
  ASSERT_TRUE(t.isValid());
  EXPECT_TRUE(t.isNegative());
  // The sign shares the minutes field, so it has to be masked off before the minutes are read as a
  // number.
  EXPECT_EQ(t.minutes & 0x7F, 1);
  EXPECT_EQ(t.frames, 2);
  EXPECT_EQ(frameCountFromSMPTETime(30, true, t), -1800);
  // The label is one hour and one frame with 0 minutes, so the sign has to survive even when the
  // minutes themselves are zero.
  EXPECT_EQ(frameCountFromSMPTETime(25, false, smpteTimeFromFrameCount(-90001, 25, false)), -90001);
  // The most negative count has no positive counterpart in 64 bits; it must not wrap.
  const QBSMPTETime most = smpteTimeFromFrameCount(std::numeric_limits<int64_t>::min(), 0x7FFFFFFF, false);
  EXPECT_TRUE(!most.isValid() || most.isNegative());
}

TEST(SmpteTime, QuantaZeroAndHoursBeyondTheRecord) {
  // A rate of 0 can't be divided by; it gives the default record in one direction and a count of 0
  // in the other.
  const QBSMPTETime zero = smpteTimeFromFrameCount(1234, 0, true);
  EXPECT_EQ(zero.flags, 0u);
  EXPECT_EQ(zero, QBSMPTETime{});
  QBSMPTETime t;
  t.hours = 1;
  EXPECT_EQ(frameCountFromSMPTETime(0, true, t), 0);
  // More hours than a signed 16-bit field holds: not valid rather than truncated.
  const QBSMPTETime huge = smpteTimeFromFrameCount(int64_t{25} * 3600 * 40000, 25, false);
  EXPECT_FALSE(huge.isValid());
  // A failed conversion returns a wholly default record, with no half-filled fields left in it.
  EXPECT_EQ(huge, QBSMPTETime{});
  EXPECT_FALSE(smpteTimeFromFrameCount(std::numeric_limits<int64_t>::max(), 30, true).isValid());
  // 32,767 hours is the largest value the field holds, so the limit itself still converts.
  EXPECT_TRUE(smpteTimeFromFrameCount(int64_t{25} * 3600 * 32767, 25, false).isValid());
}

// The rate is rounded to the nearest whole number: 30000 / 1001 is 29.97 and gives 30. Zero,
// negative and invalid durations give 0, which smpteTimeFromFrameCount() answers with a record
// that is not valid.
TEST(FrameQuanta, FromAFrameDuration) {
  EXPECT_EQ(frameQuantaFromFrameDuration(MediaTime::make(1001, 30000)), 30u);
  EXPECT_EQ(frameQuantaFromFrameDuration(MediaTime::make(1001, 24000)), 24u);
  EXPECT_EQ(frameQuantaFromFrameDuration(MediaTime::make(1001, 60000)), 60u);
  EXPECT_EQ(frameQuantaFromFrameDuration(MediaTime::make(1, 25)), 25u);
  EXPECT_EQ(frameQuantaFromFrameDuration(MediaTime::make(0, 25)), 0u);
  EXPECT_EQ(frameQuantaFromFrameDuration(MediaTime::make(-1, 25)), 0u);
  EXPECT_EQ(frameQuantaFromFrameDuration(MediaTime::invalid()), 0u);
}

}  // namespace
