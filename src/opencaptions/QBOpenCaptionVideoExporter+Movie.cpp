// The two movies: the file's video with the captions blended into its decoded pictures, and the
// captions alone over transparency.
#include "opencaptions/QBOpenCaptionVideoExporter.h"

#include "opencaptions/OpenCaptionFrameBlend.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MovieWriter.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <deque>

namespace {

// Pictures decoded and waiting for their caption or their turn to be appended.
constexpr int kFramesInFlight = 4;
// Picture buffers: those in flight, the one being read, and one that an encoder may still hold.
constexpr int kPooledPictures = kFramesInFlight + 2;

OpenCaptionFrameBlend::Yuv420Planes yuv420Planes(MoviePicture& picture) {
  return {picture.plane(0), picture.plane(1), picture.plane(2), picture.stride(0), picture.stride(1),
          picture.stride(2), picture.width(), picture.height()};
}

OpenCaptionFrameBlend::Yuva444Planes yuva444Planes(MoviePicture& picture) {
  const auto plane = [&picture](int i) { return reinterpret_cast<uint16_t*>(picture.plane(i)); };
  return {plane(0),          plane(1),          plane(2),          plane(3),          picture.stride(0),
          picture.stride(1), picture.stride(2), picture.stride(3), picture.width(), picture.height()};
}

}  // namespace

QBOpenCaptionExportError QBOpenCaptionVideoExporter::runMovie(const QString& file, const Progress& progress) {
  const bool burnedIn = kind_ == QBOpenCaptionExportKind::BurnedIn;
  const auto cancelledError = [] { return errorWithCode(1, QStringLiteral("The export was cancelled.")); };
  const auto frameError = [] { return errorWithCode(5, QStringLiteral("A caption frame could not be written.")); };
  if (!burnedIn && generatedFrameCount_ < 1) return errorWithCode(4, QStringLiteral("This file has no frames to export."));

  const auto videoTracks = asset_->tracksWithMediaType(MediaType::Video);
  MovieWriterSettings settings;
  settings.width = frameSize_.width();
  settings.height = frameSize_.height();
  settings.frameRate = frameRate_;
  std::unique_ptr<MovieVideoReader> reader;
  MovieWriter writer;
  if (burnedIn) {
    reader = std::make_unique<MovieVideoReader>(*videoTracks.front());
    if (!reader->start()) return QBOpenCaptionExportError::fromMedia(reader->error());
    if (reader->width() < settings.width || reader->height() < settings.height)
      return errorWithCode(4, QStringLiteral("The source video could not be read."));
    // Copies of pictures the decoder still holds, and converted or turned pictures, reuse a few
    // buffers instead of allocating a frame for each.
    picturePool_ = FrameBufferPool::make(
        MoviePicture::bufferBytes(MoviePicture::Layout::Yuv420p8, reader->width(), reader->height()), kPooledPictures);
    if (!picturePool_) return frameError();
    reader->setPicturePool(picturePool_);
    settings.format = MovieWriterSettings::Format::H264Mp4;
    settings.timescale = reader->timescale();
    settings.bitRate = std::llround(double(settings.width) * double(settings.height) * frameRate_ * 0.1);
    // A key frame at least every second.
    settings.keyFrameInterval = std::max(1, int(std::floor(frameRate_)));
    for (const AssetTrackPtr& track : asset_->tracksWithMediaType(MediaType::Audio)) {
      if (track) writer.addAudioTrack(*track, settings.format);
    }
  } else {
    settings.format = MovieWriterSettings::Format::ProRes4444Mov;
    settings.timescale = generatedFrameDuration_.timescale;
  }
  if (!writer.start(file, settings)) {
    const MediaError error = writer.error();
    writer.abandon();
    return error.code == MediaError::EncodeFailed ? errorWithCode(4, QStringLiteral("The video format could not be written."))
                                                  : QBOpenCaptionExportError::fromMedia(error);
  }
  const auto writerError = [&writer] {
    writer.abandon();
    return QBOpenCaptionExportError::fromMedia(writer.error());
  };

  double lastReport = 0;
  if (burnedIn) {
    // The captions are blended into the decoded pictures on a pool, at most kFramesInFlight at
    // once, and the pictures are appended in their order as each is ready. The caption picture of
    // each time is found here, in order, where the last one is reused while the caption holds still.
    QThreadPool pool;
    pool.setMaxThreadCount(kFramesInFlight);
    std::deque<std::pair<std::shared_ptr<MoviePicture>, QFuture<bool>>> inFlight;
    const auto stop = [&](QBOpenCaptionExportError error) {
      pool.waitForDone();
      writer.abandon();
      return error;
    };
    // Appends the oldest picture once its caption is in.
    int64_t oldest = 0;  // the index of the picture at the front
    const auto appendOldest = [&]() -> bool {
      auto [picture, composed] = std::move(inFlight.front());
      inFlight.pop_front();
      const int64_t index = oldest++;
      const bool appended = composed.result() && writer.appendPicture(*picture);
      picture.reset();
      if (appended) observe(FrameStep::Written, index);
      observe(FrameStep::Left, index);
      if (!appended) return false;
      ++framesWritten_;
      reportProgress(progress, double(framesWritten_.load()) / double(std::max<int64_t>(1, totalFrameEstimate_)),
                     &lastReport);
      return true;
    };
    for (int64_t index = 0;; ++index) {
      if (cancelled_.load()) return stop(cancelledError());
      if (inFlight.size() >= size_t(kFramesInFlight) && !appendOldest())
        return stop(writer.error().isError() ? QBOpenCaptionExportError::fromMedia(writer.error()) : frameError());
      MoviePicturePtr next = reader->next();
      if (!next) {
        if (reader->error().isError()) return stop(QBOpenCaptionExportError::fromMedia(reader->error()));
        break;
      }
      std::shared_ptr<MoviePicture> picture(std::move(next));
      observe(FrameStep::Entered, index);
      picture->cropTo(settings.width, settings.height);
      if (frameIsRefused(index)) return stop(frameError());
      QBOpenCaptionImagePtr image = captionImageAtTime(picture->time);
      QFuture<bool> composed = QtConcurrent::run(&pool, [picture, image = std::move(image)] {
        if (!image) return true;
        if (!picture->makeWritable()) return false;
        OpenCaptionFrameBlend::blendOver(*image, yuv420Planes(*picture));
        return true;
      });
      inFlight.emplace_back(std::move(picture), std::move(composed));
    }
    while (!inFlight.empty()) {
      if (cancelled_.load()) return stop(cancelledError());
      if (!appendOldest())
        return stop(writer.error().isError() ? QBOpenCaptionExportError::fromMedia(writer.error()) : frameError());
    }
  } else {
    // One picture, transparent outside the caption: only the last and the new caption's extents
    // are rewritten from frame to frame.
    picturePool_ = FrameBufferPool::make(
        MoviePicture::bufferBytes(MoviePicture::Layout::Yuva444p10, settings.width, settings.height), 2);
    MoviePicturePtr picture =
        picturePool_ ? MoviePicture::make(MoviePicture::Layout::Yuva444p10, settings.width, settings.height, picturePool_)
                     : nullptr;
    if (!picture) {
      writer.abandon();
      return frameError();
    }
    OpenCaptionFrameBlend::clear(yuva444Planes(*picture), QRect(0, 0, settings.width, settings.height));
    QBOpenCaptionImagePtr lastImage;
    QRect lastExtent;
    for (int64_t index = 0; index < generatedFrameCount_; ++index) {
      if (cancelled_.load()) {
        writer.abandon();
        return cancelledError();
      }
      if (frameIsRefused(index)) {
        writer.abandon();
        return frameError();
      }
      const MediaTime time = MediaTime::multiply(generatedFrameDuration_, index);
      observe(FrameStep::Entered, index);
      QBOpenCaptionImagePtr image = captionImageAtTime(time);
      const bool same = index > 0 && image == lastImage;
      if (!same || !writer.repeatLastPicture(time)) {
        if (writer.error().isError()) return writerError();
        if (!picture->makeWritable()) {
          writer.abandon();
          return frameError();
        }
        const OpenCaptionFrameBlend::Yuva444Planes planes = yuva444Planes(*picture);
        OpenCaptionFrameBlend::clear(planes, lastExtent);
        if (image) OpenCaptionFrameBlend::write(*image, planes);
        lastExtent = image ? OpenCaptionFrameBlend::topDownExtent(*image, settings.width, settings.height) : QRect();
        picture->time = time;
        if (!writer.appendPicture(*picture)) return writerError();
      }
      lastImage = std::move(image);
      observe(FrameStep::Written, index);
      observe(FrameStep::Left, index);
      ++framesWritten_;
      reportProgress(progress, double(framesWritten_.load()) / double(std::max<int64_t>(1, totalFrameEstimate_)),
                     &lastReport);
    }
  }
  if (!writer.finish(&cancelled_)) {
    if (cancelled_.load()) {
      writer.abandon();
      return cancelledError();
    }
    return writerError();
  }
  if (cancelled_.load()) return cancelledError();
  return {};
}
