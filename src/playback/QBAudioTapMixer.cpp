#include "playback/QBAudioTapMixer.h"

#include "model/QBAudioChannel.h"
#include "playback/AudioKernels.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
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
// The matrix mix of one tap instance: pulls the track's audio from the tap's source and mixes it
// into the output buffers with its own published routing. Made by prepare (never on the render path).
class QBMatrixMixerUnit {
 public:
  QBMatrixMixerUnit(int64_t maxFrames, const AudioStreamFormat& format)
      : maxFrames_(maxFrames), channels_(format.channelsPerFrame), nonInterleaved_(format.isNonInterleaved),
        input_(static_cast<size_t>(maxFrames * format.channelsPerFrame)) {}

  // Any thread; the renders that follow use the routing of these choices.
  void apply(const QBTapSettings& settings) {
    routingBuffer_.publish(QBAudioTapMixer::routingForSettings(settings, static_cast<int32_t>(channels_)));
  }

  // Renders `frames` frames into `out` and sets `peak` to the largest magnitude written. Returns 0,
  // or the source's error status.
  int render(AudioTapInstance* tap, QBTapStorage* storage, int64_t frames, AudioBufferList* out, float* peak) {
    if (frames > maxFrames_) return -50;  // more than prepared for: a parameter error
    AudioBufferList in;
    in.numberBuffers = 1;
    in.buffers[0] = {channels_, static_cast<uint32_t>(frames * channels_ * sizeof(float)), input_.data()};
    int64_t got = 0;
    uint32_t flags = 0;
    const int status = tap->getSourceAudio(frames, &in, &flags, &storage->sourceTimeRange, &got);
    if (status != 0) return status;
    // What the source did not give is silence.
    got = std::clamp<int64_t>(got, 0, frames);
    if (got < frames) std::fill(input_.begin() + got * channels_, input_.begin() + frames * channels_, 0.0f);
    routingBuffer_.read(routing_);
    // Each input's weight on outputs 0 and 1, master volume included.
    for (uint32_t i = 0; i < channels_; ++i) {
      weight0_[i] = routing_.inputVolume[i] * routing_.toOutput0[i] * routing_.masterVolume;
      weight1_[i] = routing_.inputVolume[i] * routing_.toOutput1[i] * routing_.masterVolume;
    }
    *peak = nonInterleaved_ ? mixPlanar(frames, out) : mixInterleaved(frames, out);
    return 0;
  }

 private:
  // One loop per layout, chosen per block; the peak is taken in the same pass. Nothing is routed
  // past output 1: further outputs are silent.
  float mixInterleaved(int64_t frames, AudioBufferList* out) const {
    if (out->numberBuffers < 1 || !out->buffers[0].data) return 0.0f;
    frames = std::min<int64_t>(frames, out->buffers[0].dataByteSize / (sizeof(float) * channels_));
    const float* x = input_.data();
    auto* o = static_cast<float*>(out->buffers[0].data);
    if (channels_ == 1) return audiokernels::scaleMono(x, o, frames, weight0_[0]);
    if (channels_ == 2) return audiokernels::mixStereo(x, o, frames, weight0_[0], weight0_[1], weight1_[0], weight1_[1]);
    float peak = 0.0f;
    for (int64_t f = 0; f < frames; ++f) {
      const float* xf = x + f * channels_;
      float* of = o + f * channels_;
      float o0 = 0, o1 = 0;
      for (uint32_t i = 0; i < channels_; ++i) {
        o0 += xf[i] * weight0_[i];
        o1 += xf[i] * weight1_[i];
      }
      of[0] = o0;
      of[1] = o1;
      std::fill(of + 2, of + channels_, 0.0f);
      peak = audiokernels::maxMagnitude(peak, o0, o1);
    }
    return peak;
  }
  float mixPlanar(int64_t frames, AudioBufferList* out) const {
    float* planes[2] = {nullptr, nullptr};
    for (uint32_t c = 0; c < out->numberBuffers && c < channels_; ++c) {
      const int64_t cap = out->buffers[c].dataByteSize / static_cast<int64_t>(sizeof(float));
      frames = std::min(frames, cap);
      if (c < 2) planes[c] = static_cast<float*>(out->buffers[c].data);
      else std::fill_n(static_cast<float*>(out->buffers[c].data), frames, 0.0f);
    }
    if (!planes[0]) return 0.0f;
    const float* x = input_.data();
    float peak = 0.0f;
    for (int64_t f = 0; f < frames; ++f) {
      const float* xf = x + f * channels_;
      float o0 = 0, o1 = 0;
      for (uint32_t i = 0; i < channels_; ++i) {
        o0 += xf[i] * weight0_[i];
        o1 += xf[i] * weight1_[i];
      }
      planes[0][f] = o0;
      if (planes[1]) planes[1][f] = o1;
      peak = audiokernels::maxMagnitude(peak, o0, planes[1] ? o1 : 0.0f);
    }
    return peak;
  }

  int64_t maxFrames_;
  uint32_t channels_;
  bool nonInterleaved_;
  std::vector<float> input_;
  QBTapRoutingBuffer routingBuffer_;
  QBTapRouting routing_;  // the render's copy
  float weight0_[QBTapRouting::kMaxChannels] = {};
  float weight1_[QBTapRouting::kMaxChannels] = {};
};

// ---------------------------------------------------------------------------------------------
// The shared part of a mixer: what the taps reach through their client information. It outlives
// the mixer while an item still holds the tap.

struct QBTapCore {
  // The mixer's thread (the main thread): only there may the channel records be read.
  const std::thread::id ownerThread = std::this_thread::get_id();
  QBAudioTapMixer* mixer = nullptr;  // owner thread only; null once the mixer is gone

  // Prepares and unprepares may run on any thread; they and the update methods meet here. The
  // render path never takes the lock.
  std::mutex mutex;
  QBTapSettings stored;                     // the choices a new unit starts with
  std::vector<QBMatrixMixerUnit*> units;    // the prepared units, each owned by its tap storage

  void attach(QBMatrixMixerUnit* unit) {
    // On the owner thread the records are read afresh, so that a record edited without an update
    // call counts as well.
    const bool fresh = std::this_thread::get_id() == ownerThread && mixer;
    const QBTapSettings now = fresh ? mixer->settings() : QBTapSettings{};
    std::lock_guard lock(mutex);
    if (fresh) stored = now;
    unit->apply(stored);
    units.push_back(unit);
  }
  void detach(QBMatrixMixerUnit* unit) {
    std::lock_guard lock(mutex);
    units.erase(std::remove(units.begin(), units.end(), unit), units.end());
  }
  void store(const QBTapSettings& settings) {
    std::lock_guard lock(mutex);
    stored = settings;
  }
  void publish(const QBTapSettings& settings) {
    std::lock_guard lock(mutex);
    stored = settings;
    for (QBMatrixMixerUnit* unit : units) unit->apply(settings);
  }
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
  s->unit = new QBMatrixMixerUnit(maxFrames, format);
  if (s->mixer) s->mixer->attach(s->unit);
}

void tapUnprepare(AudioTapInstance* tap) {
  QBTapStorage* s = storageOf(tap);
  if (!s) return;
  logRenderError(s);
  if (!s->unit) return;
  if (s->mixer) s->mixer->detach(s->unit);
  delete s->unit;
  s->unit = nullptr;
}

void tapProcess(AudioTapInstance* tap, int64_t frames, uint32_t, AudioBufferList* buffers, int64_t* framesOut,
                uint32_t*) {
  QBTapStorage* s = storageOf(tap);
  if (!s || !s->unit) return;
  // A unit exists only for 32-bit float audio; it measures the peak as it mixes.
  float peak = 0;
  const int status = s->unit->render(tap, s, frames, buffers, &peak);
  if (status != 0) {
    s->renderError.store(status, std::memory_order_relaxed);
    return;
  }
  *framesOut = frames;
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
  m->core_->mixer = m.get();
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
  m->store();
  return m;
}

QBAudioTapMixer::~QBAudioTapMixer() {
  if (core_) core_->mixer = nullptr;
}

void QBAudioTapMixer::setChannelData(const QList<QBAudioChannelPtr>& channels) {
  channelData_ = channels;
  store();
}

void QBAudioTapMixer::setMonoDownmix(bool on) {
  monoDownmix_ = on;
  store();
}

void QBAudioTapMixer::setGainDb(int64_t db) {
  gainDb_ = db;
  store();
}

int32_t QBAudioTapMixer::inputCount() const {
  const int32_t fromTrack = audioAssetTrack_ ? static_cast<int32_t>(audioAssetTrack_->channelCount) : 0;
  return std::clamp<int32_t>(std::max<int32_t>(fromTrack, static_cast<int32_t>(channelData_.size())), 0,
                             QBTapRouting::kMaxChannels);
}

namespace {
QBTapSettings settingsOf(const QList<QBAudioChannelPtr>& channelData, bool monoDownmix, int64_t gainDb) {
  QBTapSettings s;
  s.monoDownmix = monoDownmix;
  s.gainDb = gainDb;
  s.recordCount = static_cast<int>(channelData.size());
  for (qsizetype i = 0; i < channelData.size(); ++i) {
    const auto& c = channelData[i];
    if (c && c->enabled()) ++s.enabledCount;
    if (c && !c->enabled() && i < QBTapRouting::kMaxChannels) s.disabled.set(static_cast<size_t>(i));
  }
  return s;
}

float fullChannelVolume(const QBTapSettings& s, int numberOfInputChannels) {
  if (s.enabledCount > 0) return 1.0f / static_cast<float>(s.enabledCount);
  const int unrecorded = numberOfInputChannels - s.recordCount;
  return unrecorded > 0 ? 1.0f / static_cast<float>(unrecorded) : 0.0f;
}
}  // namespace

float QBAudioTapMixer::fullChannelVolumeFromChannelData(const QList<QBAudioChannelPtr>& channelData,
                                                        int numberOfInputChannels) {
  return fullChannelVolume(settingsOf(channelData, true, 0), numberOfInputChannels);
}

QBTapSettings QBAudioTapMixer::settings() const { return settingsOf(channelData_, monoDownmix_, gainDb_); }

QBTapRouting QBAudioTapMixer::routingForSettings(const QBTapSettings& s, int32_t numberOfChannels) {
  QBTapRouting r;
  const int32_t count = std::min<int32_t>(numberOfChannels, QBTapRouting::kMaxChannels);
  const float base = s.monoDownmix ? fullChannelVolume(s, count) : 1.0f;
  for (int32_t i = 0; i < count; ++i) {
    r.inputVolume[i] = s.disabled.test(static_cast<size_t>(i)) ? 0.0f : base;
    r.toOutput0[i] = (i == 0 || s.monoDownmix) ? 1.0f : 0.0f;
    r.toOutput1[i] = (i == 1 || s.monoDownmix) ? 1.0f : 0.0f;
  }
  r.masterVolume = std::pow(10.0f, static_cast<float>(s.gainDb) / 20.0f);
  return r;
}

QBTapRouting QBAudioTapMixer::currentRouting(int32_t numberOfChannels) const {
  return routingForSettings(settings(), numberOfChannels);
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
  if (core_) core_->publish(settings());
}

void QBAudioTapMixer::store() {
  if (core_) core_->store(settings());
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
  // Routing and gain travel together: one publication holds the whole matrix.
  publish();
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
