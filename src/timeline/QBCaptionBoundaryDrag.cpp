/*
 * Turns a mouse drag on a caption boundary into live changes to one or two caption pages, then
 * into a single save when the button comes up. begin picks the mode from where the press lands and
 * copies the page records before anything moves, since undo is built from those copies. Each move
 * works out a target word, seam delta or frame, skips it when it equals the last one applied, and
 * otherwise has the manager change the pages and refresh the feedback. release runs once, lets the
 * mode's ending decide whether to commit, and then restores the display. The manager methods at
 * the end create the drag on mouse down and hand it to whoever takes it.
 */
#include "timeline/QBCaptionBoundaryDrag.h"

#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "captions/OpenCaptionEngine.h"
#include "state/AppState.h"
#include "timeline/BoundaryPopover.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/TimelineFrameImages.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using View = QBTimelineCaptionView;

QString tr(const char* text) { return QCoreApplication::translate("QBCaptionBoundaryDrag", text); }

// Adds bits to those already on the page, so an edge set by hand earlier keeps its mark when the
// other edge is dragged.
void setBits(const QBCaptionPagePtr& page, uint64_t bits) {
  page->setManualTimingAdjustments(page->manualTimingAdjustments() | bits);
}

// The edges and hand-set bits of a page as they were at the press: what a join that saves nothing
// puts back.
struct PageTiming {
  QBCaptionPagePtr page;
  int64_t start = 0;
  int64_t end = 0;
  uint64_t bits = 0;
};

}  // namespace

// What the press saved. records holds the page records keyed by page uuid, from which commit
// builds the undo step. timings is filled only by beginJoin and read only by putPagesBack.
struct QBCaptionBoundaryDrag::Snapshots {
  QBCaptionPageSnapshots records;
  std::vector<PageTiming> timings;
};

// Dereferences the captions manager and reads its editing controller unchecked, so begin must have
// tested both first. The minimum gap is read once here, which keeps the limits, guides and
// separation of one drag in agreement.
QBCaptionBoundaryDrag::QBCaptionBoundaryDrag(QBTimelineManager& manager, QBTimelineCaptionView* view, Mode mode)
    : manager_(manager), view_(view), mode_(mode), snapshots_(std::make_unique<Snapshots>()) {
  AppState* ad = manager.ad();
  captions_ = ad->captionsManager();
  editing_ = captions_->captionEditing();
  page_ = view->captionPage();
  minGap_ = manager.minGapFramesForCaptionEdges();
}

// Defined here because Snapshots is complete only in this file, and unique_ptr needs the complete
// type to delete it.
QBCaptionBoundaryDrag::~QBCaptionBoundaryDrag() = default;

// Join and SingleEdge leave the switch and share the last name. A single edge that turns into a
// join keeps its mode, so its undo step reads the same either way.
QString QBCaptionBoundaryDrag::actionName(Mode mode) {
  switch (mode) {
    case Mode::LineSplit: return tr("Move Words Between Lines");
    case Mode::WordSeam: return tr("Move Words Between Pages");
    case Mode::Join:
    case Mode::SingleEdge: break;
  }
  return tr("Adjust Caption Timing");
}

// Read from the app state on each call. moveSingleEdge divides by it, which is why begin refuses a
// press when it is zero or less.
double QBCaptionBoundaryDrag::pointsPerFrame() const { return double(manager_.ad()->pointsPerFrame()); }

// Tests the zones in a fixed order: line split, line-strip band, then page edges. A press that
// falls in one of the first two zones but cannot start a drag there gives null and does not fall
// through to the next.
std::unique_ptr<QBCaptionBoundaryDrag> QBCaptionBoundaryDrag::begin(QBTimelineManager& manager,
                                                                    QBTimelineCaptionView* view, const QPointF& point) {
  AppState* ad = manager.ad();
  if (!view || !ad || ad->isViewingOnly() || ad->pointsPerFrame() <= 0) return nullptr;
  const QBCaptionPagePtr page = view->captionPage();
  QBCaptionsManager* captions = ad->captionsManager();
  // Without caption editing nothing could be saved: the press is not a drag.
  if (!page || !captions || !captions->captionEditing()) return nullptr;
  // The zone tests below use view coordinates, while move and release receive timeline points.
  const QPointF local = manager.localPointInCaptionView(point, view);
  std::unique_ptr<QBCaptionBoundaryDrag> drag;

  qsizetype leftLine = View::notFound;
  qsizetype rightLine = View::notFound;
  if (view->sharedLineStripBoundaryAtLocalPoint(local, &leftLine, &rightLine)) {
    if (page->words().size() < 2) return nullptr;
    drag.reset(new QBCaptionBoundaryDrag(manager, view, Mode::LineSplit));
    // When the begin step refuses, the half-built drag is destroyed with the local pointer and the
    // caller gets null.
    return drag->beginLineSplit(leftLine, rightLine) ? std::move(drag) : nullptr;
  }
  QBTimelineCaptionView* left = nullptr;
  QBTimelineCaptionView* right = nullptr;
  if (view->isLocalPointInLineStripBand(local)) {
    if (!manager.lineStripBoundaryForCaptionView(view, &left, &right, local) || !left || !right) return nullptr;
    drag.reset(new QBCaptionBoundaryDrag(manager, view, Mode::WordSeam));
    return drag->beginWordSeam(left, right) ? std::move(drag) : nullptr;
  }
  const View::InteractionRegion region = view->interactionRegionForLocalPoint(local);
  if ((region != View::RegionStartEdge && region != View::RegionEndEdge) ||
      !manager.pageStripBoundaryForCaptionView(view, &left, &right, local))
    return nullptr;
  const bool startEdge = region == View::RegionStartEdge;
  // Measured from the edge into the page, so a press outside the edge gives a negative distance
  // and also counts as close. With the start edge at 100, a press at 106 gives 6 and can join,
  // while one at 109 gives 9, beyond joinRadius, and moves the single edge.
  const double distance = startEdge ? local.x() - view->pageStripStartX() : view->pageStripEndX() - local.x();
  // The second argument picks the side: an end edge asks for the following page, a start edge for
  // the preceding one.
  const QBCaptionPagePtr touching = manager.adjacentCaptionPageForPage(page, !startEdge, true);
  if (distance <= joinRadius && touching) {
    drag.reset(new QBCaptionBoundaryDrag(manager, view, Mode::Join));
    drag->beginJoin(startEdge, touching);
  } else {
    // Also the mode for a close press with no touching neighbour. Such a drag can still become a
    // join later, when the pointer passes the neighbour's limit.
    drag.reset(new QBCaptionBoundaryDrag(manager, view, Mode::SingleEdge));
    drag->beginSingleEdge(startEdge);
  }
  return drag;
}

// ---------------------------------------------------------------------------------------------
// The press

bool QBCaptionBoundaryDrag::beginLineSplit(qsizetype leftLine, qsizetype rightLine) {
  const QList<QBCaptionLinePtr> lines = page_->captionLines();
  // The right line must have a first word, because that word marks where the split stands at the
  // press and the release compares against it.
  if (rightLine < 0 || rightLine >= lines.size() || !lines[rightLine] || lines[rightLine]->words().isEmpty())
    return false;
  leftLine_ = leftLine;
  rightLine_ = rightLine;
  snapshots_->records = editing_->pageStore().snapshotsForCaptionPages({page_});
  pressSplitWord_ = lines[rightLine]->words().front();
  // The statistics get no page while the drag runs; the release hands them the current page again.
  if (CaptionDisplayView* display = captions_->displayView()) display->updateCaptionStatsForPage(nullptr);
  return true;
}

bool QBCaptionBoundaryDrag::beginWordSeam(QBTimelineCaptionView* left, QBTimelineCaptionView* right) {
  left_ = left->captionPage();
  right_ = right->captionPage();
  if (!left_ || !right_) return false;
  // The possible positions of the seam are worked out once here; the moves only choose among them.
  seamStates_ = manager_.sharedBoundarySnapStatesForLeftPage(left_, right_);
  if (seamStates_.empty()) return false;
  snapshots_->records = editing_->pageStore().snapshotsForCaptionPages({left_, right_});
  // Kept because this word may no longer be the right page's first at the release, and its manual
  // line start must then go.
  pressRightFirstWord_ = right_->firstWord();
  if (QBCaptionLayer* layer = captions_->captionLayer()) {
    layer->setTopPreviewCaptionPage(left_);
    layer->setBottomPreviewCaptionPage(right_);
    // The images are emptied along with the change of pages, so that the layer does not pair this
    // seam's pages with images set before.
    layer->setTopPreviewImage({});
    layer->setBottomPreviewImage({});
  }
  // Has to be set before the request and the activation attempt below. moveWordSeam switches the
  // layer to the dual preview only once this flag has been cleared.
  manager_.setDualPreviewActivationPending(true);
  // Asks for the last frame before the left page's end and the first frame of the right page: with
  // an end of 120 and a start of 124, frames 119 and 124.
  manager_.requestDualPreviewTopFrame(left_->endFrame() - 1, right_->startFrame());
  manager_.maybeActivatePendingDualPreview();
  manager_.warmDualPreviewForSeamLeftPage(left_, right_);
  captions_->showDualPreviewGaugesForLeftPage(left_, right_);
  if (CaptionDisplayView* display = captions_->displayView()) display->updateCaptionStatsForPage(nullptr);
  return true;
}

void QBCaptionBoundaryDrag::beginJoin(bool startEdge, const QBCaptionPagePtr& neighbour) {
  startEdge_ = startEdge;
  neighbour_ = neighbour;
  // Left and right follow time order whichever edge was pressed, so the pressed page is the right
  // one for a start edge and the left one for an end edge.
  left_ = startEdge ? neighbour : page_;
  right_ = startEdge ? page_ : neighbour;
  context_ = manager_.boundarySnapContext();
  snapshots_->records = editing_->pageStore().snapshotsForCaptionPages({left_, right_});
  for (const QBCaptionPagePtr& page : {left_, right_})
    snapshots_->timings.push_back({page, page->startFrame(), page->endFrame(), page->manualTimingAdjustments()});
  // The controlled edge is the one pressed: the left end for an end edge, the right start else.
  pressFrame_ = startEdge ? right_->startFrame() : left_->endFrame();
  const double ppf = pointsPerFrame();
  edgeX_ = double(pressFrame_) * ppf;
  // The gap in points, capped at 12 frames so that a large gap does not stretch the popover. At 3
  // points a frame, a gap of 2 gives 6 points and a gap of 20 gives 36.
  separation_ = double(std::min<qint64>(minGap_, 12)) * ppf;
  const double thumbnailWidth = manager_.frameImages()->thumbnailSize().width();
  // The separation counts only for a start edge, whose side of the popover lies beyond it. With a
  // thumbnail 100 wide and a separation of 6, the arrow stands at 113 for a start edge and at 107
  // for an end edge.
  manager_.setBoundaryPopoverArrowX(thumbnailWidth + 5 + (startEdge ? separation_ : 0) + 2);
  manager_.showBoundaryPopoverFromCaptionView(view_, edgeX_, left_->endFrame(), right_->startFrame(),
                                              separation_ + joinSeparationExtra, left_, right_);
  // Read only after the popover has been shown, since showing it is what places it. Later moves
  // are offsets from this origin.
  popoverOriginX_ = manager_.boundaryPopover()->origin().x();
  manager_.showMinGapIndicatorWithCapFrames(left_->endFrame(), right_->startFrame(), view_);
  manager_.showContextualShotExclusionZones(true, true, minGap_, left_->startFrame(), right_->endFrame(), view_);
  if (CaptionDisplayView* display = captions_->displayView()) display->updateCaptionStatsForPage(nullptr);
}

void QBCaptionBoundaryDrag::beginSingleEdge(bool startEdge) {
  startEdge_ = startEdge;
  context_ = manager_.boundarySnapContext();
  pressFrame_ = startEdge ? page_->startFrame() : page_->endFrame();
  const double ppf = pointsPerFrame();
  edgeX_ = double(pressFrame_) * ppf;
  separation_ = double(std::min<qint64>(minGap_, 12)) * ppf;
  const double thumbnailWidth = manager_.frameImages()->thumbnailSize().width();
  manager_.setBoundaryPopoverArrowX(thumbnailWidth + 5 + 2);
  // Shows the two frames on either side of the pressed edge: 89 and 90 for an edge at 90. Only the
  // side that belongs to the page gets a page; the other gets null.
  manager_.showBoundaryPopoverFromCaptionView(view_, edgeX_, pressFrame_ - 1, pressFrame_, singleEdgeSeparation,
                                              startEdge ? nullptr : page_, startEdge ? page_ : nullptr);
  popoverOriginX_ = manager_.boundaryPopover()->origin().x();
  // Here the neighbour need not touch the page, unlike in begin. It may be null, and then the edge
  // has no limit and no join can follow.
  neighbour_ = manager_.adjacentCaptionPageForPage(page_, !startEdge, false);
  std::vector<QBCaptionPagePtr> snapshotted{page_};
  if (neighbour_) {
    // The furthest frame the edge can take while keeping the gap. With a gap of 2, a neighbour
    // ending at 100 gives a start edge the limit 102, and one starting at 200 gives an end edge
    // the limit 198.
    limit_ = startEdge ? neighbour_->endFrame() + minGap_ : neighbour_->startFrame() - minGap_;
    const int64_t gap = startEdge ? page_->startFrame() - neighbour_->endFrame()
                                  : neighbour_->startFrame() - page_->endFrame();
    // A neighbour already within the gap is reached only by a join pressed as such.
    mayJoin_ = gap > minGap_;
    // The neighbour is recorded only when this drag may come to change it. It has to happen now,
    // as turnIntoJoin takes no records of its own.
    if (mayJoin_) snapshotted.push_back(neighbour_);
  }
  snapshots_->records = editing_->pageStore().snapshotsForCaptionPages(snapshotted);
  manager_.updateMinGapIndicatorForDragTowardNeighbour(neighbour_, startEdge, minGap_, view_);
  // The zones cover the range open to the edge. Without a neighbour it runs to 0 on the left, or
  // to the largest frame number on the right.
  if (startEdge)
    manager_.showContextualShotExclusionZones(true, false, minGap_, neighbour_ ? limit_ : 0, page_->endFrame(), view_);
  else
    manager_.showContextualShotExclusionZones(false, true, minGap_, page_->startFrame(),
                                              neighbour_ ? limit_ : std::numeric_limits<qint64>::max(), view_);
  if (CaptionDisplayView* display = captions_->displayView()) display->updateCaptionStatsForPage(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The moves

void QBCaptionBoundaryDrag::move(const QPointF& point) {
  // A move that arrives after the release must not change pages that have already been saved.
  if (finished_ || !page_) return;
  switch (mode_) {
    case Mode::LineSplit: moveLineSplit(point); break;
    case Mode::WordSeam: moveWordSeam(point); break;
    case Mode::Join: moveJoin(point); break;
    case Mode::SingleEdge: moveSingleEdge(point); break;
  }
}

void QBCaptionBoundaryDrag::moveLineSplit(const QPointF& point) {
  // The view is held by a QPointer and may have been destroyed since the press.
  if (!view_) return;
  const double x = manager_.localPointInCaptionView(point, view_).x();
  const QBWordPtr word = manager_.wordNearestToX(x, page_);
  // Most mouse moves stay near the same word; applying it again would only rebuild the lines and
  // redraw the view.
  if (!word || word == appliedSplitWord_) return;
  manager_.applySplitWord(word, page_, leftLine_, rightLine_, view_);
  appliedSplitWord_ = word;
}

void QBCaptionBoundaryDrag::moveWordSeam(const QPointF& point) {
  const double x = point.x();
  // The seam follows the furthest word midpoint the pointer has passed, either way.
  int64_t target = 0;
  // Takes the largest positive delta whose threshold lies at or left of the pointer, or the most
  // negative one whose threshold lies at or right of it. With +1 at 110, +2 at 130 and -1 at 90, x
  // = 135 gives 2, x = 115 gives 1, x = 100 gives 0 and x = 85 gives -1.
  for (const boundarysnap::SeamSnapState& state : seamStates_) {
    // A state without a threshold cannot be reached by the pointer and does not take part.
    if (!state.thresholdX) continue;
    if (state.delta > 0 && *state.thresholdX <= x) target = std::max(target, state.delta);
    else if (state.delta < 0 && *state.thresholdX >= x) target = std::min(target, state.delta);
  }
  // lastApplied_ is empty until the first move, so that move goes through even when its target is
  // 0.
  if (lastApplied_ && *lastApplied_ == target) return;
  const auto state = std::find_if(seamStates_.begin(), seamStates_.end(),
                                  [&](const boundarysnap::SeamSnapState& s) { return s.delta == target; });
  if (state != seamStates_.end()) manager_.applySharedBoundarySnapState(*state, left_, right_);
  for (const QBCaptionPagePtr& page : {left_, right_}) {
    page->calculateReadingSpeed();
    captions_->updateIssueCategoriesForPage(page);
  }
  QBCaptionLayer* layer = captions_->captionLayer();
  if (layer) {
    layer->setTopPreviewCaptionPage(left_);
    layer->setBottomPreviewCaptionPage(right_);
  }
  manager_.requestDualPreviewTopFrame(left_->endFrame() - 1, right_->startFrame());
  manager_.maybeActivatePendingDualPreview();
  // Until the activation is no longer pending, the layer keeps its present display. Once it
  // switches, the open-caption layer is hidden to make room, and commonEnding shows it again.
  if (!manager_.dualPreviewActivationPending() && layer) {
    layer->setDisplayMode(QBCaptionLayerDisplayModeDualPreview);
    layer->setHidden(false);
    if (OpenCaptionEngine* open = captions_->openLayoutEngine()) open->setLayerHidden(true);
    layer->setNeedsDisplay();
  }
  captions_->showDualPreviewGaugesForLeftPage(left_, right_);
  lastApplied_ = target;
}

// Keeps a click or a small tremor from changing the timing. At 4 points a frame with the edge at
// 400, x = 403 does nothing and x = 404 starts the drag. started_ then stays set, so x = 401
// counts too and the edge can return to its pressed frame.
bool QBCaptionBoundaryDrag::passedStartThreshold(double x) {
  if (!started_ && std::abs(x - edgeX_) < pointsPerFrame()) return false;
  started_ = true;
  return true;
}

void QBCaptionBoundaryDrag::movePopoverToFrame(qint64 frame) {
  // Worked out from the origin at the press rather than from the last position, so errors do not
  // add up. With an origin of 300, an edge at 400 and 4 points a frame, frame 105 puts the popover
  // at 300 + 420 - 400 = 320.
  manager_.boundaryPopover()->setOriginX(popoverOriginX_ + double(frame) * pointsPerFrame() - edgeX_);
}

void QBCaptionBoundaryDrag::refreshPage(const QBCaptionPagePtr& page) const {
  page->calculateReadingSpeed();
  captions_->updateIssueCategoriesForPage(page);
}

void QBCaptionBoundaryDrag::moveJoin(const QPointF& point) {
  if (!passedStartThreshold(point.x())) return;
  // The pressed edge follows the pointer: the left page's end if an end edge was pressed, the
  // right page's start otherwise.
  const bool controlledIsEnd = !startEdge_;
  const qint64 frame = manager_.snappedJoinFrameForTimelineX(point.x(), left_, right_, controlledIsEnd, context_);
  if (lastApplied_ && *lastApplied_ == frame) return;
  manager_.applyJoinFrame(frame, left_, right_, controlledIsEnd);
  // Both pages are refreshed, since a join can move the facing edge as well to keep the gap. The
  // guides and the popover below read the edges after that change.
  refreshPage(left_);
  refreshPage(right_);
  manager_.showMinGapIndicatorWithCapFrames(left_->endFrame(), right_->startFrame(), view_);
  movePopoverToFrame(frame);
  manager_.updateBoundaryPopoverLeftFrame(left_->endFrame(), right_->startFrame());
  manager_.updateBoundaryPopoverOffsetFrames(frame - pressFrame_);
  lastApplied_ = frame;
}

void QBCaptionBoundaryDrag::moveSingleEdge(const QPointF& point) {
  if (!passedStartThreshold(point.x())) return;
  // Tested before snapping, because turning into a join changes which snapping and which apply
  // call the rest of this move uses. It happens once; joined_ is not cleared when the pointer goes
  // back.
  if (!joined_ && mayJoin_) {
    // The frame under the pointer, not the snapped one: the join begins where the pointer passes
    // the limit, though the edge stops at it.
    const auto mouseFrame = qint64(std::llround(point.x() / pointsPerFrame()));
    // For an end edge with limit 198 at 4 points a frame, x = 792 is frame 198 and still a single
    // edge, while x = 796 is frame 199 and starts the join.
    if (startEdge_ ? mouseFrame < limit_ : mouseFrame > limit_) turnIntoJoin();
  }
  const int region = startEdge_ ? View::RegionStartEdge : View::RegionEndEdge;
  const qint64 frame = joined_ ? manager_.snappedJoinFrameForTimelineX(point.x(), left_, right_, !startEdge_, context_)
                               : manager_.snappedPageStripFrameForTimelineX(point.x(), page_, region, context_);
  // turnIntoJoin empties lastApplied_, so the first joined frame is applied even if it equals the
  // last single-edge frame.
  if (lastApplied_ && *lastApplied_ == frame) return;
  movePopoverToFrame(frame);
  if (joined_) {
    manager_.applyJoinFrame(frame, left_, right_, !startEdge_);
    refreshPage(left_);
    refreshPage(right_);
    manager_.updateBoundaryPopoverLeftFrame(left_->endFrame(), right_->startFrame());
  } else {
    manager_.applyPageStripFrame(frame, page_, region);
    refreshPage(page_);
    // There is one edge only, so the popover shows the frames on either side of it, as it did at
    // the press.
    manager_.updateBoundaryPopoverLeftFrame(frame - 1, frame);
  }
  manager_.updateBoundaryPopoverOffsetFrames(frame - pressFrame_);
  manager_.updateMinGapIndicatorForDragTowardNeighbour(neighbour_, startEdge_, minGap_, view_);
  lastApplied_ = frame;
}

// Changes a running single-edge drag into a join without touching mode_, so the later steps must
// test joined_ as well as the mode. The neighbour is non-null here, because mayJoin_ is set only
// when there is one.
void QBCaptionBoundaryDrag::turnIntoJoin() {
  joined_ = true;
  left_ = startEdge_ ? neighbour_ : page_;
  right_ = startEdge_ ? page_ : neighbour_;
  // The neighbour shows its facing edge as held.
  neighbourView_ = qobject_cast<QBTimelineCaptionView*>(neighbour_->timelineCaptionView().data());
  // The neighbour may have no view at the moment; the join then goes on without the highlight.
  if (neighbourView_) {
    neighbourView_->setHoveredInteractionRegion(startEdge_ ? View::RegionEndEdge : View::RegionStartEdge);
    neighbourView_->update();
  }
  BoundaryPopover* popover = manager_.boundaryPopover();
  popover->setCaptionPages(left_, right_);
  const double thumbnailWidth = manager_.frameImages()->thumbnailSize().width();
  const double arrowX = thumbnailWidth + 5 + (startEdge_ ? separation_ : 0) + 2;
  manager_.setBoundaryPopoverArrowX(arrowX);
  manager_.layoutBoundaryPopoverContentForSeparation(separation_ + joinSeparationExtra);
  // Sets the window so that its arrow stands at the pressed edge again after the new layout: an
  // edge at 400 with the arrow at 107 gives 293. movePopoverToFrame counts from this new origin.
  popoverOriginX_ = edgeX_ - arrowX;
  popover->setOriginX(popoverOriginX_);
  manager_.showContextualShotExclusionZones(true, true, minGap_, left_->startFrame(), right_->endFrame(), view_);
  lastApplied_.reset();
}

// ---------------------------------------------------------------------------------------------
// The release

void QBCaptionBoundaryDrag::release(const QPointF& point) {
  Q_UNUSED(point)
  if (finished_) return;
  // Set before any ending runs, so a second release returns at once and cannot commit twice.
  finished_ = true;
  switch (mode_) {
    // A line split skips commonEnding: it never changed the preview layer, and it restores the
    // statistics itself.
    case Mode::LineSplit: releaseLineSplit(); return;
    case Mode::WordSeam: releaseWordSeam(); break;
    case Mode::Join:
    case Mode::SingleEdge: releaseEdge(); break;
  }
  commonEnding();
}

void QBCaptionBoundaryDrag::releaseLineSplit() {
  const QList<QBCaptionLinePtr> lines = page_->captionLines();
  // Only a split that now stands somewhere else commits: a drag back to its word changed nothing.
  const bool moved = appliedSplitWord_ && appliedSplitWord_ != pressSplitWord_ && rightLine_ < lines.size() &&
                     !lines[rightLine_]->words().isEmpty() && lines[rightLine_]->words().front() == appliedSplitWord_;
  if (moved) {
    // A reference into the page, so these edits change the page's own list. The old split word's
    // uuid gives way to the new one before commit saves the page; empty uuids are left out because
    // they identify no word.
    QStringList& starts = page_->manualLineStartUUIDs();
    if (!pressSplitWord_->uuid().isEmpty()) starts.removeAll(pressSplitWord_->uuid());
    if (!appliedSplitWord_->uuid().isEmpty() && !starts.contains(appliedSplitWord_->uuid()))
      starts.append(appliedSplitWord_->uuid());
    commit({page_});
  }
  if (CaptionDisplayView* display = captions_->displayView())
    display->updateCaptionStatsForPage(captions_->currentCaptionPage());
}

void QBCaptionBoundaryDrag::releaseWordSeam() {
  // The gauges and the pending activation are cleared before the test below, so they go even when
  // nothing is saved.
  captions_->hideDualPreviewGauges();
  manager_.setDualPreviewActivationPending(false);
  // Either no move was applied or the seam is back where it was pressed, so there is nothing to
  // commit.
  if (!lastApplied_ || *lastApplied_ == 0) return;
  const QList<QBCaptionLinePtr> leftLines = left_->captionLines();
  const QList<QBCaptionLinePtr> rightLines = right_->captionLines();
  // The words of the two lines that face each other across the seam are tied to the page they now
  // stand on, which must be right before the pages are saved.
  if (!leftLines.isEmpty() && leftLines.back())
    for (const QBWordPtr& word : leftLines.back()->words()) word->setCaptionPage(left_);
  if (!rightLines.isEmpty() && rightLines.front())
    for (const QBWordPtr& word : rightLines.front()->words()) word->setCaptionPage(right_);
  for (const QBCaptionPagePtr& page : {left_, right_}) {
    QSet<QString> own;
    for (const QBWordPtr& word : page->words()) own.insert(word->uuid());
    // A word that crossed the seam takes its forced line start out of its old page: a uuid stays
    // only if the page still has that word.
    page->manualLineStartUUIDs().removeIf([&](const QString& uuid) { return !own.contains(uuid); });
  }
  QStringList& starts = right_->manualLineStartUUIDs();
  // Moves the right page's forced start to its new first word. If the page began with C D E and C
  // went left, C's uuid is removed and D's is added.
  if (pressRightFirstWord_) starts.removeAll(pressRightFirstWord_->uuid());
  if (const QBWordPtr first = right_->firstWord(); first && !starts.contains(first->uuid()))
    starts.append(first->uuid());
  captions_->updateWordMoveIndicators();
  manager_.refreshCaptionViewForPage(left_);
  manager_.refreshCaptionViewForPage(right_);
  left_->calculateReadingSpeed();
  right_->calculateReadingSpeed();
  commit({left_, right_});
}

void QBCaptionBoundaryDrag::releaseEdge() {
  manager_.dismissBoundaryPopover();
  manager_.hideMinGapIndicator();
  manager_.hideContextualShotExclusionZones();
  // No comparison with the pressed frame is needed to know that a joined frame was applied: the
  // move that called turnIntoJoin also applied one. Both pages are therefore marked and saved.
  if (joined_) {
    if (neighbourView_) {
      neighbourView_->setHoveredInteractionRegion(View::RegionNone);
      neighbourView_->update();
    }
    // A join fixes both facing edges by hand: the left page's end and the right page's start.
    setBits(left_, QBManualTimingAdjustmentEnd);
    setBits(right_, QBManualTimingAdjustmentStart);
    manager_.refreshCaptionViewForPage(left_);
    manager_.refreshCaptionViewForPage(right_);
    commit({left_, right_});
    return;
  }
  // The pointer never passed the start threshold, so the press was only a click.
  if (!lastApplied_) return;
  if (*lastApplied_ == pressFrame_) {
    // Back on the pressed frame: nothing is saved. A join may have moved the following edge to
    // keep the gap on the way; it goes back too, so memory and the store agree.
    if (mode_ == Mode::Join) putPagesBack();
    return;
  }
  if (mode_ == Mode::Join) {
    setBits(left_, QBManualTimingAdjustmentEnd);
    setBits(right_, QBManualTimingAdjustmentStart);
    commit({left_, right_});
    return;
  }
  // Only the dragged edge is marked; the page's other edge keeps whatever mark it had.
  setBits(page_, startEdge_ ? QBManualTimingAdjustmentStart : QBManualTimingAdjustmentEnd);
  manager_.refreshCaptionViewForPage(page_);
  commit({page_});
}

void QBCaptionBoundaryDrag::putPagesBack() {
  for (const PageTiming& timing : snapshots_->timings) {
    timing.page->setStartFrame(timing.start);
    timing.page->setEndFrame(timing.end);
    // Assigns the recorded bits outright instead of adding to them as setBits does, so a mark that
    // was not there at the press does not stay.
    timing.page->setManualTimingAdjustments(timing.bits);
    refreshPage(timing.page);
    manager_.refreshCaptionViewForPage(timing.page);
  }
}

void QBCaptionBoundaryDrag::commit(const std::vector<QBCaptionPagePtr>& pages) {
  QBCaptionPageSnapshots records;
  // Takes from the press records only the pages being saved. A single edge that could have joined
  // but did not has two records and commits one page, so its undo leaves the neighbour alone.
  for (const QBCaptionPagePtr& page : pages)
    if (const auto it = snapshots_->records.constFind(page->uuid()); it != snapshots_->records.cend())
      records.insert(it.key(), it.value());
  editing_->saveUpdatedCaptionPages(pages);
  captions_->recalculateCaptionStats();
  // records holds the state at the press, so one undo goes back past the whole drag and not just
  // its last move.
  editing_->registerPageRestoreStep(actionName(mode_), records, {}, {});
}

void QBCaptionBoundaryDrag::commonEnding() {
  // Comes first so that the page for the player's present time is settled before
  // currentCaptionPage is read below.
  captions_->displayCaptionPageAtTime(captions_->playerCurrentTime(), true);
  QBCaptionLayer* layer = captions_->captionLayer();
  if (layer && !captions_->isCaptionTypeOpen()) {
    if (const QBCaptionPagePtr current = captions_->currentCaptionPage()) {
      layer->setCaptionPage(current);
      layer->setTopPreviewCaptionPage(nullptr);
      layer->setBottomPreviewCaptionPage(nullptr);
      layer->setDisplayMode(QBCaptionLayerDisplayModePageWithCounts);
      layer->setHidden(false);
      layer->setNeedsDisplay();
    }
  } else if (layer) {
    // Open captions draw on their own layer: the closed-caption layer only lent itself to the dual
    // preview and stays hidden, and the open layer comes back.
    layer->setTopPreviewCaptionPage(nullptr);
    layer->setBottomPreviewCaptionPage(nullptr);
    layer->setDisplayMode(QBCaptionLayerDisplayModePage);
    layer->setHidden(true);
    if (OpenCaptionEngine* open = captions_->openLayoutEngine()) open->setLayerHidden(false);
  }
  if (CaptionDisplayView* display = captions_->displayView())
    display->updateCaptionStatsForPage(captions_->currentCaptionPage());
}

// ---------------------------------------------------------------------------------------------
// The manager's side

void QBTimelineManager::applySplitWord(const QBWordPtr& word, const QBCaptionPagePtr& page, qsizetype leftLineIndex,
                                       qsizetype rightLineIndex, QBTimelineCaptionView* view) {
  // The lines must be direct neighbours, since their words are joined into one run and divided
  // again.
  if (!word || !page || !view || leftLineIndex < 0 || rightLineIndex != leftLineIndex + 1) return;
  QList<QBCaptionLinePtr>& lines = page->captionLines();
  if (rightLineIndex >= lines.size() || !lines[leftLineIndex] || !lines[rightLineIndex]) return;
  QList<QBWordPtr> joined = lines[leftLineIndex]->words();
  joined.append(lines[rightLineIndex]->words());
  // The index of the word in the joined run, which becomes the left line's new length. With A B on
  // the left and C D on the right, D has index 3, giving A B C and D. A word from some other line
  // gives -1, and both lines stay as they are.
  const qsizetype h = joined.indexOf(word);
  // Neither line may empty: the first word of the two never starts the right line.
  if (h >= 1 && h < joined.size()) {
    lines[leftLineIndex]->setWords(joined.mid(0, h));
    lines[rightLineIndex]->setWords(joined.mid(h));
  }
  view->refreshView();
  showMovedBoundary();
}

bool QBTimelineManager::handleCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView) {
  Q_UNUSED(event)
  // A drag no press took (its press came from elsewhere) ends where it began: its feedback goes and
  // nothing is saved.
  if (boundaryDrag_) boundaryDrag_->release(boundaryPressPoint_);
  // Comes after the old drag's release, whose ending takes down the popover and guides; in the
  // other order it would remove those the new drag has just shown.
  boundaryDrag_ = QBCaptionBoundaryDrag::begin(*this, qobject_cast<QBTimelineCaptionView*>(captionView),
                                               boundaryPressPoint_);
  return boundaryDrag_ != nullptr;
}

// Gives up ownership and leaves boundaryDrag_ null, so the next mouse down finds no leftover drag
// to release.
std::unique_ptr<QBCaptionBoundaryDrag> QBTimelineManager::takeCaptionBoundaryDrag() {
  return std::move(boundaryDrag_);
}
