/*
 * Checks how a dragged caption edge, a join of two pages and a seam between their words settle on
 * allowed positions. Single edges and joins are clamped in whole frames from plain structs, and a
 * join's frame is then turned into the two edges it stands for. The seam tests use real pages: the
 * possible word splits are listed once, and applying one rewrites both pages, with the split of
 * delta 0 holding what is needed to put them back.
 */
#include "timeline/BoundarySnapping.h"

#include "CaptionTimingPages.h"
#include "cloud/TranscriptRecords.h"
#include "platform/clouddb/Value.h"

#include <gtest/gtest.h>

using namespace boundarysnap;

namespace {

TEST(BoundarySnapping, TimelineXTurnsToTheNearestFrame) {
  struct Case {
    double x;
    double pointsPerFrame;
    int64_t frame;
  };
  // Halves round away from zero: 18 / 12 = 1.5 gives 2 and -18 / 12 gives -2, while 17.9 / 12
  // stays at 1. A scale of 0 gives frame 0 instead of a division by zero.
  const Case cases[] = {{18, 12, 2}, {17.9, 12, 1}, {-18, 12, -2}, {600, 6, 100}, {600, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(frameForTimelineX(c.x, c.pointsPerFrame), c.frame) << c.x;
}

TEST(BoundarySnapping, EdgesStopAtTheirNeighboursTheirOwnPageTheSpeechAndTheMedia) {
  SnapContext plain;
  plain.minGap = 2;
  plain.mediaEndFrame = 500;
  SnapContext doubled = plain;
  doubled.minGap = 4;  // 2 above 30 frames a second
  // The gap stays at 2 here, so the cut cases show both rules at once: a start may land on the cut
  // at 150, an end must stay 2 frames short of it.
  SnapContext cuts = plain;
  cuts.cuts = {150};
  cuts.shotChangeBoundary = 5;
  SnapContext openCaptions = cuts;
  openCaptions.shotChangeBoundary = 0;
  SnapContext speech = plain;
  // Word ends limit a start and word starts limit an end, which is why the two lists are separate.
  speech.wordEndFrames = {40, 90, 105, 115};
  speech.wordStartFrames = {20, 95, 125, 140};

  // The first two numbers are the page's own start and end, the optional ones the end of the page
  // before and the start of the page after. The flag marks a sound caption, for which the speech
  // limits apply.
  const EdgeNeighbours afterPage{110, 120, 100, std::nullopt, false, 118};
  const EdgeNeighbours beforePage{110, 120, std::nullopt, 200, false, 118};
  const EdgeNeighbours lastPage{110, 120, 60, std::nullopt, false, 118};
  const EdgeNeighbours soundCaption{108, 120, 60, std::nullopt, true, 108};
  const EdgeNeighbours spokenPage{108, 120, 60, std::nullopt, false, 118};
  const EdgeNeighbours nearCut{140, 170, std::nullopt, std::nullopt, false, 160};
  struct Case {
    const char* name;
    const SnapContext* context;
    EdgeNeighbours page;
    bool start;
    int64_t wanted;
    int64_t frame;
  };
  // A neighbour's limit includes the gap: 100 + 2 = 102, or 100 + 4 = 104, and 200 - 2 = 198. A
  // page keeps at least one frame, so its start stops at 120 - 1 and its end at 110 + 1. Speech
  // limits take no gap: 105 is the last word end before the sound caption's start at 108, and 125
  // the first word start after its end at 120. The spoken page ignores both and stops at 60 + 2 =
  // 62.
  const Case cases[] = {
      {"a start after a page ending at 100", &plain, afterPage, true, 50, 102},
      {"above 30 frames a second", &doubled, afterPage, true, 50, 104},
      {"a start without a page before", &plain, beforePage, true, -30, 0},
      {"a start never reaches its end", &plain, afterPage, true, 130, 119},
      {"an end never reaches its start", &plain, beforePage, false, 0, 111},
      {"an end before a page starting at 200", &plain, beforePage, false, 260, 198},
      {"the last end stops at the media's end", &plain, lastPage, false, 900, 500},
      {"a sound caption's start stops at the speech before", &speech, soundCaption, true, 50, 105},
      {"its end at the speech after", &speech, soundCaption, false, 300, 125},
      {"a spoken page passes over the words", &speech, spokenPage, true, 50, 62},
      {"a start snaps onto a cut", &cuts, nearCut, true, 148, 150},
      {"not for open captions", &openCaptions, nearCut, true, 148, 148},
      {"an end stops the gap before a cut", &cuts, nearCut, false, 149, 148},
  };
  for (const Case& c : cases) {
    const int64_t frame = c.start ? snappedStartFrame(*c.context, c.page, c.wanted)
                                  : snappedEndFrame(*c.context, c.page, c.wanted);
    EXPECT_EQ(frame, c.frame) << c.name;
  }
}

TEST(BoundarySnapping, JoinsKeepEachPageAFrameAndExactlyTheMinimumGap) {
  SnapContext context;
  context.minGap = 2;
  // The left page starts at 100 and the right one ends at 300, and neither of these moves. The
  // left end can therefore go no lower than 101, and the right start no higher than 299, which
  // puts the left end at 297 at most.
  const JoinPages join{100, 140, 300};
  struct Case {
    bool endEdge;
    int64_t wanted;
    int64_t frame;
    JoinEdges edges;
  };
  const Case cases[] = {
      {true, 150, 150, {150, 152}},  // the right page starts at exactly f + gap
      {true, 400, 297, {297, 299}},  // the right page keeps a frame
      {true, 0, 101, {101, 103}},    // and the left one
      {false, 150, 150, {148, 150}},
      {false, 0, 103, {101, 103}},
      {false, 400, 299, {297, 299}},
  };
  for (const Case& c : cases) {
    // The snapped frame belongs to the edge being dragged: the left end if endEdge is set,
    // otherwise the right start. The same flag must go to joinEdgesForFrame, or the gap would be
    // added on the wrong side.
    const int64_t frame = snappedJoinFrame(context, join, c.endEdge, c.wanted);
    EXPECT_EQ(frame, c.frame) << c.wanted << (c.endEdge ? " end" : " start");
    const JoinEdges edges = joinEdgesForFrame(frame, context.minGap, c.endEdge);
    EXPECT_EQ(edges.leftEnd, c.edges.leftEnd) << c.wanted;
    EXPECT_EQ(edges.rightStart, c.edges.rightStart) << c.wanted;
  }
}

// Two pages at 25 fps (40 ms a frame): "a b / c d e" over 0–2000 ms in frames 0–50, and
// "f g / h" over 2080–4000 ms in frames 52–100, the left end and the right start set by hand.
class SeamStates : public ::testing::Test {
 protected:
  QBCaptionContextPtr context = std::make_shared<timingpages::FrameContext>(MediaTime::make(1, 25));
  // Five words share 2000 ms, so each lasts 400 ms and e runs from 1600 to 2000. In the flags, 1
  // is the start and 2 the end, so this page has both set by hand.
  QBCaptionPagePtr left = timingpages::makePage(context, {0, 50, {"a b", "c d e"}, 0, 2000, 2 | 1});
  QBCaptionPagePtr right = timingpages::makePage(context, {52, 100, {"f g", "h"}, 2080, 4000, 1});
  // One point per millisecond lets the thresholds below be read directly as times.
  static double xOf(int64_t ms) { return double(ms); }
  static QStringList names(const QList<QBWordPtr>& words) {
    QStringList out;
    for (const QBWordPtr& w : words) out << w->name();
    return out;
  }
};

TEST_F(SeamStates, EachSplitThatLeavesBothLinesWordsWithItsThresholdAtAWordsMiddle) {
  const std::vector<SeamSnapState> states = seamSnapStates(*left, *right, xOf);
  struct Expected {
    int64_t delta;
    QStringList left;
    QStringList right;
    std::optional<double> thresholdX;
  };
  // Only the left page's last line and the right page's first line take part, so five words give
  // four splits and h is never moved. A threshold is the middle of the word that crosses last: d
  // spans 1200 to 1600, hence 1400, and f spans 2080 to 2720, hence 2400. Delta 0 moves nothing
  // and has none.
  const Expected expected[] = {
      {-2, {"c"}, {"d", "e", "f", "g"}, 1400},  // d's middle
      {-1, {"c", "d"}, {"e", "f", "g"}, 1800},  // the left line's last word
      {0, {"c", "d", "e"}, {"f", "g"}, std::nullopt},
      {1, {"c", "d", "e", "f"}, {"g"}, 2400},   // the right line's first word
  };
  ASSERT_EQ(states.size(), std::size(expected));
  for (size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(states[i].delta, expected[i].delta);
    EXPECT_EQ(names(states[i].leftLastWords), expected[i].left) << expected[i].delta;
    EXPECT_EQ(names(states[i].rightFirstWords), expected[i].right) << expected[i].delta;
    EXPECT_EQ(states[i].thresholdX, expected[i].thresholdX) << expected[i].delta;
    // Only the unmoved split carries an origin, the state that restoring relies on.
    EXPECT_EQ(states[i].origin.has_value(), expected[i].delta == 0);
  }
  // The states share the pages' words.
  EXPECT_EQ(states[0].rightFirstWords.last(), right->captionLines().first()->words().last());

  // With one word on each side no word can move, so only delta 0 is left. A page without words
  // gives no states at all, not even that one.
  auto oneWord = timingpages::makePage(context, {0, 10, {"x"}, 0, 400});
  auto other = timingpages::makePage(context, {12, 20, {"y"}, 480, 800});
  EXPECT_EQ(seamSnapStates(*oneWord, *other, xOf).size(), 1u);
  auto empty = timingpages::makePage(context, {12, 20, {}, 480, 800});
  EXPECT_TRUE(seamSnapStates(*oneWord, *empty, xOf).empty());
}

TEST_F(SeamStates, AStateDerivesTheSeamFromItsWordsAndDeltaZeroRestoresEachPageExactly) {
  const clouddb::Value leftRecord = transcriptrecords::serializedDataForCaptionPage(*left);
  const clouddb::Value rightRecord = transcriptrecords::serializedDataForCaptionPage(*right);
  // The states must be taken before anything is applied, because delta 0 keeps the pages as they
  // are now.
  const std::vector<SeamSnapState> states = seamSnapStates(*left, *right, xOf);
  const SeamSnapState& zero = states[2];
  auto toFrames = [](int64_t ms) { return qbtime::convertMillisecondsToFrames(ms, MediaTime::make(1, 25)); };
  int settled = 0;
  auto settle = [&] { ++settled; };

  applySeamSnapState(states[1], *left, *right, toFrames, settle);  // e moves right
  // The seam falls where e begins, 1600 ms / 40 = frame 40, and both pages meet there without a
  // gap.
  EXPECT_EQ(timingpages::frames({left, right}), QStringLiteral("0-40 40-100"));
  EXPECT_EQ(left->manualTimingAdjustments(), 1u);   // the hand-set end is cleared
  EXPECT_EQ(right->manualTimingAdjustments(), 0u);  // and the hand-set start
  EXPECT_EQ(settled, 1);
  EXPECT_NE(transcriptrecords::serializedDataForCaptionPage(*left), leftRecord);
  EXPECT_NE(transcriptrecords::serializedDataForCaptionPage(*right), rightRecord);

  // The first pass starts from pages still split at delta -1, so a state must apply over another
  // one and not just over the original pages.
  for (const SeamSnapState& state : states) {
    applySeamSnapState(state, *left, *right, toFrames, settle);
    left->setEndFrame(left->endFrame() + 3);  // whatever the engine's settling did
    applySeamSnapState(zero, *left, *right, toFrames, settle);
    EXPECT_EQ(transcriptrecords::serializedDataForCaptionPage(*left), leftRecord) << state.delta;
    EXPECT_EQ(transcriptrecords::serializedDataForCaptionPage(*right), rightRecord) << state.delta;
  }
  // One call came from the single application above and three from the loop. Restoring does not
  // settle, since that could change the timing just put back.
  EXPECT_EQ(settled, 4);  // every state but delta 0
}

}  // namespace
