#pragma once

#include "analysis/ShotChangeMedia.h"
#include "platform/system/OwnedThread.h"

#include <QImage>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

// Generated video for the detector: every frame one uniform colour, chosen by its index. Failures
// can be injected, and a latch holds any reader that reaches a chosen frame until released (or
// until its reader is cancelled), so tests can cancel or stall a run at a known point.
class FakeShotChangeMedia : public shotchange::ShotChangeMedia,
                            public std::enable_shared_from_this<FakeShotChangeMedia> {
 public:
  // Frame rate; whole numbers only, so frame n starts at n / rate exactly.
  int rate = 25;
  int64_t frameCount = 250;
  bool hasVideo = true;
  QString mediaSubtype;                   // "apcn" takes the intra path without a scan
  QString codecName = QStringLiteral("h264");
  bool samplesAreKeyFrames = false;       // the scan: false marks every sample after the first not-sync
  MediaTime shortestFrameDuration;        // invalid: frames evenly spaced
  std::function<QRgb(int64_t frame)> colour = [](int64_t) { return qRgb(40, 40, 40); };
  // The grid's frame length (1 / rate unless set) and a frame's presentation time (n / rate unless set).
  MediaTime gridFrameDuration;
  std::function<MediaTime(int64_t frame)> frameTime;

  // Injected failures.
  QString failingKey;                     // this key does not load
  std::optional<shotchange::ShotChangeError> keyError;
  bool sampleScanFails = false;
  shotchange::FrameReaderStart::Failure readerFailure = shotchange::FrameReaderStart::Failure::None;
  std::optional<shotchange::ShotChangeError> readerError;
  int64_t failAtFrame = -1;               // a reader fails when it reaches this frame
  std::optional<shotchange::ShotChangeError> failError;

  // The latch: readers (and single images) that reach this frame wait.
  std::atomic<int64_t> stallAtFrame{-1};
  std::atomic<int> stalledReaders{0};
  std::atomic<int> loads{0};
  std::atomic<int> sampleReads{0};
  std::atomic<int> framesRead{0};
  std::atomic<int> openReaders{0};
  std::atomic<int> closedReaders{0};  // readers destroyed: each handed its last frame on

  // The ranges frame readers were asked for, in order.
  std::vector<MediaTimeRange> requestedRanges() {
    std::lock_guard guard(rangesLock_);
    return ranges_;
  }

  void release() {
    std::lock_guard guard(latchLock_);
    released_ = true;
    latchWake_.notify_all();
  }

  // ShotChangeMedia
  void loadValuesAsynchronously(const QStringList&, std::function<void()> completion) override {
    ++loads;
    std::lock_guard guard(loadersLock_);
    loaders_.emplace_back(QStringLiteral("fake media key load"), std::move(completion));
  }
  bool isValueLoaded(const QString& key, std::optional<shotchange::ShotChangeError>* error) const override {
    if (key != failingKey) return true;
    *error = keyError;
    return false;
  }
  MediaTime duration() const override { return MediaTime::make(frameCount, rate); }
  std::optional<shotchange::VideoTrackFacts> firstVideoTrack() const override {
    if (!hasVideo) return std::nullopt;
    shotchange::VideoTrackFacts facts;
    facts.mediaSubtype = mediaSubtype;
    facts.codecName = codecName;
    facts.nominalFrameRate = rate;
    facts.shortestFrameDuration = shortestFrameDuration;
    facts.frameDuration = gridFrameDuration.isValid() ? gridFrameDuration : MediaTime::make(1, rate);
    facts.timeRange = MediaTimeRange::make(MediaTime::zero(), duration());
    return facts;
  }
  std::unique_ptr<shotchange::SampleScan> startSampleScan() override {
    if (sampleScanFails) return nullptr;
    return std::make_unique<Scan>(*this);
  }
  std::shared_ptr<ShotChangeMedia> workerMedia() override { return shared_from_this(); }
  std::unique_ptr<shotchange::ExactImageSource> makeExactImageSource() override {
    return std::make_unique<Images>(*this);
  }
  shotchange::FrameReaderStart startFrameReader(const MediaTimeRange& range, int) override {
    shotchange::FrameReaderStart start;
    if (readerFailure != shotchange::FrameReaderStart::Failure::None) {
      start.failure = readerFailure;
      start.error = readerError;
      return start;
    }
    {
      std::lock_guard guard(rangesLock_);
      ranges_.push_back(range);
    }
    int64_t first = 0;
    int64_t end = frameCount;
    if (range.start.isNumeric() && range.duration.isNumeric()) {
      first = std::max<int64_t>(0, int64_t(std::floor(range.start.seconds() * rate + 1e-9)));
      end = std::min<int64_t>(frameCount, int64_t(std::ceil(range.end().seconds() * rate - 1e-9)));
    }
    start.reader = std::make_unique<Reader>(*this, first, end);
    return start;
  }

 private:
  // Waits at the latch when `frame` is the stall frame; true when the wait ended by a cancel.
  bool waitAtLatch(int64_t frame, const std::atomic<bool>* cancelled) {
    if (frame != stallAtFrame.load()) return false;
    ++stalledReaders;
    std::unique_lock lock(latchLock_);
    while (!released_ && !(cancelled && cancelled->load()))
      latchWake_.wait_for(lock, std::chrono::milliseconds(20));
    return cancelled && cancelled->load();
  }

  void fill(std::vector<uint8_t>& pixels, int64_t frame) {
    const QRgb c = colour(frame);
    pixels.assign(size_t(shotchange::kSignatureWidth) * shotchange::kSignatureHeight * 4, 255);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i + 1] = uint8_t(qRed(c));
      pixels[i + 2] = uint8_t(qGreen(c));
      pixels[i + 3] = uint8_t(qBlue(c));
    }
  }

  struct Scan : shotchange::SampleScan {
    explicit Scan(FakeShotChangeMedia& m) : media(m) {}
    bool nextSample(bool* notSync) override {
      if (next >= media.frameCount) return false;
      ++media.sampleReads;
      *notSync = next > 0 && !media.samplesAreKeyFrames;
      ++next;
      return true;
    }
    void cancel() override {}
    FakeShotChangeMedia& media;
    int64_t next = 0;
  };

  struct Images : shotchange::ExactImageSource {
    explicit Images(FakeShotChangeMedia& m) : media(m) {}
    QImage imageAtTime(const MediaTime& time, MediaTime* actualTime,
                       std::optional<shotchange::ShotChangeError>* error) override {
      const int64_t frame = int64_t(std::floor(time.seconds() * media.rate + 1e-9));
      media.waitAtLatch(frame, nullptr);
      if (frame == media.failAtFrame) {
        *error = media.failError;
        return {};
      }
      if (frame >= media.frameCount) return {};
      QImage image(shotchange::kSignatureWidth, shotchange::kSignatureHeight, QImage::Format_RGB32);
      image.fill(media.colour(frame));
      *actualTime = MediaTime::make(frame, media.rate);
      return image;
    }
    FakeShotChangeMedia& media;
  };

  struct Reader : shotchange::FrameReader {
    Reader(FakeShotChangeMedia& m, int64_t first, int64_t end) : media(m), next(first), end(end) { ++media.openReaders; }
    ~Reader() override {
      --media.openReaders;
      ++media.closedReaders;
    }
    bool nextFrame(shotchange::ReaderFrame* frame) override {
      if (cancelled.load() || next >= end) return false;
      if (media.waitAtLatch(next, &cancelled)) return false;
      if (next == media.failAtFrame) {
        hasFailed = true;
        return false;
      }
      ++media.framesRead;
      media.fill(pixels, next);
      frame->buffer = {pixels.data(), shotchange::kSignatureHeight, shotchange::kSignatureWidth,
                       size_t(shotchange::kSignatureWidth) * 4};
      frame->presentationTime = media.frameTime ? media.frameTime(next) : MediaTime::make(next, media.rate);
      ++next;
      return true;
    }
    bool failed() const override { return hasFailed; }
    std::optional<shotchange::ShotChangeError> error() const override { return media.failError; }
    void cancel() override { cancelled.store(true); }
    FakeShotChangeMedia& media;
    int64_t next;
    int64_t end;
    bool hasFailed = false;
    std::atomic<bool> cancelled{false};
    std::vector<uint8_t> pixels;
  };

  std::mutex rangesLock_;
  std::vector<MediaTimeRange> ranges_;
  // The key loads' threads, joined when the media goes.
  std::mutex loadersLock_;
  std::vector<OwnedThread> loaders_;
  std::mutex latchLock_;
  std::condition_variable latchWake_;
  bool released_ = false;
};
