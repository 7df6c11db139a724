#pragma once

#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MediaAsset.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// A block of read audio. Interleaved; one of the two sample vectors is filled, by reader kind.
struct AudioSampleBuffer {
  MediaTime presentationTime;
  MediaTime duration;
  int channels = 0;
  int sampleRate = 0;
  int64_t frames = 0;
  std::vector<int16_t> int16Samples;
  std::vector<float> floatSamples;
};

enum class MediaReaderStatus { Unknown = 0, Reading = 1, Completed = 2, Failed = 3, Cancelled = 4 };

// Reads one audio track of an asset or a composition as interleaved signed 16-bit samples with the
// track's own channels and sample rate. Used from one thread; cancelReading from any thread.
class AudioTrackReader {
 public:
  AudioTrackReader(MediaAssetPtr asset, AssetTrackPtr track);
  ~AudioTrackReader();
  // By default the whole track. Set before startReading.
  void setTimeRange(MediaTimeRange range) { range_ = range; }
  bool startReading();
  std::optional<AudioSampleBuffer> copyNextSampleBuffer();
  // The same samples into a caller's buffer of maxFrames x channels() values, without a buffer of
  // its own: 16-bit decoded audio is copied straight across. Returns the frames written; 0 at the
  // end, on a failure or after a cancellation (status() tells which).
  int64_t readNextBlock(int16_t* out, int64_t maxFrames);
  void cancelReading() { cancelled_ = true; }
  MediaReaderStatus status() const;
  MediaError error() const { return error_; }
  int channels() const;
  int sampleRate() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  MediaAssetPtr asset_;
  AssetTrackPtr track_;
  MediaTimeRange range_;
  std::atomic<bool> cancelled_{false};
  MediaReaderStatus status_ = MediaReaderStatus::Unknown;
  MediaError error_;
};

// Reads chosen audio tracks through an audio mix: each track runs through the tap of its input
// parameters (on the reading thread), the tap outputs are summed to stereo (a one-channel tap output
// counts for both sides) and handed out as float samples, stereo or, with one output channel, mono
// as (left + right) / 2. A track without a tap plays unprocessed.
class AudioMixReader {
 public:
  AudioMixReader(MediaAssetPtr asset, std::vector<AssetTrackPtr> tracks, AudioMixPtr mix,
                 int sampleRate = 48000, int outputChannels = 2);
  ~AudioMixReader();
  void setTimeRange(MediaTimeRange range) { range_ = range; }
  // Fail, rather than play silence, when a track's source stops short of the range: a read error
  // of the file (a partial or damaged file) or its end well before the range's end. Set before
  // startReading.
  void setFailOnIncompleteSource(bool on) { failOnIncompleteSource_ = on; }
  bool startReading();
  std::optional<AudioSampleBuffer> copyNextSampleBuffer();
  // The same, into a caller's buffer (no allocation per block): returns the frames written, 0 at the end.
  int64_t readNextBlock(float* out, int64_t maxFrames);
  void cancelReading() { cancelled_ = true; }
  MediaReaderStatus status() const;
  MediaError error() const { return error_; }
  int sampleRate() const { return rate_; }
  int outputChannels() const { return outChannels_; }

 private:
  struct TrackState;
  MediaAssetPtr asset_;
  std::vector<AssetTrackPtr> tracks_;
  AudioMixPtr mix_;
  int rate_;
  int outChannels_;
  int64_t block_ = 4096;  // frames per block handed to the taps (and per sample buffer)
  MediaTimeRange range_;
  std::vector<std::unique_ptr<TrackState>> states_;
  struct BlockSource {
    const float* samples;
    int channels;
  };
  std::vector<BlockSource> sources_;  // the tracks that add to the current block
  std::vector<float> stereo_;         // the sum of several tracks
  int64_t position_ = 0, end_ = 0;
  bool failOnIncompleteSource_ = false;
  std::atomic<bool> cancelled_{false};
  MediaReaderStatus status_ = MediaReaderStatus::Unknown;
  MediaError error_;
};

// Writes mono AAC (64 kbit/s, 32 kHz) into an MPEG-4 audio file, as fast as it is given samples.
class AudioFileWriter {
 public:
  AudioFileWriter();
  ~AudioFileWriter();
  // Whether the file is made readable by its owner alone (0600 from its creation, whatever the
  // umask), as the files of the data folder are. Set before startWriting.
  void setOwnerOnly(bool ownerOnly) { ownerOnly_ = ownerOnly; }
  // Fails when the file cannot be created or the encoder is missing.
  bool startWriting(const QString& path, MediaError* error = nullptr);
  // Appends interleaved float frames of `channels` channels at `sampleRate`; more than one channel is
  // averaged to mono. Returns false after a failure.
  bool appendSamples(const float* samples, int64_t frames, int channels, int sampleRate);
  bool finishWriting();
  void cancelWriting();
  // The encoded audio packets in the file so far; a finished file with none holds no sound at all.
  int64_t packetsWritten() const;
  MediaReaderStatus status() const { return status_; }
  MediaError error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  MediaReaderStatus status_ = MediaReaderStatus::Unknown;
  MediaError error_;
  QString path_;
  bool ownerOnly_ = false;
};
