/*
 * Serves the detection passes from a MediaAsset. The media object keeps only the asset, looks up
 * its first video track again for each request and wraps a packet reader or a frame reader around
 * it. Packet readers answer questions about stored samples and key frames; frame readers deliver
 * reduced pixels. Readers are started before they are handed out, except the exact image source,
 * which starts a new range for each image. Media layer errors leave here as optional
 * ShotChangeErrors, empty when the layer reported none.
 */
#include "analysis/ShotChangeMedia.h"

#include "opencaptions/QBOpenCaptionVideoExporter.h"
#include "platform/media/VideoFrameReader.h"

#include <QTransform>
#include <cmath>

namespace shotchange {

namespace {

AssetTrackPtr firstVideoTrackOf(const MediaAsset& asset) {
  const auto videos = asset.tracksWithMediaType(MediaType::Video);
  return videos.empty() ? nullptr : videos.front();
}

// Keeps "no error" apart from an error with a code: callers get an empty optional, not a
// ShotChangeError with meaningless fields.
std::optional<ShotChangeError> errorOf(const MediaError& error) {
  if (!error.isError()) return std::nullopt;
  return mediaError(error);
}

class PacketSampleScan final : public SampleScan {
 public:
  explicit PacketSampleScan(const AssetTrack& track) : reader_(track) {}
  bool start() { return reader_.start(); }
  // False stands for cancelled as well as for no further packet, and *notSync is then left
  // untouched. The flag is the reverse of the reader's: a key packet gives notSync = false.
  bool nextSample(bool* notSync) override {
    if (stopped_) return false;
    bool key = false;
    if (!reader_.next(&key)) return false;
    *notSync = !key;
    return true;
  }
  void cancel() override { stopped_ = true; }

 private:
  VideoPacketReader reader_;
  bool stopped_ = false;
};

// Exact frames through one reader that seeks for each request. A track turned by a quarter is
// reduced to 36 x 64 and then turned, so the upright picture fills the whole 64 x 36.
class ReaderImageSource final : public ExactImageSource {
 public:
  ReaderImageSource(const AssetTrack& track, int threads)
      : rotation_(track.preferredTransform.rotationDegreesClockwise()),
        reader_(track, rotation_ == 90 || rotation_ == 270 ? QSize(kSignatureHeight, kSignatureWidth)
                                                           : QSize(kSignatureWidth, kSignatureHeight),
                threads) {}

  QImage imageAtTime(const MediaTime& time, MediaTime* actualTime, std::optional<ShotChangeError>* error) override {
    // A time that is not numeric, or lies before zero, is read as zero, so the range below has a
    // usable start and timescale.
    const MediaTime start = time.isNumeric() ? MediaTime::maximum(time, MediaTime::zero()) : MediaTime::zero();
    // The shortest range at the requested time's own scale: just the frame holding it.
    const MediaTimeRange range = MediaTimeRange::make(start, MediaTime::make(1, start.timescale));
    ReducedVideoFrame frame;
    // Starting and reading are one step here, so *error may come from either. It is emptied when
    // the reader gave no frame but also no error.
    if (!reader_.startReading(range) || !reader_.next(&frame)) {
      *error = errorOf(reader_.error());
      return {};
    }
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    // QImage is null when its memory cannot be had; scanLine must not be used then. *error stays
    // as the caller set it.
    if (image.isNull()) return {};
    for (int y = 0; y < frame.height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      // Each row starts from bytesPerRow rather than where the last one ended, so padding after a
      // row would not shift the picture. Byte 0 of a pixel is filler: bytes 0, 10, 20, 30 become
      // qRgb(10, 20, 30), which is opaque.
      const uint8_t* pixel = frame.pixels.data() + size_t(y) * frame.bytesPerRow();
      for (int x = 0; x < frame.width; ++x, pixel += 4) line[x] = qRgb(pixel[1], pixel[2], pixel[3]);
    }
    // Rotation comes after the copy because the buffer is in stored orientation. A positive angle
    // turns a QImage clockwise, matching rotation_: 36 x 64 turned by 90 becomes 64 x 36.
    if (rotation_ != 0) image = image.transformed(QTransform().rotate(rotation_));
    *actualTime = frame.time;
    return image;
  }

 private:
  // Must stay declared before reader_: members are initialised in this order, and the reader's
  // size is chosen from the rotation.
  int rotation_;
  VideoFrameReader reader_;
};

// Sequential frames for the passes. Unlike ReaderImageSource it applies no rotation: frames go out
// as the reader reduced them.
class ReducedFrameReader final : public FrameReader {
 public:
  ReducedFrameReader(const AssetTrack& track, int threads)
      : reader_(track, QSize(kSignatureWidth, kSignatureHeight), threads) {}
  bool start(const MediaTimeRange& range) { return reader_.startReading(range); }
  bool nextFrame(ReaderFrame* out) override {
    if (!reader_.next(&frame_)) return false;
    // The view points into frame_, which the next call fills again, so the pixels must be used or
    // copied before that and while this reader lives.
    out->buffer = {frame_.pixels.data(), frame_.height, frame_.width, frame_.bytesPerRow()};
    out->presentationTime = frame_.time;
    return true;
  }
  // The end of the range and a failure both make nextFrame return false; the reader's error is
  // what separates them.
  bool failed() const override { return reader_.error().isError(); }
  std::optional<ShotChangeError> error() const override { return errorOf(reader_.error()); }
  void cancel() override { reader_.cancel(); }
  MediaError startError() const { return reader_.error(); }

 private:
  VideoFrameReader reader_;
  ReducedVideoFrame frame_;
};

// Derives from enable_shared_from_this because workerMedia may hand out this same object, so it
// has to be created through make_shared.
class AssetShotChangeMedia final : public ShotChangeMedia, public std::enable_shared_from_this<AssetShotChangeMedia> {
 public:
  explicit AssetShotChangeMedia(MediaAssetPtr asset) : asset_(std::move(asset)) {}

  void loadValuesAsynchronously(const QStringList& keys, std::function<void()> completion) override {
    asset_->loadValuesAsynchronously(keys, std::move(completion));
  }

  bool isValueLoaded(const QString& key, std::optional<ShotChangeError>* error) const override {
    MediaError failure;
    // *error is written only when the key is not loaded, and may be empty even then if the asset
    // names no failure.
    if (asset_->statusOfValueForKey(key, &failure) == MediaAsset::KeyStatus::Loaded) return true;
    *error = errorOf(failure);
    return false;
  }

  MediaTime duration() const override { return asset_->duration(); }

  std::optional<VideoTrackFacts> firstVideoTrack() const override {
    const AssetTrackPtr track = firstVideoTrackOf(*asset_);
    if (!track) return std::nullopt;
    VideoTrackFacts facts;
    facts.mediaSubtype = track->mediaSubtype;
    facts.codecName = track->codecName;
    facts.nominalFrameRate = track->nominalFrameRate;
    facts.shortestFrameDuration = track->shortestFrameDuration;
    // The one fact computed from the whole asset; the others are copied from the track.
    facts.frameDuration = QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(*asset_);
    facts.timeRange = track->timeRange;
    return facts;
  }

  std::unique_ptr<SampleScan> startSampleScan() override {
    const AssetTrackPtr track = firstVideoTrackOf(*asset_);
    if (!track) return nullptr;
    auto scan = std::make_unique<PacketSampleScan>(*track);
    if (!scan->start()) return nullptr;
    return scan;
  }

  std::shared_ptr<ShotChangeMedia> workerMedia() override {
    // A composition, or an asset without a path, has no file to open a second time, so workers
    // share this object. Otherwise each call opens the path anew.
    if (asset_->isComposition() || asset_->path().isEmpty()) return shared_from_this();
    return std::make_shared<AssetShotChangeMedia>(MediaAsset::assetWithPath(asset_->path()));
  }

  std::unique_ptr<ExactImageSource> makeExactImageSource() override {
    const AssetTrackPtr track = firstVideoTrackOf(*asset_);
    if (!track) return nullptr;
    return std::make_unique<ReaderImageSource>(*track, 1);
  }

  std::vector<std::optional<MediaTime>> keyFramesNear(const std::vector<MediaTime>& times) override {
    // Results line up with `times` by index. Every early return leaves all entries empty, which
    // means not known.
    std::vector<std::optional<MediaTime>> found(times.size());
    const AssetTrackPtr track = firstVideoTrackOf(*asset_);
    if (!track || times.empty()) return found;
    VideoPacketReader reader(*track);
    if (!reader.start()) return found;
    for (size_t i = 0; i < times.size(); ++i) {
      const VideoPacketReader::KeyFrames around = reader.keyFramesAround(times[i]);
      const auto distance = [&](const MediaTime& t) { return std::abs(MediaTime::subtract(t, times[i]).seconds()); };
      if (around.atOrBefore && around.after) {
        // The strict comparison gives a tie to the earlier key frame. For a request at 2.0 s, keys
        // at 1.0 and 2.5 give 2.5 (0.5 against 1.0), while keys at 1.5 and 2.5 give 1.5.
        found[i] = distance(*around.after) < distance(*around.atOrBefore) ? around.after : around.atOrBefore;
      } else {
        found[i] = around.atOrBefore ? around.atOrBefore : around.after;
      }
    }
    return found;
  }

  FrameReaderStart startFrameReader(const MediaTimeRange& range, int threads) override {
    FrameReaderStart result;
    const AssetTrackPtr track = firstVideoTrackOf(*asset_);
    if (!track) {
      // Without a track no reader was attempted, so the error comes from loading the asset;
      // further down it comes from the reader itself.
      result.failure = FrameReaderStart::Failure::NotCreated;
      result.error = errorOf(asset_->loadError());
      return result;
    }
    auto reader = std::make_unique<ReducedFrameReader>(*track, threads);
    if (!reader->start(range)) {
      result.failure = FrameReaderStart::Failure::NotStarted;
      result.error = errorOf(reader->startError());
      return result;
    }
    result.reader = std::move(reader);
    return result;
  }

 private:
  MediaAssetPtr asset_;
};

}  // namespace

std::shared_ptr<ShotChangeMedia> makeShotChangeMedia(MediaAssetPtr asset) {
  // The controller's media source passes null when no file is given, and gets null media back.
  if (!asset) return nullptr;
  return std::make_shared<AssetShotChangeMedia>(std::move(asset));
}

}  // namespace shotchange
