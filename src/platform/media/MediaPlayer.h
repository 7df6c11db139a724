#pragma once

#include <QImage>
#include <QObject>

// moc cannot parse the standard library's concepts headers; it needs none of these.
#ifndef Q_MOC_RUN
#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MediaAsset.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#endif

class AudioOutput;
class MediaPlayerItem;
using MediaPlayerItemPtr = std::shared_ptr<MediaPlayerItem>;

// Maps host time (HostClock seconds) to the item's time: time = anchor + (host - anchorHost) * rate,
// held between 0 and the item's duration. Any thread.
class ItemTimebase {
 public:
  double timeForHostTime(double hostSeconds) const;
  double time() const;
  double rate() const;
  void setTimeAndRate(double itemTime, double rate);
  void setDuration(double seconds);
  double duration() const;

 private:
  mutable std::mutex mutex_;
  double anchorItem_ = 0, anchorHost_ = 0, rate_ = 0, duration_ = 0;
};

// A decoded picture with its place on the item's timeline.
struct VideoFrame {
  QImage image;  // RGB32, as stored (the preferred transform is not applied)
  MediaTime time;
  MediaTime duration;
};

// Gives the frame on screen at an item time. Made by the application, added to an item.
class PlayerItemVideoOutput {
 public:
  PlayerItemVideoOutput() = default;
  // The item time shown at a host time, through the item's timebase; invalid without an item.
  MediaTime itemTimeForHostTime(double hostSeconds) const;
  // True when the frame for `itemTime` differs from the one last copied.
  bool hasNewPixelBufferForItemTime(MediaTime itemTime) const;
  // The frame whose interval holds `itemTime` (else the latest decoded before it); none before the
  // first frame has been decoded.
  std::optional<VideoFrame> copyPixelBufferForItemTime(MediaTime itemTime, MediaTime* displayTime = nullptr);

 private:
  friend class MediaPlayerItem;
  std::weak_ptr<MediaPlayerItem> item_;
  MediaTime lastCopied_ = MediaTime::invalid();
};
using PlayerItemVideoOutputPtr = std::shared_ptr<PlayerItemVideoOutput>;

// What a player plays: an asset (or composition) with its audio mix and its own render state
// (decoders, tap instances, peak rings).
class MediaPlayerItem : public QObject, public std::enable_shared_from_this<MediaPlayerItem> {
  Q_OBJECT
 public:
  enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

  static MediaPlayerItemPtr playerItemWithAsset(MediaAssetPtr asset);
  ~MediaPlayerItem() override;

  MediaAssetPtr asset() const { return asset_; }
  Status status() const { return status_; }
  MediaError error() const { return error_; }
  // The asset's duration once ready; invalid before.
  MediaTime duration() const;
  MediaTime currentTime() const;
  ItemTimebase* timebase() { return &timebase_; }

  // The tracks' taps come from the mix; a change while the item plays swaps them at once.
  void setAudioMix(AudioMixPtr mix);
  AudioMixPtr audioMix() const { return audioMix_; }
  // We never spatialise audio; the flag is kept for callers that state it.
  void setAllowsAudioSpatialization(bool allowed) { allowsSpatialization_ = allowed; }
  bool allowsAudioSpatialization() const { return allowsSpatialization_; }
  void addOutput(const PlayerItemVideoOutputPtr& output);
  bool hasVideo() const;
  // True from a seek until its decoders have reached the target.
  bool isSeeking() const;

 signals:
  void statusChanged();
  void didPlayToEndTime();
  // For the player whose output renders the item.
  void audioMixChanged();

 private:
  friend class MediaPlayer;
  friend class PlayerItemVideoOutput;
  struct Render;
  explicit MediaPlayerItem(MediaAssetPtr asset);
  void load();
  void becomeReady();
  // Moves decoding to `t`; `completion` gets true once the frame and audio at `t` are ready.
  void seek(MediaTime t, std::function<void(bool)> completion);
  void setPlaybackRate(double rate);
  void seekFinished(uint32_t gen);
  void makeTapInstances();
  void setMuted(bool muted);
  void setFeedsLevelMeter(bool on);
  static void renderAudio(void* context, float* stereo, int64_t frames);
  std::optional<VideoFrame> frameForTime(MediaTime t, bool consume);

  MediaAssetPtr asset_;
  AudioMixPtr audioMix_;
  bool allowsSpatialization_ = true;
  Status status_ = Status::Unknown;
  MediaError error_;
  ItemTimebase timebase_;
  std::unique_ptr<Render> render_;
  std::function<void(bool)> pendingSeekCompletion_;
  std::optional<std::pair<MediaTime, std::function<void(bool)>>> seekBeforeReady_;
  bool feedsMeter_ = false;
  bool muted_ = false;
  double playRate_ = 0;
  bool seekInFlight_ = false;
  bool rendering_ = false;  // a player's output is pulling from the render state
};

// Plays one item at a time: rate, seeking, muting, end of media. Main thread.
class MediaPlayer : public QObject {
  Q_OBJECT
 public:
  // `nullAudioSink` plays into the null sink even where an audio device exists.
  explicit MediaPlayer(QObject* parent = nullptr, bool nullAudioSink = false);
  ~MediaPlayer() override;

  void replaceCurrentItemWithPlayerItem(MediaPlayerItemPtr item);
  MediaPlayerItemPtr currentItem() const { return item_; }

  void play();  // at rate 1.0
  void pause();
  // 0 pauses; other rates play (pitch kept). Negative rates are taken as 0: reverse play is not offered.
  void setRate(float rate);
  float rate() const { return rate_; }
  MediaTime currentTime() const;

  // Seeks the current item. Targets before 0 go to 0, past the end to the end. A newer seek
  // supersedes an older one, whose completion then gets false. Completions run on the main thread.
  void seekToTime(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter,
                  std::function<void(bool finished)> completion = {});
  void seekToTime(MediaTime time, std::function<void(bool finished)> completion = {});

  void setMuted(bool muted);
  bool isMuted() const { return muted_; }
  // The main player's items feed the level meter of their tap mixers; others do not.
  void setFeedsLevelMeter(bool on);
  bool usesNullAudioSink() const;
  const AudioOutput* audioOutput() const { return output_.get(); }

 signals:
  void rateChanged();
  void currentItemChanged();

 private:
  void checkEnd();
  MediaPlayerItemPtr item_;
  std::unique_ptr<AudioOutput> output_;
  float rate_ = 0;
  bool muted_ = false;
  bool feedsMeter_ = false;
  QObject* endTimer_ = nullptr;
};
