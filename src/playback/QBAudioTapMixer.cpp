#include "playback/QBAudioTapMixer.h"

#include "model/QBAudioChannel.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Routing buffer

void QBTapRoutingBuffer::publish(const QBTapRouting& r) {
  const uint32_t next = 1 - index_.load(std::memory_order_relaxed);
  Slot& s = slots_[next];
  for (int i = 0; i < QBTapRouting::kMaxChannels; ++i) {
    s.inputVolume[i].store(r.inputVolume[i], std::memory_order_relaxed);
    s.toOutput0[i].store(r.toOutput0[i], std::memory_order_relaxed);
    s.toOutput1[i].store(r.toOutput1[i], std::memory_order_relaxed);
  }
  s.masterVolume.store(r.masterVolume, std::memory_order_relaxed);
  version_.fetch_add(1, std::memory_order_acq_rel);
  index_.store(next, std::memory_order_release);
}

void QBTapRoutingBuffer::read(QBTapRouting& out) const {
  // A reader that overlaps two publications sees the version move and copies again; after a few
  // tries it keeps what it has (every value in it was published at some point).
  for (int attempt = 0; attempt < 4; ++attempt) {
    const uint32_t before = version_.load(std::memory_order_acquire);
    const Slot& s = slots_[index_.load(std::memory_order_acquire)];
    for (int i = 0; i < QBTapRouting::kMaxChannels; ++i) {
      out.inputVolume[i] = s.inputVolume[i].load(std::memory_order_relaxed);
      out.toOutput0[i] = s.toOutput0[i].load(std::memory_order_relaxed);
      out.toOutput1[i] = s.toOutput1[i].load(std::memory_order_relaxed);
    }
    out.masterVolume = s.masterVolume.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (version_.load(std::memory_order_relaxed) == before) return;
  }
}

// ---------------------------------------------------------------------------------------------
// The shared part of a mixer: what the taps reach through their client information. It outlives
// the mixer while an item still holds the tap.

struct QBTapCore {
  QBTapRoutingBuffer routing;
};

// The matrix mix of one tap instance: pulls the track's audio from the tap's source and mixes it
// into the output buffers with the published routing. Made by prepare (never on the render path).
class QBMatrixMixerUnit {
 public:
  QBMatrixMixerUnit(int64_t maxFrames, const AudioStreamFormat& format, QBTapCore* core)
      : maxFrames_(maxFrames), channels_(format.channelsPerFrame), nonInterleaved_(format.isNonInterleaved),
        core_(core), input_(static_cast<size_t>(maxFrames * format.channelsPerFrame)) {}

  // Returns 0, or the source's error status.
  int render(AudioTapInstance* tap, QBTapStorage* storage, int64_t frames, AudioBufferList* out) {
    if (frames > maxFrames_) return -50;  // more than prepared for: a parameter error
    AudioBufferList in;
    in.numberBuffers = 1;
    in.buffers[0] = {channels_, static_cast<uint32_t>(frames * channels_ * sizeof(float)), input_.data()};
    std::fill(input_.begin(), input_.begin() + frames * channels_, 0.0f);
    int64_t got = 0;
    uint32_t flags = 0;
    const int status = tap->getSourceAudio(frames, &in, &flags, &storage->sourceTimeRange, &got);
    if (status != 0) return status;
    core_->routing.read(routing_);
    const float master = routing_.masterVolume;
    const uint32_t outs = std::min<uint32_t>(channels_, 2);
    for (int64_t f = 0; f < frames; ++f) {
      const float* x = input_.data() + f * channels_;
      float o0 = 0, o1 = 0;
      for (uint32_t i = 0; i < channels_; ++i) {
        const float v = x[i] * routing_.inputVolume[i];
        o0 += v * routing_.toOutput0[i];
        o1 += v * routing_.toOutput1[i];
      }
      write(out, f, 0, o0 * master);
      if (outs > 1) write(out, f, 1, o1 * master);
      for (uint32_t c = 2; c < channels_; ++c) write(out, f, c, 0.0f);  // nothing is routed past output 1
    }
    return 0;
  }

 private:
  void write(AudioBufferList* out, int64_t frame, uint32_t channel, float value) const {
    if (nonInterleaved_) {
      if (channel < out->numberBuffers) static_cast<float*>(out->buffers[channel].data)[frame] = value;
    } else {
      static_cast<float*>(out->buffers[0].data)[frame * channels_ + channel] = value;
    }
  }
  int64_t maxFrames_;
  uint32_t channels_;
  bool nonInterleaved_;
  QBTapCore* core_;
  std::vector<float> input_;
  QBTapRouting routing_;
};

// ---------------------------------------------------------------------------------------------
// Tap callbacks

namespace {

QBTapStorage* storageOf(AudioTapInstance* tap) { return static_cast<QBTapStorage*>(tap->storage()); }

void tapInit(AudioTapInstance*, void* clientInfo, void** storageOut) {
  auto* s = new QBTapStorage();
  s->sourceTimeRange = MediaTimeRange{MediaTime::invalid(), MediaTime::invalid()};
  s->writeCounter.store(0);
  s->readIndex = 0;
  s->mixer = static_cast<QBTapCore*>(clientInfo);
  *storageOut = s;
}

void tapFinalize(AudioTapInstance* tap) { delete storageOf(tap); }

// Logs the latest render failure of a tap instance, off the audio thread.
void logRenderError(QBTapStorage* s) {
  if (const int status = s->renderError.exchange(0, std::memory_order_relaxed)) qWarning("AudioUnitRender(): %d", status);
}

void tapPrepare(AudioTapInstance* tap, int64_t maxFrames, const AudioStreamFormat& format) {
  QBTapStorage* s = storageOf(tap);
  if (!s) return;
  const bool isFloat = format.isFloat && format.bitsPerChannel == 32;
  // Our matrix mix handles 32-bit float with up to 64 channels; any other format leaves the tap
  // without a unit, and the tap then outputs silence.
  if (!isFloat || format.channelsPerFrame < 1 || format.channelsPerFrame > QBTapRouting::kMaxChannels ||
      maxFrames <= 0)
    return;
  s->unit = new QBMatrixMixerUnit(maxFrames, format, s->mixer);
}

void tapUnprepare(AudioTapInstance* tap) {
  QBTapStorage* s = storageOf(tap);
  if (!s) return;
  logRenderError(s);
  if (!s->unit) return;
  delete s->unit;
  s->unit = nullptr;
}

void tapProcess(AudioTapInstance* tap, int64_t frames, uint32_t, AudioBufferList* buffers, int64_t* framesOut,
                uint32_t*) {
  QBTapStorage* s = storageOf(tap);
  if (!s || !s->unit) return;
  const int status = s->unit->render(tap, s, frames, buffers);
  if (status != 0) {
    s->renderError.store(status, std::memory_order_relaxed);
    return;
  }
  *framesOut = frames;
  // A unit exists only for 32-bit float audio.
  float peak = 0;
  for (uint32_t b = 0; b < buffers->numberBuffers; ++b) {
    const auto* x = static_cast<const float*>(buffers->buffers[b].data);
    const uint32_t n = buffers->buffers[b].dataByteSize / 4;
    for (uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(x[i]));
  }
  const MediaTimeRange& r = s->sourceTimeRange;
  const bool valid = r.start.isValid() && r.duration.isValid() && r.duration.value >= 0;
  const double itemTime = valid ? r.start.seconds() : -1.0;
  const uint32_t c = s->writeCounter.load(std::memory_order_relaxed);
  s->peakRing[c % 256].itemTime.store(itemTime, std::memory_order_relaxed);
  s->peakRing[c % 256].peak.store(peak, std::memory_order_relaxed);
  s->writeCounter.exchange(c + 1, std::memory_order_acq_rel);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// QBAudioTapMixer

QBAudioTapMixerPtr QBAudioTapMixer::initWithAudioAssetTrack(AssetTrackPtr audioAssetTrack,
                                                          const QList<QBAudioChannelPtr>& channelData) {
  auto m = QBAudioTapMixerPtr(new QBAudioTapMixer());
  m->audioAssetTrack_ = std::move(audioAssetTrack);
  m->channelData_ = channelData;
  m->monoDownmix_ = true;
  m->gainDb_ = 0;
  m->mixInputParameters_ =
      AudioMixInputParameters::audioMixInputParametersWithTrackID(m->audioAssetTrack_ ? m->audioAssetTrack_->trackID : 0);
  m->core_ = std::make_shared<QBTapCore>();
  AudioProcessingTapCallbacks callbacks;
  callbacks.version = 0;
  callbacks.clientInfo = m->core_.get();
  callbacks.init = tapInit;
  callbacks.finalize = tapFinalize;
  callbacks.prepare = tapPrepare;
  callbacks.unprepare = tapUnprepare;
  callbacks.process = tapProcess;
  auto tap = AudioProcessingTap::create(callbacks, AudioTapCreationFlag::PreEffects, m->core_);
  if (tap) m->mixInputParameters_->audioTapProcessor = tap;
  m->publish();
  return m;
}

QBAudioTapMixer::~QBAudioTapMixer() = default;

int32_t QBAudioTapMixer::inputCount() const {
  const int32_t fromTrack = audioAssetTrack_ ? static_cast<int32_t>(audioAssetTrack_->channelCount) : 0;
  return std::clamp<int32_t>(std::max<int32_t>(fromTrack, static_cast<int32_t>(channelData_.size())), 0,
                             QBTapRouting::kMaxChannels);
}

float QBAudioTapMixer::fullChannelVolumeFromChannelData(const QList<QBAudioChannelPtr>& channelData,
                                                        int numberOfInputChannels) {
  int enabled = 0;
  for (const auto& c : channelData)
    if (c && c->enabled()) ++enabled;
  if (enabled > 0) return 1.0f / static_cast<float>(enabled);
  const int unrecorded = numberOfInputChannels - static_cast<int>(channelData.size());
  return unrecorded > 0 ? 1.0f / static_cast<float>(unrecorded) : 0.0f;
}

QBTapRouting QBAudioTapMixer::currentRouting(int32_t numberOfChannels) const {
  QBTapRouting r;
  const int32_t count = std::min<int32_t>(numberOfChannels, QBTapRouting::kMaxChannels);
  const float base = monoDownmix_ ? fullChannelVolumeFromChannelData(channelData_, count) : 1.0f;
  for (int32_t i = 0; i < count; ++i) {
    const bool disabled = i < channelData_.size() && channelData_[i] && !channelData_[i]->enabled();
    r.inputVolume[i] = disabled ? 0.0f : base;
    r.toOutput0[i] = (i == 0 || monoDownmix_) ? 1.0f : 0.0f;
    r.toOutput1[i] = (i == 1 || monoDownmix_) ? 1.0f : 0.0f;
  }
  r.masterVolume = std::pow(10.0f, static_cast<float>(gainDb_) / 20.0f);
  return r;
}

int QBAudioTapMixer::applyRoutingToAudioUnit(QBTapRoutingBuffer& unit, int32_t numberOfChannels) {
  unit.publish(currentRouting(numberOfChannels));
  return 0;
}

int QBAudioTapMixer::applyGainToAudioUnit(QBTapRoutingBuffer& unit) {
  // Routing and gain travel together: one publication holds the whole matrix.
  return applyRoutingToAudioUnit(unit, inputCount());
}

void QBAudioTapMixer::publish() {
  if (core_) applyRoutingToAudioUnit(core_->routing, inputCount());
}

void QBAudioTapMixer::updateInputChannel(uint32_t channel, bool enabled) {
  Q_UNUSED(channel);
  Q_UNUSED(enabled);  // the caller has set the record; the routing is computed from the records
  if (!mixInputParameters_->audioTapProcessor) return;
  publish();
}

void QBAudioTapMixer::updateMonoDownmix(bool on) {
  monoDownmix_ = on;
  if (!mixInputParameters_->audioTapProcessor) return;
  publish();
}

void QBAudioTapMixer::updateGainDb(int64_t db) {
  gainDb_ = db;
  if (!mixInputParameters_->audioTapProcessor) return;
  if (core_) applyGainToAudioUnit(core_->routing);
}

QBTapStorage* QBAudioTapMixer::meteredStorage() const {
  const auto& tap = mixInputParameters_->audioTapProcessor;
  if (!tap || !tap->meteredInstance()) return nullptr;
  return static_cast<QBTapStorage*>(tap->meteredInstance()->storage());
}

float QBAudioTapMixer::outputPeakUpToItemTime(double t) {
  QBTapStorage* s = meteredStorage();
  if (!s) return 0.0f;
  logRenderError(s);
  const uint32_t w = s->writeCounter.load(std::memory_order_acquire);
  const uint32_t r = s->readIndex;
  uint32_t i = (w - r < 257u) ? r : w - 256u;
  float result = 0.0f;
  for (; i != w; ++i) {
    const double d = s->peakRing[i % 256].itemTime.load(std::memory_order_relaxed);
    if (d > t + 1.0) continue;  // far ahead of the asked time: consumed, not counted
    if (d > t) break;           // stays for a later call
    result = std::max(result, s->peakRing[i % 256].peak.load(std::memory_order_relaxed));
  }
  s->readIndex = i;
  return result;
}
