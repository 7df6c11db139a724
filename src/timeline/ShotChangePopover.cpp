/*
 * Decides when a shot-change popover can appear, which two pictures it holds and where it sits. A
 * request first drops the previous one, then either shows at once or waits for missing thumbnails;
 * each thumbnailStored signal retries the waiting request through showFromView. Shown and waiting
 * exclude each other, since showing begins with dismiss and only then sets one of the two states.
 */
#include "timeline/ShotChangePopover.h"

#include "timeline/TimelineFrameImages.h"
#include "timeline/TimelineIndicators.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcTimelineThumbnails)

namespace shotchangepopover {

int64_t beforeFrame(int64_t frame) { return frame < 2 ? 0 : frame - 1; }

QSizeF contentSize(const QSizeF& thumbnail) {
  // Thumbnails of 356 x 200 give 2 * 356 + 12 = 724 wide and 200 + 10 + 16 = 226 high.
  return {2 * thumbnail.width() + 2 + 10, thumbnail.height() + 10 + timelineindicators::popoverArrowHeight};
}

QRectF leftImageFrame(const QSizeF& thumbnail) { return QRectF(QPointF(5, 5), thumbnail); }

QRectF rightImageFrame(const QSizeF& thumbnail) { return QRectF(QPointF(5 + thumbnail.width() + 2, 5), thumbnail); }

Placement place(double lineX, double width, double screenLeft, double screenRight) {
  // The left limit is applied last, so it wins when the popover is wider than the screen. With the
  // line at 100, a width of 724 and a screen from 0 to 1440, the centred x of -262 becomes 0 and
  // the arrow sits at 100.
  const double x = std::max(std::min(lineX - width / 2, screenRight - width), screenLeft);
  return {x, lineX - x};
}

}  // namespace shotchangepopover

ShotChangePopover::ShotChangePopover(TimelineFrameImages* images, QObject* parent)
    : QObject(parent), images_(images) {
  connect(images_, &TimelineFrameImages::thumbnailStored, this, &ShotChangePopover::thumbnailStored);
}

void ShotChangePopover::showFromView(QObject* lineView, int64_t frame) {
  dismiss();
  const int64_t before = shotchangepopover::beforeFrame(frame);
  // Must come before the look-ups: a changed asset empties the store here, so pictures of the
  // previous file can't pass for this one's.
  images_->validatedThumbnailGenerator();
  if (images_->cachedThumbnailForFrame(before).isNull() || images_->cachedThumbnailForFrame(frame).isNull()) {
    qCInfo(lcTimelineThumbnails).noquote() << QStringLiteral("QBThumb shot popover deferred: frames %1/%2 not cached, pending %3")
                                                  .arg(before)
                                                  .arg(frame)
                                                  .arg(images_->thumbnailFramesPending().size());
    // The view alone marks a request as waiting. It is held weakly, so a line view destroyed in
    // the meantime ends the wait.
    pendingView_ = lineView;
    pendingFrame_ = frame;
    images_->prefetchThumbnailsForBoundaryFrame(frame);
    return;
  }
  thumbnailSize_ = images_->thumbnailSize();
  contentSize_ = shotchangepopover::contentSize(thumbnailSize_);
  sourceView_ = lineView;
  shown_ = true;
  updateForFrame(frame);
}

void ShotChangePopover::updateForFrame(int64_t frame) {
  beforeFrame_ = shotchangepopover::beforeFrame(frame);
  shotFrame_ = frame;
  leftImage_ = images_->cachedThumbnailForFrame(beforeFrame_);
  rightImage_ = images_->cachedThumbnailForFrame(frame);
  images_->prefetchThumbnailsForBoundaryFrame(frame);
  if (isPending()) pendingFrame_ = frame;
  if (anchorResolver_ && sourceView_) anchor_ = anchorResolver_(sourceView_, frame);
  emit changed();
}

void ShotChangePopover::dismiss() {
  pendingView_.clear();
  // The waiting request is already forgotten at this point, shown or not; changed is emitted only
  // if something was visible.
  if (!shown_) return;
  shown_ = false;
  sourceView_.clear();
  leftImage_ = QImage();
  rightImage_ = QImage();
  emit changed();
}

void ShotChangePopover::thumbnailStored(qint64 frame) {
  if (shown_) {
    // A late picture fills its side only while that side still shows its frame.
    if (frame == beforeFrame_) leftImage_ = images_->cachedThumbnailForFrame(frame);
    if (frame == shotFrame_) rightImage_ = images_->cachedThumbnailForFrame(frame);
    if (frame == beforeFrame_ || frame == shotFrame_) emit changed();
  }
  if (!isPending()) return;
  const int64_t f = pendingFrame_;
  // For a cut at 50, the arrival of 49 alone returns here, and the arrival of 50 then shows the
  // popover.
  if (!images_->thumbnailCache().contains(shotchangepopover::beforeFrame(f)) || !images_->thumbnailCache().contains(f)) {
    return;
  }
  QObject* view = pendingView_;
  pendingView_.clear();
  showFromView(view, f);
}

#include "moc_ShotChangePopover.cpp"
