#pragma once

#include "model/QBModelFwd.h"
#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MediaAsset.h"

#include <QList>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

// The routing the mixer's taps apply: per input channel a volume and its crosspoints into the two
// first outputs, and a master volume. Computed on the main thread from the channel records and
// published whole; the audio thread only reads published copies.
struct QBTapRouting {
  static constexpr int kMaxChannels = 64;
  float inputVolume[kMaxChannels] = {};
  float toOutput0[kMaxChannels] = {};
  float toOutput1[kMaxChannels] = {};
  float masterVolume = 1.0f;
};

// A mixer's choices as plain values, read from the channel records on the main thread: what a tap
// prepared on any thread applies without touching the records.
struct QBTapSettings {
  bool monoDownmix = true;
  int64_t gainDb = 0;
  int recordCount = 0;                                // entries of the channel list
  int enabledCount = 0;                               // records whose `enabled` is true
  std::bitset<QBTapRouting::kMaxChannels> disabled;   // records (of the first 64) whose `enabled` is false
};

// Double buffer plus an atomic index. One writer (the main thread); any number of readers (audio
// threads), which never lock or allocate.
class QBTapRoutingBuffer {
 public:
  void publish(const QBTapRouting& routing);
  // Copies the latest published routing into `out`.
  void read(QBTapRouting& out) const;

 private:
  struct Slot {
    std::atomic<float> inputVolume[QBTapRouting::kMaxChannels];
    std::atomic<float> toOutput0[QBTapRouting::kMaxChannels];
    std::atomic<float> toOutput1[QBTapRouting::kMaxChannels];
    std::atomic<float> masterVolume{1.0f};
  };
  Slot slots_[2];
  std::atomic<uint32_t> index_{0};
  std::atomic<uint32_t> version_{0};
};

// One slot of the peak ring: item time in seconds (-1 when unknown) and the linear peak.
struct QBTapPeakSlot {
  std::atomic<double> itemTime{-1.0};
  std::atomic<float> peak{0.0f};
};

class QBMatrixMixerUnit;
struct QBTapCore;

// What a tap instance keeps from init to finalize (one per playing item or reader).
struct QBTapStorage {
  QBMatrixMixerUnit* unit = nullptr;  // set while prepared successfully
  MediaTimeRange sourceTimeRange;     // of the latest source audio fetched
  // The status of the latest failed render, written by the audio thread and logged (then cleared)
  // on the main thread, since the audio thread may not log.
  std::atomic<int> renderError{0};
  QBTapPeakSlot peakRing[256];
  std::atomic<uint32_t> writeCounter{0};  // written by the audio thread only
  uint32_t readIndex = 0;                 // main thread only
  QBTapCore* mixer = nullptr;             // not owned
};

// Runs one audio track's channels through a matrix mix: which channels play, whether the enabled
// channels fold down to one mono signal on both outputs, and an output gain in whole decibels.
// Measures the peak of what it outputs into a ring of 256 slots for the level meter.
//
// All methods run on the main thread. The tap callbacks run on audio threads and read only the
// published routing, never the channel records. Each prepared tap has its own routing: the update
// methods change every prepared tap; the plain setters, `setChannelData` and record edits made
// without an update call take effect at the next preparation (a preparation on the main thread
// reads the records afresh; one on another thread takes the choices as the main thread last saw them).
class QBAudioTapMixer {
 public:
  // `channelData` is the track's channel list: the records are shared, so a change of a record's
  // `enabled` is seen by the next update call.
  static QBAudioTapMixerPtr initWithAudioAssetTrack(AssetTrackPtr audioAssetTrack,
                                                    const QList<QBAudioChannelPtr>& channelData);
  ~QBAudioTapMixer();

  const AssetTrackPtr& audioAssetTrack() const { return audioAssetTrack_; }
  const QList<QBAudioChannelPtr>& channelData() const { return channelData_; }
  void setChannelData(const QList<QBAudioChannelPtr>& channels);
  const AudioMixInputParametersPtr& mixInputParameters() const { return mixInputParameters_; }
  bool monoDownmix() const { return monoDownmix_; }
  // Store only; a tap prepared later applies the value, a prepared one at the next update call.
  void setMonoDownmix(bool on);
  int64_t gainDb() const { return gainDb_; }
  void setGainDb(int64_t db);

  // The caller sets the record's `enabled` first.
  void updateInputChannel(uint32_t channel, bool enabled);
  void updateMonoDownmix(bool on);
  void updateGainDb(int64_t db);
  // The largest peak recorded up to `itemTime` (seconds of the item) since the previous call, from
  // the ring of the item that feeds the meter (the main player's current item).
  float outputPeakUpToItemTime(double itemTime);

  // 1 / the number of enabled records. With none enabled: 1 / the number of input channels that
  // have no record (of `numberOfInputChannels`), so those play as they do without downmix; 0 when
  // there is no such input either (the value is then unused).
  static float fullChannelVolumeFromChannelData(const QList<QBAudioChannelPtr>& channelData,
                                                int numberOfInputChannels);
  // Computes the routing for `numberOfChannels` inputs and the gain and publishes them; returns 0.
  int applyRoutingToAudioUnit(QBTapRoutingBuffer& unit, int32_t numberOfChannels);
  int applyGainToAudioUnit(QBTapRoutingBuffer& unit);
  // The routing as it would be published now (for inspection).
  QBTapRouting currentRouting(int32_t numberOfChannels) const;
  // The choices as they stand now, read from the records.
  QBTapSettings settings() const;
  // The routing of `numberOfChannels` inputs for the given choices.
  static QBTapRouting routingForSettings(const QBTapSettings& settings, int32_t numberOfChannels);
  // The storage of the instance that feeds the meter, if any.
  QBTapStorage* meteredStorage() const;

 private:
  QBAudioTapMixer() = default;
  // Applies the current choices to every prepared tap (and to taps prepared later).
  void publish();
  // Keeps the current choices for taps prepared later, leaving the prepared ones as they are.
  void store();
  int32_t inputCount() const;

  AssetTrackPtr audioAssetTrack_;
  QList<QBAudioChannelPtr> channelData_;
  AudioMixInputParametersPtr mixInputParameters_;
  bool monoDownmix_ = true;
  int64_t gainDb_ = 0;
  std::shared_ptr<QBTapCore> core_;
};
