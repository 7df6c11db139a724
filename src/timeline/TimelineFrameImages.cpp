/*
 * Makes, stores and hands out pictures of video frames for two uses, thumbnails and dual previews,
 * through one shared path. A caller's frame list first passes a validation step, which rebuilds
 * the generator and empties the store if the asset changed, then request, which sends on only
 * frames neither stored nor pending. Finished pictures come back through the generator's signal,
 * go into the store and are announced. A delayed sweep feeds the same path with the boundaries on
 * screen, after cancelling older work.
 */
#include "timeline/TimelineFrameImages.h"

#include "timeline/BoundaryPopoverLayout.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcTimelineThumbnails, "nivora.timeline.thumbnails", QtInfoMsg)

namespace framesweep {

// Boundaries are tested against the range, but the frame before one may fall just outside it. For
// the range 10 to 20, pages (9, 15) and (21, 30) and a cut at 20, the result is 14, 15, 19, 20: 9
// is out of range and the page at 21 ends the walk. Stopping there relies on pages being in order.
// Repeated frames are kept, as request filters them.
std::vector<int64_t> sweepFrames(int64_t first, int64_t last, const std::vector<std::pair<int64_t, int64_t>>& pages,
                                 const std::vector<int64_t>& shotChanges) {
  std::vector<int64_t> frames;
  auto add = [&](int64_t f) {
    if (f < first || f > last) return;
    if (f > 0) frames.push_back(f - 1);
    frames.push_back(f);
  };
  for (const auto& [start, end] : pages) {
    if (end < first) continue;
    if (start > last) break;
    add(start);
    add(end);
  }
  for (int64_t cut : shotChanges) add(cut);
  return frames;
}

}  // namespace framesweep

// One kind of picture: its generator, the asset and size it was made for, its store and the frames
// asked for.
struct TimelineFrameImages::Kind {
  std::unique_ptr<FrameImageGenerator> generator;
  MediaAsset* asset = nullptr;  // identity only
  QSize size;
  // The store and the pending set belong to the owning TimelineFrameImages; a Kind only points at
  // them, so they must outlive it.
  QBFrameImageStore* cache = nullptr;
  std::set<int64_t>* pending = nullptr;
  bool dual = false;
};

namespace {

const char* resultName(FrameImageGenerator::Status status) {
  switch (status) {
    case FrameImageGenerator::Status::Succeeded: return "0";
    case FrameImageGenerator::Status::Failed: return "1";
    case FrameImageGenerator::Status::Cancelled: return "2";
  }
  return "1";
}

}  // namespace

TimelineFrameImages::TimelineFrameImages(TimelineFrameImagesHost* host, QObject* parent)
    : QObject(parent), host_(host), thumbnails_(std::make_unique<Kind>()), dualPreviews_(std::make_unique<Kind>()) {
  thumbnails_->cache = &thumbnailCache_;
  thumbnails_->pending = &thumbnailPending_;
  dualPreviews_->cache = &dualPreviewCache_;
  dualPreviews_->pending = &dualPreviewPending_;
  dualPreviews_->dual = true;
}

TimelineFrameImages::~TimelineFrameImages() {
  sweep_.cancel();
  // Done while the stores and pending sets still exist, because resetKind writes to both.
  resetKind(*thumbnails_);
  resetKind(*dualPreviews_);
}

QSizeF TimelineFrameImages::thumbnailSize() const {
  const MediaAssetPtr asset = host_->currentAsset();
  std::optional<QSizeF> upright;
  if (asset && !asset->loadError().isError()) {
    const auto videos = asset->tracksWithMediaType(MediaType::Video);
    if (!videos.empty()) {
      const int rotation = videos.front()->preferredTransform.rotationDegreesClockwise();
      const QSizeF natural = videos.front()->naturalSize;
      // A quarter turn swaps the sides: a 1920 x 1080 track rotated by 90 degrees counts as 1080 x
      // 1920.
      upright = (rotation == 90 || rotation == 270) ? natural.transposed() : natural;
    }
  }
  return boundarypopover::thumbnailSize(upright);
}

void TimelineFrameImages::resetKind(Kind& kind) {
  if (kind.generator) {
    // Nothing it still delivers may reach the new store.
    kind.generator->disconnect(this);
    kind.generator.reset();
  }
  kind.asset = nullptr;
  kind.size = QSize();
  kind.cache->removeAllImages();
  kind.pending->clear();
}

void TimelineFrameImages::connectGenerator(Kind& kind, const char* what) {
  FrameImageGenerator* generator = kind.generator.get();
  // Capturing kind by reference holds because each Kind is allocated once in the constructor and
  // kept as long as this object. The generator pointer is captured only to be compared.
  connect(generator, &FrameImageGenerator::frameGenerated, this,
          [this, &kind, generator, what](qint64 frame, const QImage& image, FrameImageGenerator::Status status) {
            if (kind.generator.get() != generator) return;  // a replaced generator
            qCInfo(lcTimelineThumbnails).noquote()
                << QStringLiteral("QBThumb %1completion: frame %2 result %3 error %4")
                       .arg(QLatin1String(what))
                       .arg(frame)
                       .arg(QLatin1String(resultName(status)))
                       .arg(status == FrameImageGenerator::Status::Failed ? QStringLiteral("could not make the picture")
                                                                          : QStringLiteral("(null)"));
            // Erased whatever the outcome, so a failed or cancelled frame can be asked for again.
            kind.pending->erase(frame);
            if (status != FrameImageGenerator::Status::Succeeded || image.isNull()) return;
            // Stored before the signal, since the popover reads the store from its slot.
            kind.cache->setImage(image, frame, QBFrameImageStore::costOfImage(image));
            if (kind.dual) {
              emit dualPreviewFrameStored(frame);
            } else {
              emit thumbnailStored(frame);
            }
          });
}

FrameImageGenerator* TimelineFrameImages::validatedThumbnailGenerator() {
  Kind& kind = *thumbnails_;
  const MediaAssetPtr asset = host_->currentAsset();
  if (!asset) {
    resetKind(kind);
    return nullptr;
  }
  // The size needs no check of its own here, as it is derived from the asset.
  if (!kind.generator || kind.asset != asset.get()) {
    resetKind(kind);
    const QSizeF size = thumbnailSize();
    // Fractions are cut off, not rounded: a width of 355.6 becomes 355.
    kind.size = QSize(int(size.width()), int(size.height()));
    kind.generator = std::make_unique<FrameImageGenerator>(asset, kind.size);
    kind.asset = asset.get();
    connectGenerator(kind, "");
    qCInfo(lcTimelineThumbnails).noquote()
        << QStringLiteral("QBThumb generator created: size {%1, %2}").arg(size.width()).arg(size.height());
  }
  return kind.generator.get();
}

FrameImageGenerator* TimelineFrameImages::validatedDualPreviewGenerator() {
  Kind& kind = *dualPreviews_;
  const MediaAssetPtr asset = host_->currentAsset();
  if (!asset) {
    resetKind(kind);
    return nullptr;
  }
  const QSize pixels = host_->dualPreviewPixelSize();
  // Unlike thumbnails, these also depend on the host's pixel size, so a resize discards every
  // stored preview.
  if (!kind.generator || kind.asset != asset.get() || kind.size != pixels) {
    resetKind(kind);
    kind.generator = std::make_unique<FrameImageGenerator>(asset, pixels);
    kind.asset = asset.get();
    kind.size = pixels;
    connectGenerator(kind, "dual ");
  }
  return kind.generator.get();
}

QImage TimelineFrameImages::cachedThumbnailForFrame(int64_t frame) { return thumbnailCache_.imageForFrame(frame); }

void TimelineFrameImages::request(Kind& kind, const std::vector<int64_t>& frames, const char* what) {
  if (!kind.generator) return;
  std::vector<FrameImageGenerator::Request> requests;
  for (int64_t frame : frames) {
    // The look-up also refreshes the frame's recency.
    if (!kind.cache->imageForFrame(frame).isNull() || kind.pending->count(frame)) continue;
    const MediaTime time = host_->timeForFrame(frame);
    // Skipped before it is marked pending; otherwise no delivery would ever clear it and later
    // requests would pass it over.
    if (!time.isValid()) continue;
    kind.pending->insert(frame);
    requests.push_back({frame, time});
  }
  if (requests.empty()) return;
  qCInfo(lcTimelineThumbnails).noquote() << QStringLiteral("QBThumb %1request: %2 frames, first %3")
                                                .arg(QLatin1String(what))
                                                .arg(requests.size())
                                                .arg(frames.front());
  kind.generator->generate(std::move(requests));
}

void TimelineFrameImages::generateThumbnailsForFrames(const std::vector<int64_t>& frames) {
  // Validation comes first because it may empty the store and pending set that request consults.
  // Without an asset it leaves no generator, and request then does nothing.
  validatedThumbnailGenerator();
  request(*thumbnails_, frames, "");
}

void TimelineFrameImages::generateDualPreviewFrames(const std::vector<int64_t>& frames) {
  validatedDualPreviewGenerator();
  request(*dualPreviews_, frames, "dual ");
}

void TimelineFrameImages::prefetchThumbnailsForBoundaryFrame(int64_t frame) {
  generateThumbnailsForFrames(boundarypopover::prefetchFrames(frame));
}

void TimelineFrameImages::schedulePrecacheOfVisibleBoundaryThumbnails() {
  // Cancelled before the playing check, so a call during playback also drops a sweep that was
  // waiting.
  sweep_.cancel();
  if (host_->isPlaying()) return;
  sweep_ = MainQueue::after(sweepDelayMs, this, [this] { precacheVisibleBoundaryThumbnails(); });
}

void TimelineFrameImages::precacheVisibleBoundaryThumbnails() {
  // Checked when the timer fires as well, since playback may have started or the file closed
  // during the delay.
  if (!host_->hasOpenFile() || host_->isPlaying() || !host_->isCaptionsMode()) return;
  const auto [first, last] = host_->visibleFrameRange();
  FrameImageGenerator* generator = validatedThumbnailGenerator();
  qCInfo(lcTimelineThumbnails).noquote() << QStringLiteral("QBThumb sweep: cancelling generator queue (pending %1) frames %2-%3")
                                                .arg(thumbnailPending_.size())
                                                .arg(first)
                                                .arg(last);
  // The backlog goes first, so the frames on screen come next.
  if (generator) generator->cancelAll();
  // Without this, visible frames from the cancelled backlog would still count as pending and be
  // left out of the new request.
  thumbnailPending_.clear();
  generateThumbnailsForFrames(
      framesweep::sweepFrames(first, last, host_->captionPageFrames(), host_->shotChangeFrames()));
}

#include "moc_TimelineFrameImages.cpp"
