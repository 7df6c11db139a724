/*
 * Holds what a popover at the boundary of two caption pages displays: a picture, a gauge and a
 * duration label for each side, and one offset text. show resets the state and fills it through
 * the same update methods that later changes use, and changed() tells the view to read it again.
 * Pictures come from the shared thumbnail source, at once if cached and otherwise through
 * thumbnailStored. The shown flag decides whether late pictures and page changes still have an
 * effect on the display.
 */
#include "timeline/BoundaryPopover.h"

#include "captions/QBCaptionRecords.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "timeline/TimelineFrameImages.h"

// The image source is used without a check, so it must exist and outlive the popover. The host may
// be null: pictures then stay without captions, and gauges and duration labels are not updated.
BoundaryPopover::BoundaryPopover(TimelineFrameImages* images, const BoundaryPopoverHost* host, QObject* parent)
    : QObject(parent), images_(images), host_(host) {
  connect(images_, &TimelineFrameImages::thumbnailStored, this, &BoundaryPopover::thumbnailStored);
}

void BoundaryPopover::show(const QPointF& anchor, int64_t leftFrame, int64_t rightFrame, double separation,
                           const QBCaptionPagePtr& leftPage, const QBCaptionPagePtr& rightPage) {
  // Dismissing has to come before the new pages are stored, because it clears the page pointers.
  dismiss();
  leftPage_ = leftPage;
  rightPage_ = rightPage;
  anchor_ = anchor;
  // The origin is placed so that the arrow meets the anchor: anchor x 300 with the arrow at 40
  // puts it at 260.
  origin_ = QPointF(anchor.x() - arrowX_, anchor.y());
  // updateGauges leaves a side without a page untouched, so values from the previous boundary
  // would remain without this reset.
  leftGauge_ = {};
  rightGauge_ = {};
  leftLabel_ = {};
  rightLabel_ = {};
  images_->validatedThumbnailGenerator();
  thumbnailSize_ = images_->thumbnailSize();
  // Set before updateFrames asks for pictures, since thumbnailStored ignores those arriving while
  // the popover is not shown.
  shown_ = true;
  layoutForSeparation(separation);
  updateFrames(leftFrame, rightFrame);
  updateOffsetFrames(0);
}

void BoundaryPopover::layoutForSeparation(double separation) {
  separation_ = separation;
  layout_ = boundarypopover::layoutForSeparation(separation, thumbnailSize_);
  placeDurationLabels();
  emit changed();
}

// Sets the label positions alone; their text and visibility come from updateDurationIndicators.
// The positions follow the thumbnails, so a new layout has to be followed by this step.
void BoundaryPopover::placeDurationLabels() {
  const auto topRow = [](const QBCaptionPagePtr& page) {
    return page && boundarypopover::isTopRowPosition(page->position());
  };
  leftLabel_.frame = boundarypopover::durationLabelFrame(layout_.leftThumbnail, topRow(leftPage_));
  rightLabel_.frame = boundarypopover::durationLabelFrame(layout_.rightThumbnail, topRow(rightPage_));
}

QImage BoundaryPopover::thumbnailFor(int64_t frame, const QBCaptionPagePtr& page) const {
  // This takes what the cache holds now. When the picture arrives later, thumbnailStored calls
  // this method again and the captions are composed onto it then.
  const QImage image = images_->cachedThumbnailForFrame(frame);
  return host_ ? host_->compositeThumbnail(image, page) : image;
}

void BoundaryPopover::updateFrames(int64_t leftFrame, int64_t rightFrame) {
  // The frames are stored before the prefetch, because thumbnailStored matches arriving pictures
  // against them.
  leftFrame_ = leftFrame;
  rightFrame_ = rightFrame;
  leftImage_ = thumbnailFor(leftFrame, leftPage_);
  rightImage_ = thumbnailFor(rightFrame, rightPage_);
  images_->prefetchThumbnailsForBoundaryFrame(leftFrame);
  // When both sides show the same frame, one request serves both.
  if (rightFrame != leftFrame) images_->prefetchThumbnailsForBoundaryFrame(rightFrame);
  updateGauges();
  updateDurationIndicators();
  emit changed();
}

void BoundaryPopover::updateOffsetFrames(int64_t frames) {
  offsetText_ = boundarypopover::offsetText(frames, host_ ? host_->frameDuration() : MediaTime::invalid());
  emit changed();
}

void BoundaryPopover::updateGauges() {
  const QBCaptionSettingsPtr settings = host_ ? host_->captionSettings() : nullptr;
  const QBCaptionStatsPtr stats = host_ ? host_->captionStats() : nullptr;
  // Without settings or statistics the gauges and their visibility stay as they were. A missing
  // host ends here too, which makes the unchecked host calls below possible.
  if (!settings || !stats) return;
  if (host_->isCaptionTypeOpen()) {
    gaugesVisible_ = false;
    return;
  }
  gaugesVisible_ = true;
  // The scale, limit and metric name are shared by both sides; just the value is replaced before
  // each copy.
  readingspeed::GaugeValues values;
  values.hasValue = true;
  readingspeed::metricRange(*settings, *stats, values.minValue, values.meanValue, values.maxValue);
  values.settingsMax = readingspeed::metricLimit(*settings);
  values.metric = readingspeed::metricName(*settings);
  // A side without a page keeps what it showed.
  if (leftPage_) {
    values.value = readingspeed::metricValue(*settings, *leftPage_);
    leftGauge_ = values;
  }
  if (rightPage_) {
    values.value = readingspeed::metricValue(*settings, *rightPage_);
    rightGauge_ = values;
  }
}

void BoundaryPopover::updateDurationIndicators() {
  const QBCaptionSettingsPtr settings = host_ ? host_->captionSettings() : nullptr;
  if (!settings) return;
  const bool open = host_->isCaptionTypeOpen();
  const MediaTime frameDuration = host_->frameDuration();
  const auto fill = [&](DurationLabel& label, const QBCaptionPagePtr& page) {
    // Hiding the label first means that a side without a page, or an open caption type, shows
    // nothing. The gauges differ here, as they keep their old values.
    label.visible = false;
    label.text.clear();
    if (open || !page) return;
    // Page times are milliseconds and the limits are seconds: a page from 1000 to 2500 lasts 1.5
    // and counts as under a minimum of 2.
    const double seconds = double(page->end() - page->start()) / 1000.0;
    const readingspeed::DurationIndicators d = readingspeed::durationIndicators(
        seconds, settings->minCaptionDurationSeconds(), settings->maxCaptionDurationSeconds(), frameDuration);
    // Too short wins over too long (a minimum above the maximum can make both true).
    if (d.underVisible) {
      label.text = d.deltaText + QStringLiteral("\n") + tr("UNDER");
    } else if (d.overVisible) {
      label.text = d.deltaText + QStringLiteral("\n") + tr("OVER");
    }
    // A duration within both limits leaves the text empty, and the label stays hidden.
    label.visible = !label.text.isEmpty();
  };
  fill(leftLabel_, leftPage_);
  fill(rightLabel_, rightPage_);
}

// Moving the arrow does not move the origin, which is worked out from it again at the next show.
void BoundaryPopover::setArrowX(double x) {
  arrowX_ = x;
  if (shown_) emit changed();
}

void BoundaryPopover::setOriginX(double x) {
  origin_.setX(x);
  if (shown_) emit changed();
}

void BoundaryPopover::setCaptionPages(const QBCaptionPagePtr& leftPage, const QBCaptionPagePtr& rightPage) {
  leftPage_ = leftPage;
  rightPage_ = rightPage;
  // While hidden the pages are stored without a signal, and show replaces them in any case.
  if (!shown_) return;
  updateGauges();
  updateDurationIndicators();
  emit changed();
}

void BoundaryPopover::dismiss() {
  // A repeated dismissal emits nothing, so show can call this without knowing whether a popover is
  // up.
  if (!shown_) return;
  shown_ = false;
  leftPage_.reset();
  rightPage_.reset();
  leftImage_ = QImage();
  rightImage_ = QImage();
  emit changed();
}

void BoundaryPopover::thumbnailStored(qint64 frame) {
  if (!shown_) return;
  // A late picture fills its side only while that side still shows its frame.
  if (frame == leftFrame_) leftImage_ = thumbnailFor(frame, leftPage_);
  // Both sides can wait for the same frame. Each composes the picture with its own page, and one
  // signal covers both.
  if (frame == rightFrame_) rightImage_ = thumbnailFor(frame, rightPage_);
  if (frame == leftFrame_ || frame == rightFrame_) emit changed();
}

#include "moc_BoundaryPopover.cpp"
