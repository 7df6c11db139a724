/*
 * Builds zero-padded file names for numbered frames and bounds the batch count, keeping no state
 * between calls.
 */
#include "opencaptions/OpenCaptionPngSequence.h"

#include <algorithm>

namespace OpenCaptionPngSequence {

int digitCount(int64_t frameCount) {
  // Zero and negative counts skip the loop and give 1.
  int digits = 1;
  for (int64_t rest = frameCount; rest >= 10; rest /= 10) ++digits;
  return digits;
}

QString fileName(const QString& base, int64_t index, int digits) {
  return QStringLiteral("%1.%2.png").arg(base).arg(qlonglong(index), digits, 10, QLatin1Char('0'));
}

int batchLimit(int processors) { return std::max(2, processors); }

}  // namespace OpenCaptionPngSequence
