/*
 * Converts between rational media times, milliseconds, frame numbers and timeline points, and
 * turns times into text and back. Conversions between milliseconds and frames first try plain
 * 64-bit integers and fall back to MediaTime arithmetic; both routes round at the same steps, so
 * the choice of route does not show in the result. Timecode texts share one path: add the start
 * timecode, count frames, split the count into clock fields, and give dashes when a step fails.
 * Nothing here keeps state between calls, so the conversions can be called in any order.
 */
#include "model/QBTimeConversions.h"

#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBSMPTETime.h"
#include "model/StoredValues.h"
#include "model/QBWord.h"

#include <QUuid>

#include <cmath>
#include <limits>

namespace {

// The failure mark for integer results. Functions that test for it on input hand it back
// unchanged, so a chain of conversions stays failed instead of computing with it.
constexpr int64_t kMax = QBIntegerMax;

// Frame number of a time already at the frame duration's timescale, divided exactly in integers
// (a double quotient loses whole frames beyond 2^53) with the given rounding.
int64_t frameAtScale(const MediaTime& scaled, const MediaTime& frameDuration, MediaTime::Rounding rounding) {
  // Callers pass the result of convertScale straight in; a rescaling that failed is caught here.
  if (!scaled.isNumeric()) return kMax;
  const mediatime::Int128 q = mediatime::roundedDivide(scaled.value, frameDuration.value, rounding);
  // Only the most negative value divided by -1 leaves the 64-bit range.
  return q > std::numeric_limits<int64_t>::max() ? kMax : static_cast<int64_t>(q);
}

int64_t nearestFrame(const MediaTime& scaled, const MediaTime& frameDuration) {
  return frameAtScale(scaled, frameDuration, MediaTime::Rounding::HalfAwayFromZero);
}

// Conversions between milliseconds and frames run for every word of a file at each retiming, so
// the common case takes plain 64-bit arithmetic: positive frame durations below 2^31 at a
// positive timescale, and values small enough that no product can overflow. The results are
// those of the exact 128-bit path: each step rounds half away from zero.
constexpr int64_t kSmall = int64_t{1} << 31;

// Needs a positive divisor small enough that twice the remainder fits. C++ division drops the
// fraction, so a remainder of at least half the divisor moves the quotient one further from zero:
// -5 / 2 gives q = -2 and r = -1, hence -3. The direction comes from n because q may be 0 and
// carry no sign: -1 / 2 gives -1.
int64_t divideHalfAwayFromZero(int64_t n, int64_t d) {
  const int64_t q = n / d;
  const int64_t r = n % d;
  if (2 * (r < 0 ? -r : r) >= d) return n < 0 ? q - 1 : q + 1;
  return q;
}

// Narrower than isUsableFrameDuration: a negative value is usable, but has to take the general
// path because divideHalfAwayFromZero needs a positive divisor.
bool isSmallFrameDuration(const MediaTime& frameDuration) {
  return frameDuration.isNumeric() && frameDuration.timescale > 0 && frameDuration.value > 0 &&
         frameDuration.value < kSmall;
}

// False means that the general path must be taken, not that the conversion failed; frames is then
// left alone.
bool exactMillisecondsToFrames(int64_t milliseconds, const MediaTime& frameDuration, int64_t& frames) {
  if (!isSmallFrameDuration(frameDuration) || milliseconds <= -kSmall || milliseconds >= kSmall) return false;
  // Two separate roundings, as on the general path; a single division could give another frame
  // near a half. With a frame of 1001/30000 s, 1000 ms becomes 30000 units, and 30000 / 1001 = 29
  // remainder 971 rounds to frame 30.
  const int64_t scaled = divideHalfAwayFromZero(milliseconds * frameDuration.timescale, 1000);
  frames = divideHalfAwayFromZero(scaled, frameDuration.value);
  return true;
}

bool exactFramesToMilliseconds(int64_t frame, const MediaTime& frameDuration, int64_t& milliseconds) {
  int64_t time = 0;
  int64_t thousandths = 0;
  // The frame number has no range limit of its own, so both products are checked. Frame 30 at
  // 1001/30000 s gives 30030 units, then 30030000 thousandths, and divided by 30000 that is 1001
  // ms.
  if (!isSmallFrameDuration(frameDuration) || __builtin_mul_overflow(frame, frameDuration.value, &time) ||
      __builtin_mul_overflow(time, int64_t{1000}, &thousandths)) {
    return false;
  }
  milliseconds = divideHalfAwayFromZero(thousandths, frameDuration.timescale);
  return true;
}

const QString kThinSpace = QString(QChar(0x2009));

QString dashes(bool semicolon) {
  return semicolon ? QStringLiteral("--:--:--;--") : QStringLiteral("--:--:--:--");
}

// Timecode frame count of a time: (time + start) at the timecode frame duration's timescale,
// rounded toward zero, divided by its value in integers. False when it cannot be computed.
bool timecodeFrameCount(const MediaTime& time, const MediaTime& start, const MediaTime& frameDuration,
                        int64_t* count) {
  if (!qbtime::isUsableFrameDuration(frameDuration) || !time.isNumeric()) return false;
  // Without a start timecode the count runs from the time itself.
  const MediaTime sum = start.isValid() ? MediaTime::add(time, start) : time;
  if (!sum.isNumeric()) return false;
  // Dropping the fraction keeps a positive time on the frame it falls in: 79 ms at 1/25 s is 1.975
  // units, which becomes 1 and so frame 1, not 2.
  const MediaTime scaled = sum.convertScale(frameDuration.timescale, MediaTime::Rounding::TowardZero);
  if (!scaled.isNumeric()) return false;
  // This quotient would be 2^63, one more than int64_t holds, and the division would be undefined.
  if (frameDuration.value == -1 && scaled.value == std::numeric_limits<int64_t>::min()) return false;
  *count = scaled.value / frameDuration.value;
  return true;
}

}  // namespace

// The values are matched to the struct's members by position. Start and frame duration have the
// same type, so swapping them would still compile; keep this order in step with the struct, here
// and in the overload below.
QBTimecodeFields QBTimecodeFields::of(const QBFile& file) {
  return {file.timecodeStart(), file.timecodeFrameDuration(), file.timecodeFrameQuanta(), file.timecodeIsDropFrame()};
}

QBTimecodeFields QBTimecodeFields::of(const QBFilePending& p) {
  return {p.timecodeStart(), p.timecodeFrameDuration(), p.timecodeFrameQuanta(), p.timecodeIsDropFrame()};
}

namespace qbtime {

// The value is a divisor in the frame conversions, so 0 is refused. Negative values pass;
// functions that need a positive one test for it themselves.
bool isUsableFrameDuration(const MediaTime& frameDuration) {
  return frameDuration.isNumeric() && frameDuration.value != 0;
}

MediaTime convertFramesToCMTime(int64_t frame, const MediaTime& frameDuration) {
  if (!isUsableFrameDuration(frameDuration)) return MediaTime::invalid();
  return MediaTime::multiply(frameDuration, frame);
}

int64_t convertFramesToMilliseconds(int64_t frame, const MediaTime& frameDuration) {
  if (frame == kMax) return kMax;
  // Falls through to MediaTime when the frame duration is not small or a product overflows.
  if (int64_t ms = 0; exactFramesToMilliseconds(frame, frameDuration, ms)) return ms;
  const MediaTime t = convertFramesToCMTime(frame, frameDuration);
  if (!t.isNumeric()) return kMax;
  const MediaTime ms = t.convertScale(1000, MediaTime::Rounding::HalfAwayFromZero);
  return ms.isNumeric() ? ms.value : kMax;
}

int64_t convertMillisecondsToFrames(int64_t milliseconds, const MediaTime& frameDuration) {
  if (milliseconds == kMax || !isUsableFrameDuration(frameDuration)) return kMax;
  if (int64_t frames = 0; exactMillisecondsToFrames(milliseconds, frameDuration, frames)) return frames;
  // Reached for large values or unusual frame durations; the rounding steps match those of
  // exactMillisecondsToFrames.
  const MediaTime scaled = MediaTime::make(milliseconds, 1000)
                               .convertScale(frameDuration.timescale, MediaTime::Rounding::HalfAwayFromZero);
  return nearestFrame(scaled, frameDuration);
}

int64_t convertMillisecondsToTransitionFrames(int64_t milliseconds, const MediaTime& frameDuration) {
  const int64_t frames = convertMillisecondsToFrames(milliseconds, frameDuration);
  // At 1/25 s, 40 ms is 1 frame and gives 2, while 80 ms stays at 2. 0, negative counts and the
  // failure value pass through.
  return frames == 1 ? 2 : frames;
}

int64_t convertFramesForHighFrameRate(int64_t frames, const MediaTime& frameDuration) {
  if (frames == kMax || !isUsableFrameDuration(frameDuration)) return frames;
  // Rounded so that fractional rates count as their nominal ones: 30000/1001 becomes 30 and is
  // left alone, 60000/1001 becomes 60 and doubles the count.
  const double rate =
      std::round(static_cast<double>(frameDuration.timescale) / static_cast<double>(frameDuration.value));
  if (!(rate > 30)) return frames;
  int64_t doubled = 0;
  if (__builtin_mul_overflow(frames, int64_t{2}, &doubled)) return kMax;
  return doubled;
}

int64_t convertCMTimeToMilliseconds(const MediaTime& time) {
  // A time that is not numeric gives 0, but a numeric one too large for milliseconds gives
  // QBIntegerMax.
  if (!time.isNumeric()) return 0;
  const MediaTime ms = time.convertScale(1000, MediaTime::Rounding::TowardZero);
  return ms.isNumeric() ? ms.value : kMax;
}

int64_t convertCMTimeToFrames(const MediaTime& time, const MediaTime& frameDuration) {
  if (!isUsableFrameDuration(frameDuration) || !time.isNumeric()) return kMax;
  return nearestFrame(time.convertScale(frameDuration.timescale, MediaTime::Rounding::HalfAwayFromZero),
                      frameDuration);
}

int64_t convertCMTimeToFloorFrame(const MediaTime& time, const MediaTime& frameDuration) {
  if (!isUsableFrameDuration(frameDuration) || !time.isNumeric()) return kMax;
  // Both steps must round down; rounding to nearest here could lift a time just before a frame
  // boundary into the next frame. At 1/25 s, 79 ms gives frame 1, where convertCMTimeToFrames
  // gives 2.
  const MediaTime scaled = time.convertScale(frameDuration.timescale, MediaTime::Rounding::TowardNegativeInfinity);
  return frameAtScale(scaled, frameDuration, MediaTime::Rounding::TowardNegativeInfinity);
}

int64_t pointsPerFrame(const MediaTime& frameDuration) {
  if (!isUsableFrameDuration(frameDuration) || frameDuration.value <= 0) return 0;
  // Both sizes give the same timeline scale at the common rates: 30 x 12 and 60 x 6 are each 360
  // points a second.
  const double rate = static_cast<double>(frameDuration.timescale) / static_cast<double>(frameDuration.value);
  return rate <= 30.0 ? 12 : 6;
}

double convertCMTimeToPoints(const MediaTime& time, const MediaTime& frameDuration) {
  const int64_t ppf = pointsPerFrame(frameDuration);
  // A scale of 0 stands for an unusable or negative frame duration, so this test also guards the
  // division below.
  if (ppf <= 0 || !time.isNumeric()) return 0;
  // One second at 1/25 s gives 12 x 1 / 0.04 = 300 points; convertPointsToMilliseconds turns 300
  // back into 1000 ms.
  const double points = static_cast<double>(ppf) * time.seconds() / frameDuration.seconds();
  return std::isfinite(points) ? points : 0;
}

int64_t convertPointsToMilliseconds(double points, const MediaTime& frameDuration) {
  const int64_t ppf = pointsPerFrame(frameDuration);
  if (ppf <= 0) return 0;
  const double ms = std::round(points / static_cast<double>(ppf) * frameDuration.seconds() * 1000.0);
  // A result that int64FromDouble cannot deliver as an integer becomes 0, not QBIntegerMax.
  return storedvalues::int64FromDouble(ms).value_or(0);
}

int64_t snapMillisecondsToGrid(int64_t milliseconds) {
  if (milliseconds == kMax) return kMax;
  // The remainder takes the sign of the input: 41 leaves 1 and goes to 60, -41 leaves -1 and goes
  // to -40.
  const int64_t r = milliseconds % 20;
  if (r == 0) return milliseconds;
  // Up toward positive infinity: a positive remainder goes to the next multiple, a negative
  // one to the multiple toward zero.
  if (r < 0) return milliseconds - r;
  int64_t snapped = 0;
  if (__builtin_add_overflow(milliseconds - r, int64_t{20}, &snapped)) return kMax;
  return snapped;
}

// Negative when the word ends before it starts; no clamping is done.
int64_t getWordDuration(const QBWord& word) {
  int64_t d = 0;
  if (__builtin_sub_overflow(word.end(), word.start(), &d)) return kMax;
  return d;
}

QString convertToStringTime(const MediaTime& time) {
  // The timescale test has to come before the remainder below, which would otherwise divide by
  // zero. Such times are written as "0s", so the text does not tell them from a real zero.
  if (time.value == 0 || MediaTime::compare(time, MediaTime::zero()) == 0 || time.timescale <= 0) {
    return QStringLiteral("0s");
  }
  // 50/25 is written "2s", while 50/100 stays "50/100s" because fractions are not reduced.
  if (time.value % time.timescale == 0) return QStringLiteral("%1s").arg(time.value / time.timescale);
  return QStringLiteral("%1/%2s").arg(time.value).arg(time.timescale);
}

MediaTime convertTimestringToCMTime(const QString& text) {
  // Accepts only -?digits"s" and -?digits"/"digits"s"; these strings come from the database and
  // from documents written elsewhere.
  if (text.size() < 2 || !text.endsWith(QLatin1Char('s'))) return MediaTime::invalid();
  const QStringView body = QStringView(text).chopped(1);
  const qsizetype slash = body.indexOf(QLatin1Char('/'));
  const QStringView valuePart = slash < 0 ? body : body.left(slash);
  // Checks for ASCII digits first, since toLongLong alone would also take a plus sign. An empty
  // part fails, and so does a second slash, which ends up in the timescale part.
  const auto isDigits = [](QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
  };
  const QStringView valueDigits = valuePart.startsWith(QLatin1Char('-')) ? valuePart.mid(1) : valuePart;
  if (!isDigits(valueDigits)) return MediaTime::invalid();
  bool ok = false;
  // Parsed with its minus sign, so that the most negative 64-bit value fits too.
  const qlonglong value = valuePart.toLongLong(&ok);
  if (!ok) return MediaTime::invalid();
  if (slash < 0) return MediaTime::make(value, 1);
  const QStringView scalePart = body.mid(slash + 1);
  if (!isDigits(scalePart)) return MediaTime::invalid();
  const qlonglong scale = scalePart.toLongLong(&ok);
  if (!ok || scale <= 0 || scale > std::numeric_limits<int32_t>::max()) return MediaTime::invalid();
  return MediaTime::make(value, static_cast<int32_t>(scale));
}

// 3725 splits into 1 h, remainder 125, then 2 m and 5 s. The leading unit is not padded, nor are
// the seconds after "0m".
QString timeAsHMSTextFromSeconds(int64_t seconds) {
  const int64_t h = seconds / 3600;
  const int64_t r = seconds % 3600;
  const int64_t m = r / 60;
  const int64_t s = r % 60;
  const auto two = [](int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  if (seconds >= 3600) return QStringLiteral("%1h").arg(h) + kThinSpace + two(m) + QStringLiteral("m") + kThinSpace + two(s) + QStringLiteral("s");
  if (seconds >= 60) return QStringLiteral("%1m").arg(m) + kThinSpace + two(s) + QStringLiteral("s");
  return QStringLiteral("0m") + kThinSpace + QStringLiteral("%1s").arg(s);
}

QString timeAsHMSTextFromMilliseconds(int64_t milliseconds) {
  // Single precision on purpose: the files list has always shown durations this way.
  const float seconds = std::ceil(static_cast<float>(milliseconds) / 1000.0f);
  // Any started second counts in full: 1001 ms gives "0m 2s".
  return timeAsHMSTextFromSeconds(static_cast<int64_t>(seconds));
}

// 90061007 ms is 25 hours with 61007 left, which gives 1 minute, 1 second and 7 ms:
// "25:01:01,007".
QString timeAsHMSMsTextFromMilliseconds(int64_t milliseconds) {
  // Hours run on past 23: a cue a day and an hour in stays after the ones before it.
  const int64_t hours = milliseconds / 3600000;
  const int64_t rest = milliseconds % 3600000;
  const int64_t minutes = rest / 60000;
  const int64_t seconds = (rest % 60000) / 1000;
  const int64_t ms = rest % 1000;
  const auto pad = [](int64_t n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
  return QStringLiteral("%1:%2:%3,%4").arg(pad(hours, 2), pad(minutes, 2), pad(seconds, 2), pad(ms, 3));
}

namespace {

QString hms(int64_t h, int64_t m, int64_t s) {
  const auto pad = [](int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return QStringLiteral("%1:%2:%3").arg(pad(h), pad(m), pad(s));
}

QString timecodeClockText(const MediaTime& time, const QBTimecodeFields& tc) {
  const QString none = QStringLiteral("--:--:--");
  if (tc.frameQuanta == 0) return none;
  int64_t count = 0;
  if (!timecodeFrameCount(time, tc.start, tc.frameDuration, &count)) return none;
  // The count already includes the start timecode; the quanta and the drop-frame flag decide how
  // it splits into clock fields.
  const QBSMPTETime t = smpteTimeFromFrameCount(count, tc.frameQuanta, tc.isDropFrame);
  if (!t.isValid()) return none;
  return hms(t.hours % 24, t.minutes, t.seconds);
}

QString plainClockText(const MediaTime& time) {
  // Whole seconds, with the fraction dropped. The test keeps a timescale of 0 out of the division,
  // and such a time shows as 00:00:00.
  const int64_t seconds = time.timescale > 0 ? time.value / time.timescale : 0;
  return hms((seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
}

}  // namespace

QString timeAsHMSTextFromCMTime(const MediaTime& time, bool useTimecode, const QBTimecodeFields& timecode) {
  if (!time.isValid()) return QStringLiteral("--:--:--");
  if (useTimecode) return timecodeClockText(time, timecode);
  return plainClockText(time);
}

QString timeAsHMSTextFromCMTime(const MediaTime& time, const QBFilePending* filePending) {
  // The pointer may be null; the text is then the plain clock.
  if (filePending && filePending->timecodeStart().isValid()) {
    return timecodeClockText(time, QBTimecodeFields::of(*filePending));
  }
  return plainClockText(time);
}

QString timecodeFromCMTime(const MediaTime& time, const MediaTime& frameDuration, uint32_t frameQuanta,
                           bool isDropFrame, const MediaTime& startTimecode, bool useSemiColons) {
  // Decided before the first early return, so that the dashes carry the same separator as a real
  // timecode would.
  const bool semicolon = isDropFrame && useSemiColons;
  if (frameQuanta == 0) return dashes(semicolon);
  int64_t count = 0;
  if (!timecodeFrameCount(time, startTimecode, frameDuration, &count)) return dashes(semicolon);
  const QBSMPTETime t = smpteTimeFromFrameCount(count, frameQuanta, isDropFrame);
  if (!t.isValid()) return dashes(semicolon);
  const auto pad = [](int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return hms(t.hours % 24, t.minutes, t.seconds) + (semicolon ? QLatin1Char(';') : QLatin1Char(':')) + pad(t.frames);
}

QString timecodeFromCMTime(const MediaTime& time, const QBTimecodeFields& timecode) {
  return timecodeFromCMTime(time, timecode.frameDuration, timecode.frameQuanta, timecode.isDropFrame, timecode.start,
                            true);
}

}  // namespace qbtime

// The text form without braces still has four hyphens; removing them leaves the 32 digits.
QString createUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toUpper(); }
