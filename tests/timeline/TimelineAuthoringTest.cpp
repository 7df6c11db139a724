// Where a custom caption may be authored: the pages bounding a frame, the free gap around it, the
// minimum-gap groups of a resting cursor and the add-caption hint, with pages and words set per
// case over the stored-pages timeline (25 fps, 12 points a frame).

#include "TimelineStoreFixture.h"

#include "captions/QBCaptionLayer.h"
#include "model/QBCaptionSettings.h"
#include "timeline/ShotChangePopover.h"
#include "timeline/TimelineIndicators.h"
#include "timeline/TimelineNeighbours.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class PausedOrPlaying : public TimelineNeighbours {
 public:
  bool isPlaying() const override { return playing; }
  bool playing = false;
};

class TimelineAuthoring : public TimelineOverStoredPages {
 protected:
  void SetUp() override {
    TimelineOverStoredPages::SetUp();
    timeline.setNeighbours(&neighbours);
    settings->setShotChangeBoundaryFrames(0);
  }
  void TearDown() override {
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
      word->setStart(start * 40);
      word->setEnd(end * 40);
      list.push_back(word);
    }
    state.setWords(list);
    manager->prepareCaptionSourceWordsForLayout();
    layOut();
    // The tiles taken away are freed on the next turn.
    clock.advance(0);
  }
  bool hintShown() const {
    return timeline.indicatorViews().contains(static_cast<QBTimelineItemView*>(timeline.customCaptionHintView()));
  }
  static QPointF bandPoint(int64_t frame) { return {double(frame) * 12, 113}; }

  PausedOrPlaying neighbours;
};

TEST_F(TimelineAuthoring, TheFreeGapKeepsTheMinimumGapFromPagesAndEndsExactlyAtWords) {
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
    qint64 start = -1;
    qint64 end = -1;
    EXPECT_EQ(timeline.customCaptionAuthoringGapForFrame(c.frame, &start, &end), c.free);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST_F(TimelineAuthoring, TheBoundingPagesAreTheNearestOnEachSideTheFirstOnATie) {
  setPagesAndWords({{10, 50}, {20, 50}, {70, 90}, {70, 95}}, {});
  const std::vector<QBCaptionPagePtr> pages = *state.captionPages();
  const auto [preceding, following] = timeline.authoringBoundingPagesForFrame(60);
  EXPECT_EQ(preceding, pages[0]);
  EXPECT_EQ(following, pages[2]);
  EXPECT_EQ(timeline.authoringBoundingPagesForFrame(5).first, nullptr);
  EXPECT_EQ(timeline.authoringBoundingPagesForFrame(100).second, nullptr);
}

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
    timeline.hideMinGapIndicator();
    timeline.updateAuthoringMinGapIndicatorForCursorFrame(c.cursor);
    EXPECT_EQ(timeline.minGapIndicatorCapFrames(), c.shown);
    EXPECT_EQ(timeline.minGapIndicatorShown(), c.shown.has_value());
  }
  // Inside a page the indicator stays as it was.
  settings->setMinGapFrames(4);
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
    const bool shown = frame < 145 || frame > 154 || frame == 150;
    ASSERT_EQ(hintShown(), shown);
    if (shown) EXPECT_EQ(timeline.customCaptionHintView()->frame().x(), double(frame) * 12);
  }
  // The zones of the free gap show with it.
  timeline.updateCustomCaptionHintForTimelinePoint(bandPoint(120));
  EXPECT_FALSE(timeline.shotBoundaryBars().isEmpty());
  // Over a page's view, or outside the band, no hint.
  timeline.updateCustomCaptionHintForTimelinePoint(bandPoint(90));
  EXPECT_FALSE(hintShown());
  timeline.updateCustomCaptionHintForTimelinePoint(QPointF(120 * 12, 60));
  EXPECT_FALSE(hintShown());
}

TEST_F(TimelineAuthoring, PlayingViewingOnlyOrOpenCaptionsHideTheHintTheZonesAndTheIndicator) {
  settings->setMinGapFrames(4);
  settings->setShotChangeBoundaryFrames(5);
  state.setShotChangeFrames(std::vector<qint64>{120});
  setPagesAndWords({{80, 100}, {200, 220}}, {});
  const std::function<void(bool)> conditions[] = {
      [&](bool on) { neighbours.playing = on; },
      [&](bool on) { state.setIsViewingOnly(on); },
      [&](bool on) { file->setCaptionType(on ? QStringLiteral("open") : QStringLiteral("closed")); },
  };
  int index = 0;
  for (const auto& set : conditions) {
    SCOPED_TRACE(index++);
    // Within the gap of the preceding page the indicator shows; beyond it, the hint and its zones.
    for (const qint64 frame : {102, 106}) {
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
  ASSERT_EQ(timeline.indicatorViews().size(), 3);

  timeline.hideCaptionAuthoringHints();
  EXPECT_FALSE(timeline.hoverDwellPending());
  EXPECT_FALSE(timeline.hoverBandDwelt());
  EXPECT_TRUE(timeline.indicatorViews().isEmpty());
  EXPECT_TRUE(timeline.shotBoundaryBars().isEmpty());
  EXPECT_FALSE(timeline.shotChangeLineHovered());
  EXPECT_FALSE(timeline.shotChangePopover()->isShown());
}

}  // namespace
