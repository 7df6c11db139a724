// Where a custom caption may be authored: the pages bounding a frame, the free gap around it, the
// minimum-gap groups of a resting cursor and the add-caption hint, and the drag that marks out a
// new custom caption with its editor, with pages and words set per case over the stored-pages
// timeline (25 fps, 12 points a frame).

#include "RecordingEditorHost.h"
#include "TimelineStoreFixture.h"

#include "captions/QBCaptionLayer.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "timeline/QBCustomCaptionDrag.h"
#include "model/QBCaptionSettings.h"
#include "timeline/ShotChangePopover.h"
#include "timeline/TimelineIndicators.h"
#include "timeline/TimelineNeighbours.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Lets a test switch playback on and off through a field, with no player behind it.
class PausedOrPlaying : public TimelineNeighbours {
 public:
  bool isPlaying() const override { return playing; }
  bool playing = false;
};

// Shared set-up for the authoring tests: one frame is 40 ms and 12 points wide, and a test
// describes its timeline as frame spans through setPagesAndWords.
class TimelineAuthoring : public TimelineOverStoredPages {
 protected:
  void SetUp() override {
    TimelineOverStoredPages::SetUp();
    timeline.setNeighbours(&neighbours);
    // No zone around shot changes by default, so cuts affect just the tests that set a boundary
    // themselves.
    settings->setShotChangeBoundaryFrames(0);
  }
  void TearDown() override {
    // The neighbours object belongs to this derived fixture and is destroyed before the inherited
    // timeline, so the pointer is taken back first.
    timeline.setNeighbours(nullptr);
    TimelineOverStoredPages::TearDown();
  }
  // Pages over these frame spans (custom lines) and words over these frame spans, laid out again.
  void setPagesAndWords(const std::vector<std::pair<int64_t, int64_t>>& pages,
                        const std::vector<std::pair<int64_t, int64_t>>& words) {
    std::vector<QBCaptionPagePtr> made;
    for (const auto& [start, end] : pages) made.push_back(DisplayFixture::page(start, end, {"x"}));
    state.setCaptionPages(made);
    WordList list;
    for (const auto& [start, end] : words) {
      auto word = std::make_shared<QBWord>();
      word->setName(QStringLiteral("w"));
      // Words are timed in milliseconds and pages in frames; at 25 fps a word over 120-130 runs
      // from 4800 to 5200 ms.
      word->setStart(start * 40);
      word->setEnd(end * 40);
      list.push_back(word);
    }
    state.setWords(list);
    // Runs after the new words are set and before the layout, so that the layout works from these
    // words and not from those of the previous case.
    manager->prepareCaptionSourceWordsForLayout();
    layOut();
    // The tiles taken away are freed on the next turn.
    clock.advance(0);
  }
  bool hintShown() const {
    return timeline.indicatorViews().contains(static_cast<QBTimelineItemView*>(timeline.customCaptionHintView()));
  }
  // The page-strip band covers y 101 to 125, so 113 is its middle.
  static QPointF bandPoint(int64_t frame) { return {double(frame) * 12, 113}; }

  PausedOrPlaying neighbours;
};

// Pages keep their distance and words do not. With a gap of 4, frame 110 is free from 100 + 4 =
// 104 up to the word's start at 120, and frame 140 from the word's end at 130 up to 200 - 4 = 196.
// A word's end frame is already free.
TEST_F(TimelineAuthoring, TheFreeGapKeepsTheMinimumGapFromPagesAndEndsExactlyAtWords) {
  // The end reported when nothing follows the frame; the start is then bounded by 0 if nothing
  // precedes it.
  constexpr qint64 largest = std::numeric_limits<qint64>::max();
  settings->setMinGapFrames(4);
  struct Case {
    const char* what;
    bool withPages;
    bool withWord;
    qint64 frame;
    bool free;
    qint64 start;
    qint64 end;
  };
  const Case cases[] = {
      {"before the word", true, true, 110, true, 104, 120},
      {"inside the word", true, true, 125, false, 125, 125},
      {"after the word", true, true, 140, true, 130, 196},
      {"on the word's end", true, true, 130, true, 130, 196},
      {"inside a page", true, true, 90, false, 90, 90},
      {"no pages, no words", false, false, 500, true, 0, largest},
      {"only the word, before it", false, true, 20, true, 0, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setPagesAndWords(c.withPages ? std::vector<std::pair<int64_t, int64_t>>{{80, 100}, {200, 220}}
                                 : std::vector<std::pair<int64_t, int64_t>>{},
                     c.withWord ? std::vector<std::pair<int64_t, int64_t>>{{120, 130}}
                                : std::vector<std::pair<int64_t, int64_t>>{});
    // Preset to a value no case expects, which shows that both outputs are written even when the
    // answer is false: frame 125 inside the word gives 125 and 125.
    qint64 start = -1;
    qint64 end = -1;
    EXPECT_EQ(timeline.customCaptionAuthoringGapForFrame(c.frame, &start, &end), c.free);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

// Two pages end at 50 and two start at 70, so distance alone cannot decide for frame 60; the one
// earlier in the page list wins on both sides. A frame before or after all pages has a null page
// on that side.
TEST_F(TimelineAuthoring, TheBoundingPagesAreTheNearestOnEachSideTheFirstOnATie) {
  setPagesAndWords({{10, 50}, {20, 50}, {70, 90}, {70, 95}}, {});
  const std::vector<QBCaptionPagePtr> pages = *state.captionPages();
  const auto [preceding, following] = timeline.authoringBoundingPagesForFrame(60);
  EXPECT_EQ(preceding, pages[0]);
  EXPECT_EQ(following, pages[2]);
  EXPECT_EQ(timeline.authoringBoundingPagesForFrame(5).first, nullptr);
  EXPECT_EQ(timeline.authoringBoundingPagesForFrame(100).second, nullptr);
}

// The indicator spans the minimum gap beside the page the cursor is near: after the page ending at
// 100 it runs 100-104, before the page starting at 200 it runs 196-200. With a gap of 2, pages at
// 100 and 103 are 3 frames apart, less than 2 x 2, so the two groups would overlap and one spans
// 100-103.
TEST_F(TimelineAuthoring, TheRestingCursorsIndicatorGroups) {
  using Frames = std::optional<std::pair<qint64, qint64>>;
  struct Case {
    const char* what;
    qint64 gap;
    std::pair<int64_t, int64_t> second;
    qint64 cursor;
    Frames shown;
  };
  const Case cases[] = {
      {"pages closer than twice the gap make one group", 2, {103, 130}, 101, std::make_pair(qint64(100), qint64(103))},
      {"near the preceding page", 4, {200, 230}, 102, std::make_pair(qint64(100), qint64(104))},
      {"near the following page", 4, {200, 230}, 197, std::make_pair(qint64(196), qint64(200))},
      {"far from both", 4, {200, 230}, 150, std::nullopt},
      {"no gap", 0, {200, 230}, 102, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings->setMinGapFrames(c.gap);
    setPagesAndWords({{80, 100}, c.second}, {});
    // Cleared so that a case expecting no indicator cannot be satisfied or spoiled by the one the
    // previous case left.
    timeline.hideMinGapIndicator();
    timeline.updateAuthoringMinGapIndicatorForCursorFrame(c.cursor);
    EXPECT_EQ(timeline.minGapIndicatorCapFrames(), c.shown);
    EXPECT_EQ(timeline.minGapIndicatorShown(), c.shown.has_value());
  }
  // Inside a page the indicator stays as it was.
  settings->setMinGapFrames(4);
  // The last case left pages at 80-100 and 200-230. The cursor at 102 shows 100-104, and moving to
  // 90, inside the first page, must leave exactly that.
  timeline.updateAuthoringMinGapIndicatorForCursorFrame(102);
  timeline.updateAuthoringMinGapIndicatorForCursorFrame(90);
  EXPECT_EQ(timeline.minGapIndicatorCapFrames(), std::make_pair(qint64(100), qint64(104)));
}

TEST_F(TimelineAuthoring, TheHintShowsInAFreeGapAwayFromOtherShotChanges) {
  settings->setMinGapFrames(4);
  settings->setShotChangeBoundaryFrames(5);
  state.setShotChangeFrames(std::vector<qint64>{150});
  setPagesAndWords({{80, 100}, {200, 220}}, {});
  for (qint64 frame = 143; frame <= 156; ++frame) {
    SCOPED_TRACE(frame);
    timeline.updateCustomCaptionHintForTimelinePoint(bandPoint(frame));
    // The zone of the cut at 150 takes in its first frame, 150 - 5 = 145, but not 150 + 5 = 155,
    // so the hint is hidden on 145-154. The cut's own frame is the exception, as a caption may
    // start exactly there.
    const bool shown = frame < 145 || frame > 154 || frame == 150;
    ASSERT_EQ(hintShown(), shown);
    if (shown) EXPECT_EQ(timeline.customCaptionHintView()->frame().x(), double(frame) * 12);
  }
  // The zones of the free gap show with it.
  timeline.updateCustomCaptionHintForTimelinePoint(bandPoint(120));
  // Frame 120 lies in the free gap 104-196, which contains the cut at 150, so there is a zone to
  // draw even though the pointer is outside it.
  EXPECT_FALSE(timeline.shotBoundaryBars().isEmpty());
  // Over a page's view, or outside the band, no hint.
  timeline.updateCustomCaptionHintForTimelinePoint(bandPoint(90));
  EXPECT_FALSE(hintShown());
  // The frame is the free one used above; only y = 60, outside the band, refuses the hint.
  timeline.updateCustomCaptionHintForTimelinePoint(QPointF(120 * 12, 60));
  EXPECT_FALSE(hintShown());
}

// Covers both things a hover can show, the indicator and the hint with its zones, since the two
// exclude each other and one frame could not prove that both are hidden.
TEST_F(TimelineAuthoring, PlayingViewingOnlyOpenCaptionsOrAnOpenEditorHideTheHintTheZonesAndTheIndicator) {
  settings->setMinGapFrames(4);
  settings->setShotChangeBoundaryFrames(5);
  state.setShotChangeFrames(std::vector<qint64>{120});
  setPagesAndWords({{80, 100}, {200, 220}}, {});
  const std::function<void(bool)> conditions[] = {
      [&](bool on) { neighbours.playing = on; },
      [&](bool on) { state.setIsViewingOnly(on); },
      [&](bool on) { file->setCaptionType(on ? QStringLiteral("open") : QStringLiteral("closed")); },
      [&](bool on) { state.setCaptionEditorPopoverOpen(on); },
  };
  int index = 0;
  for (const auto& set : conditions) {
    SCOPED_TRACE(index++);
    // Within the gap of the preceding page the indicator shows; beyond it, the hint and its zones.
    for (const qint64 frame : {102, 106}) {
      // Hovering with the condition off first brings the guide up, so its absence after the
      // condition is set is a real removal. Each condition is switched off again before the next
      // hover, or the checks that follow would fail.
      timeline.updateCustomCaptionHintForTimelinePoint(bandPoint(frame));
      ASSERT_EQ(timeline.minGapIndicatorShown(), frame == 102);
      ASSERT_EQ(hintShown(), frame == 106);
      ASSERT_EQ(timeline.shotBoundaryBars().isEmpty(), frame == 102);
      set(true);
      timeline.updateCustomCaptionHintForTimelinePoint(bandPoint(frame));
      EXPECT_TRUE(timeline.indicatorViews().isEmpty());
      EXPECT_TRUE(timeline.shotBoundaryBars().isEmpty());
      set(false);
    }
  }
}

TEST_F(TimelineAuthoring, PlaybackClearsEveryHoverGuide) {
  settings->setMinGapFrames(4);
  settings->setShotChangeBoundaryFrames(5);
  state.setShotChangeFrames(std::vector<qint64>{120});
  setPagesAndWords({{80, 100}, {200, 220}}, {});
  timeline.timelineMouseMovedToPoint(bandPoint(106));
  EXPECT_TRUE(timeline.hoverDwellPending());
  timeline.updateCustomCaptionHintForTimelinePoint(bandPoint(106));
  timeline.showAddWordsHintAtFrame(106);
  timeline.showMinGapIndicatorWithCapFrames(100, 104, qobject_cast<QBTimelineCaptionView*>(
                                                          state.captionPages()->front()->timelineCaptionView().data()));
  timeline.setShotChangeLineHovered(true);
  timeline.showShotChangePopoverFromView(nullptr, 120);
  // One view each for the caption hint, the add-words hint and the minimum-gap indicator. The
  // zones are kept apart in shotBoundaryBars and are checked separately below.
  ASSERT_EQ(timeline.indicatorViews().size(), 3);

  // The hover wait started by the mouse move has to end too, as a wait left running could bring a
  // guide back after playback has begun.
  timeline.hideCaptionAuthoringHints();
  EXPECT_FALSE(timeline.hoverDwellPending());
  EXPECT_FALSE(timeline.hoverBandDwelt());
  EXPECT_TRUE(timeline.indicatorViews().isEmpty());
  EXPECT_TRUE(timeline.shotBoundaryBars().isEmpty());
  EXPECT_FALSE(timeline.shotChangeLineHovered());
  EXPECT_FALSE(timeline.shotChangePopover()->isShown());
}

// The drag in the page-strip band: pages at 80-100 and 200-220, a minimum gap of 4, a minimum
// duration of 1 s (25 frames), a 20-second file (500 frames), presses and moves through the
// timeline's mouse.
class CustomCaptionDrag : public TimelineAuthoring {
 protected:
  void SetUp() override {
    TimelineAuthoring::SetUp();
    // Stands in the place of the window: an editor request is recorded and nothing opens, so tests
    // report the editor's showing and closing themselves when they need it.
    timeline.setCaptionEditorHost(&host);
    file->setDuration(20000);
    settings->setMinGapFrames(4);
    settings->setMinCaptionDurationSeconds(1);
    // Comes after the settings, because it lays the timeline out again.
    setPagesAndWords({{80, 100}, {200, 220}}, {});
  }
  void TearDown() override {
    // The host is a member of this fixture and goes before the inherited timeline does, so the
    // timeline must let go of it here.
    timeline.setCaptionEditorHost(nullptr);
    TimelineAuthoring::TearDown();
  }
  // Presses at the frame, moves through the frames and releases where the last move was.
  void dragThrough(qint64 pressFrame, const std::vector<qint64>& moves) {
    timelinemouse::DragPtr drag = timeline.mouseDownAtTimelinePoint(bandPoint(pressFrame), 1);
    ASSERT_TRUE(drag) << "a press in the page-strip band is always taken";
    for (const qint64 frame : moves) drag->move(bandPoint(frame));
    drag->release(bandPoint(moves.empty() ? pressFrame : moves.back()));
  }
  QRectF band() const {
    QBTimelineItemView* view = timeline.customCaptionBandView();
    return view ? view->frame() : QRectF();
  }
  // The selection band is not among the indicator views, so it needs its own check beside them and
  // the zones.
  bool showsNothing() const {
    return timeline.indicatorViews().isEmpty() && timeline.shotBoundaryBars().isEmpty() &&
           !timeline.customCaptionBandView();
  }
  QBCaptionLayer* layer() const { return manager->captionLayer(); }

  RecordingEditorHost host;
};

// A free stretch needs room for the gap on both sides. Pages at 100 and 107 would leave 104 to
// 103, which is empty, and after a page ending at 500 the stretch would begin at 504, past the
// media's end. The press still returns a drag, and that drag must stay without effect through its
// moves and its release.
TEST_F(CustomCaptionDrag, APressWithoutAFreeStretchIsTakenAndShowsNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, int64_t>> pages;
    std::vector<std::pair<int64_t, int64_t>> words;
    qint64 press;
  };
  const Case cases[] = {
      {"in a page", {{80, 100}, {200, 220}}, {}, 90},
      {"on a page's end", {{80, 100}, {200, 220}}, {}, 100},
      {"in a word", {{80, 100}, {200, 220}}, {{140, 150}}, 145},
      {"between pages under twice the gap apart", {{80, 100}, {107, 120}}, {}, 103},
      {"past a page that ends with the media", {{80, 100}, {480, 500}}, {}, 510},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setPagesAndWords(c.pages, c.words);
    timelinemouse::DragPtr drag = timeline.mouseDownAtTimelinePoint(bandPoint(c.press), 1);
    ASSERT_TRUE(drag);
    EXPECT_TRUE(showsNothing());
    drag->move(bandPoint(c.press + 10));
    EXPECT_TRUE(showsNothing());
    drag->release(bandPoint(c.press + 10));
    EXPECT_TRUE(showsNothing());
    EXPECT_TRUE(host.requests.empty());
  }
}

// The smallest stretch that counts: 100 + 4 and 108 - 4 are both 104. The drag is live and shows a
// band, but moves to either side are held at 104, so the width stays 0 and the release opens no
// editor.
TEST_F(CustomCaptionDrag, AStretchOfExactlyTwiceTheGapHasOneFrameAndNoSpan) {
  setPagesAndWords({{80, 100}, {108, 120}}, {});
  timelinemouse::DragPtr drag = timeline.mouseDownAtTimelinePoint(bandPoint(104), 1);
  auto* custom = dynamic_cast<QBCustomCaptionDrag*>(drag.get());
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->gapStart(), 104);
  EXPECT_EQ(custom->gapEnd(), 104);
  for (const qint64 frame : {110, 98}) {
    drag->move(bandPoint(frame));
    EXPECT_EQ(band(), QRectF(104 * 12, 101, 0, 24));
  }
  drag->release(bandPoint(98));
  EXPECT_EQ(timeline.customCaptionBandView(), nullptr);
  EXPECT_TRUE(host.requests.empty());
}

TEST_F(CustomCaptionDrag, ThePressShowsTheGuidesOfItsStretch) {
  settings->setShotChangeBoundaryFrames(5);
  state.setShotChangeFrames(std::vector<qint64>{150});
  timelinemouse::DragPtr drag = timeline.mouseDownAtTimelinePoint(bandPoint(130), 1);
  ASSERT_TRUE(drag);
  // The minimum gap beside both pages, the zones of the cut in the stretch, the hint's words alone
  // at the anchor and the empty band there, below the items.
  ASSERT_TRUE(timeline.minGapIndicatorShown());
  // The indicator reaches from the end of one page to the start of the next, 100 to 200, to carry
  // the gaps at both ends. Its y is compared with itself, so the check covers x, width and height.
  EXPECT_EQ(timeline.minGapIndicatorView()->frame(),
            QRectF(100 * 12, timeline.minGapIndicatorView()->frame().y(), 100 * 12, 24));
  EXPECT_FALSE(timeline.shotBoundaryBars().isEmpty());
  ASSERT_TRUE(hintShown());
  EXPECT_EQ(timeline.customCaptionHintView()->frame().x(), 130 * 12);
  // The first of the hint's views is its bracket, hidden during a drag so that just the words
  // remain.
  EXPECT_TRUE(timeline.customCaptionHintView()->isViewHidden(timeline.customCaptionHintView()->views().front()));
  EXPECT_EQ(band(), QRectF(130 * 12, 101, 0, 24));
  EXPECT_FALSE(timeline.indicatorViews().contains(timeline.customCaptionBandView()));
  auto* view = static_cast<QBTimelineSelectionBandView*>(timeline.customCaptionBandView());
  const QBColor& brand = state.brandColor();
  // The band takes the brand colour at half opacity.
  EXPECT_EQ(view->color(), QColor::fromRgbF(float(brand.red), float(brand.green), float(brand.blue), 0.5f));
  // The release takes every guide away.
  drag->move(bandPoint(140));
  // The span of 130-140 is kept for the editor, so the band outlives the release and is left out
  // of the checks that follow.
  drag->release(bandPoint(140));
  EXPECT_FALSE(timeline.minGapIndicatorShown());
  EXPECT_FALSE(timeline.minDurationCapShown());
  EXPECT_TRUE(timeline.shotBoundaryBars().isEmpty());
  EXPECT_FALSE(hintShown());
}

// The moving edge is held first by pages, words and the media's end, and then moved by cuts. A
// span's end inside the zone of the cut at 150 goes back to 150 - 4 = 146, which keeps the minimum
// gap before the cut, while a span's start there goes onto 150 itself. Frame 156 is past the zone
// and stays. A press at 520 is anchored at the last possible frame, 500.
TEST_F(CustomCaptionDrag, TheDraggedEdgeStaysInItsStretchAndSnapsAroundCuts) {
  struct Case {
    const char* what;
    std::vector<qint64> cuts;
    std::vector<std::pair<int64_t, int64_t>> words;
    bool followingPage;
    qint64 press;
    qint64 to;
    qint64 low;
    qint64 high;
  };
  const Case cases[] = {
      {"right, up to the gap before the next page", {}, {}, true, 130, 260, 130, 196},
      {"left, down to the gap after the previous page", {}, {}, true, 130, 20, 104, 130},
      {"right, up to the next word's start", {}, {{170, 180}}, true, 130, 175, 130, 170},
      {"left, down to the previous word's end", {}, {{110, 120}}, true, 130, 105, 120, 130},
      {"an end near a cut ends the gap before it", {150}, {}, true, 130, 152, 130, 146},
      {"an end just past a cut's zone stays", {150}, {}, true, 130, 156, 130, 156},
      {"a start near a cut moves onto it", {150}, {}, true, 170, 152, 150, 170},
      {"past the last page, up to the media's end", {}, {}, false, 300, 600, 300, 500},
      {"a press past the media's end starts there", {}, {}, false, 520, 480, 480, 500},
  };
  settings->setShotChangeBoundaryFrames(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Where a case has no cuts the list holds -1, whose zone ends before frame 4, well below the
    // spans used here.
    state.setShotChangeFrames(c.cuts.empty() ? std::vector<qint64>{-1} : c.cuts);
    std::vector<std::pair<int64_t, int64_t>> pages = {{80, 100}};
    if (c.followingPage) pages.push_back({200, 220});
    setPagesAndWords(pages, c.words);
    // The host keeps the requests of earlier cases, so the check is for one more than before.
    const size_t opened = host.requests.size();
    // The first move goes a single frame in the drag's direction, so the jump to the target comes
    // in an already running drag.
    dragThrough(c.press, {c.press + (c.to > c.press ? 1 : -1), c.to});
    ASSERT_EQ(host.requests.size(), opened + 1);
    EXPECT_EQ(band(), QRectF(double(c.low) * 12, 101, double(c.high - c.low) * 12, 24));
    // Reports the editor as closed, so that this case's band and selection are gone before the
    // next press.
    timeline.captionEditorDidClose();
  }
}

// The cap marks where the span would reach the minimum of 25 frames, on the side being dragged.
// Dragging right its outer edge is at 130 + 25 = 155, and dragging left at 130 - 25 = 105. It
// still shows at 154, 24 frames, and is gone at 155. On the anchor there is no direction to mark,
// so it is hidden although the span is too short.
TEST_F(CustomCaptionDrag, TheDurationCapShowsUntilTheSpanLastsTheMinimum) {
  struct Step {
    qint64 to;
    std::optional<QRectF> cap;  // in timeline points
  };
  constexpr double capWidth = QBTimelineMinDurationCapView::capWidth;
  const Step steps[] = {
      {140, QRectF(155 * 12 - capWidth, 101, capWidth, 24)},  // 10 frames right: the end cap at 130 + 25
      {154, QRectF(155 * 12 - capWidth, 101, capWidth, 24)},
      {155, std::nullopt},  // 25 frames: the minimum
      {170, std::nullopt},
      {130, std::nullopt},  // back on the anchor
      {120, QRectF(105 * 12, 101, capWidth, 24)},  // left: the front cap at 130 - 25
  };
  timelinemouse::DragPtr drag = timeline.mouseDownAtTimelinePoint(bandPoint(130), 1);
  ASSERT_TRUE(drag);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.to);
    drag->move(bandPoint(step.to));
    ASSERT_EQ(timeline.minDurationCapShown(), step.cap.has_value());
    if (step.cap) {
      EXPECT_EQ(timeline.minDurationCapView()->frame(), *step.cap);
      EXPECT_EQ(timeline.minDurationCapView()->isFrontCap(), step.to < 130);
    }
    // The hint's words follow the dragged edge.
    EXPECT_EQ(timeline.customCaptionHintView()->frame().x(), double(step.to) * 12);
  }
  drag->release(bandPoint(120));
  EXPECT_FALSE(timeline.minDurationCapShown());
}

TEST_F(CustomCaptionDrag, AClickOpensNothingAndAShortSpanOpensTheEditorOverItsBand) {
  dragThrough(130, {});
  EXPECT_TRUE(host.requests.empty());
  EXPECT_EQ(timeline.customCaptionBandView(), nullptr);
  // Moving out and back to the anchor leaves an empty span and must count as a click: what matters
  // is the span at the release, not whether the pointer moved.
  dragThrough(130, {140, 130});
  EXPECT_TRUE(host.requests.empty());
  EXPECT_EQ(timeline.customCaptionBandView(), nullptr);

  // Three frames, shorter than the minimum duration, still make a caption.
  dragThrough(130, {133});
  ASSERT_EQ(host.requests.size(), 1u);
  const CaptionEditorRequest& r = host.requests.front();
  EXPECT_EQ(r.editorTitle, QStringLiteral("Custom caption text"));
  EXPECT_TRUE(r.initialPageTexts.isEmpty());
  EXPECT_EQ(r.protectedPrefixLength, 0);
  EXPECT_FALSE(r.showsDeleteButton);
  // The editor's anchor is the band moved by the surface's origin, while the band's own frame
  // below stays in timeline points. Three frames make it 36 points wide.
  EXPECT_EQ(r.anchor, QRectF(surface.origin() + 130 * 12, 101, 3 * 12, 24));
  ASSERT_NE(timeline.customCaptionSelectionView(), nullptr);
  EXPECT_EQ(timeline.customCaptionSelectionView()->frame(), QRectF(130 * 12, 101, 3 * 12, 24));
  EXPECT_FALSE(hintShown());
}

TEST_F(CustomCaptionDrag, WithAnEditorOpenTheTimelineAndTheOpenersDoNothing) {
  dragThrough(130, {140});
  ASSERT_EQ(host.requests.size(), 1u);
  // The recording host opens nothing, so the test gives the window's report itself; this sets the
  // flag that the timeline and its openers look at.
  timeline.captionEditorWillShow();
  EXPECT_TRUE(state.captionEditorPopoverOpen());
  dragThrough(150, {170});
  // Calls the opener directly as well, since a check made only in the mouse handling would let
  // this through.
  timeline.presentCustomCaptionPopoverForStartFrame(150, 170, 12);
  EXPECT_EQ(host.requests.size(), 1u);
  // The band is still the open editor's.
  ASSERT_NE(timeline.customCaptionSelectionView(), nullptr);
  EXPECT_EQ(timeline.customCaptionSelectionView()->frame(), QRectF(130 * 12, 101, 10 * 12, 24));
}

TEST_F(CustomCaptionDrag, CancelTakesTheBandAndThePreviewAwayAndCreatesNothing) {
  const size_t pagesBefore = state.captionPages()->size();
  dragThrough(130, {140});
  ASSERT_EQ(host.requests.size(), 1u);
  timeline.captionEditorWillShow();
  // A copy, so the callbacks stay usable whatever happens to the host's list.
  const CaptionEditorRequest r = host.requests.front();
  // Typing previews the card over the video.
  r.onPreviewText(QBStyledText("Rain"), {"Rain"}, 0);
  ASSERT_TRUE(layer()->captionPage());
  EXPECT_EQ(layer()->captionPage()->assembledLines(), QStringList{"Rain"});
  // Cancelling asks the host to close and clears the open flag at once, before the window's own
  // report. That report comes afterwards and must be harmless as the second step of the same
  // closing.
  r.onCancel();
  EXPECT_EQ(host.closes, 1);
  EXPECT_FALSE(state.captionEditorPopoverOpen());
  timeline.captionEditorDidClose();  // the window reports the popover closed
  EXPECT_EQ(timeline.customCaptionBandView(), nullptr);
  EXPECT_EQ(layer()->captionPage(), nullptr);
  EXPECT_EQ(state.captionPages()->size(), pagesBefore);
  // The preview drew a caption over the video without touching the pages, so there is nothing to
  // undo.
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(CustomCaptionDrag, DoneMakesTheCaptionOverTheSpanWithUndo) {
  dragThrough(130, {140});
  ASSERT_EQ(host.requests.size(), 1u);
  timeline.captionEditorWillShow();
  const CaptionEditorRequest r = host.requests.front();
  r.onDone({QBStyledText("Thunder")});
  // The band is gone without captionEditorDidClose being called, so finishing clears it by itself.
  EXPECT_EQ(timeline.customCaptionBandView(), nullptr);
  EXPECT_EQ(host.closes, 1);
  ASSERT_EQ(state.captionPages()->size(), 3u);
  // The new page takes its place by time, between the pages at 80-100 and 200-220, and not at the
  // end of the list.
  const QBCaptionPagePtr made = state.captionPages()->at(1);
  EXPECT_EQ(made->startFrame(), 130);
  // Ten frames is below the minimum duration of 25, and the span is still kept as it was drawn.
  EXPECT_EQ(made->endFrame(), 140);
  EXPECT_EQ(made->assembledLines(), QStringList{"Thunder"});
  EXPECT_TRUE(manager->isCustomCaptionPage(made));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add Caption"));
}

TEST_F(CustomCaptionDrag, PlayingViewingOnlyOrOpenCaptionsStartNoCaption) {
  const std::function<void(bool)> conditions[] = {
      [&](bool on) { neighbours.playing = on; },
      [&](bool on) { state.setIsViewingOnly(on); },
      [&](bool on) { file->setCaptionType(on ? QStringLiteral("open") : QStringLiteral("closed")); },
  };
  int index = 0;
  for (const auto& set : conditions) {
    SCOPED_TRACE(index++);
    set(true);
    // A press may be refused here or give a drag without effect; both are accepted, as long as no
    // guide shows and no editor is requested.
    if (timelinemouse::DragPtr drag = timeline.mouseDownAtTimelinePoint(bandPoint(130), 1)) {
      drag->move(bandPoint(140));
      drag->release(bandPoint(140));
    }
    EXPECT_TRUE(showsNothing());
    EXPECT_TRUE(host.requests.empty());
    set(false);
  }
}

// Frame numbers of the pages stay as they are while a frame now lasts 20 ms. The gap of 4 counts
// double, so the stretch runs from 100 + 8 = 108 to 200 - 8 = 192, and the minimum duration of 1 s
// becomes 50 frames in place of 25.
TEST_F(CustomCaptionDrag, AboveThirtyFramesASecondTheGapDoublesAndTheCapCountsTheFasterFrames) {
  file->setVideoFrameDuration(MediaTime::make(1, 50));
  layOut();
  clock.advance(0);  // the tiles taken away are freed on the next turn
  // The scale is read after the new layout, as the 12 points a frame used by bandPoint need not
  // hold at this rate.
  const double ppf = double(state.pointsPerFrame());
  ASSERT_GT(ppf, 0);
  const auto at = [&](qint64 frame) { return QPointF(double(frame) * ppf, 113); };
  timelinemouse::DragPtr drag = timeline.mouseDownAtTimelinePoint(at(130), 1);
  auto* custom = dynamic_cast<QBCustomCaptionDrag*>(drag.get());
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->gapStart(), 108);  // 100 + 2 x 4
  EXPECT_EQ(custom->gapEnd(), 192);
  EXPECT_EQ(custom->minDurationFrames(), 50);  // 1 s at 50 frames a second
  drag->move(at(140));
  ASSERT_TRUE(timeline.minDurationCapShown());
  // The cap's outer edge is at 130 + 50 = 180 frames.
  EXPECT_EQ(timeline.minDurationCapView()->frame().right(), 180 * ppf);
  drag->move(at(300));
  // The pointer at 300 is beyond the next page, so the edge is held at the stretch's end and the
  // release still opens one editor.
  EXPECT_EQ(custom->highFrame(), 192);
  drag->release(at(300));
  ASSERT_EQ(host.requests.size(), 1u);
}

}  // namespace
