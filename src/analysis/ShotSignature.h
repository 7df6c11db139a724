#pragma once

#include "model/MediaTime.h"

#include <array>
#include <cstddef>
#include <cstdint>

class QImage;

// The colour fingerprint by which shot-change detection compares frames: a frame reduced to
// 64 x 36 pixels, then to 2 x 4 cells (top band first, left to right), each described by its mean
// red, green and blue over 0..1. Everything here is pure and safe on any worker thread.
namespace shotchange {

constexpr int kSignatureWidth = 64;
constexpr int kSignatureHeight = 36;
constexpr int kSignatureCellCount = 8;
constexpr int kSignatureValueCount = kSignatureCellCount * 3;

// 24 floats: cell 0 red, green, blue, cell 1 red, ... cell 7 blue. Kept a plain 96-byte block so
// that a whole video's signatures can sit end to end in one store.
using Signature = std::array<float, kSignatureValueCount>;
static_assert(sizeof(Signature) == 96);

// A frame of 4-byte pixels whose bytes are, in memory order, filler, red, green, blue. Rows start
// `bytesPerRow` apart, which may be more than 4 x width.
struct ARGBBufferView {
  const uint8_t* data = nullptr;
  int64_t height = 0;
  int64_t width = 0;
  size_t bytesPerRow = 0;
};

// One coarsely sampled frame.
struct QBShotChangeDetectorSample {
  Signature signature{};
  int64_t frameIndex = 0;
  MediaTime presentationTime;

  // Copies 24 values in; without them every value becomes 0.
  void setSignatureValues(const float* values);
};

// A frame that may start a new shot: `score` is its cut score against the frame before it.
struct QBShotChangeDetectorCandidate {
  int64_t frameIndex = 0;
  double score = 0;
  MediaTime presentationTime;
};

// A span between two coarse samples that differ enough to be searched frame by frame.
struct QBShotChangeDetectorCandidateInterval {
  int64_t startFrameIndex = 0;
  int64_t endFrameIndex = 0;
  double coarseScore = 0;
  MediaTime startTime;
  MediaTime endTime;
};

// Fills the signature from a buffer of exactly 64 x 36 pixels; anything else (or a missing
// signature or data pointer) fails and leaves the signature as it was. Nothing is scaled here.
bool fillSignatureFromARGBBuffer(Signature* signature, const ARGBBufferView& buffer);

// Draws the image stretched over the whole 64 x 36 frame (whatever its aspect ratio) onto black,
// then fills as from a buffer. Fails on a null signature or image.
bool fillSignatureFromImage(Signature* signature, const QImage& image);

// How different two frames are: the sum of the three largest per-cell colour distances,
// 0 for identical frames up to 3 x sqrt(3). Counting only the three most-changed cells lets a
// change confined to part of the picture count in full.
double scoreBetweenSignatures(const Signature& a, const Signature& b);

// The mean of the 24 values: 0 black to 1 white.
double meanBrightnessForSignature(const Signature& signature);

}  // namespace shotchange
