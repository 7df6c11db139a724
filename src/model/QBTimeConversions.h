#pragma once

// Conversions between media time, media milliseconds, video frames, timeline points, rational
// time strings and texts for people. All are pure: the frame duration (the open file's
// videoFrameDuration) and the timecode fields are passed in. The rounding of each is part of
// its contract, so that frames, word times and stored strings agree wherever computed.
//
// A frame duration is usable when it is valid (with a positive timescale) and its value is not
// 0. Failure values: QBIntegerMax for integer results, 0 for points, an invalid time for media
// times. An overflow anywhere gives the failure value; QBIntegerMax given as an input comes back
// as QBIntegerMax.

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QString>

#include <cstdint>

// The timecode fields of a file or a pending file.
struct QBTimecodeFields {
  MediaTime start = MediaTime::invalid();          // valid only when the media has a timecode
  MediaTime frameDuration = MediaTime::invalid();  // one timecode frame
  uint32_t frameQuanta = 0;                        // whole frames a second; 0 unknown
  bool isDropFrame = false;

  static QBTimecodeFields of(const QBFile& file);
  static QBTimecodeFields of(const QBFilePending& filePending);
};

namespace qbtime {

bool isUsableFrameDuration(const MediaTime& frameDuration);

// Frame duration x frame number (64-bit); invalid without a usable frame duration or on overflow.
MediaTime convertFramesToCMTime(int64_t frame, const MediaTime& frameDuration);
// That time at timescale 1000, rounded half away from zero.
int64_t convertFramesToMilliseconds(int64_t frame, const MediaTime& frameDuration);
// Milliseconds to the frame duration's timescale (half away from zero), then divided by its
// value and rounded half away from zero.
int64_t convertMillisecondsToFrames(int64_t milliseconds, const MediaTime& frameDuration);
// As convertMillisecondsToFrames, except that 1 becomes 2.
int64_t convertMillisecondsToTransitionFrames(int64_t milliseconds, const MediaTime& frameDuration);
// The count doubled when the frame rate rounded to a whole number exceeds 30; else unchanged
// (also without a usable frame duration).
int64_t convertFramesForHighFrameRate(int64_t frames, const MediaTime& frameDuration);
// The time at timescale 1000, rounded toward zero; 0 for a time that is not numeric.
int64_t convertCMTimeToMilliseconds(const MediaTime& time);
// The nearest frame number (half away from zero at both steps).
int64_t convertCMTimeToFrames(const MediaTime& time, const MediaTime& frameDuration);
// The frame that contains the time (rounded down).
int64_t convertCMTimeToFloorFrame(const MediaTime& time, const MediaTime& frameDuration);
// 12 when the frame rate (unrounded) is at most 30, else 6; 0 without a usable frame duration
// or with a value that is not positive.
int64_t pointsPerFrame(const MediaTime& frameDuration);
// pointsPerFrame x seconds of the time / seconds of one frame, unrounded; 0 on failure.
double convertCMTimeToPoints(const MediaTime& time, const MediaTime& frameDuration);
// points / pointsPerFrame x seconds of one frame x 1000, rounded half away from zero; 0 on failure.
int64_t convertPointsToMilliseconds(double points, const MediaTime& frameDuration);
// Unchanged when a multiple of 20, else up to the next multiple of 20.
int64_t snapMillisecondsToGrid(int64_t milliseconds);
// end - start of the word.
int64_t getWordDuration(const QBWord& word);

// Rational time string: "0s", "<seconds>s" or "<value>/<timescale>s" (unreduced).
QString convertToStringTime(const MediaTime& time);
// Parses "<integer>s" (timescale 1) and "<integer>/<timescale>s" with 0 < timescale <= INT32_MAX;
// anything else, or a value that does not fit, gives an invalid time.
MediaTime convertTimestringToCMTime(const QString& text);

// Durations: "1h 02m 05s", "1m 05s", "0m 5s" joined by thin spaces (U+2009).
QString timeAsHMSTextFromSeconds(int64_t seconds);
// The milliseconds / 1000 in single precision, rounded up to whole seconds.
QString timeAsHMSTextFromMilliseconds(int64_t milliseconds);
// SubRip clock "HH:MM:SS,mmm"; the hours in two digits at least, past 23 as they are.
QString timeAsHMSMsTextFromMilliseconds(int64_t milliseconds);

// Clock text "HH:MM:SS": with useTimecode from the timecode fields (no frames; "--:--:--"
// without a frame quanta or a usable timecode frame duration), else plain from the time.
// "--:--:--" for an invalid time.
QString timeAsHMSTextFromCMTime(const MediaTime& time, bool useTimecode, const QBTimecodeFields& timecode);
// The same for a pending file: the timecode form when it has a valid start timecode.
QString timeAsHMSTextFromCMTime(const MediaTime& time, const QBFilePending* filePending);

// Timecode text "HH:MM:SS:FF", or "HH:MM:SS;FF" for drop-frame timecode when useSemiColons;
// the start timecode is added when valid; hours modulo 24. Without a frame quanta or a usable
// timecode frame duration, or for an invalid time, the dash forms "--:--:--:--" / "--:--:--;--".
QString timecodeFromCMTime(const MediaTime& time, const MediaTime& frameDuration, uint32_t frameQuanta,
                           bool isDropFrame, const MediaTime& startTimecode, bool useSemiColons);
// The open-file form: semicolons for drop-frame timecode.
QString timecodeFromCMTime(const MediaTime& time, const QBTimecodeFields& timecode);

}  // namespace qbtime

// A new identifier: 32 upper-case hexadecimal digits of a random UUID.
QString createUUID();
