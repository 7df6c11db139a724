#include "platform/media/FrameImageGenerator.h"

#include "platform/media/VideoFrameReader.h"
#include "platform/system/OwnedThread.h"

#include <QMetaObject>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace {

// The reduced frame's pixels (filler, red, green, blue in memory order) as a picture.
QImage imageOfFrame(const ReducedVideoFrame& frame) {
  QImage image(frame.width, frame.height, QImage::Format_RGB32);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* in = frame.pixels.data() + size_t(y) * frame.bytesPerRow();
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < frame.width; ++x, in += 4) out[x] = qRgb(in[1], in[2], in[3]);
  }
  return image;
}

}  // namespace

struct FrameImageGenerator::Batch {
  uint64_t epoch = 0;
  std::vector<Request> requests;
};

struct FrameImageGenerator::Worker {
  FrameImageGenerator* owner = nullptr;
  AssetTrackPtr track;
  int rotation = 0;
  QSize decodeSize;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Batch> queue;
  uint64_t epoch = 0;  // raised by every cancel; results of an older epoch are dropped
  bool stopping = false;
  VideoFrameReader* reading = nullptr;  // the reader in use, for a cancel to stop it
  OwnedThread thread;

  void run();
  void readRun(VideoFrameReader* reader, Batch& batch);
  QImage upright(const ReducedVideoFrame& frame) const {
    QImage image = imageOfFrame(frame);
    return rotation != 0 ? image.transformed(QTransform().rotate(rotation)) : image;
  }
};

FrameImageGenerator::FrameImageGenerator(MediaAssetPtr asset, QSize maximumSize, QObject* parent)
    : QObject(parent), asset_(std::move(asset)), maximumSize_(maximumSize), worker_(std::make_unique<Worker>()) {
  Worker& w = *worker_;
  w.owner = this;
  if (asset_ && !asset_->loadError().isError()) {
    const auto videos = asset_->tracksWithMediaType(MediaType::Video);
    if (!videos.empty() && videos.front()->isDecodable) w.track = videos.front();
  }
  if (w.track) {
    w.rotation = w.track->preferredTransform.rotationDegreesClockwise();
    const bool quarter = w.rotation == 90 || w.rotation == 270;
    const QSize natural = w.track->naturalSize.toSize();
    QSize shown = quarter ? natural.transposed() : natural;
    if (maximumSize_.isValid() && !maximumSize_.isEmpty() && !shown.isEmpty() &&
        (shown.width() > maximumSize_.width() || shown.height() > maximumSize_.height())) {
      // Fitted to the nearer whole pixel (a 16:9 video fills 356 x 200), never past the maximum.
      const double scale = std::min(double(maximumSize_.width()) / shown.width(),
                                    double(maximumSize_.height()) / shown.height());
      shown = QSize(int(std::lround(shown.width() * scale)), int(std::lround(shown.height() * scale)))
                  .boundedTo(maximumSize_)
                  .expandedTo(QSize(1, 1));
    }
    uprightSize_ = shown;
    w.decodeSize = quarter ? shown.transposed() : shown;
  }
  w.thread = OwnedThread(QStringLiteral("frame pictures"), [&w] { w.run(); });
}

FrameImageGenerator::~FrameImageGenerator() {
  Worker& w = *worker_;
  {
    std::lock_guard lock(w.mutex);
    w.stopping = true;
    w.queue.clear();
    if (w.reading) w.reading->cancel();
  }
  w.wake.notify_all();
  w.thread.join();
}

void FrameImageGenerator::generate(std::vector<Request> requests) {
  if (requests.empty()) return;
  for (const Request& r : requests) outstanding_.push_back(r.frame);
  Worker& w = *worker_;
  {
    std::lock_guard lock(w.mutex);
    w.queue.push_back(Batch{w.epoch, std::move(requests)});
  }
  w.wake.notify_all();
}

void FrameImageGenerator::cancelAll() {
  Worker& w = *worker_;
  {
    std::lock_guard lock(w.mutex);
    ++w.epoch;
    w.queue.clear();
    if (w.reading) w.reading->cancel();
  }
  std::vector<int64_t> cancelled;
  cancelled.swap(outstanding_);
  for (int64_t frame : cancelled) emit frameGenerated(frame, QImage(), Status::Cancelled);
}

void FrameImageGenerator::deliver(uint64_t epoch, int64_t frame, QImage image, Status status) {
  // Queued to this object: dropped by Qt when the generator is gone, and here when a cancel came
  // after the worker took the request.
  QMetaObject::invokeMethod(
      this,
      [this, epoch, frame, image = std::move(image), status] {
        {
          std::lock_guard lock(worker_->mutex);
          if (epoch != worker_->epoch) return;
        }
        auto found = std::find(outstanding_.begin(), outstanding_.end(), frame);
        if (found == outstanding_.end()) return;
        outstanding_.erase(found);
        emit frameGenerated(frame, image, status);
      },
      Qt::QueuedConnection);
}

void FrameImageGenerator::Worker::run() {
  std::unique_ptr<VideoFrameReader> reader;
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;
      batch = std::move(queue.front());
      queue.pop_front();
      // A cancelled reader stays cancelled: open a fresh one.
      if (track && (!reader || reader->isCancelled())) {
        reader = std::make_unique<VideoFrameReader>(*track, decodeSize, 1);
      }
      reading = reader.get();
    }
    if (!reader) {
      for (const Request& r : batch.requests) owner->deliver(batch.epoch, r.frame, QImage(), Status::Failed);
    } else {
      std::sort(batch.requests.begin(), batch.requests.end(),
                [](const Request& a, const Request& b) { return a.time < b.time; });
      // Forward runs, broken where the next frame lies far ahead.
      size_t first = 0;
      while (first < batch.requests.size()) {
        size_t last = first;
        while (last + 1 < batch.requests.size() &&
               (batch.requests[last + 1].time - batch.requests[last].time).seconds() <= maxForwardGapSeconds) {
          ++last;
        }
        Batch run{batch.epoch, {batch.requests.begin() + long(first), batch.requests.begin() + long(last) + 1}};
        readRun(reader.get(), run);
        first = last + 1;
      }
    }
    std::lock_guard lock(mutex);
    reading = nullptr;
  }
}

void FrameImageGenerator::Worker::readRun(VideoFrameReader* reader, Batch& batch) {
  std::vector<Request>& requests = batch.requests;
  size_t next = 0;
  auto failRest = [&] {
    const Status status = reader->isCancelled() ? Status::Cancelled : Status::Failed;
    for (; next < requests.size(); ++next) owner->deliver(batch.epoch, requests[next].frame, QImage(), status);
  };
  const MediaTime start = requests.front().time;
  // Up to just past the last frame's start: the reader then stops at the frame holding it.
  const MediaTime end = requests.back().time + MediaTime::make(1, 1000000);
  if (reader->isCancelled() || !reader->startReading(MediaTimeRange::fromStartToEnd(start, end))) return failRest();
  auto holds = [](const ReducedVideoFrame& f, const MediaTime& t) {
    if (t < f.time) return false;
    return !(f.duration.isNumeric() && f.duration.value > 0) || t < f.time + f.duration;
  };
  // Each decoded frame answers the requests its interval holds; it is converted only then.
  // Requests that fall before a frame belong to the one before it (where durations leave gaps).
  std::optional<ReducedVideoFrame> previous;
  QImage previousImage;
  auto answerWith = [&](const ReducedVideoFrame& f, QImage& image, auto&& belongs) {
    while (next < requests.size() && belongs(requests[next].time)) {
      if (image.isNull()) image = upright(f);
      owner->deliver(batch.epoch, requests[next].frame, image, Status::Succeeded);
      ++next;
    }
  };
  ReducedVideoFrame frame;
  while (next < requests.size() && reader->next(&frame)) {
    if (previous) {
      answerWith(*previous, previousImage,
                 [&](const MediaTime& t) { return t >= previous->time && t < frame.time; });
    }
    while (next < requests.size() && requests[next].time < frame.time) {
      owner->deliver(batch.epoch, requests[next].frame, QImage(), Status::Failed);
      ++next;
    }
    QImage image;
    answerWith(frame, image, [&](const MediaTime& t) { return holds(frame, t); });
    previous = std::move(frame);
    previousImage = image;
    frame = ReducedVideoFrame();
  }
  // The last frame of the stream holds what lies after its start when its length is unknown.
  if (previous) answerWith(*previous, previousImage, [&](const MediaTime& t) { return holds(*previous, t); });
  failRest();
}

#include "moc_FrameImageGenerator.cpp"
