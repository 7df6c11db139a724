#pragma once

#include "model/MediaTime.h"

#include <cstdint>

// An SMPTE time: hours, minutes, seconds and frames of a timecode. Hours are not wrapped at 24;
// bit 7 (0x80) of minutes marks a negative time.
struct QBSMPTETime {
  int16_t subframes = 0;
  int16_t subframeDivisor = 0;
  uint32_t counter = 0;
  uint32_t type = 0;
  uint32_t flags = 0;  // QBSMPTETimeValid when the time was computed
  int16_t hours = 0;
  int16_t minutes = 0;
  int16_t seconds = 0;
  int16_t frames = 0;

  bool isValid() const { return (flags & kValid) != 0; }
  bool isNegative() const { return (minutes & kNegativeMinutesBit) != 0; }

  static constexpr uint32_t kValid = 1;
  static constexpr int16_t kNegativeMinutesBit = 0x80;

  friend bool operator==(const QBSMPTETime&, const QBSMPTETime&) = default;
};

// Timecode flags: bit 0 drop frame.
inline constexpr uint32_t QBTimecodeFlagDropFrame = 1;

// Frame count to SMPTE time at `quanta` whole frames a second, with the drop-frame rule when
// bit 0 of `timecodeFlags` is set. Quanta 0, or hours beyond what the record holds, give a
// record with flags 0 and zero fields.
QBSMPTETime smpteTimeFromFrameCount(int64_t frameCount, uint32_t quanta, uint32_t timecodeFlags);
QBSMPTETime smpteTimeFromFrameCount(int64_t frameCount, uint32_t quanta, bool dropFrame);

// SMPTE time to frame count; the inverse of the above for every valid time (the frame labels
// drop-frame counting skips, two a minute at 30 and four at 60, map to the frame before them).
// Quanta 0 gives 0.
int64_t frameCountFromSMPTETime(uint32_t quanta, uint32_t timecodeFlags, const QBSMPTETime& time);
int64_t frameCountFromSMPTETime(uint32_t quanta, bool dropFrame, const QBSMPTETime& time);

// Whole frames a second of a frame duration: timescale / value in single precision, rounded half
// away from zero (30000/1001 gives 30); 0 when either is not positive or the duration is invalid.
uint32_t frameQuantaFromFrameDuration(const MediaTime& frameDuration);
