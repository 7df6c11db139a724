/*
 * Converts between frame counts and SMPTE fields, and derives the quanta for both directions from
 * a frame duration. Drop-frame counting skips labels, not frames, so one direction adds the
 * skipped numbers before splitting into fields and the other takes them off after joining the
 * fields. The sums run in 128 bits, and the bool overloads only turn their argument into the flag.
 */
#include "model/QBSMPTETime.h"

#include <cmath>
#include <limits>

namespace {

using i128 = mediatime::Int128;

// Frame numbers skipped per ten minutes and per minute by drop-frame counting.
int64_t droppedPerTenMinutes(uint32_t quanta) { return quanta == 60 ? 36 : 18; }
// Nine of every ten minutes skip labels, so the ten-minute figure is nine times this one: 18 = 9 *
// 2, 36 = 9 * 4.
int64_t droppedPerMinute(uint32_t quanta) { return quanta == 60 ? 4 : 2; }

}  // namespace

QBSMPTETime smpteTimeFromFrameCount(int64_t frameCount, uint32_t quanta, uint32_t timecodeFlags) {
  if (quanta == 0) return QBSMPTETime{};
  const i128 q = quanta;
  // Widened before the negation, since the lowest 64-bit value has no positive counterpart in 64
  // bits.
  i128 n = frameCount < 0 ? -static_cast<i128>(frameCount) : static_cast<i128>(frameCount);
  if (timecodeFlags & QBTimecodeFlagDropFrame) {
    const i128 d10 = droppedPerTenMinutes(quanta);
    const i128 dm = droppedPerMinute(quanta);
    const i128 f10 = q * 600 - d10;
    const i128 fm = q * 60;
    if (f10 > 0 && fm - dm > 0) {
      const i128 blocks = n / f10;
      const i128 rem = n % f10;
      n += d10 * blocks;
      // The first minute of a block skips nothing, each later one dm numbers. At 30, frame 1800
      // has rem = fm, so 2 is added and 1802 reads 00:01:00:02.
      if (rem >= fm) n += ((rem - fm) / (fm - dm) + 1) * dm;
    }
  }
  const i128 s = n / q;
  const i128 hours = s / 3600;
  if (hours > std::numeric_limits<int16_t>::max()) return QBSMPTETime{};
  QBSMPTETime t;
  t.frames = static_cast<int16_t>(n % q);  // below quanta, which may exceed int16 only in theory
  if (n % q > std::numeric_limits<int16_t>::max()) return QBSMPTETime{};
  t.seconds = static_cast<int16_t>(s % 60);
  t.minutes = static_cast<int16_t>((s / 60) % 60);
  t.hours = static_cast<int16_t>(hours);
  // Minutes stay below 60, so bit 7 is free for the sign.
  if (frameCount < 0) t.minutes = static_cast<int16_t>(t.minutes | QBSMPTETime::kNegativeMinutesBit);
  t.flags = QBSMPTETime::kValid;
  return t;
}

QBSMPTETime smpteTimeFromFrameCount(int64_t frameCount, uint32_t quanta, bool dropFrame) {
  return smpteTimeFromFrameCount(frameCount, quanta, dropFrame ? QBTimecodeFlagDropFrame : 0u);
}

int64_t frameCountFromSMPTETime(uint32_t quanta, uint32_t timecodeFlags, const QBSMPTETime& time) {
  if (quanta == 0) return 0;
  const i128 q = quanta;
  const i128 minutes = time.minutes & ~static_cast<int>(QBSMPTETime::kNegativeMinutesBit);
  i128 count = time.frames + time.seconds * q + minutes * q * 60 + time.hours * q * 3600;
  if (timecodeFlags & QBTimecodeFlagDropFrame) {
    const i128 d10 = droppedPerTenMinutes(quanta);
    const i128 dm = droppedPerMinute(quanta);
    const i128 fm = q * 60;
    // Floor division keeps the rule consistent for fields that make a negative count.
    i128 blocks = count / (q * 600);
    i128 rem = count % (q * 600);
    if (rem < 0) {
      rem += q * 600;
      blocks -= 1;
    }
    count -= d10 * blocks;
    // At 30, 00:01:00:02 makes 1802; m = 1 and ff = 2 take off 2, giving 1800.
    if (rem >= fm) {
      const i128 m = rem / fm;
      const i128 ff = rem % fm;
      count -= (m - 1) * dm;
      // A skipped label (frames 0 .. dm-1 of the minute) maps to the last frame of the minute before.
      count -= ff < dm ? ff + 1 : dm;
    }
  }
  if (time.isNegative()) count = -count;
  // Sixteen-bit fields and a 32-bit quanta cannot leave the 64-bit range.
  return static_cast<int64_t>(count);
}

int64_t frameCountFromSMPTETime(uint32_t quanta, bool dropFrame, const QBSMPTETime& time) {
  return frameCountFromSMPTETime(quanta, dropFrame ? QBTimecodeFlagDropFrame : 0u, time);
}

uint32_t frameQuantaFromFrameDuration(const MediaTime& frameDuration) {
  if (!frameDuration.isNumeric() || frameDuration.value <= 0) return 0;
  const float rate = static_cast<float>(frameDuration.timescale) / static_cast<float>(frameDuration.value);
  const float rounded = std::round(rate);
  // The bound is the largest float below 2^32, so the cast stays in range.
  if (!(rounded >= 0.0f && rounded <= 4294967040.0f)) return 0;
  return static_cast<uint32_t>(rounded);
}
