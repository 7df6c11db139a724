// The timeline under the mouse, without a display: the hover, the caption views' zones, menus and
// clicks, the bands' presses, the scroll scrub, the shot-change lines and their zones, and the
// drag selection over word boxes.

#include "TimelineMouseFixture.h"

#include "captions/CaptionIssuesRules.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <limits>

using timelinemouse::HoverCursor;
using Region = QBTimelineCaptionView::InteractionRegion;
namespace tg = timelinegeometry;

namespace {

// Looks at the first entry alone. A point without a menu gives a null string, which compares equal
// both to QString() and to the "" titles in the case tables.
QString titleOf(const timelinemouse::Menu& menu) { return menu.isEmpty() ? QString() : menu.front().title; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The hover cursor

class TimelineHoverCursor : public ::testing::Test, public TimelineMouseFile {};

// Walks the mouse over p1's two page edges while p0's end frame varies. The cursor tells which way
// an edge can go: away from a neighbour that sits within the minimum gap, or both ways when there
// is room or when the two edges are taken together at their join. The region checks tell the last
// two apart, since a join marks an edge on both pages.
TEST_F(TimelineHoverCursor, PageEdgesPointAwayFromATouchingNeighbourAndJoinWithinEightPoints) {
  // p0 ends at frame 40 where p1 starts; p1 ends at 60 where p2 starts. Minimum gap 2 frames.
  struct Case {
    const char* name;
    // p1 starts at frame 40, so 40 leaves no gap, 38 leaves one of 2 frames (equal to the minimum
    // gap, hence still shared) and 37 one of 3 (no longer shared). Each row gives its own value,
    // so the rows that shorten p0 leave nothing behind for the later ones.
    int64_t p0EndFrame;
    bool endEdge;  // of p1
    // Points inward from the chosen edge of p1. The join includes its limit: at 8 both pages'
    // edges are hovered, at 9 p1's edge alone.
    double distance;
    HoverCursor cursor;
    Region p1Region;
    Region neighbourRegion;  // p0 for the start edge, p2 for the end edge
  };
  const Case cases[] = {
      {"shared start 12 in", 40, false, 12, HoverCursor::ResizeRight, Region::RegionStartEdge, Region::RegionNone},
      {"shared start 16 in", 40, false, 16, HoverCursor::ResizeRight, Region::RegionStartEdge, Region::RegionNone},
      {"shared start at the join radius", 40, false, 8, HoverCursor::ResizeLeftRight, Region::RegionStartEdge,
       Region::RegionEndEdge},
      {"shared start one past the join", 40, false, 9, HoverCursor::ResizeRight, Region::RegionStartEdge,
       Region::RegionNone},
      {"two frames apart share at a gap of 2", 38, false, 12, HoverCursor::ResizeRight, Region::RegionStartEdge,
       Region::RegionNone},
      {"three frames apart do not", 37, false, 12, HoverCursor::ResizeLeftRight, Region::RegionStartEdge,
       Region::RegionNone},
      {"shared end 12 in", 40, true, 12, HoverCursor::ResizeLeft, Region::RegionEndEdge, Region::RegionNone},
      {"shared end at the join", 40, true, 4, HoverCursor::ResizeLeftRight, Region::RegionEndEdge,
       Region::RegionStartEdge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page(QStringLiteral("p0"))->setEndFrame(c.p0EndFrame);
    QBTimelineCaptionView* p1 = view("p1");
    // The distance counts to the right from the start edge and to the left from the end edge, so
    // the mouse stays inside p1's page strip in both cases.
    const double x = c.endEdge ? p1->pageStripEndX() - c.distance : p1->pageStripStartX() + c.distance;
    timeline_.timelineMouseMovedToPoint(pointIn(p1, x, 64));
    EXPECT_EQ(timeline_.hoverCursorType(), c.cursor);
    EXPECT_EQ(p1->hoveredInteractionRegion(), c.p1Region);
    EXPECT_EQ(view(c.endEdge ? "p2" : "p0")->hoveredInteractionRegion(), c.neighbourRegion);
    // Ends the hover before the next row changes p0, so the regions checked there come from that
    // row's own move.
    timeline_.timelineMouseExited();
  }
}

// The pair names the frame of the shared edge first and then the frame one minimum gap inside p1:
// 40 and 40 + 2 at its start, 60 and 60 - 2 at its end. In the middle of the strip, 100 points in,
// no edge is hovered and there is no pair.
TEST_F(TimelineHoverCursor, AHoveredEdgeShowsTheMinimumGapItMayNotCrossOnlyWithAGap) {
  QBTimelineCaptionView* p1 = view("p1");
  timeline_.timelineMouseMovedToPoint(pointIn(p1, 12, 64));
  EXPECT_EQ(timeline_.minGapIndicatorCapFrames(), std::make_pair(qint64{40}, qint64{42}));
  timeline_.timelineMouseMovedToPoint(pointIn(p1, p1->pageStripEndX() - 12, 64));
  EXPECT_EQ(timeline_.minGapIndicatorCapFrames(), std::make_pair(qint64{60}, qint64{58}));
  timeline_.timelineMouseMovedToPoint(pointIn(p1, 100, 64));
  EXPECT_FALSE(timeline_.minGapIndicatorCapFrames());

  // With a minimum gap of 0 the edge is still shared, because p0 ends on the very frame where p1
  // starts. The cursor therefore keeps pointing right, and the indicator alone goes away.
  state_.currentFile()->captionSettings()->setMinGapFrames(0);
  timeline_.timelineMouseMovedToPoint(pointIn(p1, 12, 64));
  EXPECT_EQ(timeline_.hoverCursorType(), HoverCursor::ResizeRight);
  EXPECT_FALSE(timeline_.minGapIndicatorCapFrames());
}

// A boundary is hovered as a pair: the right edge of the line before it and the left edge of the
// line after it. The two may lie on one page or on two neighbouring pages, so the checks read the
// indexes of every view concerned, including the one the mouse has just left.
TEST_F(TimelineHoverCursor, LineBoundariesAreOfferedOnlyBetweenLinesOfOneSpeaker) {
  using N = std::pair<qsizetype, qsizetype>;  // the hovered left and right edge lines
  constexpr qsizetype none = QBTimelineCaptionView::notFound;
  // p0's lines [0-1] [2-3] join at 216 | 240; p1's one line ends at 216 and p2 (Anna) follows;
  // p2's last line ends at 456 and p3 belongs to Ben.
  QBTimelineCaptionView* p0 = view("p0");
  QBTimelineCaptionView* p1 = view("p1");
  QBTimelineCaptionView* p2 = view("p2");
  timeline_.timelineMouseMovedToPoint(pointIn(p0, 228, 26));
  EXPECT_EQ(timeline_.hoverCursorType(), HoverCursor::ResizeLeftRight);
  EXPECT_EQ(N(p0->hoveredLineStripLeftEdgeLineIndex(), p0->hoveredLineStripRightEdgeLineIndex()), N(1, 0));

  timeline_.timelineMouseMovedToPoint(pointIn(p1, p1->lineStripEndX() - 8, 26));
  EXPECT_EQ(timeline_.hoverCursorType(), HoverCursor::ResizeLeftRight);
  EXPECT_EQ(N(p0->hoveredLineStripLeftEdgeLineIndex(), p0->hoveredLineStripRightEdgeLineIndex()), N(none, none));
  EXPECT_EQ(N(p1->hoveredLineStripLeftEdgeLineIndex(), p1->hoveredLineStripRightEdgeLineIndex()), N(none, 0));
  EXPECT_EQ(N(p2->hoveredLineStripLeftEdgeLineIndex(), p2->hoveredLineStripRightEdgeLineIndex()), N(0, none));

  timeline_.timelineMouseMovedToPoint(pointIn(p2, p2->lineStripEndX() - 6, 26));
  EXPECT_EQ(timeline_.hoverCursorType(), HoverCursor::PointingHand);
  EXPECT_EQ(N(p2->hoveredLineStripLeftEdgeLineIndex(), p2->hoveredLineStripRightEdgeLineIndex()), N(none, none));
  EXPECT_EQ(p2->hoveredLineStripLineIndex(), 1);

  timeline_.timelineMouseMovedToPoint(QPointF(5000, 60));
  EXPECT_EQ(timeline_.hoverCursorType(), HoverCursor::Arrow);
}

// Sets a hover on p1's edge first and then blocks it, so there are marks to clear and a cursor to
// keep. Leaving the timeline is what finally brings back the arrow.
TEST_F(TimelineHoverCursor, PlayingOrViewingOnlyClearsTheMarksAndKeepsTheCursor) {
  for (const bool viewOnly : {false, true}) {
    SCOPED_TRACE(viewOnly ? "viewing only" : "playing");
    QBTimelineCaptionView* p1 = view("p1");
    timeline_.timelineMouseMovedToPoint(pointIn(p1, 12, 64));
    ASSERT_EQ(timeline_.hoverCursorType(), HoverCursor::ResizeRight);
    if (viewOnly) state_.setIsViewingOnly(true);
    else neighbours_.playing = true;
    // This point is 100 points into p2 and away from its edges, so a ResizeRight afterwards can
    // only be the one kept from p1's edge.
    timeline_.timelineMouseMovedToPoint(pointIn(view("p2"), 100, 64));
    EXPECT_EQ(timeline_.hoverCursorType(), HoverCursor::ResizeRight);
    EXPECT_EQ(p1->hoveredInteractionRegion(), Region::RegionNone);
    EXPECT_FALSE(timeline_.minGapIndicatorCapFrames());
    // Both blockers are lifted before the mouse leaves, so the second round can set up its own
    // hover on p1 again.
    state_.setIsViewingOnly(false);
    neighbours_.playing = false;
    timeline_.timelineMouseExited();
    EXPECT_EQ(timeline_.hoverCursorType(), HoverCursor::Arrow);
  }
}

// First finds the heights at which a dwell starts, then follows a single dwell through its stages:
// waiting, done, following the mouse, reset by leaving the band and cancelled by playback. The
// virtual clock makes the 200 ms exact.
TEST_F(TimelineHoverCursor, TheHintsFollowTheLatestPointOnlyAfterADwellInTheirBand) {
  struct Band {
    double y;
    bool dwells;
  };
  // The rows probe two bands from just below their lower edge: 24.9 is out and 25 in, 100.9 is out
  // and 101 in. The heights 49 and 125 still belong to them, and 60 lies between the two.
  for (const Band band : {Band{24.9, false}, Band{25, true}, Band{49, true}, Band{60, false}, Band{100.9, false},
                          Band{101, true}, Band{125, true}}) {
    SCOPED_TRACE(band.y);
    timeline_.timelineMouseMovedToPoint(QPointF(3000, band.y));
    EXPECT_EQ(timeline_.hoverDwellPending(), band.dwells);
    timeline_.timelineMouseExited();
  }

  timeline_.timelineMouseMovedToPoint(QPointF(3000, 37));
  clock_.advance(100);
  timeline_.timelineMouseMovedToPoint(QPointF(3050, 37));  // the dwell is not restarted
  // 199 ms have passed since the mouse entered the band. The next millisecond completes the 200,
  // which shows that the second move at 100 ms did not start the wait over, though the hint then
  // appears at that second point.
  clock_.advance(99);
  EXPECT_FALSE(timeline_.authoringHintPoint());
  clock_.advance(1);
  EXPECT_TRUE(timeline_.hoverBandDwelt());
  EXPECT_EQ(timeline_.authoringHintPoint(), QPointF(3050, 37));
  // Once the dwell is done, a move within the band takes the hint along at once, with no further
  // wait.
  timeline_.timelineMouseMovedToPoint(QPointF(3060, 40));
  EXPECT_EQ(timeline_.authoringHintPoint(), QPointF(3060, 40));

  // Leaving the band resets: coming back waits again.
  timeline_.timelineMouseMovedToPoint(QPointF(3060, 10));
  EXPECT_FALSE(timeline_.hoverBandDwelt());
  timeline_.timelineMouseMovedToPoint(QPointF(3070, 37));
  EXPECT_TRUE(timeline_.hoverDwellPending());
  EXPECT_NE(timeline_.authoringHintPoint(), QPointF(3070, 37));
  // Playback starts while a dwell is pending. The next move drops the dwell, so even a full second
  // later it has not completed.
  neighbours_.playing = true;
  timeline_.timelineMouseMovedToPoint(QPointF(3080, 37));
  EXPECT_FALSE(timeline_.hoverDwellPending());
  clock_.advance(1000);
  EXPECT_FALSE(timeline_.hoverBandDwelt());
}

// ---------------------------------------------------------------------------------------------
// Caption views: zones, tool tips, menus, clicks

class TimelineCaptionViewMouse : public ::testing::Test, public TimelineMouseFile {
 protected:
  // The room towards the previous word made `room` for word 5 (p1's second word) by moving word
  // 4's box; its zone towards the previous line, if any.
  std::optional<QRectF> wordZoneWithRoom(double room) {
    const QBWordPtr word5 = words()[5];
    // The permission is given by hand, so the room alone decides whether the word gets a zone.
    word5->setCanMoveToPreviousLine(true);
    auto* box4 = qobject_cast<QBTimelineWordView*>(words()[4]->timelineWordView().data());
    auto* box5 = qobject_cast<QBTimelineWordView*>(word5->timelineWordView().data());
    QRectF frame = box4->frame();
    // Puts the centre of box 4 exactly 2 * room to the left of box 5's centre, so room is half the
    // distance between the centres. For a room of 18 they are 36 points apart. The box keeps its
    // width; only its left edge moves.
    frame.moveLeft(box5->frame().center().x() - 2 * room - frame.width() / 2);
    box4->setFrame(frame);
    // The zones are asked for after the box has moved, so they reflect the new room. The word is
    // compared as well as the kind, since word 4 on the same page may have a zone of this kind
    // too.
    for (const QBTimelineCaptionView::ToolTipZone& zone : view("p1")->moveZones())
      if (zone.kind == QBTimelineCaptionView::ToolTipWordPrevious && zone.word.lock() == word5) return zone.rect;
    return std::nullopt;
  }
};

// Below 16 points there is no zone, from 16 to 21 the zone is as wide as the room, and beyond that
// it stays at 21 (a room of 30 gives 21). It ends at the word's connector and fills the height
// from the view's bottom up to the line strips.
TEST_F(TimelineCaptionViewMouse, AWordZoneGrowsWithTheRoomFromSixteenToTwentyOnePoints) {
  // Read once, before a box is moved. The x checks rely on word 5's connector staying put while
  // word 4's box shifts.
  const double connector = view("p1")->connectorXForWord(words()[5]).value();
  struct Case {
    double room;
    double width;  // 0: no zone (only the narrow bar is drawn)
  };
  for (const Case c : {Case{15.5, 0}, Case{16, 16}, Case{18, 18}, Case{20, 20}, Case{21, 21}, Case{30, 21}}) {
    SCOPED_TRACE(c.room);
    const std::optional<QRectF> zone = wordZoneWithRoom(c.room);
    ASSERT_EQ(zone.has_value(), c.width > 0);
    // A row without a zone is finished here; the checks below need its rectangle.
    if (!zone) continue;
    EXPECT_DOUBLE_EQ(zone->x(), connector - c.width);
    EXPECT_DOUBLE_EQ(zone->width(), c.width);
    EXPECT_DOUBLE_EQ(zone->y(), 0);
    EXPECT_DOUBLE_EQ(zone->height(), QBTimelineCaptionView::lineStripY);
  }
}

// Three sources of a tool tip compete at a point: a move zone, the page's issues and the hint of a
// custom page. Issues go before the hint on the page strip (y 64), while below it (y 10) the hint
// stays.
TEST_F(TimelineCaptionViewMouse, ToolTipsNameTheMovesTheIssuesAndTheCustomHint) {
  // A room of 30 gives word 5 the widest zone, 21 points, so a point 5 to the left of its
  // connector is well inside it.
  wordZoneWithRoom(30);
  QBTimelineCaptionView* p1 = view("p1");
  QBTimelineCaptionView* p4 = view("p4");
  // Issues found earlier would give the strips a tool tip of their own, so both pages start with
  // none. The rectangles are then refreshed, because the word box has moved since.
  page(QStringLiteral("p1"))->setIssueCategories(0);
  page(QStringLiteral("p4"))->setIssueCategories(0);
  p1->refreshToolTipRects();
  p4->refreshToolTipRects();
  const double connector = p1->connectorXForWord(words()[5]).value();
  EXPECT_EQ(timeline_.toolTipAtTimelinePoint(pointIn(p1, connector - 5, 10)), QStringLiteral("Move word to previous line"));
  EXPECT_EQ(timeline_.toolTipAtTimelinePoint(pointIn(p1, 100, 64)), QString());  // a strip without issues

  const QString hint = QStringLiteral("Custom Caption (Double-click to edit)");
  EXPECT_EQ(timeline_.toolTipAtTimelinePoint(pointIn(p4, 50, 64)), hint);
  EXPECT_EQ(timeline_.toolTipAtTimelinePoint(pointIn(p4, 50, 10)), hint);
  // Two issues are set so that the text has two lines. The rectangles are not refreshed here, yet
  // the next check expects the new text, so the tool tip must follow the page's present issues.
  page(QStringLiteral("p4"))->setIssueCategories(QBCaptionIssueCategoryDurationTooShort | QBCaptionIssueCategoryShotChange);
  const QString issues = captionissues::tokenLabelsForCaptionPage(*page(QStringLiteral("p4")), 0).join(u'\n');
  // Makes sure the expected text really joins two labels; with a single one the check below would
  // say nothing about the separator.
  ASSERT_TRUE(issues.contains(u'\n'));
  EXPECT_EQ(timeline_.toolTipAtTimelinePoint(pointIn(p4, 50, 64)), issues);
  EXPECT_EQ(timeline_.toolTipAtTimelinePoint(pointIn(p4, 50, 10)), hint);

  // A file that is only viewed offers no moves, so names none.
  state_.setIsViewingOnly(true);
  p1->refreshToolTipRects();
  EXPECT_EQ(timeline_.toolTipAtTimelinePoint(pointIn(p1, connector - 5, 10)), QString());
}

// Near the seam between p0 and p1 the title depends on p0's end and p1's start together; farther
// in, on p1's own marks alone. At 12 points a hand-set end of p0 therefore no longer counts, and
// with no mark on p1 there is no menu.
TEST_F(TimelineCaptionViewMouse, TheResetMenuTakesTheSeamWithinEightPointsThenTheMarks) {
  constexpr uint64_t start = QBManualTimingAdjustmentStart;
  constexpr uint64_t end = QBManualTimingAdjustmentEnd;
  struct Case {
    const char* name;
    uint64_t p0Bits;
    uint64_t p1Bits;
    // The seam includes its limit: 8 points still reach it, 12 do not.
    double distance;  // from p1's start
    QBViewingMode mode;
    bool viewOnly;
    const char* title;
  };
  const Case cases[] = {
      {"both hand-set", end, start, 6, QBViewingModeCaptions, false, "Reset Custom Seam Times"},
      {"the earlier end only", end, 0, 6, QBViewingModeCaptions, false, "Reset Custom End Time"},
      {"the later start only", 0, start, 8, QBViewingModeCaptions, false, "Reset Custom Start Time"},
      {"beyond the seam: p1's start mark", end, start, 12, QBViewingModeCaptions, false, "Reset Custom Start Time"},
      {"beyond the seam, no mark of p1", end, 0, 12, QBViewingModeCaptions, false, ""},
      {"nothing hand-set", 0, 0, 6, QBViewingModeCaptions, false, ""},
      {"transcript mode", end, start, 6, QBViewingModeTranscript, false, ""},
      {"viewing only", end, start, 6, QBViewingModeCaptions, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bits, mode and viewing state are written for every row, so the transcript and viewing-only
    // rows do not affect the ones around them.
    page(QStringLiteral("p0"))->setManualTimingAdjustments(c.p0Bits);
    page(QStringLiteral("p1"))->setManualTimingAdjustments(c.p1Bits);
    state_.setCurrentMode(c.mode);
    state_.setIsViewingOnly(c.viewOnly);
    EXPECT_EQ(titleOf(timeline_.menuAtTimelinePoint(pointIn(view("p1"), c.distance, 64))), QString::fromLatin1(c.title));
  }
  // A custom page draws no marks, so offers no reset.
  state_.setCurrentMode(QBViewingModeCaptions);
  state_.setIsViewingOnly(false);
  page(QStringLiteral("p4"))->setManualTimingAdjustments(start | end);
  EXPECT_EQ(titleOf(timeline_.menuAtTimelinePoint(pointIn(view("p4"), 4, 64))), QString());
}

TEST_F(TimelineCaptionViewMouse, AHandSetLineStartWordOffersItsResetInCaptionsModeOnly) {
  // Word 8 starts p2's second line by hand.
  page(QStringLiteral("p2"))->manualLineStartUUIDs() = {words()[8]->uuid()};
  // The page was changed directly, so the items are reloaded for the word's box to take up its
  // mark. The box is looked up after that, not before.
  timeline_.reloadTimelineItems();
  auto* box = qobject_cast<QBTimelineWordView*>(words()[8]->timelineWordView().data());
  ASSERT_TRUE(box && box->manualLineStartMarked());
  // The box's frame is relative to its tile, so the tile's x is added to get a point on the
  // timeline. A y of 37 is in the band of the word boxes.
  const QPointF point(box->tile()->frame().x() + box->frame().center().x(), 37);
  EXPECT_EQ(titleOf(timeline_.menuAtTimelinePoint(point)), QStringLiteral("Reset Custom Start Word"));
  // The menu is asked for again with nothing reloaded, so the mode and the viewing state must be
  // read at the time of the request.
  state_.setCurrentMode(QBViewingModeTranscript);
  EXPECT_EQ(titleOf(timeline_.menuAtTimelinePoint(point)), QString());
  state_.setCurrentMode(QBViewingModeCaptions);
  state_.setIsViewingOnly(true);
  EXPECT_EQ(titleOf(timeline_.menuAtTimelinePoint(point)), QString());
}

// Checks the limits of a move zone first and then what a release does outside it. The zone is 21
// points wide and ends at word 4's connector, the middle of its 96-point box: 48 - 21 = 27. Its
// left edge belongs to it, its right edge does not, and neither does the line strip's bottom edge
// at y 20.
TEST_F(TimelineCaptionViewMouse, AReleaseMovesInAZoneAndSeeksAnywhereElse) {
  // Word 4 (p1's first) may go to p0's last line: its zone is [27, 48) below the line strip at 20.
  words()[4]->setCanMoveToPreviousLine(true);
  words()[4]->setCanMoveToNextLine(false);
  page(QStringLiteral("p1"))->setStartFrame(41);  // 1640 ms, later than its first word (1600)
  QBTimelineCaptionView* p0 = view("p0");
  QBTimelineCaptionView* p1 = view("p1");
  using K = QBTimelineCaptionView::ToolTipKind;
  struct Case {
    const char* name;
    QBTimelineCaptionView* view;
    QPointF point;
    std::optional<K> zone;
    int64_t seekMs;  // when no zone
  };
  const Case cases[] = {
      {"half a point below the line strip", p1, {40, 19.5}, K::ToolTipWordPrevious, 0},
      {"at the near edge", p1, {27, 10}, K::ToolTipWordPrevious, 0},
      {"on the line strip's bottom edge: line 0", p1, {40, 20}, std::nullopt, 1640},
      {"at the connector (the far edge)", p1, {48, 10}, std::nullopt, 1640},
      {"left of the zone: the page", p1, {26.9, 10}, std::nullopt, 1640},
      {"line 1's strip", p0, {300, 26}, std::nullopt, 800},
      {"the page strip", p1, {100, 64}, std::nullopt, 1640},
      {"towards the previous caption", p1, {100, 40}, K::ToolTipLinePrevious, 0},
      {"towards the next caption", p1, {110, 40}, K::ToolTipLineNext, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto zone = c.view->clickedMoveZone(c.point);
    ASSERT_EQ(zone.has_value(), c.zone.has_value());
    // A row with a zone stops at the kind. The click is not released, so no word moves and the
    // later rows still find the same captions.
    if (zone) {
      EXPECT_EQ(zone->kind, *c.zone);
      continue;
    }
    neighbours_.seeks.clear();
    c.view->mouseUp(c.point);
    EXPECT_EQ(neighbours_.seekMilliseconds(), std::vector<int64_t>{c.seekMs});
  }

  // A click away from the zones clears a multi-word selection.
  state_.setSelectionWordStart(words()[1]);
  state_.setSelectionWordEnd(words()[3]);
  p1->mouseUp(QPointF(100, 64));
  // The counter has run since the start of the test, so a total of 1 also shows that the clicks of
  // the table, made without a selection, cleared nothing.
  EXPECT_EQ(neighbours_.clears, 1);
  // A file that is only viewed: the zone's click seeks.
  state_.setIsViewingOnly(true);
  EXPECT_FALSE(p1->clickedMoveZone(QPointF(40, 10)));
  neighbours_.seeks.clear();
  p1->mouseUp(QPointF(40, 10));
  EXPECT_EQ(neighbours_.seekMilliseconds(), std::vector<int64_t>{1640});

  // Through the timeline's mouse a click in the page strip stays the page's: it seeks, and no new
  // caption starts there.
  state_.setIsViewingOnly(false);
  neighbours_.seeks.clear();
  timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(pointIn(p1, 100, 64), 1);
  ASSERT_TRUE(drag);
  drag->release(pointIn(p1, 100, 64));
  EXPECT_EQ(neighbours_.seekMilliseconds(), std::vector<int64_t>{1640});
  // The press went through the timeline, which could have given it to the band for new captions;
  // no view there shows that it did not.
  EXPECT_EQ(timeline_.customCaptionBandView(), nullptr);
}

// The pending ignore is a flag that the next release uses up. With the popover open the release
// stops before it reaches the flag; once the popover is closed, the next one clears it and does
// nothing else, so the click after that would work as usual.
TEST_F(TimelineCaptionViewMouse, AnOpenEditorPopoverTakesEveryClickAndKeepsAPendingIgnore) {
  QBTimelineCaptionView* p1 = view("p1");
  state_.setCaptionEditorPopoverOpen(true);
  p1->setShouldIgnoreNextMouseUp(true);
  p1->mouseUp(QPointF(100, 64));
  EXPECT_TRUE(p1->shouldIgnoreNextMouseUp());
  EXPECT_TRUE(neighbours_.seeks.empty());
  // The timeline swallows the press: nothing seeks on the release either.
  timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(QPointF(18, 10), 1);
  // The press counts as taken although nothing will come of it. At this point the seek band would
  // otherwise seek to 80 ms on release.
  ASSERT_TRUE(drag);
  drag->release(QPointF(18, 10));
  EXPECT_TRUE(neighbours_.seeks.empty());

  state_.setCaptionEditorPopoverOpen(false);
  p1->mouseUp(QPointF(100, 64));
  EXPECT_FALSE(p1->shouldIgnoreNextMouseUp());
  EXPECT_TRUE(neighbours_.seeks.empty());
  // A double click on a custom page is handled there: its release does nothing.
  QBTimelineCaptionView* p4 = view("p4");
  // A click count of 2 makes the press itself set the ignore flag on p4, and the release that
  // belongs to it clears the flag again. Without it that release would be handled as a click of
  // its own.
  drag = timeline_.mouseDownAtTimelinePoint(pointIn(p4, 50, 64), 2);
  ASSERT_TRUE(drag);
  EXPECT_TRUE(p4->shouldIgnoreNextMouseUp());
  drag->release(pointIn(p4, 50, 64));
  EXPECT_FALSE(p4->shouldIgnoreNextMouseUp());
  EXPECT_TRUE(neighbours_.seeks.empty());
}

// ---------------------------------------------------------------------------------------------
// Presses in the bands and on word boxes

class TimelineInput : public ::testing::Test, public TimelineMouseFile {};

// A press that is taken returns a drag, even if its release then does nothing; one that is passed
// on returns null. The seek goes to the nearest frame at the release point, so x 18 is 18 / 12 =
// 1.5, frame 2, 80 ms. Releasing at y 25 or below 0 cancels it.
TEST_F(TimelineInput, TheSeekBandSeeksOnReleaseAndTheOtherBandsPassWhatTheyDoNotTake) {
  struct Case {
    const char* name;
    QPointF press;
    QPointF release;
    bool playing;
    bool viewOnly;
    bool openCaptions;
    bool consumed;
    int64_t seekMs;  // -1: none
  };
  const Case cases[] = {
      {"x 18 is frame 2", {18, 10}, {18, 10}, false, false, false, true, 80},
      {"only the release counts", {500, 10}, {18, 3}, false, false, false, true, 80},
      {"x -5 is frame 0", {-5, 10}, {-5, 10}, false, false, false, true, 0},
      {"released above the band", {18, 10}, {18, 25}, false, false, false, true, -1},
      {"released below the timeline", {18, 10}, {18, -0.5}, false, false, false, true, -1},
      {"playing still seeks", {18, 10}, {18, 10}, true, false, false, true, 80},
      {"viewing only still seeks", {18, 10}, {18, 10}, false, true, false, true, 80},
      {"empty add-words band starts a selection", {5000, 30}, {5000, 30}, false, false, false, true, -1},
      {"add-words band while playing", {5000, 30}, {5000, 30}, true, false, false, false, -1},
      {"page-strip band, viewing only", {5000, 110}, {5000, 110}, false, true, false, false, -1},
      {"page-strip band, open captions", {5000, 110}, {5000, 110}, false, false, true, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    neighbours_.playing = c.playing;
    state_.setIsViewingOnly(c.viewOnly);
    // The caption type is set in every row, since the last row turns it to open and that alone is
    // what makes the page-strip band pass the press on.
    state_.currentFile()->setCaptionType(c.openCaptions ? QStringLiteral("open") : QStringLiteral("closed"));
    neighbours_.seeks.clear();
    timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(c.press, 1);
    ASSERT_EQ(drag != nullptr, c.consumed);
    if (drag) drag->release(c.release);
    EXPECT_EQ(neighbours_.seekMilliseconds(), c.seekMs < 0 ? std::vector<int64_t>{} : std::vector<int64_t>{c.seekMs});
  }
}

// The click lands on word 6, outside the selected words 1 to 3. The whole list of located words is
// compared, so the word is located exactly once between press and release.
TEST_F(TimelineInput, AClickOnAWordBoxLocatesToTheWordAndClearsAMultiWordSelection) {
  const QBWordPtr word = words()[6];
  auto* box = qobject_cast<QBTimelineWordView*>(word->timelineWordView().data());
  const QPointF point(box->tile()->frame().x() + box->frame().center().x(), 37);
  state_.setSelectionWordStart(words()[1]);
  state_.setSelectionWordEnd(words()[3]);
  timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(point, 1);
  ASSERT_TRUE(drag);
  drag->release(point);
  EXPECT_EQ(neighbours_.located, std::vector<QBWordPtr>{word});
  EXPECT_EQ(neighbours_.clears, 1);
}

// ---------------------------------------------------------------------------------------------
// The scroll scrub

class TimelineScrollScrub : public ::testing::Test, public TimelineMouseFile {
 protected:
  using Phase = timelinemouse::ScrollEvent::Phase;
  // The leading flag tells a trackpad from a wheel. A wheel event carries no phase, while a
  // trackpad event is in the middle of its gesture unless a phase is given.
  static timelinemouse::ScrollEvent wheel(double dx, double dy) { return {false, dx, dy, Phase::None, Phase::None}; }
  static timelinemouse::ScrollEvent pad(double dx, double dy, Phase phase = Phase::Changed) {
    return {true, dx, dy, phase, Phase::None};
  }
};

// A wheel line is worth one frame. Trackpad points count double with the sign turned round, and
// whole frames of 12 are taken out: 5 gives -10 and no frame, a second 5 gives -20, which is one
// frame back with -8 left over. Likewise -13 gives 26, two frames forward and 2 left. The 2000 ms
// start is frame 50.
TEST_F(TimelineScrollScrub, APositiveDeltaGoesBackAndWhatIsShortOfAFrameCarriesOver) {
  struct Case {
    const char* name;
    int64_t startMs;
    std::vector<timelinemouse::ScrollEvent> events;
    qint64 target;
    double residual;
  };
  const Case cases[] = {
      {"one wheel line back", 2000, {wheel(0, 1)}, 49, 0},
      {"one wheel line forward", 2000, {wheel(0, -1)}, 51, 0},
      {"a horizontal wheel line wins", 2000, {wheel(1, -3)}, 49, 0},
      {"a trackpad 5 is no frame yet", 2000, {pad(5, 0)}, 50, -10},
      {"a second one is a frame back", 2000, {pad(5, 0), pad(5, 0)}, 49, -8},
      {"forward on the trackpad", 2000, {pad(-13, 2)}, 52, 2},
      {"not before the first frame", 40, {wheel(0, 3)}, 0, 0},
      {"not past the last frame", 59960, {wheel(0, -3)}, 1499, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends the scrub of the previous row and with it the target and the remainder, so this row
    // starts from the player's time set below.
    timeline_.endScrollScrub();
    neighbours_.time = MediaTime::make(c.startMs, 1000);
    for (const auto& event : c.events) EXPECT_TRUE(timeline_.timelineScrollWheel(event));
    EXPECT_EQ(timeline_.scrollScrubTargetFrame(), c.target);
    EXPECT_DOUBLE_EQ(timeline_.scrollScrubResidualPoints(), c.residual);
    // The player seeks at once here, so its time has already arrived at the target frame.
    EXPECT_EQ(state_.convertCMTimeToFloorFrame(neighbours_.time), c.target);
  }
}

// Each of the ten events is -6 points, doubled to one whole frame forward, so the target ends at
// 50 + 10 = 60. With the first seek held, the other nine merely move the target; its completion
// sends one seek straight to 60, and the next completion finds nothing left to do.
TEST_F(TimelineScrollScrub, OneSeekAtATimeGoesStraightToTheLatestTarget) {
  neighbours_.holdSeeks = true;
  neighbours_.playing = true;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(timeline_.timelineScrollWheel(pad(-6, 0)));
  // The first event stops the playback, and the nine that follow find the player stopped already.
  EXPECT_EQ(neighbours_.stops, 1);
  EXPECT_TRUE(state_.isScrubbingMedia());
  ASSERT_EQ(neighbours_.seeks.size(), 1u);
  neighbours_.completeSeek();
  ASSERT_EQ(neighbours_.seeks.size(), 2u);
  EXPECT_EQ(state_.convertCMTimeToFloorFrame(neighbours_.seeks.back()), 60);
  neighbours_.completeSeek();
  EXPECT_EQ(neighbours_.seeks.size(), 2u);
  // The gesture still runs: the scrub waits for its end.
  EXPECT_TRUE(timeline_.scrollScrubIsActive());
  // The closing event moves nothing and is passed on, yet it is what ends the scrub and clears the
  // scrubbing state.
  EXPECT_FALSE(timeline_.timelineScrollWheel(pad(0, 0, Phase::Ended)));
  EXPECT_FALSE(timeline_.scrollScrubIsActive());
  EXPECT_FALSE(state_.isScrubbingMedia());
}

// A mainly vertical trackpad scroll is left to others, unlike a vertical wheel line, which scrubs.
// Without a valid player time there is no frame to start from, so even the wheel line is passed
// on. Neither leaves a scrub running.
TEST_F(TimelineScrollScrub, AVerticalTrackpadScrollAndAnUnknownTimePassOn) {
  EXPECT_FALSE(timeline_.timelineScrollWheel(pad(1, 5)));
  neighbours_.time = MediaTime::invalid();
  EXPECT_FALSE(timeline_.timelineScrollWheel(wheel(0, 1)));
  EXPECT_TRUE(neighbours_.seeks.empty());
  EXPECT_FALSE(timeline_.scrollScrubIsActive());
}

// ---------------------------------------------------------------------------------------------
// Shot-change lines and their zones

class TimelineShotChangeLines : public ::testing::Test, public TimelineMouseFile {
 protected:
  // The cuts lie at x 360 and 1200 (12 points a frame), with 5 frames of zone on either side. The
  // lines are reloaded by hand because the cuts were written straight into the state.
  TimelineShotChangeLines() {
    state_.currentFile()->captionSettings()->setShotChangeBoundaryFrames(5);
    state_.setShotChangeFrames(std::vector<qint64>{30, 100});
    timeline_.reloadShotChangeLines();
  }
  std::vector<qint64> lineFrames() const {
    std::vector<qint64> frames;
    for (QBShotChangeLineView* line : lines()) frames.push_back(line->frameNumber());
    // The lines come tile by tile and in the order of each tile's views, which need not be the
    // order of the frames.
    std::sort(frames.begin(), frames.end());
    return frames;
  }
};

// The cut goes to the frame nearest the pointer and keeps no offset from where it was grabbed. 377
// / 12 = 31.4 gives 31, and a press at 368 (30.7) gives 31 on release without a move. Far
// positions stop at 0 and at 1499, the last frame of the 60 seconds.
TEST_F(TimelineShotChangeLines, ADragMovesTheCutByWholeFramesWithinTheMedia) {
  struct Case {
    const char* name;
    double pressX;
    std::vector<double> moves;
    std::vector<qint64> frames;
  };
  const Case cases[] = {
      {"17 points is one frame", 360, {377}, {31, 100}},
      {"grabbed 8 points right", 368, {}, {31, 100}},
      {"past the start", 360, {200, -500}, {0, 100}},
      {"past the end", 360, {1e6}, {100, 1499}},
      {"released in place", 360, {500, 360}, {30, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.setShotChangeFrames(std::vector<qint64>{30, 100});
    timeline_.reloadShotChangeLines();
    // A new spy for each row, so the count covers this drag alone.
    QSignalSpy saves(&shotChanges_, &ShotChangesController::saveShotChangesRequested);
    timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(QPointF(c.pressX, 10), 1);
    ASSERT_TRUE(drag);
    EXPECT_TRUE(timeline_.shotChangeLineHovered());  // the zones show at once
    // Remembers the last x, so the release is where the pointer was. Without moves it is the press
    // point itself.
    double last = c.pressX;
    for (const double x : c.moves) drag->move(QPointF(last = x, 14));
    drag->release(QPointF(last, 12));
    EXPECT_EQ(shotChangeFrames(), c.frames);
    // The lines of the tiles on the timeline (the first 30 seconds) follow.
    std::vector<qint64> shown;
    // 30 seconds are 750 frames, so a cut dragged to 1499 is kept in the state but has no line
    // here.
    std::copy_if(c.frames.begin(), c.frames.end(), std::back_inserter(shown), [](qint64 f) { return f < 750; });
    EXPECT_EQ(lineFrames(), shown);
    // However many moves a drag has, it asks for one save, and for none if the cut ends where it
    // began, even after a detour to x 500.
    EXPECT_EQ(saves.count(), c.frames == (std::vector<qint64>{30, 100}) ? 0 : 1);
    EXPECT_FALSE(timeline_.shotChangeLineHovered());
    EXPECT_TRUE(timeline_.shotBoundaryBars().isEmpty());
  }
}

TEST_F(TimelineShotChangeLines, TheLineFollowsThePointerFromTheFirstEvent) {
  timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(QPointF(368, 10), 1);
  ASSERT_TRUE(drag);
  // The move has the same point as the press, so there is no distance to cover before the drag
  // takes effect: 368 is nearest to frame 31 and the line goes there at once.
  drag->move(QPointF(368, 10));
  EXPECT_EQ(lineFrames(), (std::vector<qint64>{31, 100}));
  // Its zones follow it: [26, 31) and the holes at 31 and 28 (a gap of 2).
  ASSERT_EQ(timeline_.shotBoundaryBars().size(), 6);
  // The six bars are the ranges [26, 28), [29, 31) and [32, 36), two bars each, and the first
  // starts at 31 - 5 = 26.
  EXPECT_DOUBLE_EQ(timeline_.shotBoundaryBars()[0].x(), 26 * 12);
  drag->release(QPointF(368, 10));
}

// Follows the same x through the heights and rights that matter: above the ruler the press seeks
// and the hover shows nothing, while in the ruler a viewer gets the zones but no drag.
TEST_F(TimelineShotChangeLines, OnlyTheRulerStripTakesTheMouseAndAViewerOnlyHovers) {
  // Above the ruler the press is the seek band's.
  timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(QPointF(365, 20), 1);
  ASSERT_TRUE(drag);
  drag->release(QPointF(365, 20));
  EXPECT_EQ(neighbours_.seekMilliseconds(), std::vector<int64_t>{1200});  // frame 30
  EXPECT_EQ(shotChangeFrames(), (std::vector<qint64>{30, 100}));

  // Hovering above the ruler shows nothing; in it, the zones after 0.2 s.
  timeline_.timelineMouseMovedToPoint(QPointF(365, 30));
  clock_.advance(1000);
  EXPECT_TRUE(timeline_.shotBoundaryBars().isEmpty());
  state_.setIsViewingOnly(true);
  timeline_.timelineMouseMovedToPoint(QPointF(365, 10));
  // One millisecond short of the 200 the zones are still absent. The long wait above the ruler
  // does not count towards it.
  clock_.advance(199);
  EXPECT_TRUE(timeline_.shotBoundaryBars().isEmpty());
  clock_.advance(1);
  EXPECT_TRUE(timeline_.shotChangeLineHovered());
  EXPECT_EQ(timeline_.shotBoundaryBars().size(), 6);
  // A viewer cannot drag: the press is taken and does nothing.
  neighbours_.seeks.clear();
  drag = timeline_.mouseDownAtTimelinePoint(QPointF(365, 10), 1);
  // The press is taken, so it does not fall through to the seek band, which would have sought on
  // release.
  ASSERT_TRUE(drag);
  drag->move(QPointF(600, 10));
  drag->release(QPointF(600, 10));
  EXPECT_EQ(shotChangeFrames(), (std::vector<qint64>{30, 100}));
  EXPECT_TRUE(neighbours_.seeks.empty());
  // Rising out of the ruler ends the hover.
  timeline_.timelineMouseMovedToPoint(QPointF(365, 30));
  EXPECT_FALSE(timeline_.shotChangeLineHovered());
  EXPECT_TRUE(timeline_.shotBoundaryBars().isEmpty());
}

// The menu reaches 10 points to either side, limit included, and a cut goes before the playhead.
// 1240 ms is frame 31 at x 372, so at 375 the playhead is 3 points away and the cut at 360 is out
// of reach. With the playhead on the cut itself, Delete wins.
TEST_F(TimelineShotChangeLines, TheTileMenuDeletesANearCutOrAddsOneAtThePlayhead) {
  struct Case {
    const char* name;
    double x;
    int64_t playheadMs;
    QBViewingMode mode;
    const char* title;
  };
  const Case cases[] = {
      {"10 points from a cut", 370, 2000, QBViewingModeCaptions, "Delete Shot Change"},
      {"10 points left of a cut", 350, 2000, QBViewingModeCaptions, "Delete Shot Change"},
      {"10.5 points, the playhead far", 370.5, 2000, QBViewingModeCaptions, ""},
      {"near the playhead", 375, 1240, QBViewingModeCaptions, "Add Shot Change"},
      {"the playhead on a cut", 365, 1200, QBViewingModeCaptions, "Delete Shot Change"},
      {"transcript mode", 370, 2000, QBViewingModeTranscript, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    neighbours_.time = MediaTime::make(c.playheadMs, 1000);
    state_.setCurrentMode(c.mode);
    EXPECT_EQ(titleOf(timeline_.menuAtTimelinePoint(QPointF(c.x, 10))), QString::fromLatin1(c.title));
  }
  // The last row left the transcript mode on, in which the menu is empty and has no action to run.
  state_.setCurrentMode(QBViewingModeCaptions);
  neighbours_.time = MediaTime::make(1240, 1000);
  // At 372 the cut at 360 is 12 points away, so the action adds one at the playhead, frame 31. At
  // 1195 the cut at 1200 is 5 points away and is deleted. The lines follow both without a reload
  // by hand.
  timeline_.menuAtTimelinePoint(QPointF(372, 60)).front().action();
  EXPECT_EQ(shotChangeFrames(), (std::vector<qint64>{30, 31, 100}));
  timeline_.menuAtTimelinePoint(QPointF(1195, 60)).front().action();
  EXPECT_EQ(shotChangeFrames(), (std::vector<qint64>{30, 31}));
  EXPECT_EQ(lineFrames(), (std::vector<qint64>{30, 31}));
}

TEST_F(TimelineShotChangeLines, ALineOnATileEdgeBelongsToTheNextTileAndOpenCaptionsDrawNoZones) {
  // The line is expected on tile 1, so that tile has to be on the timeline before the rest means
  // anything.
  ASSERT_TRUE(timeline_.timelineTilesVisible().count(1));
  state_.setShotChangeFrames(std::vector<qint64>{-1, 250});  // x 3000: tile 1's left edge
  timeline_.reloadShotChangeLines();
  // Two entries give one line: -1 stands for no cut and is not drawn. Frame 250 is x 3000, where
  // tile 0 ends and tile 1 begins.
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines().front()->tile()->tileIndex(), 1);
  EXPECT_DOUBLE_EQ(lines().front()->lineX(), 3000);

  state_.currentFile()->setCaptionType(QStringLiteral("open"));
  timeline_.showExclusionZonesForShotChangeAtFrame(250);
  EXPECT_TRUE(timeline_.shotBoundaryBars().isEmpty());
  EXPECT_EQ(lines().size(), 1u);
}

// A cut's zone is 5 frames to either side, [95, 105) for 100. A start edge may sit on the cut,
// which leaves a hole at 100; an end edge with a gap of 2 leaves one at 100 - 2 - 1 = 97, and with
// no gap none. A hole stays open unless another cut's zone covers it: 100 and 103 cover each
// other's, 100 and 108 do not.
TEST(TimelineExclusionZones, HolesSplitAZoneAndNeighbouringZonesMerge) {
  using R = std::vector<tg::FrameRange>;
  constexpr int64_t all = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    std::vector<int64_t> cuts;
    bool startEdge;
    bool endEdge;
    int64_t minGap;
    int64_t rangeStart;
    int64_t rangeEnd;
    R ranges;
  };
  const Case cases[] = {
      {"both edges of a gap", {100}, true, true, 2, 0, all, {{95, 97}, {98, 100}, {101, 105}}},
      {"a start edge", {100}, true, false, 2, 0, all, {{95, 100}, {101, 105}}},
      {"an end edge without a gap", {100}, false, true, 0, 0, all, {{95, 105}}},
      {"clipped at frame 0", {2}, false, true, 0, 0, all, {{0, 7}}},
      {"zones that touch merge", {100, 108}, true, false, 0, 0, all, {{95, 100}, {101, 108}, {109, 113}}},
      {"holes covered by another zone", {100, 103}, true, false, 0, 0, all, {{95, 108}}},
      {"only the cuts reaching the range", {10, 100}, false, true, 0, 50, all, {{95, 105}}},
      {"the detected-none marker", {-1}, true, true, 2, 0, all, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tg::exclusionZoneRanges(c.cuts, 5, c.startEdge, c.endEdge, c.minGap, c.rangeStart, c.rangeEnd), c.ranges);
  }
  // For a single cut the result is that of both edges over an unlimited range, as in the first
  // row. With a boundary of 0 frames there is no zone, so no hole either.
  EXPECT_EQ(tg::exclusionZoneRangesForCut(100, 5, 2), (R{{95, 97}, {98, 100}, {101, 105}}));
  EXPECT_EQ(tg::exclusionZoneRangesForCut(100, 0, 2), R{});
}

TEST_F(TimelineShotChangeLines, ALineShowsItsZonesAsBarsAboveAndBelowThePageStrips) {
  timeline_.showExclusionZonesForShotChangeAtFrame(100);
  // The ranges [95, 97), [98, 100) and [101, 105) at 12 points a frame: 95 * 12 = 1140 and two
  // frames are 24 wide, 101 * 12 = 1212 and four are 48. Each range has its upper bar first and
  // then its lower one.
  const QList<QRectF> expected = {QRectF(1140, 128, 24, 6), QRectF(1140, 92, 24, 6), QRectF(1176, 128, 24, 6),
                                  QRectF(1176, 92, 24, 6), QRectF(1212, 128, 48, 6), QRectF(1212, 92, 48, 6)};
  EXPECT_EQ(timeline_.shotBoundaryBars(), expected);
  // While the line holds them, a drag's zones neither replace nor hide them.
  timeline_.showContextualShotExclusionZones(true, false, 0, 0, 200, view("p1"));
  timeline_.hideContextualShotExclusionZones();
  EXPECT_EQ(timeline_.shotBoundaryBars(), expected);
  // Goes through the controller to end the line's hold on the zones. After that the same
  // contextual call that had no effect before does draw its bars.
  shotChanges_.hideShotChangeExclusionZones();
  EXPECT_TRUE(timeline_.shotBoundaryBars().isEmpty());
  timeline_.showContextualShotExclusionZones(true, false, 0, 0, 200, view("p1"));
  EXPECT_EQ(timeline_.shotBoundaryBars().size(), 8);  // [25, 30) [31, 35) [95, 100) [101, 105), two bars each
}

// ---------------------------------------------------------------------------------------------
// The drag selection and the context highlight

class TimelineDragSelection : public ::testing::Test, public TimelineMouseFile {
 protected:
  // Inside word i's box, or in the gap after it.
  static double on(int i) { return 120.0 * i + 10; }
  // A word's box is 8 frames or 96 points wide and the words are 120 points apart, so an offset of
  // 10 is inside the box and 100 is 4 points past its end.
  static double gapAfter(int i) { return 120.0 * i + 100; }
  QBWordPtr w(int i) const { return words()[static_cast<size_t>(i)]; }
};

// The run reaches from the anchor to the word at the pointer, on either side. In a gap it takes
// the word nearer the anchor: after word 6 it ends at 6, and after word 2, coming from 6, it
// starts at 3. Positions beyond the speaker's range stop at its first or last word, 1 or 9.
TEST_F(TimelineDragSelection, TheRunFollowsThePointerWithinTheAnchorsSpeakerRange) {
  // Anna's range holds words 1-9; word 0 has no speaker and Ben's range starts at word 10.
  struct Case {
    const char* name;
    int anchor;
    std::vector<double> xs;
    int first;
    int last;
  };
  const Case cases[] = {
      {"forward", 3, {on(5), on(7)}, 3, 7},
      {"then back past the anchor", 4, {on(7), on(2)}, 2, 4},
      {"a gap right of the anchor", 3, {gapAfter(6)}, 3, 6},
      {"a gap left of the anchor", 6, {gapAfter(2)}, 3, 6},
      {"into the next range", 3, {on(12)}, 3, 9},
      {"into the previous range", 5, {on(0)}, 1, 5},
      {"past the last word", 7, {1e6}, 7, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the run of the previous row, so the selection checked below is this drag's own.
    neighbours_.clearSelection();
    timeline_.beginPotentialWordDragSelectionFromWord(w(c.anchor));
    for (const double x : c.xs) timeline_.continueWordDragSelectionToTimelineX(x);
    EXPECT_EQ(state_.selectionWordStart(), w(c.first));
    EXPECT_EQ(state_.selectionWordEnd(), w(c.last));
    EXPECT_TRUE(timeline_.dragSelectionActive());
    // Emptied before the drag ends, so the list shows what the end itself locates: the first word
    // of the run, which is not the anchor when the drag went back (anchor 4, first word 2).
    neighbours_.located.clear();
    EXPECT_TRUE(timeline_.endWordDragSelection());
    EXPECT_EQ(neighbours_.located, std::vector<QBWordPtr>{w(c.first)});
  }
}

TEST_F(TimelineDragSelection, BackOnTheAnchorItAloneIsHighlightedAndTheReleaseIsAClick) {
  const QPointF anchor(on(4), 37);
  timelinemouse::DragPtr drag = timeline_.mouseDownAtTimelinePoint(anchor, 1);
  ASSERT_TRUE(drag);
  drag->move(QPointF(on(6), 37));
  EXPECT_EQ(neighbours_.getSelectedWords(), (WordList{w(4), w(5), w(6)}));
  EXPECT_EQ(neighbours_.captionButtonRefreshes, 1);
  drag->move(anchor);
  // The anchor is pending again rather than selected, and the highlight is built from it. That is
  // why the refresh below finds word 4 alone instead of the three words of the earlier run.
  EXPECT_EQ(timeline_.pendingDragSelectionAnchorWord(), w(4));
  timeline_.refreshCaptionContextHighlight();
  EXPECT_EQ(timeline_.contextHighlightedWords(), WordList{w(4)});
  drag->release(anchor);
  // Not a selection: the word box locates to its word.
  EXPECT_EQ(neighbours_.located, std::vector<QBWordPtr>{w(4)});
  EXPECT_FALSE(timeline_.pendingDragSelectionAnchorWord());
}

// Each round turns on one blocker and switches the other two off. The begin is refused quietly, so
// the move selects nothing and the end reports that there was no selection.
TEST_F(TimelineDragSelection, NothingIsSelectedWhilePlayingViewingOnlyOrUnderAnEditor) {
  for (int blocker = 0; blocker < 3; ++blocker) {
    SCOPED_TRACE(blocker);
    neighbours_.playing = blocker == 0;
    state_.setIsViewingOnly(blocker == 1);
    state_.setCaptionEditorPopoverOpen(blocker == 2);
    timeline_.beginPotentialWordDragSelectionFromWord(w(3));
    timeline_.continueWordDragSelectionToTimelineX(on(6));
    EXPECT_FALSE(state_.selectionWordStart());
    EXPECT_FALSE(timeline_.endWordDragSelection());
  }
}

TEST_F(TimelineDragSelection, TheContextHighlightFillsTheToolbarsWordsAndGivesBackTheOthers) {
  const auto fillOf = [](const QBWordPtr& word) {
    return qobject_cast<QBTimelineWordView*>(word->timelineWordView().data())->fillColor();
  };
  // With no selection, the highlight comes from the current word, given that the toolbar has a
  // page to work on.
  state_.setCurrentWord(w(4));
  editing_.contextPage = page(QStringLiteral("p1"));
  timeline_.refreshCaptionContextHighlight();
  EXPECT_EQ(timeline_.contextHighlightedWords(), WordList{w(4)});
  EXPECT_EQ(fillOf(w(4)), QBTimelineCaptionView::highlightFillColor);

  state_.setSelectionWordStart(w(6));
  state_.setSelectionWordEnd(w(7));
  // The selection now goes before the current word, which is still word 4. Its box must get its
  // regular fill back, or it would stay marked beside the new ones.
  timeline_.refreshCaptionContextHighlight();
  EXPECT_EQ(timeline_.contextHighlightedWords(), (WordList{w(6), w(7)}));
  EXPECT_EQ(fillOf(w(4)), QBTimelineCaptionView::regularFillColor);
  EXPECT_EQ(fillOf(w(7)), QBTimelineCaptionView::highlightFillColor);

  // The current word remains set, so what empties the highlight is the missing context page
  // together with the cleared selection.
  neighbours_.clearSelection();
  editing_.contextPage = nullptr;
  timeline_.refreshCaptionContextHighlight();
  EXPECT_TRUE(timeline_.contextHighlightedWords().empty());
  EXPECT_EQ(fillOf(w(6)), QBTimelineCaptionView::regularFillColor);
}
