// The timeline under the mouse: the hover (cursor, hover marks, the dwell before the authoring
// hints), where a press goes, the context menus and tool tips, and the scroll scrub.

#include "timeline/QBTimelineManager.h"
#include "timeline/QBCustomCaptionDrag.h"

#include "timeline/QBCaptionBoundaryDrag.h"

#include "analysis/ShotChangesController.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "state/AppState.h"
#include "state/ViewingModes.h"
#include "timeline/QBShotChangeLineView.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/TimelineNeighbours.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace tg = timelinegeometry;
using timelinemouse::HoverCursor;

namespace {

constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
// The pointer rests this long in a hint band before the hints follow it.
constexpr int kHoverDwellMs = 200;
// Within this of a page edge the pointer is on the join of two touching pages.
constexpr double kJoinRadius = 8;
// A right click this near a shot change (or the playhead) offers to delete (or add) one.
constexpr double kShotChangeMenuRadius = 10;


// A drag that takes the press and does nothing with it.
timelinemouse::DragPtr swallowed() { return std::make_unique<timelinemouse::BlockDrag>(nullptr, nullptr); }

bool inBand(double y, double bottom, double top) { return bottom <= y && y <= top; }

QPointF localPointIn(const QBTimelineItemView* view, const QPointF& point) {
  const QBTimelineTileView* tile = view->tile();
  return QPointF(point.x() - (tile ? tile->frame().x() : 0) - view->frame().x(), point.y() - view->frame().y());
}

bool insideFrame(const QBTimelineItemView* view, const QPointF& local) {
  return local.x() >= 0 && local.x() < view->frame().width() && local.y() >= 0 && local.y() < view->frame().height();
}

}  // namespace

TimelineNeighbours* QBTimelineManager::neighbours() const {
  // Without neighbours the timeline answers as over an idle, paused player.
  static TimelineNeighbours none;
  return neighbours_ ? neighbours_ : &none;
}

bool QBTimelineManager::isPlaying() const { return neighbours()->isPlaying(); }

void QBTimelineManager::seekToMilliseconds(qint64 milliseconds) {
  neighbours()->seekPlayerToTime(MediaTime::make(milliseconds, 1000), {});
}

void QBTimelineManager::setHoverCursor(HoverCursor cursor) {
  if (cursor == hoverCursorType_) return;
  hoverCursorType_ = cursor;
  emit hoverCursorChanged(cursor);
}

// ---------------------------------------------------------------------------------------------
// The hover

void QBTimelineManager::clearHoveredCaptionRegions() {
  for (const auto& [index, tile] : tiles_) {
    for (QBTimelineItemView* item : tile->views()) {
      if (auto* view = qobject_cast<QBTimelineCaptionView*>(item)) {
        view->clearHoveredLineStripBoundaryEdges();
        view->setHoveredInteractionRegion(QBTimelineCaptionView::RegionNone);
      }
    }
  }
}

void QBTimelineManager::updateCaptionCursorForTimelinePoint(const QPointF& point) {
  if (!ad_) return;
  if (isPlaying() || ad_->isViewingOnly()) {
    // The cursor keeps its shape until the pointer moves again while paused and editable.
    clearHoveredCaptionRegions();
    hideMinGapIndicator();
    return;
  }
  QBTimelineCaptionView* view = captionViewAtTimelinePoint(point);
  clearHoveredCaptionRegions();
  hideMinGapIndicator();
  const QBCaptionPagePtr page = view ? view->captionPage() : nullptr;
  if (!view || !page) {
    setHoverCursor(HoverCursor::Arrow);
    return;
  }
  const QPointF local = localPointInCaptionView(point, view);
  qsizetype leftLine = QBTimelineCaptionView::notFound;
  qsizetype rightLine = QBTimelineCaptionView::notFound;
  QBTimelineCaptionView* left = nullptr;
  QBTimelineCaptionView* right = nullptr;
  if (view->sharedLineStripBoundaryAtLocalPoint(local, &leftLine, &rightLine)) {
    // The right end of the left line and the left end of the right line.
    view->setHoveredLineStripBoundaryEdges(rightLine, leftLine);
    setHoverCursor(HoverCursor::ResizeLeftRight);
    return;
  }
  if (view->isLocalPointInLineStripBand(local) && lineStripBoundaryForCaptionView(view, &left, &right, local) && left &&
      right) {
    const QBCaptionPagePtr leftPage = left->captionPage();
    const QBCaptionPagePtr rightPage = right->captionPage();
    const qsizetype lastLine = leftPage ? leftPage->captionLines().size() - 1 : 0;
    left->setHoveredLineStripBoundaryEdges(QBTimelineCaptionView::notFound, lastLine);
    right->setHoveredLineStripBoundaryEdges(0, QBTimelineCaptionView::notFound);
    // The two frames of the seam are fetched once per seam, before a drag needs them.
    if (rightPage && rightPage != lastWarmedSeamRightPage_.lock()) {
      lastWarmedSeamRightPage_ = rightPage;
      warmDualPreviewForSeamLeftPage(leftPage, rightPage);
    }
    setHoverCursor(HoverCursor::ResizeLeftRight);
    return;
  }
  const auto region = view->interactionRegionForLocalPoint(local);
  view->setHoveredInteractionRegion(region);
  if (region == QBTimelineCaptionView::RegionNone || region == QBTimelineCaptionView::RegionInsideStrip) {
    setHoverCursor(region == QBTimelineCaptionView::RegionNone ? HoverCursor::Arrow : HoverCursor::PointingHand);
    return;
  }
  const bool endEdge = region == QBTimelineCaptionView::RegionEndEdge;
  const QBFilePtr& file = ad_->currentFile();
  const qint64 minGap = file && file->captionSettings()
                            ? ad_->convertFramesForHighFrameRate(file->captionSettings()->minGapFrames())
                            : 0;
  if (const QBCaptionPagePtr neighbour = adjacentCaptionPageForPage(page, endEdge, false); neighbour && minGap > 0) {
    const qint64 from = endEdge ? neighbour->startFrame() : neighbour->endFrame();
    showMinGapIndicatorWithCapFrames(from, endEdge ? from - minGap : from + minGap, view);
  }
  const double distance = endEdge ? view->pageStripEndX() - local.x() : local.x() - view->pageStripStartX();
  const QBCaptionPagePtr shared = adjacentCaptionPageForPage(page, endEdge, true);
  auto* sharedView = shared ? qobject_cast<QBTimelineCaptionView*>(shared->timelineCaptionView().data()) : nullptr;
  if (distance <= kJoinRadius && sharedView) {
    sharedView->setHoveredInteractionRegion(endEdge ? QBTimelineCaptionView::RegionStartEdge
                                                    : QBTimelineCaptionView::RegionEndEdge);
    setHoverCursor(HoverCursor::ResizeLeftRight);
  } else if (shared) {
    // The cursor points away from the touching neighbour.
    setHoverCursor(endEdge ? HoverCursor::ResizeLeft : HoverCursor::ResizeRight);
  } else {
    setHoverCursor(HoverCursor::ResizeLeftRight);
  }
  prefetchThumbnailsForBoundaryFrame(endEdge ? page->endFrame() : page->startFrame());
}

void QBTimelineManager::timelineMouseMovedToPoint(const QPointF& point) {
  if (!ad_) return;
  // The shot-change lines hover by their own rules.
  QBShotChangeLineView* line = shotChangeLineAt(point, false);
  if (hoveredLineView_ && hoveredLineView_ != line) hoveredLineView_->mouseExited();
  hoveredLineView_ = line;
  if (line) line->mouseMoved(localPointIn(line, point));

  updateCaptionCursorForTimelinePoint(point);
  const bool inHintBand = inBand(point.y(), tg::addWordsBandBottomY, tg::addWordsBandTopY) ||
                          inBand(point.y(), tg::pageStripBandBottomY, tg::customCaptionBandTopY);
  if (!isPlaying() && !ad_->isViewingOnly() && inHintBand) {
    if (!hoverBandDwelt_) {
      // The dwell is not restarted by further moves; its point follows the pointer.
      hoverDwellPoint_ = point;
      if (!hoverDwell_.isPending()) hoverDwell_ = MainQueue::after(kHoverDwellMs, this, [this] { hoverDwellElapsed(); });
      return;
    }
  } else {
    hoverDwell_.cancel();
    hoverBandDwelt_ = false;
  }
  updateAddWordsHintForTimelinePoint(point);
  updateCustomCaptionHintForTimelinePoint(point);
}

void QBTimelineManager::hoverDwellElapsed() {
  hoverDwell_ = MainQueue::Token();
  hoverBandDwelt_ = true;
  authoringContext_.reset();
  updateAddWordsHintForTimelinePoint(hoverDwellPoint_);
  updateCustomCaptionHintForTimelinePoint(hoverDwellPoint_);
}

void QBTimelineManager::timelineMouseExited() {
  if (hoveredLineView_) hoveredLineView_->mouseExited();
  hoveredLineView_ = nullptr;
  hoverDwell_.cancel();
  hoverBandDwelt_ = false;
  clearHoveredCaptionRegions();
  hideAddWordsHint();
  hideCustomCaptionHint();
  hideMinGapIndicator();
  hideContextualShotExclusionZones();
  setHoverCursor(HoverCursor::Arrow);
}

void QBTimelineManager::playerRateChanged(bool playing) {
  if (playing) clearHoveredCaptionRegions();
  schedulePrecacheOfVisibleBoundaryThumbnails();
}

// ---------------------------------------------------------------------------------------------
// Hit tests of the items

QBShotChangeLineView* QBTimelineManager::shotChangeLineAt(const QPointF& point, bool interactive) const {
  for (auto tile = tiles_.rbegin(); tile != tiles_.rend(); ++tile) {
    if (!tile->second->isLive()) continue;
    for (QBTimelineItemView* item : tile->second->views()) {
      auto* line = qobject_cast<QBShotChangeLineView*>(item);
      if (!line) continue;
      const QPointF local = localPointIn(line, point);
      if (interactive ? line->hitTest(local) : insideFrame(line, local)) return line;
    }
  }
  return nullptr;
}

QBTimelineTileView* QBTimelineManager::tileAtTimelineX(double x) const {
  for (const auto& [index, tile] : tiles_)
    if (tile->isLive() && x >= tile->frame().x() && x < tile->frame().x() + tile->frame().width()) return tile;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Presses

std::optional<QBTimelineManager::ItemHit> QBTimelineManager::topmostItemAt(const QPointF& point) const {
  // Tiles later on the timeline lie over earlier ones, and within a tile the views added last lie
  // on top. Items reaching beyond their tile still take the mouse; a shot-change line only in
  // its ruler part.
  for (auto tile = tiles_.rbegin(); tile != tiles_.rend(); ++tile) {
    if (!tile->second->isLive()) continue;
    const QList<QBTimelineItemView*>& views = tile->second->views();
    for (auto it = views.crbegin(); it != views.crend(); ++it) {
      const QPointF local = localPointIn(*it, point);
      const auto* line = qobject_cast<const QBShotChangeLineView*>(*it);
      if (line ? line->hitTest(local) : insideFrame(*it, local)) return ItemHit{*it, local};
    }
  }
  return std::nullopt;
}

timelinemouse::DragPtr QBTimelineManager::mouseDownAtTimelinePoint(const QPointF& point, int clickCount) {
  if (!ad_) return nullptr;
  // While an editor popover is open the timeline takes no clicks at all.
  if (ad_->captionEditorPopoverOpen()) return swallowed();
  const std::optional<ItemHit> hit = topmostItemAt(point);
  if (!hit) return timelineMouseDownAtPoint(point);
  if (auto* line = qobject_cast<QBShotChangeLineView*>(hit->item)) {
    timelinemouse::DragPtr drag = line->mouseDown(point);
    return drag ? std::move(drag) : swallowed();
  }
  if (auto* wordView = qobject_cast<QBTimelineWordView*>(hit->item)) {
    const QPointer<QBTimelineWordView> view(wordView);
    beginPotentialWordDragSelectionFromWord(wordView->word());
    return std::make_unique<timelinemouse::BlockDrag>(
        [this](const QPointF& at) { continueWordDragSelectionToTimelineX(at.x()); },
        [this, view](const QPointF&) {
          if (endWordDragSelection()) return;
          // Not a drag: a click, which seeks to the word.
          const QBWordPtr word = view ? view->word() : nullptr;
          if (!ad_ || ad_->captionEditorPopoverOpen() || !word) return;
          if (neighbours()->hasMultipleWordsSelected()) neighbours()->clearSelection();
          neighbours()->locateMediaFileToWord(word);
        });
  }
  if (auto* captionView = qobject_cast<QBTimelineCaptionView*>(hit->item)) {
    const QPointer<QBTimelineCaptionView> view(captionView);
    const auto release = [this, view](const QPointF& at) {
      if (view) view->mouseUp(localPointInCaptionView(at, view));
    };
    boundaryPressPoint_ = point;
    if (captionView->mouseDown(hit->local, clickCount)) {
      // A boundary drag the press started takes the held mouse; the release still reaches the
      // view, which ignores it after a press it handled.
      if (std::shared_ptr<QBCaptionBoundaryDrag> drag = takeCaptionBoundaryDrag())
        return std::make_unique<timelinemouse::BlockDrag>([drag](const QPointF& at) { drag->move(at); },
                                                          [drag, release](const QPointF& at) {
                                                            drag->release(at);
                                                            release(at);
                                                          });
      return std::make_unique<timelinemouse::BlockDrag>(nullptr, release);
    }
    // Not the view's: the bands may take it; else the release comes back to the view.
    if (timelinemouse::DragPtr drag = timelineMouseDownAtPoint(point, true)) return drag;
    return std::make_unique<timelinemouse::BlockDrag>(nullptr, release);
  }
  return timelineMouseDownAtPoint(point);
}

timelinemouse::DragPtr QBTimelineManager::timelineMouseDownAtPoint(const QPointF& point, bool onCaptionView) {
  if (!ad_ || ad_->pointsPerFrame() <= 0) return nullptr;
  if (point.y() < tg::addWordsBandBottomY) {
    // The seek band acts on the release alone, also while playing or only viewing.
    return std::make_unique<timelinemouse::BlockDrag>(nullptr, [this](const QPointF& at) {
      if (!ad_ || at.y() < 0 || at.y() >= tg::addWordsBandBottomY) return;
      const qint64 milliseconds = ad_->convertFramesToMilliseconds(frameForTimelineX(at.x()));
      if (neighbours()->openCaptionAnimationPreviewUp()) neighbours()->hideOpenCaptionAnimationPreview();
      seekToMilliseconds(milliseconds);
    });
  }
  if (isPlaying() || ad_->isViewingOnly()) return nullptr;
  if (inBand(point.y(), tg::addWordsBandBottomY, tg::addWordsBandTopY))
    return runAddWordsSelectionDragFromTimelineX(point.x(), double(ad_->pointsPerFrame()));
  const QBCaptionsManager* captions = ad_->captionsManager();
  if (!(captions && captions->isCaptionTypeOpen()) &&
      inBand(point.y(), tg::pageStripBandBottomY, tg::customCaptionBandTopY)) {
    // Over a caption view the press stays the view's unless it starts a new caption.
    if (onCaptionView) return beginCustomCaptionDrag(point.x(), double(ad_->pointsPerFrame()));
    return runCustomCaptionSelectionDragFromTimelineX(point.x(), double(ad_->pointsPerFrame()));
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Menus and tool tips

timelinemouse::Menu QBTimelineManager::menuAtTimelinePoint(const QPointF& point) {
  if (!ad_) return {};
  const std::optional<ItemHit> hit = topmostItemAt(point);
  if (auto* captionView = hit ? qobject_cast<QBTimelineCaptionView*>(hit->item) : nullptr) {
    timelinemouse::Menu menu = captionView->menuForLocalPoint(hit->local);
    if (!menu.isEmpty()) return menu;
  } else if (auto* wordView = hit ? qobject_cast<QBTimelineWordView*>(hit->item) : nullptr) {
    const QBWordPtr word = wordView->word();
    CaptionEditingController* editing = ad_->captionsManager() ? ad_->captionsManager()->captionEditing() : nullptr;
    if (word && editing && wordView->manualLineStartMarked() && viewing::isModeCaptions(ad_->currentMode()) &&
        !ad_->isViewingOnly()) {
      const QPointer<CaptionEditingController> guard(editing);
      return {{tr("Reset Custom Start Word"), [guard, word] {
                 if (guard) guard->contextMenuReleaseCaptionLineStart(word);
               }}};
    }
  }
  // Otherwise the menu of the tile under the item, or under the pointer.
  QBTimelineTileView* tile = hit ? hit->item->tile() : tileAtTimelineX(point.x());
  return tile ? shotChangeMenuForTile(tile, point.x()) : timelinemouse::Menu();
}

timelinemouse::Menu QBTimelineManager::shotChangeMenuForTile(const QBTimelineTileView* tile, double x) {
  Q_UNUSED(tile)
  if (!ad_ || !viewing::isModeCaptions(ad_->currentMode()) || ad_->isViewingOnly() || ad_->pointsPerFrame() <= 0)
    return {};
  const auto p = static_cast<double>(ad_->pointsPerFrame());
  const QPointer<ShotChangesController> shots(shotChanges_);
  std::optional<qint64> nearest;
  double best = std::numeric_limits<double>::infinity();
  if (const auto& frames = ad_->shotChangeFrames()) {
    for (const qint64 frame : *frames) {
      if (frame < 0) continue;
      const double distance = std::fabs(static_cast<double>(frame) * p - x);
      if (distance < best) {
        best = distance;
        nearest = frame;
      }
    }
  }
  if (nearest && best <= kShotChangeMenuRadius) {
    const qint64 frame = *nearest;
    return {{tr("Delete Shot Change"), [shots, frame] {
               if (shots) shots->contextMenuDeleteShotChange(frame);
             }}};
  }
  // A shot change is added at the playhead's frame, by a right click near the playhead.
  const qint64 frame = ad_->convertCMTimeToFloorFrame(neighbours()->currentTime());
  if (frame == kNotFound || frame < 0) return {};
  if (const auto& frames = ad_->shotChangeFrames();
      frames && std::find(frames->begin(), frames->end(), frame) != frames->end())
    return {};
  if (std::fabs(static_cast<double>(frame) * p - x) > kShotChangeMenuRadius) return {};
  return {{tr("Add Shot Change"), [shots, frame] {
             if (shots) shots->contextMenuAddShotChange(frame);
           }}};
}

QString QBTimelineManager::toolTipAtTimelinePoint(const QPointF& point) const {
  for (auto tile = tiles_.rbegin(); tile != tiles_.rend(); ++tile) {
    if (!tile->second->isLive()) continue;
    const QList<QBTimelineItemView*>& views = tile->second->views();
    for (auto it = views.crbegin(); it != views.crend(); ++it) {
      const auto* view = qobject_cast<const QBTimelineCaptionView*>(*it);
      if (!view) continue;
      const QString text = view->toolTipAtLocalPoint(localPointInCaptionView(point, view));
      if (!text.isEmpty()) return text;
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// The scroll scrub

bool QBTimelineManager::timelineScrollWheel(const timelinemouse::ScrollEvent& event) {
  using Phase = timelinemouse::ScrollEvent::Phase;
  if (!ad_ || ad_->pointsPerFrame() <= 0) return false;
  const auto p = static_cast<double>(ad_->pointsPerFrame());
  scrub_.gestureContinues = event.phase == Phase::Began || event.phase == Phase::Changed ||
                            event.momentumPhase == Phase::Began || event.momentumPhase == Phase::Changed;
  double d = 0;
  if (event.hasPreciseDeltas) {
    // A trackpad scroll more vertical than horizontal belongs to the views around the timeline.
    if (std::fabs(event.deltaY) > std::fabs(event.deltaX)) return false;
    d = 2 * event.deltaX;
  } else {
    // One line of a wheel is one frame.
    d = (event.deltaX != 0 ? event.deltaX : event.deltaY) * p;
  }
  if (d == 0) {
    advanceScrollScrubSeek();
    return false;
  }
  if (neighbours()->openCaptionAnimationPreviewUp()) neighbours()->hideOpenCaptionAnimationPreview();
  else if (isPlaying()) neighbours()->stopPlayback();
  if (!scrub_.active) {
    const qint64 start = ad_->convertCMTimeToFloorFrame(neighbours()->currentTime());
    if (start == kNotFound) return false;
    scrub_.active = true;
    scrub_.targetFrame = start;
    scrub_.seekedFrame = start;
    scrub_.residual = 0;
    ad_->setIsScrubbingMedia(true);
    if (neighbours()->hasMultipleWordsSelected()) {
      neighbours()->clearSelection();
      neighbours()->refreshSpeakerRangeChangesAllowed();
    }
  }
  // Pushing the content right (a positive delta) goes back in time; what is short of a frame
  // carries over to the next event.
  scrub_.residual -= d;
  const auto whole = static_cast<qint64>(std::trunc(scrub_.residual / p));
  scrub_.residual -= static_cast<double>(whole) * p;
  scrub_.targetFrame = std::max<qint64>(0, std::min(scrub_.targetFrame + whole, scrollScrubLastFrame()));
  advanceScrollScrubSeek();
  return true;
}

void QBTimelineManager::advanceScrollScrubSeek() {
  if (!scrub_.active || scrub_.seekInFlight) return;
  if (scrub_.targetFrame == scrub_.seekedFrame) {
    if (!scrub_.gestureContinues) endScrollScrub();
    return;
  }
  // One seek at a time, straight to the latest target.
  scrub_.seekInFlight = true;
  scrub_.seekedFrame = scrub_.targetFrame;
  const QPointer<QBTimelineManager> self(this);
  neighbours()->seekPlayerToTime(ad_->convertFramesToCMTime(scrub_.targetFrame), [self] {
    if (!self) return;
    self->scrub_.seekInFlight = false;
    self->neighbours()->resetWordFastHighlightTiming();
    self->advanceScrollScrubSeek();
  });
}

void QBTimelineManager::endScrollScrub() {
  if (!scrub_.active) return;
  scrub_.active = false;
  scrub_.residual = 0;
  if (ad_) ad_->setIsScrubbingMedia(false);
}
