#pragma once

#include "platform/media/MediaAsset.h"
#include "platform/media/internal/FFmpeg.h"

#include <QImage>
#include <deque>
#include <optional>

namespace media_internal {

struct DecodedVideoFrame {
  QImage image;       // RGB32, not transformed
  MediaTime time;     // on the track's timeline
  MediaTime duration;
  bool holds(MediaTime t) const {
    return MediaTime::compare(time, t) <= 0 && MediaTime::compare(t, MediaTime::add(time, duration)) < 0;
  }
};

// Decodes a video track (a file's stream or a composition track's segments) into pictures at or
// below a size, from any position: by default from the key frame at or before it, exactly when asked.
class VideoTrackDecoder {
 public:
  explicit VideoTrackDecoder(const AssetTrack& track, QSize outputSize = {}, int threads = 0);
  ~VideoTrackDecoder();

  // Positions at `t` (on the track's timeline). With `exact`, the next frame is the one whose
  // interval holds `t`; otherwise it is the key frame at or before `t`, unless that lies more than
  // `toleranceBefore` before it (then decoding goes on to the exact frame).
  bool seek(MediaTime t, MediaTime toleranceBefore);
  // The next frame in presentation order; none at the end or on a failure (see error()).
  std::optional<DecodedVideoFrame> next();
  MediaError error() const { return error_; }

 private:
  struct Source;
  bool openSegment(size_t index);
  // Decodes the next picture into the source's frame, with its time and duration on the track.
  bool receiveOne(MediaTime* time, MediaTime* duration);
  // The picture of a decoded frame at the output size; releases the frame.
  std::optional<DecodedVideoFrame> convert(AVFrame* frame, MediaTime time, MediaTime duration);
  std::optional<DecodedVideoFrame> decodeOne();
  std::optional<DecodedVideoFrame> nextInSegment();

  std::vector<MediaTrackSegment> segments_;
  MediaTime frameDuration_;
  QSize outputSize_;
  int threads_;
  std::unique_ptr<Source> src_;
  long segment_ = -1;
  std::deque<DecodedVideoFrame> queue_;  // decoded, not yet handed out
  MediaError error_;
};

}  // namespace media_internal
