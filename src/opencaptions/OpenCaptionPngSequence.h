#pragma once

#include <QString>
#include <cstdint>

// How the pictures of a PNG sequence are named and how many are encoded at once.
namespace OpenCaptionPngSequence {

// The decimal digits of a frame count (1 for 1 to 9, 2 for 10 to 99, ...); counted with integers.
int digitCount(int64_t frameCount);
// "<base>.<index zero-padded to digits>.png".
QString fileName(const QString& base, int64_t index, int digits);
// Batches encoded and written at once: the processors, but never fewer than two.
int batchLimit(int processors);

}  // namespace OpenCaptionPngSequence
