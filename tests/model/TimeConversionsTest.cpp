/*
 * Checks the conversions between milliseconds, frames, timeline points, media times and their text
 * forms. A frame rate is given as the duration of one frame, a MediaTime of value over timescale,
 * and most conversions take it as their second argument. The tests fix the rounding of each
 * direction and its failure result: QBIntegerMax for frame counts, an invalid MediaTime for times,
 * 0 for points and dashes for timecodes. Exact integer arithmetic matters throughout, so many
 * inputs lie at the edges of 32, 53 and 64 bits.
 */
#include "model/QBFilePending.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

using namespace qbtime;

namespace {

// This is the failure value of the integer conversions and also the largest int64_t, so a failure
// cannot be told from a true result of that size.
constexpr int64_t kMax = QBIntegerMax;
const MediaTime k25 = MediaTime::make(1, 25);
const MediaTime k24 = MediaTime::make(1, 24);
// The fraction holds the rate of about 29.97 frames a second exactly, which no decimal number
// could.
const MediaTime k2997 = MediaTime::make(1001, 30000);
const MediaTime k30 = MediaTime::make(1, 30);
const MediaTime k50 = MediaTime::make(1, 50);
const MediaTime k5994 = MediaTime::make(1001, 60000);
const MediaTime k304 = MediaTime::make(10, 304);  // 30.4 frames a second
const QString kThin(QChar(0x2009));

TEST(FrameRate, PointsPerFrameAndHighFrameRateCounts) {
  struct Case {
    MediaTime fd;
    int64_t points;
    // What 10 frames become: 20 at a high frame rate, otherwise still 10.
    int64_t doubledTen;
  };
  // Points and frame counts switch at different places. The points halve as soon as the rate is
  // above 30, but the count doubles by the rate rounded to a whole number, so 30.4 frames a second
  // gets 6 points and no doubling, while 31 gets both.
  const Case cases[] = {{k30, 12, 10}, {k2997, 12, 10}, {k25, 12, 10}, {k50, 6, 20},
                        {k5994, 6, 20}, {k304, 6, 10},  // 30.4: points already 6, counts stay (rounds to 30)
                        {MediaTime::make(1, 31), 6, 20}};
  for (const Case& c : cases) {
    EXPECT_EQ(pointsPerFrame(c.fd), c.points) << c.fd.value << "/" << c.fd.timescale;
    EXPECT_EQ(convertFramesForHighFrameRate(10, c.fd), c.doubledTen) << c.fd.value << "/" << c.fd.timescale;
  }
  // Without a usable frame duration.
  for (const MediaTime& fd : {MediaTime::invalid(), MediaTime::make(0, 25), MediaTime::make(-1, 25)}) {
    EXPECT_EQ(pointsPerFrame(fd), 0);
    EXPECT_EQ(convertCMTimeToPoints(MediaTime::make(1, 1), fd), 0.0);
    EXPECT_EQ(convertPointsToMilliseconds(12, fd), 0);
  }
  // Without a frame duration the count passes through unchanged, unlike the functions above, which
  // return 0.
  EXPECT_EQ(convertFramesForHighFrameRate(10, MediaTime::invalid()), 10);
  EXPECT_EQ(convertFramesForHighFrameRate(kMax, k50), kMax);
  // kMax / 2 + 1 is 2^62, and twice that is 2^63, one more than an int64_t holds.
  EXPECT_EQ(convertFramesForHighFrameRate(kMax / 2 + 1, k50), kMax);  // doubling overflows
}

// The conversions' 64-bit shortcut against the exact 128-bit steps, across frame durations,
// signs, rounding ties and the edges where the shortcut hands over.
TEST(FrameConversions, TheShortcutGivesTheExactStepsResults) {
  using mediatime::roundedDivide;
  constexpr auto halfAway = MediaTime::Rounding::HalfAwayFromZero;
  // The exact path rounds twice: first when milliseconds become units of the timescale, then when
  // those are divided by the length of a frame. The shortcut has to repeat both roundings, since
  // rounding once at the end can give another frame.
  const auto exactFrames = [&](int64_t ms, const MediaTime& fd) {
    const MediaTime scaled = MediaTime::make(ms, 1000).convertScale(fd.timescale, halfAway);
    return static_cast<int64_t>(roundedDivide(scaled.value, fd.value, halfAway));
  };
  // This direction rounds once, after the multiplications. They need 128 bits: a product that
  // still fits 64 bits can leave them when multiplied by 1000.
  const auto exactMilliseconds = [&](int64_t frame, const MediaTime& fd) {
    const mediatime::Int128 thousandths = mediatime::Int128(frame) * fd.value * 1000;
    return static_cast<int64_t>(roundedDivide(thousandths, fd.timescale, halfAway));
  };
  // Durations and values just below and above 2^31 probe the edges, and values of exactly 2^31 and
  // its negative are in the list too.
  const int64_t edge = int64_t{1} << 31;
  const MediaTime durations[] = {k25, k24, k2997, k30, k50, k5994, k304, MediaTime::make(1, 1000),
                                 MediaTime::make(3, 7), MediaTime::make(edge - 1, 1000),
                                 MediaTime::make(edge + 1, 90000)};
  std::vector<int64_t> values = {0, 1, -1, 20, -20, 500, -500, 1001, 33, 41, 42, 999'999, edge - 1, -edge + 1,
                                 edge, -edge, edge + 7, int64_t{1} << 40};
  // The fixed start gives every run the same numbers, so a failure can be repeated. The
  // multiplication wraps, which is well defined for unsigned integers.
  uint64_t seed = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the upper 31 bits, the better mixed ones in such a generator. Subtracting
    // 2^30 then spreads the values from -2^30 to 2^30 - 1, so both signs occur.
    values.push_back(static_cast<int64_t>(seed >> 33) - (int64_t{1} << 30));
  }
  for (const MediaTime& fd : durations) {
    for (int64_t v : values) {
      // An ASSERT ends the test at the first mismatch instead of reporting thousands. This
      // direction is checked for every value, before the skip below.
      ASSERT_EQ(convertMillisecondsToFrames(v, fd), exactFrames(v, fd)) << v << " ms at " << fd.value << "/" << fd.timescale;
      // Beyond 64 bits of media time a frame has no time at all: the failure value, tested apart.
      if (mediatime::Int128(v) * fd.value > std::numeric_limits<int64_t>::max() / 2) continue;
      ASSERT_EQ(convertFramesToMilliseconds(v, fd), exactMilliseconds(v, fd)) << "frame " << v << " at " << fd.value << "/" << fd.timescale;
    }
  }
}

TEST(FrameConversions, RoundHalfAwayFromZeroAtBothSteps) {
  // A frame lasts 40 ms here, so 20 ms is an exact tie and goes to 1, or to -1 when negative,
  // while 19 ms stays at 0.
  EXPECT_EQ(convertMillisecondsToFrames(20, k25), 1);
  EXPECT_EQ(convertMillisecondsToFrames(-20, k25), -1);
  EXPECT_EQ(convertMillisecondsToFrames(19, k25), 0);
  // 1000 ms is 30000 units, and 30000 / 1001 is about 29.97, which rounds to 30.
  EXPECT_EQ(convertMillisecondsToFrames(1000, k2997), 30);
  EXPECT_EQ(convertMillisecondsToFrames(0, k2997), 0);

  // One frame lasts 33.37 ms and rounds down to 33; at 24 frames a second it lasts 41.67 ms and
  // rounds up to 42.
  EXPECT_EQ(convertFramesToMilliseconds(1, k2997), 33);
  EXPECT_EQ(convertFramesToMilliseconds(30, k2997), 1001);
  EXPECT_EQ(convertFramesToMilliseconds(1, k24), 42);
  EXPECT_EQ(convertFramesToMilliseconds(-1, k24), -42);

  EXPECT_EQ(convertCMTimeToFrames(MediaTime::make(20, 1000), k25), 1);
  EXPECT_EQ(convertCMTimeToFrames(MediaTime::make(1001, 30000), k2997), 1);

  EXPECT_EQ(convertCMTimeToFloorFrame(MediaTime::make(39, 1000), k25), 0);
  EXPECT_EQ(convertCMTimeToFloorFrame(MediaTime::make(40, 1000), k25), 1);
  // The floor goes towards minus infinity and not towards zero, so a time just before zero lies in
  // frame -1.
  EXPECT_EQ(convertCMTimeToFloorFrame(MediaTime::make(-1, 1000), k25), -1);

  // Beyond 2^53 a double quotient would lose the odd frame; the division is exact.
  const int64_t twoTo53 = int64_t{1} << 53;
  const MediaTime oneSecond = MediaTime::make(1, 1);
  EXPECT_EQ(convertCMTimeToFrames(MediaTime::make(twoTo53 + 1, 1), oneSecond), twoTo53 + 1);
  // Half of 2^53 + 1 is 2^52 + 0.5, an exact tie that rounds away from zero to 2^52 + 1. A double
  // cannot hold 2^53 + 1 and would lose the tie.
  EXPECT_EQ(convertCMTimeToFrames(MediaTime::make(twoTo53 + 1, 1), MediaTime::make(2, 1)), twoTo53 / 2 + 1);
  EXPECT_EQ(convertCMTimeToFloorFrame(MediaTime::make(twoTo53 + 1, 1), oneSecond), twoTo53 + 1);
  EXPECT_EQ(convertCMTimeToFloorFrame(MediaTime::make(-twoTo53 - 1, 1), MediaTime::make(2, 1)), -twoTo53 / 2 - 1);
  EXPECT_EQ(convertMillisecondsToFrames(twoTo53 + 1, MediaTime::make(1, 1000)), twoTo53 + 1);
  // The one quotient outside 64 bits is the failure value, never wrapped.
  EXPECT_EQ(convertCMTimeToFloorFrame(MediaTime::make(std::numeric_limits<int64_t>::min(), 1), MediaTime::make(-1, 1)),
            kMax);

  // Milliseconds are cut towards zero, not rounded as frames are: 1.999 ms gives 1 and -1.999 ms
  // gives -1. An invalid time gives 0 here, not the failure value.
  EXPECT_EQ(convertCMTimeToMilliseconds(MediaTime::make(1999, 1000000)), 1);
  EXPECT_EQ(convertCMTimeToMilliseconds(MediaTime::make(-1999, 1000000)), -1);
  EXPECT_EQ(convertCMTimeToMilliseconds(MediaTime::invalid()), 0);
}

TEST(FrameConversions, WithoutAFrameDurationOrOnOverflowGiveTheFailureValue) {
  for (const MediaTime& fd : {MediaTime::invalid(), MediaTime::make(0, 25)}) {
    EXPECT_FALSE(convertFramesToCMTime(1, fd).isValid());
    EXPECT_EQ(convertFramesToMilliseconds(1, fd), kMax);
    EXPECT_EQ(convertMillisecondsToFrames(1, fd), kMax);
    EXPECT_EQ(convertMillisecondsToTransitionFrames(40, fd), kMax);
    EXPECT_EQ(convertCMTimeToFrames(MediaTime::make(1, 1), fd), kMax);
    EXPECT_EQ(convertCMTimeToFloorFrame(MediaTime::make(1, 1), fd), kMax);
  }
  // The frame count is multiplied in 64 bits: a count beyond 32 bits is not truncated.
  const MediaTime big = convertFramesToCMTime(int64_t{1} << 33, k2997);
  ASSERT_TRUE(big.isValid());
  EXPECT_EQ(big.value, (int64_t{1} << 33) * 1001);
  // kMax / 1000 frames of 1001 units each come to slightly more than kMax.
  EXPECT_FALSE(convertFramesToCMTime(kMax / 1000, k2997).isValid());  // overflow: invalid, never wrapped
  EXPECT_EQ(convertFramesToMilliseconds(kMax / 1000, k2997), kMax);
  // Failure values given as input come back unchanged.
  EXPECT_EQ(convertFramesToMilliseconds(kMax, k25), kMax);
  EXPECT_EQ(convertMillisecondsToFrames(kMax, k25), kMax);
  EXPECT_EQ(convertMillisecondsToFrames(kMax, MediaTime::make(1, 30000)), kMax);  // overflow in the scale change
  // This input is not the failure value itself, so the result must come from noticing the
  // overflow: going from 1000 to 30000 units a second multiplies by 30.
  EXPECT_EQ(convertMillisecondsToFrames(kMax - 1, MediaTime::make(1, 30000)), kMax);
  EXPECT_EQ(snapMillisecondsToGrid(kMax), kMax);
  EXPECT_EQ(convertCMTimeToMilliseconds(MediaTime::make(kMax, 1)), kMax);
  // Points that give no representable time, and NaN, end in 0 and not in kMax.
  EXPECT_EQ(convertPointsToMilliseconds(1e300, k25), 0);
  EXPECT_EQ(convertPointsToMilliseconds(std::nan(""), k25), 0);
}

// Only a count of exactly one is raised: 40 ms is one frame and becomes two, 80 ms is two already,
// and zero stays zero. The negative row shows that -1 is left alone.
TEST(FrameConversions, TransitionFramesAreNeverASingleFrame) {
  EXPECT_EQ(convertMillisecondsToTransitionFrames(0, k25), 0);
  EXPECT_EQ(convertMillisecondsToTransitionFrames(40, k25), 2);   // one frame becomes two
  EXPECT_EQ(convertMillisecondsToTransitionFrames(80, k25), 2);
  EXPECT_EQ(convertMillisecondsToTransitionFrames(120, k25), 3);
  EXPECT_EQ(convertMillisecondsToTransitionFrames(-40, k25), -1);
}

TEST(Points, TimelineScale) {
  // A second is 300 points wide at both rates, as 25 frames of 12 points or 50 frames of 6.
  // Halving the points of a frame at high rates keeps the scale of the timeline the same.
  EXPECT_DOUBLE_EQ(convertCMTimeToPoints(MediaTime::make(1, 1), k25), 300.0);
  EXPECT_DOUBLE_EQ(convertCMTimeToPoints(MediaTime::make(1, 1), k50), 300.0);
  EXPECT_NEAR(convertCMTimeToPoints(MediaTime::make(1001, 30000), k2997), 12.0, 1e-9);
  EXPECT_EQ(convertCMTimeToPoints(MediaTime::invalid(), k25), 0.0);
  EXPECT_EQ(convertPointsToMilliseconds(12, k25), 40);
  // Half a frame keeps its own time of 20 ms; points are not snapped to whole frames.
  EXPECT_EQ(convertPointsToMilliseconds(6, k25), 20);
  EXPECT_EQ(convertPointsToMilliseconds(-6, k25), -20);
  EXPECT_EQ(convertPointsToMilliseconds(12, k2997), 33);
}

TEST(SnapToGrid, UpToMultiplesOfTwenty) {
  // Values move up to the next multiple, towards plus infinity also below zero, so -15 becomes 0
  // and -25 becomes -20. Multiples of 20 stay as they are.
  const std::pair<int64_t, int64_t> cases[] = {{21, 40}, {40, 40}, {0, 0}, {-15, 0}, {-25, -20}, {1, 20}, {-20, -20}};
  for (auto [in, out] : cases) EXPECT_EQ(snapMillisecondsToGrid(in), out) << in;
  EXPECT_EQ(snapMillisecondsToGrid(kMax - 1), kMax);  // the next multiple does not fit
}

TEST(WordDuration, EndMinusStart) {
  QBWord w;
  w.setStart(1000);
  w.setEnd(1480);
  EXPECT_EQ(getWordDuration(w), 480);
  // 1 minus the smallest int64_t is 2^63 + 1, which does not fit, so the duration is the failure
  // value and not a wrapped negative number.
  w.setStart(std::numeric_limits<int64_t>::min());
  w.setEnd(1);
  EXPECT_EQ(getWordDuration(w), kMax);
}

TEST(RationalTimeString, WritesAndReadsBack) {
  struct Case {
    MediaTime time;
    const char* text;
  };
  // Whole seconds drop the denominator, so 3000/1000 is written "3s", while other fractions keep
  // their terms. The last row has a value whose digits without the sign exceed the largest
  // int64_t, so it cannot be read as a positive number and then negated.
  const Case cases[] = {{MediaTime::make(3000, 1000), "3s"},
                        {MediaTime::make(1001, 30000), "1001/30000s"},
                        {MediaTime::make(-3000, 1000), "-3s"},
                        {MediaTime::make(-1001, 30000), "-1001/30000s"},
                        {MediaTime::make(0, 30000), "0s"},
                        {MediaTime::make(0, 1), "0s"},
                        {MediaTime::make(2002, 60000), "2002/60000s"},  // not reduced
                        {MediaTime::make(kMax, 1), "9223372036854775807s"},
                        {MediaTime::make(std::numeric_limits<int64_t>::min(), 7),
                         "-9223372036854775808/7s"}};
  for (const Case& c : cases) {
    EXPECT_EQ(convertToStringTime(c.time), QString::fromLatin1(c.text));
    const MediaTime back = convertTimestringToCMTime(QString::fromLatin1(c.text));
    ASSERT_TRUE(back.isValid()) << c.text;
    // Both zero rows give the text "0s" although their timescales differ, so this equality has to
    // compare the times and not the stored fields.
    EXPECT_EQ(back, c.time) << c.text;
  }
  // An invalid time is written as zero, so the text no longer shows that it was invalid, and
  // reading it back gives a valid time.
  EXPECT_EQ(convertToStringTime(MediaTime::invalid()), QStringLiteral("0s"));
}

TEST(RationalTimeString, RefusesEverythingElse) {
  // The form is strict: an optional minus on the value only, plain digits, at most one slash with
  // digits on both sides, and a closing lower-case "s". Spaces, plus signs, decimals, exponents
  // and a zero timescale are refused, not skipped or repaired.
  const char* refused[] = {"", "s", "0", "3", "3S", "3.5s", "+3s", " 3s", "3s ", "1/0s", "1/-5s", "-1/-5s",
                           "1/2147483648s",           // timescale beyond 32 bits
                           "9223372036854775808s",    // value beyond 64 bits
                           "-9223372036854775809s", "1/2/3s", "/3s", "3/s", "--3s", "1e3s", "0x10s", "abc"};
  for (const char* text : refused) {
    EXPECT_FALSE(convertTimestringToCMTime(QString::fromLatin1(text)).isValid()) << text;
  }
  EXPECT_FALSE(convertTimestringToCMTime(QString()).isValid());
  EXPECT_FALSE(convertTimestringToCMTime(QString::fromUtf16(u"\u0663s")).isValid());  // Arabic-Indic three
  // 2^31 - 1 is the largest timescale accepted; the refused list above holds the next number.
  const MediaTime edge = convertTimestringToCMTime(QStringLiteral("5/2147483647s"));
  ASSERT_TRUE(edge.isValid());
  EXPECT_EQ(edge.timescale, 2147483647);
}

// The first unit is not padded and those after it take two digits, except that seconds after "0m"
// stay unpadded. Hours appear only when there are any.
TEST(DurationText, HoursMinutesSecondsWithThinSpaces) {
  EXPECT_EQ(timeAsHMSTextFromSeconds(3725), QStringLiteral("1h") + kThin + QStringLiteral("02m") + kThin + QStringLiteral("05s"));
  EXPECT_EQ(timeAsHMSTextFromSeconds(65), QStringLiteral("1m") + kThin + QStringLiteral("05s"));
  EXPECT_EQ(timeAsHMSTextFromSeconds(5), QStringLiteral("0m") + kThin + QStringLiteral("5s"));
  EXPECT_EQ(timeAsHMSTextFromSeconds(0), QStringLiteral("0m") + kThin + QStringLiteral("0s"));
  // Milliseconds are rounded up to whole seconds before the split, so 59001 ms counts as 60
  // seconds and carries into the minute. An exact 60000 ms gives the same text.
  EXPECT_EQ(timeAsHMSTextFromMilliseconds(1), QStringLiteral("0m") + kThin + QStringLiteral("1s"));
  EXPECT_EQ(timeAsHMSTextFromMilliseconds(59001), QStringLiteral("1m") + kThin + QStringLiteral("00s"));
  EXPECT_EQ(timeAsHMSTextFromMilliseconds(60000), QStringLiteral("1m") + kThin + QStringLiteral("00s"));
}

TEST(ClockText, SubRipFormWrapsHoursAfterADay) {
  // 3723004 ms is 1 hour, 2 minutes, 3 seconds and 4 ms; each field is padded with zeros, and a
  // comma precedes the milliseconds.
  EXPECT_EQ(timeAsHMSMsTextFromMilliseconds(3723004), QStringLiteral("01:02:03,004"));
  // Hours are never wrapped: a day and an hour in is 25 hours, and 100 hours take three digits.
  EXPECT_EQ(timeAsHMSMsTextFromMilliseconds(90000000), QStringLiteral("25:00:00,000"));
  EXPECT_EQ(timeAsHMSMsTextFromMilliseconds(86400000), QStringLiteral("24:00:00,000"));
  EXPECT_EQ(timeAsHMSMsTextFromMilliseconds(360000001), QStringLiteral("100:00:00,001"));
  EXPECT_EQ(timeAsHMSMsTextFromMilliseconds(86399999), QStringLiteral("23:59:59,999"));
  EXPECT_EQ(timeAsHMSMsTextFromMilliseconds(0), QStringLiteral("00:00:00,000"));
}

TEST(ClockText, PlainAndTimecodeForms) {
  const QBTimecodeFields none;
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::invalid(), false, none), QStringLiteral("--:--:--"));
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::make(3725500, 1000), false, none), QStringLiteral("01:02:05"));
  // This clock form starts again after 24 hours, so 25 hours and 1 second shows as 01:00:01.
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::make(25 * 3600 + 1, 1), false, none), QStringLiteral("01:00:01"));

  QBTimecodeFields tc;
  tc.start = MediaTime::make(3600, 1);
  tc.frameDuration = k25;
  tc.frameQuanta = 25;
  // The start is added to the time: 3600 + 61 seconds is 1 hour, 1 minute and 1 second.
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::make(61, 1), true, tc), QStringLiteral("01:01:01"));
  // When timecode is asked for, a missing quanta gives dashes and does not fall back to the plain
  // clock.
  tc.frameQuanta = 0;
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::make(61, 1), true, tc), QStringLiteral("--:--:--"));
  tc.frameQuanta = 25;
  tc.frameDuration = MediaTime::make(0, 25);  // a quanta without a usable frame duration
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::make(61, 1), true, tc), QStringLiteral("--:--:--"));

  QBFilePending pending;
  // A pending file with no timecode fields set gives the plain clock, as does the null pointer
  // below. Once start, frame duration and quanta are set, the start of 10 hours is added.
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::make(61, 1), &pending), QStringLiteral("00:01:01"));
  pending.setTimecodeStart(MediaTime::make(36000, 1));
  pending.setTimecodeFrameDuration(k25);
  pending.setTimecodeFrameQuanta(25);
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::make(61, 1), &pending), QStringLiteral("10:01:01"));
  EXPECT_EQ(timeAsHMSTextFromCMTime(MediaTime::make(61, 1), nullptr), QStringLiteral("00:01:01"));
}

TEST(TimecodeText, DropFrameSkipsFrameLabelsAndUsesSemicolons) {
  // Builds the exact start time of a frame, so no rounding in the input can move it across a frame
  // border.
  const auto at = [](int64_t frame) { return MediaTime::make(frame * 1001, 30000); };
  const MediaTime zero = MediaTime::zero();
  EXPECT_EQ(timecodeFromCMTime(at(1799), k2997, 30, true, zero, true), QStringLiteral("00:00:59;29"));
  // Frame 1800 follows 00:00:59;29 directly, but the labels ;00 and ;01 are skipped at the start
  // of the minute. No frame is lost, only two labels.
  EXPECT_EQ(timecodeFromCMTime(at(1800), k2997, 30, true, zero, true), QStringLiteral("00:01:00;02"));
  EXPECT_EQ(timecodeFromCMTime(at(17981), k2997, 30, true, zero, true), QStringLiteral("00:09:59;29"));
  // Every tenth minute keeps its labels. Ten minutes therefore hold 10 * 1800 - 9 * 2 = 17982
  // frames, and six times that, 107892, makes the full hour below.
  EXPECT_EQ(timecodeFromCMTime(at(17982), k2997, 30, true, zero, true), QStringLiteral("00:10:00;00"));
  EXPECT_EQ(timecodeFromCMTime(at(107892), k2997, 30, true, MediaTime::invalid(), true),
            QStringLiteral("01:00:00;00"));
  // Colons unless both drop frame and semicolons are asked for.
  EXPECT_EQ(timecodeFromCMTime(at(1800), k2997, 30, true, zero, false), QStringLiteral("00:01:00:02"));
  // Without drop frame, 1800 frames at 30 to the second are exactly one minute, and no label is
  // skipped.
  EXPECT_EQ(timecodeFromCMTime(at(1800), k2997, 30, false, zero, true), QStringLiteral("00:01:00:00"));

  QBTimecodeFields tc;
  tc.frameDuration = k2997;
  tc.frameQuanta = 30;
  tc.isDropFrame = true;
  tc.start = zero;
  // The overload taking the fields must give the same label as the long form, and it uses
  // semicolons for drop frame without being asked.
  EXPECT_EQ(timecodeFromCMTime(at(1800), tc), QStringLiteral("00:01:00;02"));
}

TEST(TimecodeText, HoursWrapAtTwentyFourAndDashFormsWithoutQuanta) {
  // The last frame of a day at 25 frames a second, so the next frame has to wrap.
  const int64_t startFrames = 24 * 3600 * 25 - 1;  // 23:59:59:24
  const MediaTime start = MediaTime::make(startFrames, 25);
  EXPECT_EQ(timecodeFromCMTime(MediaTime::zero(), k25, 25, false, start, true), QStringLiteral("23:59:59:24"));
  // The first added frame reaches 00:00:00:00 and the second 00:00:00:01.
  EXPECT_EQ(timecodeFromCMTime(MediaTime::make(2, 25), k25, 25, false, start, true), QStringLiteral("00:00:00:01"));

  // The dashes follow the same separator rule as real timecodes: a semicolon appears only when
  // drop frame and semicolons are both set.
  EXPECT_EQ(timecodeFromCMTime(MediaTime::make(1, 1), k25, 0, false, start, true), QStringLiteral("--:--:--:--"));
  EXPECT_EQ(timecodeFromCMTime(MediaTime::make(1, 1), k2997, 0, true, start, true), QStringLiteral("--:--:--;--"));
  EXPECT_EQ(timecodeFromCMTime(MediaTime::make(1, 1), k2997, 0, true, start, false), QStringLiteral("--:--:--:--"));
  // A quanta with a zero or invalid frame duration cannot be divided by: dash forms.
  EXPECT_EQ(timecodeFromCMTime(MediaTime::make(1, 1), MediaTime::make(0, 25), 25, false, start, true),
            QStringLiteral("--:--:--:--"));
  EXPECT_EQ(timecodeFromCMTime(MediaTime::make(1, 1), MediaTime::invalid(), 30, true, start, true),
            QStringLiteral("--:--:--;--"));
  EXPECT_EQ(timecodeFromCMTime(MediaTime::invalid(), k25, 25, false, start, true), QStringLiteral("--:--:--:--"));
  // The start is added only when valid.
  EXPECT_EQ(timecodeFromCMTime(MediaTime::make(2, 25), k25, 25, false, MediaTime::invalid(), true),
            QStringLiteral("00:00:00:02"));
}

TEST(CreateUUID, ThirtyTwoUpperCaseHexDigitsEachTimeNew) {
  // The anchors and the fixed count rule out hyphens, braces and lower-case digits.
  static const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
  QSet<QString> seen;
  for (int i = 0; i < 100; ++i) {
    const QString id = createUUID();
    EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  // A set drops duplicates, so a size of 100 proves that all the ids differ.
  EXPECT_EQ(seen.size(), 100);
}

}  // namespace
