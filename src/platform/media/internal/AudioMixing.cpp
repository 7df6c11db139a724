/*
 * Sets up audio taps and combines interleaved float tracks into mono or stereo output. A mix is
 * built by calling addToStereoMix() once per track, the first with `assign`, which hands over to
 * writeTrackToOutput() and its channel rules.
 */
#include "platform/media/internal/AudioMixing.h"

#include <cstring>

namespace media_internal {

std::unique_ptr<AudioTapInstance> makePreparedTapInstance(const AudioProcessingTapPtr& processor, AudioTapSource* source,
                                                          int sampleRate, int channels, int64_t maxFrames) {
  auto instance = std::make_unique<AudioTapInstance>(processor, source);
  AudioStreamFormat format;
  format.sampleRate = sampleRate;
  format.channelsPerFrame = static_cast<uint32_t>(channels);
  instance->prepare(maxFrames, format);
  return instance;
}

// Each loop handles one layout, chosen once per block, so that the compiler can vectorise it.
void addToStereoMix(float* stereo, const float* track, int channels, int64_t frames, bool assign) {
  // Overwrites, so whatever the block held before does not matter.
  if (assign) {
    writeTrackToOutput(stereo, 2, track, channels, frames);
  } else if (channels == 1) {
    for (int64_t f = 0; f < frames; ++f) {
      stereo[2 * f] += track[f];
      stereo[2 * f + 1] += track[f];
    }
  } else if (channels == 2) {
    // Both sides have the same layout, so 480 frames are added as 960 samples in one flat loop.
    for (int64_t i = 0; i < frames * 2; ++i) stereo[i] += track[i];
  } else {
    // With 6 channels, frame 2 reads track[12] and track[13] and adds to stereo[4] and stereo[5].
    for (int64_t f = 0; f < frames; ++f) {
      stereo[2 * f] += track[f * channels];
      stereo[2 * f + 1] += track[f * channels + 1];
    }
  }
}

// Any `outChannels` other than 1 is written as stereo, so `out` then needs room for 2 * frames
// floats. The buffers must not overlap where memcpy is used.
void writeTrackToOutput(float* out, int outChannels, const float* track, int channels, int64_t frames) {
  if (outChannels == 1) {
    // (x + x) / 2 is x exactly: a mono track passes unchanged.
    if (channels == 1) std::memcpy(out, track, static_cast<size_t>(frames) * sizeof(float));
    else if (channels == 2)
      for (int64_t f = 0; f < frames; ++f) out[f] = (track[2 * f] + track[2 * f + 1]) * 0.5f;
    else
      for (int64_t f = 0; f < frames; ++f) out[f] = (track[f * channels] + track[f * channels + 1]) * 0.5f;
  } else if (channels == 1) {
    for (int64_t f = 0; f < frames; ++f) out[2 * f] = out[2 * f + 1] = track[f];
  } else if (channels == 2) {
    std::memcpy(out, track, static_cast<size_t>(frames) * 2 * sizeof(float));
  } else {
    for (int64_t f = 0; f < frames; ++f) {
      out[2 * f] = track[f * channels];
      out[2 * f + 1] = track[f * channels + 1];
    }
  }
}

}  // namespace media_internal
