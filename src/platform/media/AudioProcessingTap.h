#pragma once

#include "platform/media/MediaTypes.h"

#include <atomic>
#include <memory>
#include <vector>

class AudioTapInstance;

// The five callbacks of an audio processing tap. They run with the tap instance that a player item
// or a reader made for one track; `AudioTapInstance::storage` gives the block `init` handed out.
// `process` runs on an audio thread: it must not lock or allocate.
struct AudioProcessingTapCallbacks {
  int version = 0;
  void* clientInfo = nullptr;
  void (*init)(AudioTapInstance* tap, void* clientInfo, void** tapStorageOut) = nullptr;
  void (*finalize)(AudioTapInstance* tap) = nullptr;
  void (*prepare)(AudioTapInstance* tap, int64_t maxFrames, const AudioStreamFormat& processingFormat) = nullptr;
  void (*unprepare)(AudioTapInstance* tap) = nullptr;
  void (*process)(AudioTapInstance* tap, int64_t numberFrames, uint32_t flags, AudioBufferList* bufferListInOut,
                  int64_t* numberFramesOut, uint32_t* flagsOut) = nullptr;
};

enum class AudioTapCreationFlag { PreEffects, PostEffects };

// Where a tap instance gets the track's audio. Implemented by the player's render state and by the
// readers. Runs on the audio thread: no locks, no allocation.
class AudioTapSource {
 public:
  virtual ~AudioTapSource() = default;
  // Fills `bufferList` (in the processing format) with up to `frames` frames; sets `framesOut` and
  // the item time range of the audio given (invalid when unknown). Returns 0, or an error status.
  virtual int getSourceAudio(int64_t frames, AudioBufferList* bufferList, uint32_t* flagsOut,
                             MediaTimeRange* timeRangeOut, int64_t* framesOut) = 0;
};

// A tap: the callbacks, shared by every item or reader that processes the track.
class AudioProcessingTap {
 public:
  // Fails (null, with `error`) when a required callback is missing or the version is unknown. The
  // media layer applies no effects of its own, so pre- and post-effects taps process alike.
  static std::shared_ptr<AudioProcessingTap> create(const AudioProcessingTapCallbacks& callbacks,
                                                    AudioTapCreationFlag flags,
                                                    std::shared_ptr<void> clientKeepAlive = {},
                                                    MediaError* error = nullptr);
  const AudioProcessingTapCallbacks& callbacks() const { return callbacks_; }

  // The instance whose storage feeds the level meter: the main player's current item sets it.
  // Main thread only.
  AudioTapInstance* meteredInstance() const { return metered_; }
  void setMeteredInstance(AudioTapInstance* instance) { metered_ = instance; }

 private:
  AudioProcessingTap() = default;
  AudioProcessingTapCallbacks callbacks_;
  std::shared_ptr<void> keepAlive_;
  AudioTapInstance* metered_ = nullptr;
};
using AudioProcessingTapPtr = std::shared_ptr<AudioProcessingTap>;

// One use of a tap by one player item or reader: init on construction, finalize on destruction.
class AudioTapInstance {
 public:
  AudioTapInstance(AudioProcessingTapPtr tap, AudioTapSource* source);
  ~AudioTapInstance();
  AudioTapInstance(const AudioTapInstance&) = delete;
  AudioTapInstance& operator=(const AudioTapInstance&) = delete;

  void* storage() const { return storage_; }
  AudioProcessingTap* tap() const { return tap_.get(); }

  void prepare(int64_t maxFrames, const AudioStreamFormat& format);
  void unprepare();
  // Calls the tap's process callback. A tap that renders nothing leaves the buffers as they are and
  // `framesOut` unset: the caller sets it to 0 first and treats such a block as silence.
  void process(int64_t frames, AudioBufferList* bufferList, int64_t* framesOut);
  // For the tap's callbacks: pulls the track's audio from the source.
  int getSourceAudio(int64_t frames, AudioBufferList* bufferList, uint32_t* flagsOut, MediaTimeRange* timeRangeOut,
                     int64_t* framesOut);

 private:
  AudioProcessingTapPtr tap_;
  AudioTapSource* source_ = nullptr;
  void* storage_ = nullptr;
  bool prepared_ = false;
};

// Audio-mix input parameters: a track of an asset or a composition, by track ID, and its tap.
class AudioMixInputParameters {
 public:
  static std::shared_ptr<AudioMixInputParameters> audioMixInputParametersWithTrackID(int32_t trackID) {
    auto p = std::make_shared<AudioMixInputParameters>();
    p->trackID = trackID;
    return p;
  }
  int32_t trackID = 0;
  AudioProcessingTapPtr audioTapProcessor;
};
using AudioMixInputParametersPtr = std::shared_ptr<AudioMixInputParameters>;

class AudioMix {
 public:
  std::vector<AudioMixInputParametersPtr> inputParameters;
  AudioMixInputParametersPtr inputParametersForTrackID(int32_t trackID) const {
    for (const auto& p : inputParameters)
      if (p && p->trackID == trackID) return p;
    return nullptr;
  }
};
using AudioMixPtr = std::shared_ptr<AudioMix>;
