/*
 * Turns the caption pages and template of the current file into frozen export data, then drives
 * one export on its own thread. exportKind waits out an earlier run, takes the snapshot on the
 * calling thread and starts run, which hands a partial path to the PNG or movie writer and renames
 * the result into place. Per output time, captionImageAtTime goes from time to frame, from frame
 * to page, and from page to its bake. The snapshot members are written before the thread starts,
 * so the thread reads them without a lock; cancellation and the written count are atomics.
 */
#include "opencaptions/QBOpenCaptionVideoExporter.h"

#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"
#include "opencaptions/QBOpenCaptionRenderer.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTiming.h"
#include "platform/media/FrameBufferPool.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/MainQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// A row pairs the rounded rate a track may state with its exact fraction: 29.97 stands for
// 30000/1001, so a frame lasts 1001/30000 s.
struct NtscRate {
  double rate;
  int32_t timescale;  // the duration is 1001 / timescale
};

// Checked in this order; the first within a hundredth of a frame a second wins.
constexpr NtscRate kNtscRates[] = {{23.976, 24000}, {29.97, 30000}, {47.952, 48000}, {59.94, 60000}, {119.88, 120000}};
// Tight enough to keep neighbours apart: 24 is 0.024 away from 23.976 and therefore falls through
// to the whole-rate case as 1/24.
constexpr double kRateTolerance = 0.01;
constexpr double kDefaultRate = 25.0;

}  // namespace

// Tries the 1001-based table, then a whole rate, then milliseconds. Zero, negative and non-finite
// rates are replaced by the default first, so they give 1/25 s.
MediaTime QBOpenCaptionVideoExporter::generatedFrameDurationForRate(double nominalFrameRate) {
  const double rate = (std::isfinite(nominalFrameRate) && nominalFrameRate > 0) ? nominalFrameRate : kDefaultRate;
  for (const NtscRate& ntsc : kNtscRates) {
    if (std::abs(rate - ntsc.rate) < kRateTolerance) return MediaTime::make(1001, ntsc.timescale);
  }
  const double whole = std::round(rate);
  if (whole >= 1 && std::abs(rate - whole) < kRateTolerance && whole <= INT32_MAX)
    return MediaTime::make(1, static_cast<int32_t>(whole));
  // 12.5 frames a second gives 1000 / 12.5 = 80, so 80/1000 s. The floor of 1 ms keeps a very high
  // rate from rounding to a zero duration.
  const double millis = std::round(1000.0 / rate);
  return MediaTime::make(millis < 2 ? 1 : static_cast<int64_t>(millis), 1000);
}

MediaTime QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(const MediaAsset& asset) {
  const auto tracks = asset.tracksWithMediaType(MediaType::Video);
  const double rate = tracks.empty() || !tracks.front() ? 0.0 : tracks.front()->nominalFrameRate;
  return generatedFrameDurationForRate(rate);
}

// Multiplies the size by the transform's linear part and drops signs, so rotation and mirroring
// leave positive sides. A quarter turn (a = 0, b = 1, c = -1, d = 0) makes 1920x1080 into
// 1080x1920. An odd side loses one pixel, 1079 becoming 1078, and a non-finite side becomes 0,
// which the snapshot rejects.
QSizeF QBOpenCaptionVideoExporter::frameSizeForTrack(QSizeF naturalSize, const MediaTransform& transform) {
  const auto even = [](double x) { return std::isfinite(x) ? 2 * std::floor(x / 2) : 0.0; };
  const double w = naturalSize.width();
  const double h = naturalSize.height();
  return {even(std::abs(w * transform.a + h * transform.c)), even(std::abs(w * transform.b + h * transform.d))};
}

QSizeF QBOpenCaptionVideoExporter::frameSizeForAsset(const MediaAsset* asset) {
  if (!asset) return {0, 0};
  const auto tracks = asset->tracksWithMediaType(MediaType::Video);
  if (tracks.empty() || !tracks.front()) return {0, 0};
  return frameSizeForTrack(tracks.front()->naturalSize, tracks.front()->preferredTransform);
}

// --- Errors ---

QBOpenCaptionExportError QBOpenCaptionExportError::fromMedia(const MediaError& error) {
  return {kQBOpenCaptionMediaErrorDomain, int(error.code == MediaError::None ? MediaError::Unknown : error.code),
          error.description};
}

QBOpenCaptionExportError QBOpenCaptionExportError::fromFile(const QString& description) {
  return {kQBOpenCaptionFileErrorDomain, 1, description};
}

// The English description doubles as the translation key, so it must match the catalogue text
// exactly; with no translation installed it comes back unchanged.
QBOpenCaptionExportError QBOpenCaptionVideoExporter::errorWithCode(int code, const QString& description) {
  return {kQBOpenCaptionVideoExporterErrorDomain, code,
          QCoreApplication::translate("QBOpenCaptionVideoExporter", description.toUtf8().constData())};
}

// --- Lifecycle ---

namespace {

// A steady clock, so changes to the system time cannot distort the measured durations or the
// progress throttle. Only differences between two readings mean anything.
double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Removes a file, a symbolic link (never what it points to) or a folder with its contents.
void removeItem(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  // The link test has to come first: isDir follows links, and a link to a folder would otherwise
  // have its target's contents deleted.
  if (info.isSymLink() || info.isFile()) {
    QFile::remove(path);
  } else if (info.isDir()) {
    QDir(path).removeRecursively();
  }
}

}  // namespace

QBOpenCaptionVideoExporter::QBOpenCaptionVideoExporter(QBCaptionsManager& manager) : manager_(manager) {}

// The export thread uses this object's members, so it has to end before they are destroyed.
// Cancelling first keeps the wait short.
QBOpenCaptionVideoExporter::~QBOpenCaptionVideoExporter() {
  cancel();
  waitUntilDone();
}

void QBOpenCaptionVideoExporter::waitUntilDone() {
  thread_.join();
}

// --- Snapshot ---

bool QBOpenCaptionVideoExporter::prepareSnapshotForKind(QBOpenCaptionExportKind kind, QBOpenCaptionExportError* error) {
  const auto fail = [error](int code, const char* text) {
    if (error) *error = errorWithCode(code, QString::fromUtf8(text));
    return false;
  };
  AppState& ad = manager_.ad();
  pages_.clear();
  if (ad.captionPages()) {
    // The order of the list is kept, and captionPageAtTime bisects over it, so the pages must come
    // in ascending frame order.
    for (const QBCaptionPagePtr& page : *ad.captionPages()) {
      if (page) pages_.push_back({page->uuid(), page->startFrame(), page->endFrame(), page->openTiming()});
    }
  }
  if (pages_.empty()) return fail(3, "This file has no captions to export.");

  const QBFilePtr& file = ad.currentFile();
  asset_ = file ? file->asset() : nullptr;
  const auto tracks = asset_ ? asset_->tracksWithMediaType(MediaType::Video) : std::vector<AssetTrackPtr>{};
  if (tracks.empty() || !tracks.front()) return fail(2, "This file has no video track to export.");
  const AssetTrack& video = *tracks.front();
  const QSizeF size = frameSizeForTrack(video.naturalSize, video.preferredTransform);
  // Sides are even by now, so a side below 2 is exactly 0.
  if (size.width() < 2 || size.height() < 2) return fail(2, "This file's video track has no usable frame size.");
  frameSize_ = QSize(int(size.width()), int(size.height()));

  // Two clocks are kept: page frames are counted in the file's own frame duration, while output
  // frames are spaced by the generated one.
  frameDuration_ = file->videoFrameDuration();
  duration_ = asset_->duration();
  frameRate_ = std::isfinite(video.nominalFrameRate) && video.nominalFrameRate > 0 ? video.nominalFrameRate : 25.0;
  generatedFrameDuration_ = generatedFrameDurationForAsset(*asset_);
  const double seconds = duration_.isNumeric() ? duration_.seconds() : 0.0;
  const double frameSeconds = generatedFrameDuration_.seconds();
  // Ten seconds at 1001/30000 s a frame is 299.7, hence 300 frames. A duration that is not numeric
  // gives 0, which the PNG writer reports as code 4.
  generatedFrameCount_ = seconds > 0 && frameSeconds > 0 ? int64_t(std::llround(seconds / frameSeconds)) : 0;
  totalFrameEstimate_ =
      kind == QBOpenCaptionExportKind::BurnedIn ? int64_t(std::llround(frameRate_ * seconds)) : generatedFrameCount_;
  if (totalFrameEstimate_ < 2) totalFrameEstimate_ = 1;

  // The export draws with a copy that no later style edit reaches, laid out by an engine of its own.
  const QBOpenCaptionTemplatePtr source = manager_.openCaptionTemplate();
  QBOpenCaptionTemplatePtr style = source ? source->copy() : nullptr;
  openTemplate_ = style;
  bakesByPageUUID_.clear();
  const double bakeStart = secondsNow();
  if (style) {
    QBOpenCaptionLayoutEngine scratchEngine(manager_);
    scratchEngine.setTemplateOverride(style);
    const QBOpenCaptionRenderer scratchRenderer(scratchEngine);
    // The list can be dereferenced without a check because pages_ would be empty, and the function
    // would have returned, had it been null.
    for (const QBCaptionPagePtr& page : *ad.captionPages()) {
      if (!page || page->uuid().isEmpty()) continue;
      // A page without a bake gets no entry, and captionImageAtTime then shows no caption for it.
      if (QBOpenCaptionPageBakePtr bake = scratchRenderer.bakeCaptionPage(*page, *style, size))
        bakesByPageUUID_.insert(page->uuid(), std::move(bake));
    }
  }
  bakeSeconds_ = secondsNow() - bakeStart;
  // The cache must not outlive a snapshot: an equal frame state would otherwise return a picture
  // drawn with the previous style or size.
  lastFrameState_.reset();
  lastCaptionImage_.reset();
  return true;
}

// --- Caption pictures ---

int64_t QBOpenCaptionVideoExporter::frameForTime(MediaTime time) const {
  constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  if (!frameDuration_.isNumeric() || frameDuration_.value <= 0 || !time.isNumeric()) return kNone;
  const MediaTime scaled = time.convertScale(frameDuration_.timescale, MediaTime::Rounding::TowardNegativeInfinity);
  const int64_t v = scaled.value;
  const int64_t d = frameDuration_.value;
  // Integer division truncates toward zero, so negative values are handled apart to round down:
  // with d = 1001, v = -1 gives frame -1 and v = -1002 gives -2.
  return v >= 0 ? v / d : -((-v + d - 1) / d);
}

const QBOpenCaptionVideoExporter::Page* QBOpenCaptionVideoExporter::captionPageAtTime(MediaTime time) const {
  const int64_t frame = frameForTime(time);
  if (frame == std::numeric_limits<int64_t>::max()) return nullptr;
  size_t low = 0;
  size_t high = pages_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const Page& page = pages_[mid];
    const int64_t start = page.timing ? page.timing->extentStartFrame : page.startFrame;
    const int64_t end = page.timing ? page.timing->extentEndFrame : page.endFrame;
    // Ranges are half-open: the end frame already belongs to whatever follows, so pages that touch
    // do not overlap. A frame in a gap ends the search with nullptr.
    if (frame < start) {
      high = mid;
    } else if (frame >= end) {
      low = mid + 1;
    } else {
      return &page;
    }
  }
  return nullptr;
}

// Returning the same pointer while the state is unchanged is what lets runPngSequence compare
// pictures by address and encode a run once. Calls change the cache, so they must not overlap.
QBOpenCaptionImagePtr QBOpenCaptionVideoExporter::captionImageAtTime(MediaTime time) {
  const Page* page = captionPageAtTime(time);
  const auto bake = page && !page->uuid.isEmpty() ? bakesByPageUUID_.constFind(page->uuid) : bakesByPageUUID_.cend();
  if (bake == bakesByPageUUID_.cend() || !*bake || !openTemplate_) {
    lastFrameState_.reset();
    lastCaptionImage_.reset();
    return nullptr;
  }
  // Timing is evaluated in whole milliseconds: frame 1 at 1001/30000 s is 33.37 ms and becomes 33.
  const int64_t ms = time.convertScale(1000, MediaTime::Rounding::HalfAwayFromZero).value;
  QBOpenCaptionFrameState state = (*bake)->frameStateWithTiming(page->timing.get(), ms);
  if (lastFrameState_ && *lastFrameState_ == state) return lastCaptionImage_;
  QBOpenCaptionImage image =
      QBOpenCaptionRenderer::imageForBake(bake->get(), &state, openTemplate_.get(), QSizeF(frameSize_));
  // A null picture is cached with its state too, so a failed drawing is not retried until the
  // state changes.
  lastCaptionImage_ = image.isNull() ? nullptr : std::make_shared<const QBOpenCaptionImage>(std::move(image));
  lastFrameState_ = std::move(state);
  return lastCaptionImage_;
}

// --- Running and finishing ---

void QBOpenCaptionVideoExporter::exportKind(QBOpenCaptionExportKind kind, const QString& path, Progress progress,
                                            Completion completion) {
  // Blocks the caller until an earlier run has ended, since everything below overwrites members
  // that run reads. The cancel flag is cleared only afterwards, so a cancel made before this call
  // does not carry over.
  waitUntilDone();
  kind_ = kind;
  outputPath_ = QFileInfo(path).absoluteFilePath();
  cancelled_.store(false);
  framesWritten_.store(0);
  picturePool_.reset();
  exportStart_ = secondsNow();
  QBOpenCaptionExportError error;
  if (!prepareSnapshotForKind(kind, &error)) {
    if (completion) completion(false, error);
    return;
  }
  // Stored before the thread starts, because finish moves it out on that thread.
  completion_ = std::move(completion);
  thread_ = OwnedThread(QStringLiteral("open caption export"), [this, progress = std::move(progress)] { run(progress); });
}

void QBOpenCaptionVideoExporter::run(Progress progress) {
  // What was at the chosen place goes first (the save dialog confirmed replacing it); the output is
  // written under a hidden sibling name and takes the chosen name only once complete, so a process
  // that dies leaves no half file there.
  removeItem(outputPath_);
  const QFileInfo target(outputPath_);
  // For clip.mp4 and process 123 this is .clip.mp4.partial-123. Staying in the target's folder
  // lets the final rename work without copying between volumes.
  partialPath_ = target.dir().filePath(QStringLiteral(".%1.partial-%2").arg(target.fileName()).arg(
      QCoreApplication::applicationPid()));
  removeItem(partialPath_);
  const QBOpenCaptionExportError error = kind_ == QBOpenCaptionExportKind::PngSequence
                                             ? runPngSequence(partialPath_, progress)
                                             : runMovie(partialPath_, progress);
  // The reader and writer are gone, and with them every hold on a pooled picture: an idle
  // exporter keeps no frame memory.
  if (picturePool_) picturePool_->releaseFree();
  bool success = !error.isError();
  QBOpenCaptionExportError result = error;
  // A failed rename turns a finished export into a failure, and finish then deletes the partial
  // output.
  if (success && !QDir().rename(partialPath_, outputPath_)) {
    success = false;
    result = QBOpenCaptionExportError::fromFile(QStringLiteral("Cannot move the export to %1").arg(outputPath_));
  }
  finish(success, result);
}

void QBOpenCaptionVideoExporter::finish(bool success, const QBOpenCaptionExportError& error) {
  const double elapsed = secondsNow() - exportStart_;
  const int64_t written = framesWritten_.load();
  const double fps = elapsed > 0 ? double(written) / elapsed : 0.0;
  const double realtime = fps > 0 && frameRate_ > 0 ? fps / frameRate_ : 0.0;
  qInfo().noquote() << QString::asprintf(
      "open caption export kind %ld %s: %.0fx%.0f, %ld pages baked in %.2fs, %ld frames in %.2fs -> %.1f fps, "
      "source %.2f fps, %.2fx realtime",
      long(kind_), success ? "OK" : "FAILED", double(frameSize_.width()), double(frameSize_.height()),
      long(bakesByPageUUID_.size()), bakeSeconds_, long(written), elapsed, fps, frameRate_, realtime);
  // Needed only on failure; after success the partial name has already been renamed away.
  if (!success) removeItem(partialPath_);
  Completion completion = std::move(completion_);
  completion_ = nullptr;
  // The posted function captures no pointer to the exporter, so it can still run after the
  // exporter is destroyed.
  MainQueue::post([completion = std::move(completion), success, error] {
    if (completion) completion(success, error);
  });
}

// The caller owns lastReport and must guard it if several threads report, as the PNG tasks do with
// their lock. Reports that come too soon are dropped, not delayed, so a final 1.0 may never
// arrive; completion is the signal that the export has ended.
void QBOpenCaptionVideoExporter::reportProgress(const Progress& progress, double fraction, double* lastReport) {
  if (!progress) return;
  const double now = secondsNow();
  if (now - *lastReport < 0.05) return;
  *lastReport = now;
  const double value = std::min(1.0, fraction);
  MainQueue::post([progress, value] { progress(value); });
}
