#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "opencaptions/QBOpenCaptionBake.h"
#include "opencaptions/QBOpenCaptionImage.h"
#include "platform/media/MediaTypes.h"
#include "platform/system/OwnedThread.h"

#include <QHash>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class FrameBufferPool;
class MediaAsset;
class QBCaptionsManager;
class QBOpenCaptionTemplate;

// What an open-caption export writes.
enum class QBOpenCaptionExportKind : int {
  BurnedIn = 0,      // the file's video with the captions over it: H.264 in MPEG-4, audio kept
  CaptionsOnly = 1,  // the captions alone over transparency: ProRes 4444 in a QuickTime movie
  PngSequence = 2,   // one PNG per generated frame in a folder
};

inline const QString kQBOpenCaptionVideoExporterErrorDomain = QStringLiteral("QBOpenCaptionVideoExporterErrorDomain");
inline const QString kQBOpenCaptionMediaErrorDomain = QStringLiteral("MediaErrorDomain");
inline const QString kQBOpenCaptionFileErrorDomain = QStringLiteral("FileErrorDomain");

// How an export ended: the exporter's own codes in its domain (1 cancelled, 2 no usable video
// track, 3 no captions, 4 a format or source that cannot be used or no frames, 5 a caption frame
// that could not be written); the media layer's and the file system's errors in theirs.
struct QBOpenCaptionExportError {
  QString domain;
  int code = 0;
  QString description;

  bool isError() const { return !domain.isEmpty(); }
  bool is(int exporterCode) const { return domain == kQBOpenCaptionVideoExporterErrorDomain && code == exporterCode; }
  static QBOpenCaptionExportError fromMedia(const MediaError& error);
  static QBOpenCaptionExportError fromFile(const QString& description);
};

// A caption picture handed out by the exporter; the same object while the caption holds still.
using QBOpenCaptionImagePtr = std::shared_ptr<const QBOpenCaptionImage>;

// Writes a file's open captions as a movie or as pictures. An export works from a snapshot taken
// on the main thread when it starts (the pages' uuids, frames and timings, a copy of the
// template, and a bake of every page at the output frame size), and runs on a thread of its own;
// the export threads never touch the application's state or a live page. The completion is
// called exactly once, on the main thread.
class QBOpenCaptionVideoExporter {
 public:
  using Progress = std::function<void(double)>;
  using Completion = std::function<void(bool success, const QBOpenCaptionExportError& error)>;

  // A page as the export reads it.
  struct Page {
    QString uuid;
    int64_t startFrame = 0;
    int64_t endFrame = 0;
    std::shared_ptr<const QBOpenCaptionPageTiming> timing;
  };

  explicit QBOpenCaptionVideoExporter(QBCaptionsManager& manager);
  // Cancels a running export and waits for its thread; its completion is still posted.
  ~QBOpenCaptionVideoExporter();
  QBOpenCaptionVideoExporter(const QBOpenCaptionVideoExporter&) = delete;
  QBOpenCaptionVideoExporter& operator=(const QBOpenCaptionVideoExporter&) = delete;

  // The duration of one generated frame for the asset's first video track (25 a second without one).
  static MediaTime generatedFrameDurationForAsset(const MediaAsset& asset);
  // The same for a nominal frame rate: the broadcast rates a thousandth below a whole rate get their
  // exact 1001-based durations, other whole rates 1/N s, and any other rate whole milliseconds.
  static MediaTime generatedFrameDurationForRate(double nominalFrameRate);

  // The pixel size of the asset's pictures as they are shown: the first video track's natural size
  // through its transform, each side brought down to an even number. Zero without an asset or a
  // video track.
  static QSizeF frameSizeForAsset(const MediaAsset* asset);
  // The same for a track's natural size and transform.
  static QSizeF frameSizeForTrack(QSizeF naturalSize, const MediaTransform& transform);

  // Main thread. Takes the snapshot and starts writing `path` (a movie file, or the folder of a
  // PNG sequence). A snapshot that fails calls `completion` before returning and touches no file.
  // Progress runs from 0 to 1 on the main thread.
  void exportKind(QBOpenCaptionExportKind kind, const QString& path, Progress progress, Completion completion);
  // Any thread: the running export ends with code 1 at its next step.
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }
  // Blocks until the export thread has ended (its completion may still be waiting on the main
  // queue). For tools and tests.
  void waitUntilDone();

  // Main thread: copies what the export reads and bakes every page.
  bool prepareSnapshotForKind(QBOpenCaptionExportKind kind, QBOpenCaptionExportError* error);

  // The caption picture of an output time, at the frame size; none where no caption shows. Used by
  // one thread at a time (the one that composes frames).
  QBOpenCaptionImagePtr captionImageAtTime(MediaTime time);
  // The page shown at a time: the first met by a bisection whose timing extent (or, without a
  // timing, its own frames) holds the time's frame.
  const Page* captionPageAtTime(MediaTime time) const;
  // The frame of the file's frame clock that holds a time; INT64_MAX without a usable clock.
  int64_t frameForTime(MediaTime time) const;

  static QBOpenCaptionExportError errorWithCode(int code, const QString& description);

  // The snapshot, for the writers, tools and tests.
  QBOpenCaptionExportKind kind() const { return kind_; }
  const QString& outputPath() const { return outputPath_; }
  const std::vector<Page>& pages() const { return pages_; }
  int64_t bakeCount() const { return int64_t(bakesByPageUUID_.size()); }
  QBOpenCaptionPageBakePtr bakeForPageUUID(const QString& uuid) const { return bakesByPageUUID_.value(uuid); }
  const std::shared_ptr<const QBOpenCaptionTemplate>& openTemplate() const { return openTemplate_; }
  QSize frameSize() const { return frameSize_; }
  MediaTime frameDuration() const { return frameDuration_; }
  MediaTime generatedFrameDuration() const { return generatedFrameDuration_; }
  int64_t generatedFrameCount() const { return generatedFrameCount_; }
  int64_t totalFrameEstimate() const { return totalFrameEstimate_; }
  double frameRate() const { return frameRate_; }
  int64_t framesWritten() const { return framesWritten_.load(); }
  const std::shared_ptr<MediaAsset>& asset() const { return asset_; }

  // Tests: frames whose picture is refused as if rendering failed (the frame's index in output
  // order). Set before the export starts.
  void setFrameRefusalForTesting(std::function<bool(int64_t frameIndex)> refuse) { refuseFrame_ = std::move(refuse); }

  // Tests: the steps of the pipeline, reported on the export threads with a frame's index in output
  // order. A picture enters when it is taken up (a decoded source picture, a generated frame, a PNG
  // batch under its first frame's index) and leaves when it is done with; each frame is reported
  // written once it is appended or its file written. Set before the export starts.
  enum class FrameStep { Entered, Written, Left };
  using FrameObserver = std::function<void(FrameStep step, int64_t frameIndex)>;
  void setFrameObserverForTesting(FrameObserver observer) { frameObserver_ = std::move(observer); }
  // Tests: the pool the last movie export took its pictures from (none before one ran).
  const std::shared_ptr<FrameBufferPool>& picturePool() const { return picturePool_; }

 private:
  // The run on the export thread: the kind's writer, then the finishing step.
  void run(Progress progress);
  QBOpenCaptionExportError runPngSequence(const QString& folder, const Progress& progress);
  QBOpenCaptionExportError runMovie(const QString& file, const Progress& progress);
  // Logs the summary, removes the partial output on failure and posts the completion.
  void finish(bool success, const QBOpenCaptionExportError& error);
  // Reports progress on the main queue, at most once per 0.05 s.
  void reportProgress(const Progress& progress, double fraction, double* lastReport);
  bool frameIsRefused(int64_t index) const { return refuseFrame_ && refuseFrame_(index); }
  void observe(FrameStep step, int64_t index) const {
    if (frameObserver_) frameObserver_(step, index);
  }

  QBCaptionsManager& manager_;
  std::atomic<bool> cancelled_{false};

  // The snapshot.
  QBOpenCaptionExportKind kind_ = QBOpenCaptionExportKind::BurnedIn;
  QString outputPath_;
  QString partialPath_;  // where the output is written until it is complete
  std::vector<Page> pages_;
  std::shared_ptr<const QBOpenCaptionTemplate> openTemplate_;
  QHash<QString, QBOpenCaptionPageBakePtr> bakesByPageUUID_;
  std::shared_ptr<MediaAsset> asset_;
  QSize frameSize_;
  MediaTime frameDuration_;
  MediaTime generatedFrameDuration_;
  int64_t generatedFrameCount_ = 0;
  MediaTime duration_;
  double frameRate_ = 25;
  int64_t totalFrameEstimate_ = 1;
  double bakeSeconds_ = 0;
  double exportStart_ = 0;

  // The caption picture cache of the composing thread.
  std::optional<QBOpenCaptionFrameState> lastFrameState_;
  QBOpenCaptionImagePtr lastCaptionImage_;

  std::atomic<int64_t> framesWritten_{0};
  Completion completion_;
  std::function<bool(int64_t)> refuseFrame_;
  FrameObserver frameObserver_;
  std::shared_ptr<FrameBufferPool> picturePool_;
  OwnedThread thread_;
};
