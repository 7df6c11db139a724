/*
 * Runs a client's audio callbacks through a fixed life cycle for one track: init, then prepare,
 * process and unprepare, then finalize. The tap holds the callbacks and can be shared, while each
 * instance keeps its own storage and prepared state. Audio is pulled: process hands control to the
 * client, which calls back into getSourceAudio for its input. An instance without a tap does
 * nothing in these steps.
 */
#include "platform/media/AudioProcessingTap.h"

std::shared_ptr<AudioProcessingTap> AudioProcessingTap::create(const AudioProcessingTapCallbacks& callbacks,
                                                               AudioTapCreationFlag,
                                                               std::shared_ptr<void> clientKeepAlive,
                                                               MediaError* error) {
  // Only `process` is required; the other callbacks are tested for null at each call.
  if (callbacks.version != 0 || !callbacks.process) {
    if (error) *error = MediaError::make(MediaError::Unknown, QStringLiteral("Unsupported tap callbacks"));
    return nullptr;
  }
  auto tap = std::shared_ptr<AudioProcessingTap>(new AudioProcessingTap());
  tap->callbacks_ = callbacks;
  tap->keepAlive_ = std::move(clientKeepAlive);
  return tap;
}

AudioTapInstance::AudioTapInstance(AudioProcessingTapPtr tap, AudioTapSource* source)
    : tap_(std::move(tap)), source_(source) {
  if (tap_ && tap_->callbacks().init) tap_->callbacks().init(this, tap_->callbacks().clientInfo, &storage_);
}

AudioTapInstance::~AudioTapInstance() {
  // The client's teardown mirrors its setup. The metered pointer is cleared before finalize, so it
  // never names an instance whose storage is already released, and `storage_` stays readable
  // during finalize.
  unprepare();
  if (tap_ && tap_->meteredInstance() == this) tap_->setMeteredInstance(nullptr);
  if (tap_ && tap_->callbacks().finalize) tap_->callbacks().finalize(this);
  storage_ = nullptr;
}

void AudioTapInstance::prepare(int64_t maxFrames, const AudioStreamFormat& format) {
  // Preparing again, say for a new format, first closes the earlier prepare, so the client sees
  // the two calls in pairs.
  if (prepared_) unprepare();
  if (tap_ && tap_->callbacks().prepare) tap_->callbacks().prepare(this, maxFrames, format);
  prepared_ = true;
}

void AudioTapInstance::unprepare() {
  if (!prepared_) return;
  if (tap_ && tap_->callbacks().unprepare) tap_->callbacks().unprepare(this);
  prepared_ = false;
}

void AudioTapInstance::process(int64_t frames, AudioBufferList* bufferList, int64_t* framesOut) {
  uint32_t flagsOut = 0;
  if (tap_ && tap_->callbacks().process) tap_->callbacks().process(this, frames, 0, bufferList, framesOut, &flagsOut);
}

int AudioTapInstance::getSourceAudio(int64_t frames, AudioBufferList* bufferList, uint32_t* flagsOut,
                                     MediaTimeRange* timeRangeOut, int64_t* framesOut) {
  // Without a source the caller gets a nonzero status and zero frames; the flags and time range
  // stay untouched.
  if (!source_) {
    if (framesOut) *framesOut = 0;
    return -1;
  }
  return source_->getSourceAudio(frames, bufferList, flagsOut, timeRangeOut, framesOut);
}
