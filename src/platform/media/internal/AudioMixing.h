#pragma once

#include "platform/media/AudioProcessingTap.h"

#include <cstdint>
#include <memory>

namespace media_internal {

// A tap instance of `processor` fed by `source`, prepared for interleaved 32-bit float audio of
// `channels` channels at `sampleRate` in calls of up to `maxFrames` frames.
std::unique_ptr<AudioTapInstance> makePreparedTapInstance(const AudioProcessingTapPtr& processor, AudioTapSource* source,
                                                          int sampleRate, int channels, int64_t maxFrames);

// Adds one track's interleaved frames to an interleaved stereo mix (with `assign`, writes them over
// it instead, so the first track needs no cleared block): a mono track to both sides, and of more
// channels the first two.
void addToStereoMix(float* stereo, const float* track, int channels, int64_t frames, bool assign = false);

// Writes one track's interleaved frames (or a stereo mix) as `outChannels` (1 or 2) channels: as
// stereo, a mono track on both sides and of more channels the first two; as mono, the mean of the
// two sides.
void writeTrackToOutput(float* out, int outChannels, const float* track, int channels, int64_t frames);

}  // namespace media_internal
