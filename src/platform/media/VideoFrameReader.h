#pragma once

#include "platform/media/MediaAsset.h"

#include <QSize>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A decoded frame reduced to a small picture of 4-byte pixels whose bytes are, in memory order,
// filler, red, green, blue; rows follow each other without padding.
struct ReducedVideoFrame {
  MediaTime time;  // on the track's timeline
  MediaTime duration;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  size_t bytesPerRow() const { return size_t(width) * 4; }
};

// Reads the frames of a file's video track in presentation order, each reduced to a small size.
// The full picture is never scaled or converted: the decoded Y'CbCr planes are area-averaged down
// to the output size and only those pixels are turned into RGB (BT.709 unless the stream says
// otherwise; video or full range as signalled). Decoders that can decode at a reduced size do so
// at the smallest one that still covers the output. A composition's track is read stretch after
// stretch across its files; a file's own track, of one stretch, to the end of its stream.
class VideoFrameReader {
 public:
  // `threads`: decoder threads, 0 lets the decoder choose.
  VideoFrameReader(const AssetTrack& track, QSize outputSize, int threads = 0);
  ~VideoFrameReader();
  VideoFrameReader(const VideoFrameReader&) = delete;
  VideoFrameReader& operator=(const VideoFrameReader&) = delete;

  // Opens the file when needed and positions before the frames of `range`: every frame whose
  // interval reaches into it, from the one holding its start. An invalid range reads the whole
  // track. False with error() set when the file cannot be opened or decoded.
  bool startReading(const MediaTimeRange& range);
  // The next frame; false at the end of the range, on a failure (error() is set) or once cancelled.
  bool next(ReducedVideoFrame* frame);
  // Safe from any thread: next() returns false from its next frame on.
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }
  MediaError error() const { return error_; }

  // The decoder's reduced-size level used for the last frame (0 at full size); for tests.
  int reducedDecodeLevel() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  std::atomic<bool> cancelled_{false};
  MediaError error_;
};

// Reads the stored packets of a file's video track without decoding them.
class VideoPacketReader {
 public:
  explicit VideoPacketReader(const AssetTrack& track);
  ~VideoPacketReader();
  VideoPacketReader(const VideoPacketReader&) = delete;
  VideoPacketReader& operator=(const VideoPacketReader&) = delete;

  // False with error() set when the file cannot be opened.
  bool start();
  // The next packet of the track: whether it is a key frame. False at the end or on a failure.
  bool next(bool* isKeyFrame);
  // The times of the key frames on either side of `time` (the last at or before it, the first
  // after it), read from the packets after a seek, without decoding; at most `maxPackets` packets
  // are read. Either is missing where the file does not tell. After start().
  struct KeyFrames {
    std::optional<MediaTime> atOrBefore;
    std::optional<MediaTime> after;
  };
  KeyFrames keyFramesAround(const MediaTime& time, int maxPackets = 2000);
  MediaError error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  MediaError error_;
};
