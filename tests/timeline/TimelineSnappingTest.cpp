// The timeline manager's boundary snapping over pages saved in an in-memory store: what a drag
// takes from the open file at its press, where edges, joins and word seams land, and that writing
// them changes the pages and their views but saves nothing and registers no undo.

#include "TimelineStoreFixture.h"

#include "cloud/TranscriptRecords.h"
#include "model/QBCaptionSettings.h"
#include "platform/clouddb/Value.h"

#include <gtest/gtest.h>

namespace {

using Region = QBTimelineCaptionView::InteractionRegion;

// p0 0-45 "w0 w1", p1 50-95 "w2|w3", p2 100-170 "w4 w5|w6", p3 175-195 "w7"; word i covers frames
// 25i to 25i + 20 at 25 fps. The media lasts 9 s (225 frames at 25 fps).
class TimelineSnapping : public TimelineOverStoredPages {
 protected:
  void SetUp() override {
    TimelineOverStoredPages::SetUp();
    settings->setMinGapFrames(2);
    settings->setShotChangeBoundaryFrames(0);
    file->setDuration(9000);
    manager->prepareCaptionSourceWordsForLayout();
    before = storedPages();
  }
  double xOfFrame(int64_t frame) const { return double(frame) * double(state.pointsPerFrame()); }
  qint64 snappedEdge(const char* uuid, int region, int64_t wantedFrame) {
    return timeline.snappedPageStripFrameForTimelineX(xOfFrame(wantedFrame), page(QString::fromLatin1(uuid)), region,
                                                      timeline.boundarySnapContext());
  }
  std::vector<clouddb::Value> records() const {
    std::vector<clouddb::Value> all;
    for (const QBCaptionPagePtr& p : *state.captionPages()) all.push_back(transcriptrecords::serializedDataForCaptionPage(*p));
    return all;
  }
  // Nothing the snapping wrote reached the store or the undo stack.
  void expectNothingSaved() {
    EXPECT_EQ(storedPages(), before);
    EXPECT_FALSE(undo.canUndo());
  }

  clouddb::Value before;
};

TEST_F(TimelineSnapping, TheContextComesFromTheOpenFileAtThePress) {
  settings->setShotChangeBoundaryFrames(3);
  state.setShotChangeFrames(std::vector<qint64>{60, 140});
  boundarysnap::SnapContext context = timeline.boundarySnapContext();
  EXPECT_EQ(context.minGap, 2);
  EXPECT_EQ(context.shotChangeBoundary, 3);
  EXPECT_EQ(context.cuts, (std::vector<int64_t>{60, 140}));
  EXPECT_EQ(context.wordStartFrames, (std::vector<int64_t>{0, 25, 50, 75, 100, 125, 150, 175}));
  EXPECT_EQ(context.wordEndFrames, (std::vector<int64_t>{20, 45, 70, 95, 120, 145, 170, 195}));
  EXPECT_EQ(context.mediaEndFrame, 225);

  // Above 30 frames a second the gap and the boundary double; open captions drag without cuts;
  // detection's "none found" marker is no cut.
  file->setVideoFrameDuration(MediaTime::make(1, 60));
  file->setCaptionType(QStringLiteral("open"));
  state.setShotChangeFrames(std::vector<qint64>{-1});
  context = timeline.boundarySnapContext();
  EXPECT_EQ(context.minGap, 4);
  EXPECT_EQ(context.shotChangeBoundary, 0);
  EXPECT_TRUE(context.cuts.empty());
  EXPECT_EQ(context.mediaEndFrame, 540);
  EXPECT_EQ(context.wordEndFrames.back(), 468);
}

TEST_F(TimelineSnapping, EdgesStopAtTheirNeighboursTheirOwnPageAndTheMediasEnd) {
  struct Case {
    const char* what;
    int fps;
    const char* page;
    int region;
    int64_t wanted;
    int64_t expected;
  };
  const Case cases[] = {
      {"a start stops the gap after the page before", 25, "p1", Region::RegionStartEdge, 40, 47},
      {"the gap doubles above 30 fps", 60, "p1", Region::RegionStartEdge, 40, 49},
      {"a start stays a frame before its end", 25, "p1", Region::RegionStartEdge, 300, 94},
      {"the first start stops at 0", 25, "p0", Region::RegionStartEdge, -5, 0},
      {"an end stays a frame after its start", 25, "p1", Region::RegionEndEdge, 0, 51},
      {"an end stops the gap before the page after", 25, "p1", Region::RegionEndEdge, 200, 98},
      {"the last end stops at the media's end", 25, "p3", Region::RegionEndEdge, 400, 225},
      {"any other region is an end edge", 25, "p1", Region::RegionInsideStrip, 200, 98},
  };
  for (const Case& c : cases) {
    file->setVideoFrameDuration(MediaTime::make(1, c.fps));
    EXPECT_EQ(snappedEdge(c.page, c.region, c.wanted), c.expected) << c.what;
  }
}

TEST_F(TimelineSnapping, EdgesSnapToCutsWithTheDragsBoundaryNoneForOpenCaptions) {
  settings->setShotChangeBoundaryFrames(5);
  struct Case {
    const char* what;
    const char* captionType;
    std::vector<qint64> cuts;
    int64_t expected;
  };
  // p2's start wanted at 108, inside the zone of a cut at 110: onto the cut, nearer than the zone's
  // edge at 105.
  const Case cases[] = {
      {"closed captions snap onto the cut", "closed", {110}, 110},
      {"open captions drag past cuts", "open", {110}, 108},
      {"the no-cuts marker snaps nothing", "closed", {-1}, 108},
  };
  for (const Case& c : cases) {
    file->setCaptionType(QString::fromLatin1(c.captionType));
    state.setShotChangeFrames(c.cuts);
    EXPECT_EQ(snappedEdge("p2", Region::RegionStartEdge, 108), c.expected) << c.what;
  }
}

TEST_F(TimelineSnapping, ASoundCaptionStopsAtTheSpeechAroundIt) {
  // p1 gives way to "[Music]" over 71-74, between w2 (ends at 70) and w3 (starts at 75).
  std::vector<QBCaptionPagePtr> pages = *state.captionPages();
  QBCaptionPagePtr music = captiondisplaytest::DisplayFixture::page(71, 74, {QStringLiteral("[Music]")});
  music->setUuid(QStringLiteral("music"));
  pages[1] = music;
  state.setCaptionPages(pages);
  layOut();
  ASSERT_TRUE(viewOf("music"));
  EXPECT_EQ(snappedEdge("music", Region::RegionStartEdge, 0), 70);
  EXPECT_EQ(snappedEdge("music", Region::RegionEndEdge, 150), 75);
  // Within the speech's bounds it goes where it is dragged.
  EXPECT_EQ(snappedEdge("music", Region::RegionStartEdge, 72), 72);
}

TEST_F(TimelineSnapping, AnAppliedEdgeMovesThePageAndItsViewAndShowsTheCaptionsAsTheyStand) {
  player.time = atFrame(49);
  manager->displayCaptionPageAtTime(player.time, true);
  ASSERT_FALSE(manager->currentCaptionPage());
  view.stats.clear();

  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  timeline.applyPageStripFrame(48, p1, Region::RegionStartEdge);
  EXPECT_EQ(p1->startFrame(), 48);
  EXPECT_EQ(p1->start(), 1920);
  QBTimelineCaptionView* v = viewOf("p1");
  EXPECT_EQ(v->tile()->frame().x() + v->frame().x() + v->pageStripStartX(), 48 * 12);
  EXPECT_EQ(manager->currentCaptionPage(), p1);
  // The panel shows no page's statistics once the display has caught up.
  ASSERT_FALSE(view.stats.isEmpty());
  EXPECT_EQ(view.stats.last(), QStringLiteral("-"));

  timeline.applyPageStripFrame(90, p1, Region::RegionEndEdge);
  EXPECT_EQ(p1->endFrame(), 90);
  EXPECT_EQ(v->tile()->frame().x() + v->frame().x() + v->pageStripEndX(), 90 * 12);
  // The body of the strip moves no edge.
  timeline.applyPageStripFrame(70, p1, Region::RegionInsideStrip);
  EXPECT_EQ(p1->startFrame(), 48);
  EXPECT_EQ(p1->endFrame(), 90);
  expectNothingSaved();
}

TEST_F(TimelineSnapping, AJoinKeepsEachPageAFrameAndExactlyTheMinimumGap) {
  // p1 and p2 one frame apart: the join puts the gap back to 2 wherever it lands.
  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  const QBCaptionPagePtr p2 = page(QStringLiteral("p2"));
  p2->setStartFrame(96);
  struct Case {
    const char* what;
    bool controlledIsEndEdge;
    int64_t wanted;
    int64_t leftEnd;
    int64_t rightStart;
  };
  const Case cases[] = {
      {"the left end where dragged", true, 80, 80, 82},
      {"the right start where dragged", false, 90, 88, 90},
      {"the right page keeps a frame", true, 400, 167, 169},
      {"the left page keeps a frame", false, 0, 51, 53},
  };
  for (const Case& c : cases) {
    const boundarysnap::SnapContext context = timeline.boundarySnapContext();
    const qint64 frame = timeline.snappedJoinFrameForTimelineX(xOfFrame(c.wanted), p1, p2, c.controlledIsEndEdge, context);
    timeline.applyJoinFrame(frame, p1, p2, c.controlledIsEndEdge);
    EXPECT_EQ(p1->endFrame(), c.leftEnd) << c.what;
    EXPECT_EQ(p2->startFrame(), c.rightStart) << c.what;
    EXPECT_EQ(viewOf("p2")->frame().x() + viewOf("p2")->pageStripStartX(), double(c.rightStart) * 12) << c.what;
  }
  expectNothingSaved();
}

TEST_F(TimelineSnapping, EverySeamSplitComesBackExactlyWithDeltaZero) {
  struct Seam {
    const char* left;
    const char* right;
    std::vector<int64_t> deltas;
    std::vector<std::optional<double>> thresholds;
  };
  // Each split of each seam, then delta 0: every page's record as it was, nothing saved.
  const auto checkSeams = [&](const std::vector<Seam>& seams) {
    // Hand-set edges on both sides of every seam, which delta 0 must give back as they were.
    for (const QBCaptionPagePtr& p : *state.captionPages()) p->setManualTimingAdjustments(3);
    const std::vector<clouddb::Value> original = records();
    const QString arrangement = picture();
    for (const Seam& seam : seams) {
      const QBCaptionPagePtr left = page(QString::fromLatin1(seam.left));
      const QBCaptionPagePtr right = page(QString::fromLatin1(seam.right));
      const std::vector<boundarysnap::SeamSnapState> states = timeline.sharedBoundarySnapStatesForLeftPage(left, right);
      std::vector<int64_t> deltas;
      std::vector<std::optional<double>> thresholds;
      for (const auto& state : states) {
        deltas.push_back(state.delta);
        thresholds.push_back(state.thresholdX);
      }
      EXPECT_EQ(deltas, seam.deltas) << seam.left;
      EXPECT_EQ(thresholds, seam.thresholds) << seam.left;
      const auto zero = std::find_if(states.begin(), states.end(), [](const auto& s) { return s.delta == 0; });
      ASSERT_NE(zero, states.end());
      for (const auto& state : states) {
        timeline.applySharedBoundarySnapState(state, left, right);
        if (state.delta != 0) {
          // The inner edges follow the words and are no longer hand-set.
          EXPECT_EQ(left->manualTimingAdjustments() & 2, 0u) << seam.left << state.delta;
          EXPECT_EQ(right->manualTimingAdjustments() & 1, 0u) << seam.left << state.delta;
        }
        timeline.applySharedBoundarySnapState(*zero, left, right);
        EXPECT_EQ(records(), original) << seam.left << " after delta " << state.delta;
      }
      EXPECT_EQ(picture(), arrangement);
    }
    expectNothingSaved();
  };
  // The thresholds lie at the middle of the word that moves last, 12 points a frame: w1 1400 ms
  // (frame 35), w2 2400 ms (60), w3 3400 ms (85), w4 4400 ms (110). Two one-word lines have no split
  // but their own.
  checkSeams({
      {"p0", "p1", {-1, 0}, {35 * 12, std::nullopt}},
      {"p1", "p2", {0, 1}, {std::nullopt, 110 * 12}},
      {"p2", "p3", {0}, {std::nullopt}},
  });
  // "w0 / w1 w2 w3 / ...": a three-word line before a two-word line splits four ways.
  const QBCaptionPagePtr p0 = page(QStringLiteral("p0"));
  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  p0->captionLines().first()->setWords({word(0)});
  p1->captionLines().removeLast();
  p1->captionLines().first()->setWords({word(1), word(2), word(3)});
  ASSERT_EQ(picture(), QStringLiteral("w0 / w1 w2 w3 / w4 w5|w6 / w7"));
  checkSeams({
      {"p0", "p1", {0, 1, 2}, {std::nullopt, 35 * 12, 60 * 12}},
      {"p1", "p2", {-2, -1, 0, 1}, {60 * 12, 85 * 12, std::nullopt, 110 * 12}},
  });
}

TEST_F(TimelineSnapping, ASplitSettlesAroundCutsWithTheSettingsBoundaryAlsoForOpenCaptions) {
  // Moving w1 to p1 puts p0's end at 20 and p1's start at 25 (half a second is long enough for
  // "w0"), in the zone of a cut at 24.
  settings->setMinCaptionDurationSeconds(0.5);
  settings->setShotChangeBoundaryFrames(5);
  const QBCaptionPagePtr p0 = page(QStringLiteral("p0"));
  const QBCaptionPagePtr p1 = page(QStringLiteral("p1"));
  const auto splitFrames = [&](const char* captionType, std::vector<qint64> cuts) {
    file->setCaptionType(QString::fromLatin1(captionType));
    state.setShotChangeFrames(std::move(cuts));
    const std::vector<boundarysnap::SeamSnapState> states = timeline.sharedBoundarySnapStatesForLeftPage(p0, p1);
    timeline.applySharedBoundarySnapState(states.front(), p0, p1);
    const std::pair<qint64, qint64> frames{p0->endFrame(), p1->startFrame()};
    timeline.applySharedBoundarySnapState(states.back(), p0, p1);
    return frames;
  };
  const auto uncut = splitFrames("closed", {});
  EXPECT_EQ(uncut, std::make_pair(qint64{20}, qint64{25}));
  const auto closed = splitFrames("closed", {24});
  EXPECT_NE(closed, uncut);
  EXPECT_EQ(splitFrames("open", {24}), closed);
  expectNothingSaved();
}

}  // namespace
