// The timeline manager's pictures of frames: the thumbnails of the boundary and shot-change
// popovers and the seam previews' full frames, over the open file and the player.

#include "timeline/QBTimelineManager.h"

#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "platform/media/MediaPlayer.h"
#include "state/AppState.h"
#include "state/ViewingModes.h"
#include "timeline/BoundarySnapping.h"
#include "timeline/ShotChangePopover.h"
#include "timeline/TimelineFrameImages.h"
#include "timeline/TimelineItemViews.h"
#include "timeline/TimelineNeighbours.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Answers what the frame-image generator asks about the open file, the player and the visible
// stretch of timeline, reading the manager's state afresh on each call instead of keeping copies.
// The generator is built on first use and shared by the shot-change popover, the boundary prefetch
// and the seam previews. Warming a seam is the one path here that writes to the pages: it applies
// each nearby split to learn which frames it would show, puts the current split back, then hands
// the collected frames to the generator.
struct QBTimelineManager::FrameImagesHost : TimelineFrameImagesHost {
  explicit FrameImagesHost(QBTimelineManager* manager) : m(manager) {}
  QBTimelineManager* m;

  AppState* ad() const { return m->ad_; }
  MediaAssetPtr currentAsset() const override {
    if (!ad() || !ad()->player() || !ad()->player()->currentItem()) return nullptr;
    return ad()->player()->currentItem()->asset();
  }
  MediaTime timeForFrame(int64_t frame) const override {
    return ad() ? ad()->convertFramesToCMTime(frame) : MediaTime::invalid();
  }
  QSize dualPreviewPixelSize() const override {
    QBCaptionLayer* layer = ad() && ad()->captionsManager() ? ad()->captionsManager()->captionLayer() : nullptr;
    if (!layer) return {};
    // The layer's frame is in points; its contents scale turns that into whole pixels. With no
    // layer the size stays empty.
    const double scale = layer->contentsScale();
    return QSize(int(std::lround(layer->frame().width() * scale)), int(std::lround(layer->frame().height() * scale)));
  }
  bool hasOpenFile() const override { return ad() && ad()->currentFile(); }
  bool isPlaying() const override { return m->isPlaying(); }
  bool isCaptionsMode() const override { return ad() && viewing::isModeCaptions(ad()->currentMode()); }
  std::pair<int64_t, int64_t> visibleFrameRange() const override {
    // The last frame lies before the first, which makes this an empty range.
    if (!ad() || !m->surface_) return {0, -1};
    // The origin is the timeline's offset in the window, so its negative is the x at the window's
    // left edge. An origin of -250.5 gives a start of 250; with 800 points visible on a timeline
    // 900 wide, the end is cut from 1050 to 900.
    const double start = std::floor(-m->surface_->origin());
    const double end = std::min(start + m->surface_->visibleWidth(), m->surface_->width());
    return {ad()->convertMillisecondsToFrames(ad()->convertPointsToMilliseconds(start)),
            ad()->convertMillisecondsToFrames(ad()->convertPointsToMilliseconds(end))};
  }
  std::vector<std::pair<int64_t, int64_t>> captionPageFrames() const override {
    std::vector<std::pair<int64_t, int64_t>> frames;
    if (!ad() || !ad()->captionPages()) return frames;
    frames.reserve(ad()->captionPages()->size());
    for (const QBCaptionPagePtr& page : *ad()->captionPages()) frames.emplace_back(page->startFrame(), page->endFrame());
    return frames;
  }
  std::vector<int64_t> shotChangeFrames() const override {
    std::vector<int64_t> cuts;
    if (!ad() || !ad()->shotChangeFrames()) return cuts;
    // The marker -1 (detection found none) is no cut.
    std::copy_if(ad()->shotChangeFrames()->begin(), ad()->shotChangeFrames()->end(), std::back_inserter(cuts),
                 [](qint64 f) { return f >= 0; });
    return cuts;
  }
};

TimelineFrameImages* QBTimelineManager::frameImages() {
  if (!frameImages_) {
    // The generator is given a bare pointer to the host, so the manager holds the owning one.
    frameImagesHost_ = std::make_shared<FrameImagesHost>(this);
    frameImages_ = new TimelineFrameImages(frameImagesHost_.get(), this);
    connect(frameImages_, &TimelineFrameImages::dualPreviewFrameStored, this,
            &QBTimelineManager::dualPreviewFrameDelivered);
  }
  return frameImages_;
}

void QBTimelineManager::schedulePrecacheOfVisibleBoundaryThumbnails() {
  frameImages()->schedulePrecacheOfVisibleBoundaryThumbnails();
}

void QBTimelineManager::prefetchThumbnailsForBoundaryFrame(qint64 frame) {
  frameImages()->validatedThumbnailGenerator();
  frameImages()->prefetchThumbnailsForBoundaryFrame(frame);
}

ShotChangePopover* QBTimelineManager::shotChangePopover() {
  if (!shotChangePopover_) {
    shotChangePopover_ = new ShotChangePopover(frameImages(), this);
    // The cut's x (frame times points per frame) on the top of its line view.
    shotChangePopover_->setAnchorResolver([this](QObject* lineView, int64_t frame) {
      // An object of another kind, or none, casts to null and the anchor falls back to y 0.
      const auto* view = qobject_cast<QBTimelineItemView*>(lineView);
      const double top = view ? view->frame().y() + view->frame().height() : 0;
      return QPointF(double(frame) * double(ad_ ? ad_->pointsPerFrame() : 0), top);
    });
  }
  return shotChangePopover_;
}

void QBTimelineManager::showShotChangePopoverFromView(QObject* lineView, qint64 frame) {
  shotChangePopover()->showFromView(lineView, frame);
}

void QBTimelineManager::updateShotChangePopoverForFrame(qint64 frame) { shotChangePopover()->updateForFrame(frame); }

void QBTimelineManager::dismissShotChangePopover() {
  // Nothing to dismiss before the first popover.
  if (shotChangePopover_) shotChangePopover_->dismiss();
}

void QBTimelineManager::warmDualPreviewForSeamLeftPage(const QBCaptionPagePtr& left, const QBCaptionPagePtr& right) {
  if (!ad_ || !left || !right) return;
  // The states are computed once, from the pages as they stand, before the loop below starts
  // moving the seam.
  const std::vector<boundarysnap::SeamSnapState> states = sharedBoundarySnapStatesForLeftPage(left, right);
  if (states.empty()) return;
  const auto apply = [&](const boundarysnap::SeamSnapState& state) { applySharedBoundarySnapState(state, left, right); };
  std::vector<int64_t> frames;
  const auto noteSeam = [&](std::vector<int64_t>& into) {
    // A page's end frame is exclusive, so the last picture of the left page is the one before it.
    // A left page ending at 120 and a right page starting at 122 note frames 119 and 122. An end
    // of 0 has no earlier frame.
    if (left->endFrame() > 0) into.push_back(left->endFrame() - 1);
    into.push_back(right->startFrame());
  };
  const boundarysnap::SeamSnapState* unchanged = nullptr;
  for (const boundarysnap::SeamSnapState& state : states) {
    // Delta 0 is the split the pages have now. It is remembered, not applied here, and the pointer
    // holds because the list does not change during the loop.
    if (state.delta == 0) unchanged = &state;
    // Only splits up to three steps to either side are warmed.
    if (state.delta == 0 || state.delta < -3 || state.delta > 3) continue;
    apply(state);
    noteSeam(frames);
  }
  // The loop leaves the pages in the last split it tried. The current one must go back before the
  // seam is read again below.
  if (unchanged) apply(*unchanged);
  // The seam as it stands first: a drag shows it before any split.
  std::vector<int64_t> current;
  noteSeam(current);
  frames.insert(frames.begin(), current.begin(), current.end());
  frameImages()->generateDualPreviewFrames(frames);
}
