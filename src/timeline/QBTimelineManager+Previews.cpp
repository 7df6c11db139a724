// The timeline manager's previews of a caption boundary: thumbnails with the caption composited
// over them, the dual preview of a word seam in the caption layer, and the boundary popover.

#include "timeline/QBTimelineManager.h"

#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "state/AppState.h"
#include "timeline/BoundaryPopover.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/TimelineFrameImages.h"

#include <QPainter>

// Composites captions over thumbnails and drives two displays of a boundary: the dual preview in
// the shared caption layer and a popover. A dual preview request records the two wanted frames,
// shows whichever are cached and starts generation if one is missing. Each delivered frame then
// either completes a pending activation or refreshes the half that still wants it. The popover is
// created on first use and puts its questions about captions and frames to the manager through the
// host declared here.
struct QBTimelineManager::PreviewHost : BoundaryPopoverHost {
  explicit PreviewHost(QBTimelineManager* manager) : m(manager) {}
  QBTimelineManager* m;

  QImage compositeThumbnail(const QImage& image, const QBCaptionPagePtr& page) const override {
    return m->compositeThumbnail(image, page);
  }
  QBCaptionSettingsPtr captionSettings() const override {
    // The conditional yields a temporary QBFilePtr, and binding it to a const reference keeps it
    // alive until the function returns.
    const QBFilePtr& file = m->ad_ ? m->ad_->currentFile() : nullptr;
    return file ? file->captionSettings() : nullptr;
  }
  QBCaptionStatsPtr captionStats() const override { return m->ad_ ? m->ad_->captionStats() : nullptr; }
  MediaTime frameDuration() const override { return m->frameDuration(); }
  bool isCaptionTypeOpen() const override {
    return m->ad_ && m->ad_->captionsManager() && m->ad_->captionsManager()->isCaptionTypeOpen();
  }
};

// Without a picture, a page or a captions manager the input comes back unchanged, so callers can
// use the result without checking for captions. Otherwise the picture is painted first and the
// caption over it, at the same pixel size.
QImage QBTimelineManager::compositeThumbnail(const QImage& image, const QBCaptionPagePtr& page) const {
  if (image.isNull() || !page) return image;
  QBCaptionsManager* captions = ad_ ? ad_->captionsManager() : nullptr;
  if (!captions) return image;
  const QSizeF size = image.size();
  QImage composite(image.size(), QImage::Format_ARGB32_Premultiplied);
  // A QImage built from a size starts with undefined pixels, which would show through wherever the
  // picture is transparent.
  composite.fill(Qt::transparent);
  QPainter painter(&composite);
  painter.drawImage(QPointF(0, 0), image);
  if (captions->isCaptionTypeOpen()) {
    // The page's still image at rest over a transparent frame of the thumbnail's size.
    OpenCaptionEngine* engine = captions->openLayoutEngine();
    QRectF block;
    const QImage caption = engine ? engine->newImageForCaptionPage(page, size, 2.0, block) : QImage();
    if (!caption.isNull()) painter.drawImage(QRectF(QPointF(0, 0), size), caption);
  } else {
    // A layer of its own: the one over the video keeps its page and mode.
    QBCaptionLayer layer(captions);
    layer.setFrame(QRectF(QPointF(0, 0), size));
    // Height over width, so a 160 by 90 thumbnail gives 0.5625. The null check above rules out a
    // zero width.
    layer.setViewerAspectMultiplier(size.height() / size.width());
    layer.setDisplayMode(QBCaptionLayerDisplayModePage);
    layer.setCaptionPage(page);
    layer.drawInContext(painter, size);
  }
  // Painting has to end before the image is handed back, or the painter would still be active on
  // it while the return value is made.
  painter.end();
  return composite;
}

// --- The dual preview ---

QBCaptionLayer* QBTimelineManager::dualPreviewLayer() const {
  // Null without app state or a captions manager, so each caller tests the result.
  return ad_ && ad_->captionsManager() ? ad_->captionsManager()->captionLayer() : nullptr;
}

// The wanted frames are stored before anything else, because later deliveries are compared with
// them. The layer's display mode is left as it is; only maybeActivatePendingDualPreview changes
// it.
void QBTimelineManager::requestDualPreviewTopFrame(qint64 topFrame, qint64 bottomFrame) {
  dualPreviewWantedTopFrame_ = topFrame;
  dualPreviewWantedBottomFrame_ = bottomFrame;
  TimelineFrameImages* images = frameImages();
  images->validatedDualPreviewGenerator();
  QBFrameImageStore& cache = images->dualPreviewCache();
  const bool topCached = cache.contains(topFrame);
  const bool bottomCached = cache.contains(bottomFrame);
  QBCaptionLayer* layer = dualPreviewLayer();
  if (layer && (topCached || bottomCached)) {
    // The halves are set independently, so one that is not cached keeps its earlier image until
    // its frame is delivered. With 120 cached and 121 missing, the top changes at once and both
    // numbers go to the generator.
    if (topCached) layer->setTopPreviewImage(cache.imageForFrame(topFrame));
    if (bottomCached) layer->setBottomPreviewImage(cache.imageForFrame(bottomFrame));
    layer->setNeedsDisplay();
  }
  if (!topCached || !bottomCached) images->generateDualPreviewFrames({topFrame, bottomFrame});
}

// Only arms the switch: the mode changes when maybeActivatePendingDualPreview next runs with both
// wanted frames in the cache.
void QBTimelineManager::setDualPreviewActivationPending(bool pending) { dualPreviewActivationPending_ = pending; }

// Waits until both frames are cached, so the layer does not enter dual mode with one half still
// missing. Until then the pending flag stays set and the next delivery tries again.
void QBTimelineManager::maybeActivatePendingDualPreview() {
  if (!dualPreviewActivationPending_ || !frameImages_) return;
  QBFrameImageStore& cache = frameImages_->dualPreviewCache();
  if (!cache.contains(dualPreviewWantedTopFrame_) || !cache.contains(dualPreviewWantedBottomFrame_)) return;
  dualPreviewActivationPending_ = false;
  QBCaptionLayer* layer = dualPreviewLayer();
  // A non-null layer also proves that ad_ and its captions manager exist, which the unchecked
  // calls below rely on.
  if (!layer) return;
  layer->setDisplayMode(QBCaptionLayerDisplayModeDualPreview);
  layer->setTopPreviewImage(cache.imageForFrame(dualPreviewWantedTopFrame_));
  layer->setBottomPreviewImage(cache.imageForFrame(dualPreviewWantedBottomFrame_));
  layer->setHidden(false);
  // The open captions' own layer would cover the two halves.
  if (OpenCaptionEngine* open = ad_->captionsManager()->openLayoutEngine()) open->setLayerHidden(true);
  layer->setNeedsDisplay();
}

void QBTimelineManager::dualPreviewFrameDelivered(qint64 frame) {
  if (dualPreviewActivationPending_) {
    maybeActivatePendingDualPreview();
    return;
  }
  QBCaptionLayer* layer = dualPreviewLayer();
  if (!layer || layer->displayMode() != QBCaptionLayerDisplayModeDualPreview) return;
  // A frame the preview has moved past stays in the store for later and is not shown.
  const bool top = frame == dualPreviewWantedTopFrame_;
  // Two separate tests rather than an either-or, since the same frame may be wanted for both
  // halves and then fills both.
  const bool bottom = frame == dualPreviewWantedBottomFrame_;
  if (!top && !bottom) return;
  QBFrameImageStore& cache = frameImages_->dualPreviewCache();
  if (top) layer->setTopPreviewImage(cache.imageForFrame(frame));
  if (bottom) layer->setBottomPreviewImage(cache.imageForFrame(frame));
  layer->setNeedsDisplay();
}

// --- The boundary popover ---

BoundaryPopover* QBTimelineManager::boundaryPopover() {
  // The popover receives a bare pointer to the host, so the host is made first and previewHost_
  // must hold it for as long as the popover uses it.
  if (!boundaryPopover_) {
    previewHost_ = std::make_shared<PreviewHost>(this);
    boundaryPopover_ = new BoundaryPopover(frameImages(), previewHost_.get(), this);
  }
  return boundaryPopover_;
}

void QBTimelineManager::showBoundaryPopoverFromCaptionView(QBTimelineCaptionView* view, double edgeX,
                                                           qint64 leftFrame, qint64 rightFrame, double separation,
                                                           const QBCaptionPagePtr& leftPage,
                                                           const QBCaptionPagePtr& rightPage) {
  // The arrow's tip touches the top of the caption view at the edge.
  const double top = view ? view->frame().y() + view->frame().height() : 0;
  // Timeline y grows upwards, so the top is y plus height: a view at 10 with height 40 puts the
  // tip at 50.
  boundaryPopover()->show(QPointF(edgeX, top), leftFrame, rightFrame, separation, leftPage, rightPage);
}

// Tests the member instead of calling boundaryPopover(), so an update during a drag does not
// create a popover that was never shown.
void QBTimelineManager::layoutBoundaryPopoverContentForSeparation(double separation) {
  if (boundaryPopover_ && boundaryPopover_->isShown()) boundaryPopover_->layoutForSeparation(separation);
}

// Passes on both frames of the boundary, not just the left one, and does nothing while the popover
// is hidden.
void QBTimelineManager::updateBoundaryPopoverLeftFrame(qint64 leftFrame, qint64 rightFrame) {
  if (boundaryPopover_ && boundaryPopover_->isShown()) boundaryPopover_->updateFrames(leftFrame, rightFrame);
}

void QBTimelineManager::updateBoundaryPopoverOffsetFrames(qint64 frames) {
  if (boundaryPopover_ && boundaryPopover_->isShown()) boundaryPopover_->updateOffsetFrames(frames);
}

// Unlike the updates above, this goes through the accessor and so creates the popover if there is
// none yet.
void QBTimelineManager::setBoundaryPopoverArrowX(double x) { boundaryPopover()->setArrowX(x); }

void QBTimelineManager::dismissBoundaryPopover() {
  if (boundaryPopover_) boundaryPopover_->dismiss();
}
