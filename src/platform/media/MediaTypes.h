#pragma once

#include "model/MediaTime.h"

#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>

// Plain types shared by the media layer. None of them exposes FFmpeg.

// Timecode: a track of timecode samples ('tmcd', 'tc64'), whose description says how to count them.
enum class MediaType { Video, Audio, Timecode, Other };

// Errors of the media layer. The codes keep the values other parts of the application test for.
struct MediaError {
  enum Code : int {
    None = 0,
    Unknown = -11800,
    DecodeFailed = -11821,
    FileFormatNotRecognized = -11828,
    NoDataCaptured = -11805,
    OperationInterrupted = -11838,
    FileNotFound = -11829,
    EncodeFailed = -11834,
    Cancelled = -11817,
  };
  Code code = None;
  QString description;

  bool isError() const { return code != None; }
  static MediaError make(Code code, QString description) { return {code, std::move(description)}; }
};

// An affine transform in the row-vector convention: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct MediaTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static MediaTransform identity() { return {}; }
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  // The clockwise rotation (0, 90, 180 or 270 degrees) this transform applies to a picture, or the
  // nearest such angle for other transforms.
  int rotationDegreesClockwise() const;
  // A rotation by a multiple of 90 degrees clockwise for a picture of the given size, translated so
  // that the rotated picture starts at the origin.
  static MediaTransform rotationClockwise(int degrees, QSizeF naturalSize);
  friend bool operator==(const MediaTransform&, const MediaTransform&) = default;
};

// Linear PCM format of the buffers handed to audio processing taps.
struct AudioStreamFormat {
  double sampleRate = 0;
  uint32_t channelsPerFrame = 0;
  uint32_t bitsPerChannel = 32;
  bool isFloat = true;
  bool isNonInterleaved = false;
};

// A set of sample buffers, as handed to taps: one interleaved buffer, or one buffer per channel.
struct AudioBuffer {
  uint32_t numberChannels = 0;
  uint32_t dataByteSize = 0;
  void* data = nullptr;
};
struct AudioBufferList {
  static constexpr uint32_t kMaxBuffers = 64;
  uint32_t numberBuffers = 0;
  AudioBuffer buffers[kMaxBuffers];
};

// One monotonic host clock, in seconds, shared by the display refresh source, the item timebase
// and the video output.
namespace HostClock {
double now();
int64_t nowNanoseconds();
}  // namespace HostClock
