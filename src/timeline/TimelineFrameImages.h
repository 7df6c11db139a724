#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/media/FrameImageGenerator.h"
#include "platform/system/MainQueue.h"
#include "timeline/QBFrameImageStore.h"

// What the timeline's frame pictures need to know of the open file and the player.
class TimelineFrameImagesHost {
 public:
  virtual ~TimelineFrameImagesHost() = default;
  // The asset of the player's current item; none without one.
  virtual MediaAssetPtr currentAsset() const = 0;
  // A frame's start on the media's timeline; invalid without a usable frame duration.
  virtual MediaTime timeForFrame(int64_t frame) const = 0;
  // The caption layer's size in pixels (its bounds times its scale), the seam previews' size.
  virtual QSize dualPreviewPixelSize() const = 0;
  // The sweep runs only with an open file, a stopped player and the application in captions mode.
  virtual bool hasOpenFile() const = 0;
  virtual bool isPlaying() const = 0;
  virtual bool isCaptionsMode() const = 0;
  // The frames on screen, first and last.
  virtual std::pair<int64_t, int64_t> visibleFrameRange() const = 0;
  // The caption pages' start and end frames, in page order.
  virtual std::vector<std::pair<int64_t, int64_t>> captionPageFrames() const = 0;
  // The shot changes, ascending (none for the no-shot-changes marker).
  virtual std::vector<int64_t> shotChangeFrames() const = 0;
};

namespace framesweep {
// The frames a sweep caches: each boundary in [first, last] adds f − 1 (when f > 0) and f; the
// pages' starts and ends (pages that end before the range are passed over, the walk stops at the
// first that starts after it), then the shot changes.
std::vector<int64_t> sweepFrames(int64_t first, int64_t last, const std::vector<std::pair<int64_t, int64_t>>& pages,
                                 const std::vector<int64_t>& shotChanges);
}  // namespace framesweep

// The timeline's pictures of frames: the popovers' thumbnails and the seam previews' full frames,
// each with its own generator, store and set of frames asked for. A generator lives as long as the
// player's asset (and, for the previews, the caption layer's pixel size); a new one empties its
// store. Requests skip frames that are stored or pending. Deliveries from a generator that has
// been replaced are dropped, so a frame of the old file never lands in the new store.
class TimelineFrameImages : public QObject {
  Q_OBJECT

 public:
  static constexpr uint64_t thumbnailCostLimit = 104857600;
  static constexpr uint64_t dualPreviewCostLimit = 134217728;
  static constexpr int sweepDelayMs = 350;

  explicit TimelineFrameImages(TimelineFrameImagesHost* host, QObject* parent = nullptr);
  ~TimelineFrameImages() override;

  // The thumbnails' size in points, from the current asset's upright video (356 x 200 without).
  QSizeF thumbnailSize() const;

  // Thumbnails.
  FrameImageGenerator* validatedThumbnailGenerator();
  QImage cachedThumbnailForFrame(int64_t frame);
  void generateThumbnailsForFrames(const std::vector<int64_t>& frames);
  void prefetchThumbnailsForBoundaryFrame(int64_t frame);
  // A sweep of the visible boundaries once the timeline has been still for 0.35 s (never while
  // playing); a newer schedule replaces the older.
  void schedulePrecacheOfVisibleBoundaryThumbnails();
  bool isPrecacheScheduled() const { return sweep_.isPending(); }
  void precacheVisibleBoundaryThumbnails();
  QBFrameImageStore& thumbnailCache() { return thumbnailCache_; }
  const std::set<int64_t>& thumbnailFramesPending() const { return thumbnailPending_; }

  // Seam previews.
  FrameImageGenerator* validatedDualPreviewGenerator();
  void generateDualPreviewFrames(const std::vector<int64_t>& frames);
  QBFrameImageStore& dualPreviewCache() { return dualPreviewCache_; }
  const std::set<int64_t>& dualPreviewFramesPending() const { return dualPreviewPending_; }

 signals:
  // A picture was stored (on the main thread, after the store).
  void thumbnailStored(qint64 frame);
  void dualPreviewFrameStored(qint64 frame);

 private:
  struct Kind;
  void request(Kind& kind, const std::vector<int64_t>& frames, const char* what);
  void connectGenerator(Kind& kind, const char* what);
  void resetKind(Kind& kind);

  TimelineFrameImagesHost* host_;
  QBFrameImageStore thumbnailCache_{thumbnailCostLimit};
  QBFrameImageStore dualPreviewCache_{dualPreviewCostLimit};
  std::set<int64_t> thumbnailPending_;
  std::set<int64_t> dualPreviewPending_;
  std::unique_ptr<Kind> thumbnails_;
  std::unique_ptr<Kind> dualPreviews_;
  MainQueue::Token sweep_;
};
