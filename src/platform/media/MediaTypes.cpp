/*
 * Turns affine transforms into quarter-turn angles and back, and reads the steady clock that
 * serves as host time.
 */
#include "platform/media/MediaTypes.h"

#include <chrono>
#include <cmath>

int MediaTransform::rotationDegreesClockwise() const {
  const double angle = std::atan2(b, a) * 180.0 / M_PI;  // y grows downwards: positive is clockwise
  // Rounds to the nearest quarter turn: a = 0, b = -1 gives an angle of -90, which the wrap below
  // turns into 270.
  int degrees = static_cast<int>(std::lround(angle / 90.0)) * 90;
  degrees %= 360;
  if (degrees < 0) degrees += 360;
  return degrees;
}

MediaTransform MediaTransform::rotationClockwise(int degrees, QSizeF size) {
  degrees %= 360;
  if (degrees < 0) degrees += 360;
  const double w = size.width(), h = size.height();
  switch (degrees) {
    case 90: return {0, 1, -1, 0, h, 0};
    case 180: return {-1, 0, 0, -1, w, h};
    case 270: return {0, -1, 1, 0, 0, w};
    default: return identity();
  }
}

namespace HostClock {
int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
double now() { return static_cast<double>(nowNanoseconds()) / 1e9; }
}  // namespace HostClock
