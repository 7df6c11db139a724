// The indicators the timeline draws over its items while caption edges are hovered, dragged or
// authored: the minimum gap an edge must keep from its neighbour, the cap where a page reaches its
// minimum duration and the hints of where a drag adds words or a caption. The manager places them
// in timeline coordinates; the views draw themselves (TimelineIndicators.h) and the timeline view
// paints them over everything but the playhead.

#include "timeline/QBTimelineManager.h"

#include "model/QBCaptionPage.h"
#include "state/AppState.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/TimelineIndicators.h"

#include <algorithm>

namespace tg = timelinegeometry;

// The callers keep the pointer and make each view once, on first use. Hiding lowers a flag and
// leaves the view in place, so the connection below is made once per view and not at each showing.
template <typename View>
View* QBTimelineManager::makeIndicatorView() {
  auto* view = new View(this);
  // A view marked for drawing again repaints the timeline, though nothing on it moved.
  connect(view, &QBTimelineItemView::marked, this, &QBTimelineManager::sceneChanged);
  return view;
}

void QBTimelineManager::showMinGapIndicatorWithCapFrames(qint64 from, qint64 to, QBTimelineCaptionView* reference) {
  // This call sorts its copy of the frames and resets minGapIndicatorCapFrames_, so the pair can
  // be stored only afterwards. It may also end up hidden, as when both frames are equal, and then
  // no pair is stored.
  showMinGapIndicatorWithCapFrameGroups({{from, to}}, reference);
  // What the hover asked for, as it asked: the frame next to the neighbour first.
  if (minGapIndicatorShown_) minGapIndicatorCapFrames_ = std::make_pair(from, to);
}

void QBTimelineManager::updateMinGapIndicatorForDragTowardNeighbour(const QBCaptionPagePtr& neighbour,
                                                                   bool isStartEdge, qint64 minGap,
                                                                   QBTimelineCaptionView* reference) {
  // Without a neighbour or a gap to keep, an indicator left from an earlier move is taken down.
  if (!neighbour || minGap <= 0) {
    hideMinGapIndicator();
    return;
  }
  // The gap lies on the dragged page's side of the neighbour. For a start edge, a neighbour ending
  // at 100 and a gap of 2 give 100 and 102; for an end edge, one starting at 200 gives 200 and
  // 198.
  if (isStartEdge) showMinGapIndicatorWithCapFrames(neighbour->endFrame(), neighbour->endFrame() + minGap, reference);
  else showMinGapIndicatorWithCapFrames(neighbour->startFrame(), neighbour->startFrame() - minGap, reference);
}

void QBTimelineManager::showMinGapIndicatorWithCapFrameGroups(std::vector<std::vector<qint64>> groups,
                                                             QBTimelineCaptionView* reference) {
  const double pointsPerFrame = ad_ ? double(ad_->pointsPerFrame()) : 0;
  std::vector<std::vector<int64_t>> kept;
  for (std::vector<qint64>& group : groups) {
    std::sort(group.begin(), group.end());
    // Once sorted, equal ends mean a group without width: {5} and {5, 5} are both dropped.
    if (group.size() < 2 || group.front() == group.back()) continue;
    kept.emplace_back(group.begin(), group.end());
  }
  // With nothing to span, no view to stand over or no usable scale, the old indicator is hidden so
  // it does not stay in a stale place.
  if (!reference || kept.empty() || !(pointsPerFrame > 0)) {
    hideMinGapIndicator();
    return;
  }
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  int64_t first = kept.front().front();
  int64_t last = kept.front().back();
  // The groups are ordered by their first frame only, so the furthest end may belong to an earlier
  // one: {10, 50} and {20, 30} end at 50, not 30.
  for (const auto& group : kept) {
    first = std::min(first, group.front());
    last = std::max(last, group.back());
  }
  if (!minGapIndicatorView_) minGapIndicatorView_ = makeIndicatorView<QBTimelineMinGapIndicatorView>();
  // Over the reference view's page strip, wherever that view stands.
  const QRectF strip = reference->pageStripRect();
  // The frames alone give x and width: 98 to 100 at 4 points a frame is 392 and 8 wide. The
  // reference view gives only the height, its strip being relative to its own frame.
  const QRectF frame(double(first) * pointsPerFrame, reference->frame().y() + strip.y(),
                     double(last - first) * pointsPerFrame, strip.height());
  minGapIndicatorView_->setFrame(frame);
  minGapIndicatorView_->setCapFrameGroups(std::move(kept), pointsPerFrame);
  // Several groups have no single pair to remember; showMinGapIndicatorWithCapFrames() sets its
  // own after this returns.
  minGapIndicatorCapFrames_.reset();
  minGapIndicatorShown_ = true;
  emit sceneChanged();
}

// Takes the caller's flag by reference and repaints only if it was up, so the hover can hide
// indicators at each mouse move without a repaint each time.
void QBTimelineManager::hideIndicator(bool& shown) {
  if (!shown) return;
  shown = false;
  emit sceneChanged();
}

void QBTimelineManager::hideMinGapIndicator() {
  minGapIndicatorCapFrames_.reset();
  hideIndicator(minGapIndicatorShown_);
}

void QBTimelineManager::showMinDurationCapAtFrame(qint64 frame, bool isFrontCap, double pointsPerFrame) {
  if (!minDurationCapView_) minDurationCapView_ = makeIndicatorView<QBTimelineMinDurationCapView>();
  if (minDurationCapView_->isFrontCap() != isFrontCap) minDurationCapView_->setFrontCap(isFrontCap);
  const double x = double(frame) * pointsPerFrame;
  constexpr double width = QBTimelineMinDurationCapView::capWidth;
  // The frame marks the outer end of a front cap, which runs right from it, while the other cap
  // ends at it. At x 200 and a width of w they start at 200 and 200 - w.
  minDurationCapView_->setFrame(
      QRectF(isFrontCap ? x : x - width, tg::pageStripBandBottomY, width, QBTimelineCaptionView::pageStripHeight));
  minDurationCapShown_ = true;
  emit sceneChanged();
}

void QBTimelineManager::hideMinDurationCap() { hideIndicator(minDurationCapShown_); }

QBTimelineHintOverlayView* QBTimelineManager::makeHintView(double bandBottomY, const QString& text) {
  constexpr double band = QBTimelineCaptionView::pageStripHeight;
  auto* hint = makeIndicatorView<QBTimelineHintOverlayView>();
  // The hint reaches from the timeline's zero to the top of its band: a bottom of 30 and a band of
  // 20 make it 50 tall.
  hint->setFrame(QRectF(0, 0, timelineindicators::hintWidth, bandBottomY + band));
  // Inside the hint y runs down: its band is its top.
  auto* bracket = new QBTimelineHintShapeView(hint);
  bracket->setFrame(QRectF(0, 0, timelineindicators::hintWidth, band));
  // The bracket must be added before the label, because showHintAtFrame() finds it as the first
  // view when it hides or shows it.
  hint->addView(bracket);
  auto* label = new QBTimelineHintLabelView(hint);
  label->setText(timelineindicators::hintLabelText(text));
  // The label's size is read back after its text is set and kept; only the position is replaced,
  // centring it in the band's height.
  label->setFrame(QRectF(QPointF(timelineindicators::hintLabelX, (band - label->frame().height()) / 2),
                         label->frame().size()));
  hint->addView(label);
  return hint;
}

QBTimelineHintOverlayView* QBTimelineManager::buildAddWordsHintView() {
  if (!addWordsHintView_) addWordsHintView_ = makeHintView(tg::addWordsBandBottomY, tr("Drag to add words"));
  return addWordsHintView_;
}

QBTimelineHintOverlayView* QBTimelineManager::buildCustomCaptionHintView() {
  if (!customCaptionHintView_) customCaptionHintView_ = makeHintView(tg::pageStripBandBottomY, tr("Drag to add caption"));
  return customCaptionHintView_;
}

// Moves the hint along x only, so the height and band set by makeHintView() stay. The hint must
// hold at least one view, as front() is called untested.
void QBTimelineManager::showHintAtFrame(QBTimelineHintOverlayView* hint, bool& shown, qint64 frame, bool withBracket) {
  const double pointsPerFrame = ad_ ? double(ad_->pointsPerFrame()) : 0;
  QRectF frameRect = hint->frame();
  frameRect.moveLeft(double(frame) * pointsPerFrame);
  hint->setFrame(frameRect);
  hint->setViewHidden(hint->views().front(), !withBracket);
  shown = true;
  emit sceneChanged();
}

void QBTimelineManager::showAddWordsHintAtFrame(qint64 frame, bool withBracket) {
  showHintAtFrame(buildAddWordsHintView(), addWordsHintShown_, frame, withBracket);
}

void QBTimelineManager::showCustomCaptionHintAtFrame(qint64 frame, bool withBracket) {
  showHintAtFrame(buildCustomCaptionHintView(), customCaptionHintShown_, frame, withBracket);
}

void QBTimelineManager::hideAddWordsHint() {
  hintPoint_.reset();
  hideIndicator(addWordsHintShown_);
}

void QBTimelineManager::hideCustomCaptionHint() {
  hideIndicator(customCaptionHintShown_);
}

// The pointer is taken by reference so that a band made here is stored in the caller's member.
// Raising the shown flag and repainting are left to the caller.
void QBTimelineManager::placeSelectionBand(QBTimelineSelectionBandView*& band, qint64 startFrame, qint64 endFrame,
                                           double pointsPerFrame, double bottomY, double height) {
  if (!band) band = makeIndicatorView<QBTimelineSelectionBandView>();
  // The brand colour is read at each placement, so a changed one shows the next time. Without an
  // app state the band keeps the colour it had.
  if (ad_) {
    const QBColor& brand = ad_->brandColor();
    band->setColor(QColor::fromRgbF(float(brand.red), float(brand.green), float(brand.blue), 0.5f));
  }
  band->setFrame(QRectF(double(startFrame) * pointsPerFrame, bottomY, double(endFrame - startFrame) * pointsPerFrame,
                        height));
}

void QBTimelineManager::showCustomCaptionBand(qint64 startFrame, qint64 endFrame, double pointsPerFrame) {
  placeSelectionBand(customCaptionBand_, startFrame, endFrame, pointsPerFrame, tg::pageStripBandBottomY,
                     QBTimelineCaptionView::pageStripHeight);
  customCaptionBandShown_ = true;
  emit sceneChanged();
}

void QBTimelineManager::clearCustomCaptionSelection() {
  // Lowered even when no band is shown, since hideIndicator() would return early in that case.
  customCaptionSelectionKept_ = false;
  hideIndicator(customCaptionBandShown_);
}

QBTimelineItemView* QBTimelineManager::customCaptionBandView() const {
  // The band view outlives its showing, so the flag decides and not the pointer.
  return customCaptionBandShown_ ? customCaptionBand_ : nullptr;
}

// The flags tested here go up only after their view is made, so no null pointer enters the list.
// The custom caption's band is not in it; customCaptionBandView() hands that out.
QList<QBTimelineItemView*> QBTimelineManager::indicatorViews() const {
  QList<QBTimelineItemView*> views;
  if (QBTimelineItemView* band = addWordsSelectionView()) views.append(band);
  if (minGapIndicatorShown_) views.append(minGapIndicatorView_);
  if (minDurationCapShown_) views.append(minDurationCapView_);
  if (addWordsHintShown_) views.append(addWordsHintView_);
  if (customCaptionHintShown_) views.append(customCaptionHintView_);
  return views;
}
