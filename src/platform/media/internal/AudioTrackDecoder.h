#pragma once

#include "platform/media/MediaAsset.h"
#include "platform/media/internal/FFmpeg.h"

#include <map>
#include <vector>

namespace media_internal {

// Decodes one audio track (a file's stream, or a composition track's segments) as interleaved float
// frames with the track's channel count at `outputRate`, from any position, exact to the sample.
// Gaps between segments and stretches a file is too short for come out as silence; a scaled segment
// is resampled to fit its place.
class AudioTrackDecoder {
 public:
  AudioTrackDecoder(const AssetTrack& track, int outputRate);
  ~AudioTrackDecoder();

  int channels() const { return channels_; }
  int outputRate() const { return rate_; }
  // Output stops at this frame (by default the track's end).
  void setEndFrame(int64_t frame) { endFrame_ = frame; }
  int64_t endFrame() const { return endFrame_; }
  int64_t positionFrames() const { return position_; }
  int64_t frameForTime(MediaTime t) const { return frameAtRate(t, rate_); }
  // The frame at `rate` frames per second that holds `t`, rounded to the nearest; 0 for a time that
  // is not a number.
  static int64_t frameAtRate(MediaTime t, int rate);

  void seekToFrame(int64_t frame);
  void seek(MediaTime t) { seekToFrame(frameForTime(t)); }
  // Reads up to `maxFrames` frames into `out` (channels() floats per frame). Returns the number read;
  // 0 means the end. A source that cannot be read plays as silence and shows in error(); a failure
  // of the decoder itself (out of memory, a conversion that fails) ends the output and sets failed().
  int64_t read(float* out, int64_t maxFrames);
  // The same as signed 16-bit samples: 16-bit decoded audio is copied as it is, anything else is
  // converted once (scaled by 32768, rounded to the nearest, clipped).
  int64_t read(int16_t* out, int64_t maxFrames);
  MediaError error() const { return error_; }
  // The output ended early on a failure of ours, not of the media: a reader must not report success.
  bool failed() const { return failed_; }
  bool decodedAnything() const { return decodedAnything_; }
  // Whether the source stopped short: the demuxer failed to read (a damaged or partial file, not
  // its clean end), or the source's clean end came more than half a second before the end of its
  // stretch (a file cut short since it was probed). Playback plays silence either way; a reader
  // that must not report success with audio missing checks this.
  bool sourceIncomplete() const { return readFailed_ || endedShortBy_ > rate_ / 2; }
  QString incompleteReason() const { return readFailureText_; }

 private:
  struct Source;
  Source* sourceFor(const QString& path, int stream);
  bool startSegment(size_t index);
  bool fillPending();
  void fail(QString why, MediaError::Code code = MediaError::Unknown);
  void clearPending();
  template <typename Sample>
  int64_t readInto(Sample* out, int64_t maxFrames);
  // Copy `frames` pending frames to `out` and consume them.
  void copyPending(float* out, int64_t frames);
  void copyPending(int16_t* out, int64_t frames);

  std::vector<MediaTrackSegment> segments_;
  int channels_ = 0;
  int rate_ = 0;
  int64_t position_ = 0;
  int64_t endFrame_ = 0;
  std::map<std::pair<QString, int>, std::unique_ptr<Source>> sources_;
  // The segment being decoded and the frames decoded from it but not yet read: interleaved, either
  // converted to float in pending_, or a decoded frame of interleaved int16 or float samples at the
  // output rate used as it is (no resampler), in pendingFrame_. Read converts while it copies.
  long current_ = -1;
  int64_t segStartFrame_ = 0, segEndFrame_ = 0;
  int64_t pendingStartFrame_ = 0;  // output frame of the first pending frame
  std::vector<float> pending_;
  ff::FramePtr pendingFrame_;
  const uint8_t* pendingData_ = nullptr;
  bool pendingIsInt16_ = false;
  int64_t pendingFrames_ = 0;      // frames pending in all
  int64_t pendingOffset_ = 0;      // frames of them already consumed
  // Whether the next decoded frame follows on from the end of what is pending rather than being placed by its
  // time stamp (false until the first frame after a seek, a segment start or a new resampler).
  bool continuous_ = false;
  bool sourceAtEnd_ = false;
  ff::SwrPtr swr_;
  bool direct_ = false;  // the latest frame was used as it is
  int swrInRate_ = 0, swrOutRate_ = 0;
  AVSampleFormat swrInFormat_ = AV_SAMPLE_FMT_NONE;
  AVChannelLayout swrInLayout_{};
  MediaError error_;
  bool failed_ = false;
  bool decodedAnything_ = false;
  int decodeErrors_ = 0;
  bool readFailed_ = false;
  QString readFailureText_;
  int64_t endedShortBy_ = 0;
};

}  // namespace media_internal
