// A caption view under the mouse: its regions and hover marks, its tool tips, the menu that
// resets hand-set times, and what a click does (move a word or a line, reopen a custom page, seek).

#include "timeline/QBTimelineCaptionView.h"

#include "captions/CaptionEditingController.h"
#include "captions/CaptionIssuesRules.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "state/AppState.h"
#include "state/ViewingModes.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/TimelineNeighbours.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The half-open rectangle test: the near edges belong to the rectangle, the far ones do not.
bool inside(const QRectF& rect, const QPointF& point) {
  // Rectangles that touch never both claim their common edge: one at x 10 with width 5 holds 10
  // but not 15, which belongs to the next.
  return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
         point.y() < rect.y() + rect.height();
}


CaptionEditingController* editingOf(const AppState* ad) {
  // Null when any link of the chain is missing, so callers check only the result.
  const QBCaptionsManager* captions = ad ? ad->captionsManager() : nullptr;
  return captions ? captions->captionEditing() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Regions and hover marks

QBTimelineCaptionView::InteractionRegion QBTimelineCaptionView::interactionRegionForLocalPoint(const QPointF& p) {
  // Asking for the region also sets the hovered line, so even the menu's query below can move the
  // hover mark. The old value is kept to repaint only when the line changes.
  const qsizetype remembered = hoveredLine_;
  hoveredLine_ = notFound;
  const QRectF S = pageStripRect();
  if (S.y() <= p.y() && p.y() <= S.y() + S.height()) {
    // The edges come before the inside and the start before the end: on a strip narrower than two
    // triangle rooms, a point in the overlap counts as the start. These tests include the strip's
    // far edge, which inside() would refuse.
    if (S.x() <= p.x() && p.x() <= S.x() + triangleRoom) return RegionStartEdge;
    if (S.x() + S.width() - triangleRoom <= p.x() && p.x() <= S.x() + S.width()) return RegionEndEdge;
    if (inside(S, p)) return RegionInsideStrip;
  }
  const QList<QRectF> R = lineStripRects();
  for (qsizetype i = 0; i < R.size(); ++i) {
    if (R[i].y() <= p.y() && p.y() <= R[i].y() + R[i].height()) {
      hoveredLine_ = i;
      if (inside(R[i], p)) {
        if (hoveredLine_ != remembered) update();
        return RegionInsideStrip;
      }
    }
  }
  if (hoveredLine_ != remembered) update();
  return RegionNone;
}

bool QBTimelineCaptionView::sharedLineStripBoundaryAtLocalPoint(const QPointF& p, qsizetype* left,
                                                                qsizetype* right) const {
  const QBCaptionPagePtr page = captionPage();
  const QBTimelineManager* timeline = manager();
  // A boundary needs two lines; the outputs are left untouched whenever the answer is false.
  if (!page || !timeline || page->captionLines().size() < 2 || !isLocalPointInLineStripBand(p)) return false;
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  const QList<QRectF> R = lineStripRects();
  // The lines and their rectangles come from separate calls, so the loop stays within the shorter
  // list.
  for (qsizetype i = 0; i + 1 < lines.size() && i + 1 < R.size(); ++i) {
    const QRectF& L = R[i];
    const QRectF& N = R[i + 1];
    const QBWordPtr last = lines[i] && !lines[i]->words().isEmpty() ? lines[i]->words().back() : nullptr;
    const QBWordPtr first = lines[i + 1] && !lines[i + 1]->words().isEmpty() ? lines[i + 1]->words().front() : nullptr;
    // Lines without a visible strip, or whose touching words do not share a speaker, have no
    // boundary to offer.
    if (L.isEmpty() || N.isEmpty() || !timeline->wordsShareSpeaker(last, first)) continue;
    // The zone runs from one triangle room before the left strip's end to one after the right
    // strip's start, with any gap between them. With a room of 8 and strips that end at 100 and
    // start at 104, it covers 92 to 112.
    if (L.x() + L.width() - triangleRoom <= p.x() && p.x() <= N.x() + triangleRoom) {
      if (left) *left = i;
      if (right) *right = i + 1;
      return true;
    }
  }
  return false;
}

void QBTimelineCaptionView::setHoveredLineStripBoundaryEdges(qsizetype leftEdge, qsizetype rightEdge) {
  // This is asked on hover, so an unchanged pair must not cause a repaint.
  if (leftEdge == hoveredLeftEdge_ && rightEdge == hoveredRightEdge_) return;
  hoveredLeftEdge_ = leftEdge;
  hoveredRightEdge_ = rightEdge;
  update();
}

void QBTimelineCaptionView::clearHoveredLineStripBoundaryEdges() {
  // notFound in both fields means that no boundary is marked.
  if (hoveredLeftEdge_ == notFound && hoveredRightEdge_ == notFound) return;
  hoveredLeftEdge_ = notFound;
  hoveredRightEdge_ = notFound;
  update();
}

// ---------------------------------------------------------------------------------------------
// Zones and tool tips

QList<QBTimelineCaptionView::ToolTipZone> QBTimelineCaptionView::moveZones() const {
  QList<ToolTipZone> zones;
  const QBCaptionPagePtr page = captionPage();
  // A file that is only viewed offers no moves: its clicks seek.
  if (!page || !ad_ || ad_->isViewingOnly()) return zones;
  const QRectF R0 = lineStripRectForLineAtIndex(0);
  // A page with overridden words offers no word moves, but its line moves are still added below.
  if (!isWordsOverridePage()) {
    const QList<QBWordPtr> words = page->words();
    for (qsizetype i = 0; i < words.size(); ++i) {
      const QBWordPtr& word = words[i];
      const std::optional<double> x = word ? connectorXForWord(word) : std::nullopt;
      if (!x) continue;
      for (const bool previous : {true, false}) {
        // A word can have two zones, one on each side of its connector, and each direction is
        // decided by itself.
        if (previous ? !word->canMoveToPreviousLine() : !word->canMoveToNextLine()) continue;
        const double g = triangleHalfGapForWordAtIndex(i, words, *x, previous);
        // With less than a triangle's room on this side, the move is not offered at all.
        if (g < triangleRoom) continue;
        // The zone grows past the triangle by up to 5 points but never beyond the half gap. With a
        // room of 8, a half gap of 10 gives a width of 10, and one of 20 gives 13.
        const double width = triangleRoom + std::max(0.0, std::min(5.0, g - triangleRoom));
        // Word zones reach from the view's bottom up to the lower edge of the line strips.
        zones.append({QRectF(previous ? *x - width : *x, 0, width, R0.y()),
                      previous ? ToolTipWordPrevious : ToolTipWordNext, word});
      }
    }
  }
  const QRectF S = pageStripRect();
  const double bandBottom = R0.y() + R0.height();
  for (const MoveMark& mark : lineMoveMarks()) {
    // Line zones follow the same rule but keep a fixed width, and fill the height between the line
    // strips and the page strip.
    if (mark.halfGap < triangleRoom) continue;
    const double c = mark.connectorX;
    zones.append({QRectF(mark.towardsPrevious ? c - triangleRoom : c, bandBottom, triangleRoom, S.y() - bandBottom),
                  mark.towardsPrevious ? ToolTipLinePrevious : ToolTipLineNext, {}});
  }
  return zones;
}

QList<QBTimelineCaptionView::ToolTipZone> QBTimelineCaptionView::toolTipZones() const {
  QList<ToolTipZone> zones;
  if (!captionPage()) return zones;
  // The page's zone must stay first. On a custom page it covers the whole view, and the search
  // from the back finds the move zones before it.
  zones.append({isCustomCaptionPage() ? QRectF(0, 0, frame().width(), frame().height()) : pageStripRect(), ToolTipPage, {}});
  zones.append(moveZones());
  return zones;
}

// The tool tips read this stored copy, so it must be refreshed when the layout or the possible
// moves change. Clicks do not use it: clickedMoveZone() builds the zones anew.
void QBTimelineCaptionView::refreshToolTipRects() const { registeredToolTipZones_ = toolTipZones(); }

QString QBTimelineCaptionView::toolTipForKind(ToolTipKind kind, const QPointF& p) const {
  switch (kind) {
    case ToolTipWordPrevious: return tr("Move word to previous line");
    case ToolTipWordNext: return tr("Move word to next line");
    case ToolTipLinePrevious: return tr("Move line to previous caption");
    case ToolTipLineNext: return tr("Move line to next caption");
    case ToolTipPage: break;
  }
  const QBCaptionPagePtr page = captionPage();
  if (!page) return {};
  // Issues win over the custom caption's hint, but only on the page strip; elsewhere on a custom
  // page the hint still shows.
  if (page->issueCategories() != 0 && inside(pageStripRect(), p)) {
    const QBFilePtr& file = ad_ ? ad_->currentFile() : nullptr;
    const double maxCps = file && file->captionSettings()
                              ? static_cast<double>(file->captionSettings()->maxCharactersPerSecond())
                              : 0;
    // Each issue label gets a line of its own in the tip.
    return captionissues::tokenLabelsForCaptionPage(*page, maxCps).join(u'\n');
  }
  if (isCustomCaptionPage()) return tr("Custom Caption (Double-click to edit)");
  return {};
}

QString QBTimelineCaptionView::toolTipAtLocalPoint(const QPointF& p) const {
  // The later zones lie over the earlier ones.
  for (auto it = registeredToolTipZones_.crbegin(); it != registeredToolTipZones_.crend(); ++it)
    if (inside(it->rect, p)) return toolTipForKind(it->kind, p);
  return {};
}

// ---------------------------------------------------------------------------------------------
// The menu

timelinemouse::Menu QBTimelineCaptionView::menuForLocalPoint(const QPointF& p) {
  timelinemouse::Menu menu;
  const QBCaptionPagePtr page = captionPage();
  CaptionEditingController* editing = editingOf(ad_);
  const QBTimelineManager* timeline = manager();
  if (!page || !ad_ || !editing || !viewing::isModeCaptions(ad_->currentMode()) || ad_->isViewingOnly()) return menu;
  const auto item = [&](const char* title, void (CaptionEditingController::*action)(const QBCaptionPagePtr&),
                        const QBCaptionPagePtr& target) {
    // The action runs later, when the user picks the item, and the controller may be gone by then.
    // The page is captured by value for the same reason.
    const QPointer<CaptionEditingController> guard(editing);
    menu.append({tr(title), [guard, action, target] {
                   if (guard) (guard.data()->*action)(target);
                 }});
    return menu;
  };
  const InteractionRegion region = interactionRegionForLocalPoint(p);
  // Near an edge, the seam with the neighbouring page is tried first; if it has nothing to reset,
  // the page's own marks are tried further down.
  if ((region == RegionStartEdge || region == RegionEndEdge) && drawsProvenanceMarks() && timeline) {
    const bool end = region == RegionEndEdge;
    const double distance = end ? pageStripEndX() - p.x() : p.x() - pageStripStartX();
    const QBCaptionPagePtr adjacent = timeline->adjacentCaptionPageForPage(page, end, true);
    const auto* adjacentView =
        adjacent ? qobject_cast<QBTimelineCaptionView*>(adjacent->timelineCaptionView().data()) : nullptr;
    // The point must lie close to the edge, and the neighbour must have a view that draws its
    // marks too.
    if (distance <= hoverCapWidth && adjacentView && adjacentView->drawsProvenanceMarks()) {
      // Putting the two pages in time order makes both sides of a seam offer the same item. A
      // click at the start of page 2, after a page 1 whose end was set by hand, gives earlier = 1
      // and offers to reset that page's end.
      const QBCaptionPagePtr& earlier = end ? page : adjacent;
      const QBCaptionPagePtr& later = end ? adjacent : page;
      const bool earlierEnd = earlier->manualTimingAdjustments() & QBManualTimingAdjustmentEnd;
      const bool laterStart = later->manualTimingAdjustments() & QBManualTimingAdjustmentStart;
      // Both flags are tested first, since either single test would also match and would reset
      // only half of the seam.
      if (earlierEnd && laterStart)
        return item(QT_TRANSLATE_NOOP("QBTimelineCaptionView", "Reset Custom Seam Times"),
                    &CaptionEditingController::contextMenuReleaseCaptionSeam, earlier);
      if (earlierEnd)
        return item(QT_TRANSLATE_NOOP("QBTimelineCaptionView", "Reset Custom End Time"),
                    &CaptionEditingController::contextMenuReleaseCaptionPageEnd, earlier);
      if (laterStart)
        return item(QT_TRANSLATE_NOOP("QBTimelineCaptionView", "Reset Custom Start Time"),
                    &CaptionEditingController::contextMenuReleaseCaptionPageStart, later);
    }
  }
  // The start mark is tested before the end mark, so a point in both resets the start.
  if (inside(provenanceMarkRectForPageEdgeIsStart(true), p))
    return item(QT_TRANSLATE_NOOP("QBTimelineCaptionView", "Reset Custom Start Time"),
                &CaptionEditingController::contextMenuReleaseCaptionPageStart, page);
  if (inside(provenanceMarkRectForPageEdgeIsStart(false), p))
    return item(QT_TRANSLATE_NOOP("QBTimelineCaptionView", "Reset Custom End Time"),
                &CaptionEditingController::contextMenuReleaseCaptionPageEnd, page);
  return menu;
}

// ---------------------------------------------------------------------------------------------
// Clicks

bool QBTimelineCaptionView::mouseDown(const QPointF& p, int clickCount) {
  Q_UNUSED(p)
  if (!ad_ || ad_->captionEditorPopoverOpen()) return true;
  const QBCaptionPagePtr page = captionPage();
  CaptionEditingController* editing = editingOf(ad_);
  if (clickCount == 2 && page && isCustomCaptionPage()) {
    // A file that is only viewed reopens nothing: the editors would refuse to save anyway.
    if (editing && !ad_->isViewingOnly()) {
      if (page->wordsOverride()) editing->reopenWordsOverrideForPage(page);
      else editing->reopenCustomCaptionPage(page);
    }
    // The release of this second click must not also seek or move a word. The press counts as
    // taken even when no editor was reopened.
    shouldIgnoreNextMouseUp_ = true;
    return true;
  }
  // The editing controller may take the press for the caption's boundary; then the release is not
  // a click either.
  if (editing && editing->handleTimelineCaptionBoundaryMouseDown(nullptr, this)) {
    shouldIgnoreNextMouseUp_ = true;
    return true;
  }
  // Nothing took the press here, so the click's effect is left to mouseUp().
  return false;
}

std::optional<QBTimelineCaptionView::ToolTipZone> QBTimelineCaptionView::clickedMoveZone(const QPointF& p) const {
  const QBCaptionPagePtr page = captionPage();
  if (!page) return std::nullopt;
  const QRectF R0 = lineStripRectForLineAtIndex(0);
  const QRectF S = pageStripRect();
  // Words below the line strips, lines between them and the page strip.
  const bool inWordBand = p.y() < R0.y() && !page->words().isEmpty();
  // This band includes both its bounds, but the zone's own test below leaves out the upper one, so
  // a point on the page strip's lower edge is no line move.
  const bool inLineBand = R0.y() + R0.height() <= p.y() && p.y() <= S.y();
  for (const ToolTipZone& zone : moveZones()) {
    const bool wordZone = zone.kind == ToolTipWordPrevious || zone.kind == ToolTipWordNext;
    // A zone holds its word weakly; a word that has gone makes the zone count for nothing.
    if ((wordZone ? inWordBand && zone.word.lock() : inLineBand) && inside(zone.rect, p)) return zone;
  }
  return std::nullopt;
}

void QBTimelineCaptionView::mouseUp(const QPointF& p) {
  if (!ad_ || ad_->captionEditorPopoverOpen()) return;
  if (shouldIgnoreNextMouseUp_) {
    shouldIgnoreNextMouseUp_ = false;
    return;
  }
  const QBCaptionPagePtr page = captionPage();
  CaptionEditingController* editing = editingOf(ad_);
  QBTimelineManager* timeline = manager();
  TimelineNeighbours* neighbours = timeline ? timeline->neighbours() : nullptr;
  // Without an editing controller, a click on a move zone is treated like a click elsewhere and
  // seeks.
  if (const std::optional<ToolTipZone> zone = clickedMoveZone(p); zone && editing) {
    // The locked pointer keeps the word alive while the move changes its lines.
    const QBWordPtr word = zone->word.lock();
    switch (zone->kind) {
      case ToolTipWordPrevious: editing->moveWordToPreviousLine(word); return;
      case ToolTipWordNext: editing->moveWordToNextLine(word); return;
      case ToolTipLinePrevious: editing->moveLineToPreviousPageFromPage(page); return;
      case ToolTipLineNext: editing->moveLineToNextPageFromPage(page); return;
      // moveZones() never yields this kind; the case only completes the switch.
      case ToolTipPage: break;
    }
  }
  if (neighbours) {
    // A click that is not a move first drops a selection of several words and an open preview,
    // even when there is no page to seek to.
    if (neighbours->hasMultipleWordsSelected()) neighbours->clearSelection();
    if (neighbours->openCaptionAnimationPreviewUp()) neighbours->hideOpenCaptionAnimationPreview();
  }
  if (!page || !neighbours) return;
  const auto seek = [&](int64_t milliseconds) {
    // The times are in milliseconds, hence the scale of 1000: 2500 is 2.5 seconds.
    neighbours->seekPlayerToTime(MediaTime::make(milliseconds, 1000), {});
  };
  const QList<QBCaptionLinePtr> lines = page->captionLines();
  const QList<QRectF> R = lineStripRects();
  for (qsizetype i = 0; i < R.size() && i < lines.size(); ++i) {
    const QBWordPtr first = lines[i] && !lines[i]->words().isEmpty() ? lines[i]->words().front() : nullptr;
    // A click on a line's strip seeks to that line's first word; a line without words is passed
    // over.
    if (!first || !inside(R[i], p)) continue;
    // The first word can start before its page is shown. With the page at 2000 and the word at
    // 1900, the seek goes to 2000, so this caption is the one on screen.
    seek(i == 0 ? std::max(first->start(), page->start()) : first->start());
    return;
  }
  const QBWordPtr first = page->firstWord();
  // Anywhere else the click goes to the page's first word under the same rule, or to the page's
  // start when it has no words.
  seek(first ? std::max(page->start(), first->start()) : page->start());
}
