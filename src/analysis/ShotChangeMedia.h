#pragma once

#include "analysis/ShotChangeErrors.h"
#include "analysis/ShotSignature.h"
#include "platform/media/MediaAsset.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Everything shot-change detection asks of a video file, so that the passes run as well over
// generated frames in tests as over the media layer. Readers made here are used by one worker
// thread each; the media object itself may be asked from several.
namespace shotchange {

// What the passes need to know of the first video track.
struct VideoTrackFacts {
  QString mediaSubtype;  // four-character code; empty when the container gives none
  QString codecName;
  double nominalFrameRate = 0;
  // The shortest spacing of the track's frames; invalid when not known.
  MediaTime shortestFrameDuration;
  // The length of one frame of the grid the single pass fills: the frame length the open-caption
  // export generates for this asset.
  MediaTime frameDuration;
  MediaTimeRange timeRange;
};

// The stored samples of the track, read without decoding.
class SampleScan {
 public:
  virtual ~SampleScan() = default;
  // The next sample: whether it is marked as depending on others. False when none is left.
  virtual bool nextSample(bool* notSync) = 0;
  virtual void cancel() = 0;
};

// Single frames at exact times, turned upright and no larger than 64 x 36.
class ExactImageSource {
 public:
  virtual ~ExactImageSource() = default;
  // The frame whose interval holds `time` and its presentation time, or a null image with the
  // media layer's error when it gave one.
  virtual QImage imageAtTime(const MediaTime& time, MediaTime* actualTime,
                             std::optional<ShotChangeError>* error) = 0;
};

// One frame of a reader: 64 x 36 pixels of filler, red, green, blue.
struct ReaderFrame {
  ARGBBufferView buffer;
  MediaTime presentationTime;
};

// The frames of a time range in presentation order.
class FrameReader {
 public:
  virtual ~FrameReader() = default;
  // The next frame (valid until the next call); false at the end, on a failure or once cancelled.
  virtual bool nextFrame(ReaderFrame* frame) = 0;
  // After nextFrame returned false: whether reading failed, and the media layer's error if it gave one.
  virtual bool failed() const = 0;
  virtual std::optional<ShotChangeError> error() const = 0;
  virtual void cancel() = 0;
};

// How making a frame reader went.
struct FrameReaderStart {
  enum class Failure { None, NotCreated, OutputNotAttached, NotStarted };
  std::unique_ptr<FrameReader> reader;  // set when `failure` is None
  Failure failure = Failure::None;
  std::optional<ShotChangeError> error;  // the media layer's own, when it gave one
};

class ShotChangeMedia {
 public:
  virtual ~ShotChangeMedia() = default;

  // Loads the keys ("tracks", "duration") and calls `completion` on any thread.
  virtual void loadValuesAsynchronously(const QStringList& keys, std::function<void()> completion) = 0;
  // Whether the key loaded; when not, the asset's error for it if it has one.
  virtual bool isValueLoaded(const QString& key, std::optional<ShotChangeError>* error) const = 0;

  virtual MediaTime duration() const = 0;
  virtual std::optional<VideoTrackFacts> firstVideoTrack() const = 0;

  // Reading the stored samples; null when the reader cannot be made or cannot start.
  virtual std::unique_ptr<SampleScan> startSampleScan() = 0;
  // What one worker decodes through: its own opening of the same file when there is a file,
  // otherwise this same media.
  virtual std::shared_ptr<ShotChangeMedia> workerMedia() = 0;
  virtual std::unique_ptr<ExactImageSource> makeExactImageSource() = 0;
  // For each of `times`, the time of the key frame nearest it (the one at or before it, or the
  // next one), read from the stored samples without decoding; none where that is not known. By
  // default nothing is known.
  virtual std::vector<std::optional<MediaTime>> keyFramesNear(const std::vector<MediaTime>& times) {
    return std::vector<std::optional<MediaTime>>(times.size());
  }
  // A reader of the frames in `range` (an invalid range: the whole track), decoding with `threads`
  // threads (0: the decoder's choice).
  virtual FrameReaderStart startFrameReader(const MediaTimeRange& range, int threads) = 0;
};

// The media layer's view of an asset.
std::shared_ptr<ShotChangeMedia> makeShotChangeMedia(MediaAssetPtr asset);

}  // namespace shotchange
