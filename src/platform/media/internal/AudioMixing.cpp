#include "platform/media/internal/AudioMixing.h"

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

void addToStereoMix(float* stereo, const float* track, int channels, int64_t frames) {
  if (channels == 1) {
    for (int64_t f = 0; f < frames; ++f) {
      stereo[2 * f] += track[f];
      stereo[2 * f + 1] += track[f];
    }
  } else {
    for (int64_t f = 0; f < frames; ++f) {
      stereo[2 * f] += track[f * channels];
      stereo[2 * f + 1] += track[f * channels + 1];
    }
  }
}

}  // namespace media_internal
