/*
 * Pins down the rules that decide which shot change candidates become cuts. Three predicates look
 * at brightness or adjacent scores around a candidate's frame to recognise flashes, motion ramps
 * and flicker. Window vetting applies them together with a test against the best score, and
 * collapsing then merges candidates that lie close together. The final step sorts, collapses with
 * two gaps and counts. Most tests are tables whose rows sit just on either side of a limit.
 */
#include "analysis/ShotVetting.h"

#include "model/QBTimeConversions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace shotchange;

namespace {

// The time assumes 25 frames per second: frame 50 lies at 2 s.
QBShotChangeDetectorCandidate candidate(int64_t frame, double score) {
  return {frame, score, MediaTime::make(frame, 25)};
}

// Keeps the order of the candidates, so comparing the result also checks the order of the output.
std::vector<int64_t> frames(const std::vector<QBShotChangeDetectorCandidate>& candidates) {
  std::vector<int64_t> result;
  for (const auto& c : candidates) result.push_back(c.frameIndex);
  return result;
}

// Brightness 0.2 around frame 100 unless given.
BrightnessByFrame brightnessAround(std::initializer_list<std::pair<const int64_t, double>> values) {
  BrightnessByFrame map;
  for (int64_t f = 95; f <= 105; ++f) map[f] = 0.2;
  // Given values replace the 0.2 background, or add a frame outside 95 to 105.
  for (const auto& [frame, value] : values) map[frame] = value;
  return map;
}

}  // namespace

// The peak is taken from the candidate's frame or the one after, and must stand at least 0.3 above
// the lower value on both sides. Before means two and three frames back, after means two and three
// frames on. With 0.49 over 0.2 the rise is 0.29 and fails. A side without values cannot confirm a
// flash, so the answer is then false.
TEST(ShotVetting, WhiteFlash) {
  const int64_t a = 100;
  struct Case {
    const char* name;
    BrightnessByFrame brightness;
    bool flash;
  } cases[] = {
      {"up and back down", brightnessAround({{a, 0.8}}), true},
      {"peak on the frame after", brightnessAround({{a + 1, 0.8}}), true},
      {"stays bright: a cut to a brighter shot", brightnessAround({{a, 0.8}, {a + 2, 0.8}, {a + 3, 0.8}}), false},
      {"the lower of the two after counts", brightnessAround({{a, 0.8}, {a + 2, 0.8}}), true},
      {"the lower of the two before counts", brightnessAround({{a, 0.8}, {a - 3, 0.8}}), true},
      {"rise just short of 0.3", brightnessAround({{a, 0.49}}), false},
      {"rise of exactly 0.3", {{a - 3, 0.2}, {a - 2, 0.2}, {a, 0.5}, {a + 2, 0.2}, {a + 3, 0.2}}, true},
      {"nothing after: last frame of the window", {{a - 3, 0.2}, {a - 2, 0.2}, {a - 1, 0.2}, {a, 0.8}}, false},
      {"nothing before", {{a, 0.8}, {a + 1, 0.2}, {a + 2, 0.2}, {a + 3, 0.2}}, false},
      {"no peak values", {{a - 3, 0.2}, {a - 2, 0.2}, {a + 2, 0.2}, {a + 3, 0.2}}, false},
      {"one value on each side is enough", {{a - 2, 0.1}, {a, 0.9}, {a + 3, 0.1}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(candidateFrameIsWhiteFlash(a, c.brightness), c.flash) << c.name;
}

// A ramp needs movement on both sides: the weaker neighbour must reach a tenth of the candidate's
// score, and the candidate must stay below 1.9 times the stronger one. 0.9 / 0.48 = 1.875 still
// passes, while 0.95 / 0.5 = 1.9 does not.
TEST(ShotVetting, MotionRamp) {
  const int64_t a = 50;
  struct Case {
    const char* name;
    double score;
    AdjacentScoreByFrame adjacent;
    bool ramp;
  } cases[] = {
      {"both neighbours move, 0.9 / 0.6 = 1.5", 0.9, {{a - 1, 0.6}, {a + 1, 0.5}}, true},
      {"one side still: 0.05 / 0.9 below 0.1", 0.9, {{a - 1, 0.6}, {a + 1, 0.05}}, false},
      {"candidate well above: 0.9 / 0.4 = 2.25", 0.9, {{a - 1, 0.4}, {a + 1, 0.3}}, false},
      {"neighbours still", 0.9, {{a - 1, 0.0001}, {a + 1, 0.0001}}, false},
      {"neighbours absent count as 0", 0.9, {}, false},
      {"one neighbour absent: that side is still", 0.9, {{a - 1, 0.8}}, false},
      {"ratio just below 1.9", 0.9, {{a - 1, 0.48}, {a + 1, 0.48}}, true},
      {"ratio 1.9 exactly is no ramp", 0.95, {{a - 1, 0.5}, {a + 1, 0.5}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(candidateFrameIsMotionRamp(a, c.score, c.adjacent), c.ramp) << c.name;
}

// Another strong score nearby marks flicker. It has to clear an absolute floor as well as 0.6 of
// the candidate's score: 0.34 / 0.5 = 0.68 meets the ratio but misses the floor. The rows at one
// and nine frames use 0.9, so only their distance can rule them out.
TEST(ShotVetting, FlickerTrain) {
  const int64_t a = 50;
  struct Case {
    const char* name;
    double score;
    AdjacentScoreByFrame adjacent;
    bool train;
  } cases[] = {
      {"0.4 six frames later", 0.5, {{a + 6, 0.4}}, true},
      {"0.34 six frames later", 0.5, {{a + 6, 0.34}}, false},
      {"0.4 eight frames before", 0.5, {{a - 8, 0.4}}, true},
      {"nine frames away is too far", 0.5, {{a + 9, 0.9}}, false},
      {"the next frame does not count", 0.5, {{a + 1, 0.9}}, false},
      {"too weak against the candidate: 0.4 / 0.7 below 0.6", 0.7, {{a + 3, 0.4}}, false},
      {"zero score", 0.0, {{a + 3, 0.9}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(candidateFrameIsFlickerTrain(a, c.score, c.adjacent), c.train) << c.name;
}

// A candidate stays if it equals the window's best score or reaches 1.0 by itself.
TEST(ShotVetting, WindowKeepsOnlyTheBestUnlessStrong) {
  struct Case {
    const char* name;
    std::vector<QBShotChangeDetectorCandidate> candidates;
    std::vector<int64_t> kept;
  } cases[] = {
      {"weaker dropped", {candidate(10, 0.5), candidate(20, 0.8)}, {20}},
      {"both strong", {candidate(10, 1.2), candidate(20, 1.5)}, {10, 20}},
      {"ties at the best both stay", {candidate(10, 0.6), candidate(20, 0.6)}, {10, 20}},
      {"1.0 survives as not the best", {candidate(10, 1.0), candidate(20, 1.3)}, {10, 20}},
      {"none", {}, {}},
  };
  // With both maps empty, no candidate can be taken for a flash, ramp or flicker, so the scores
  // alone decide.
  for (const Case& c : cases) EXPECT_EQ(frames(vettedWindowCandidates(c.candidates, {}, {})), c.kept) << c.name;
}

TEST(ShotVetting, WindowDropsFlashesRampsAndFlickerInInputOrder) {
  // 10: a white flash; 30: a ramp; 60: flicker; 80 and 90 clean. All score 1.2 so the window
  // best does not decide.
  BrightnessByFrame brightness{{7, 0.1}, {8, 0.1}, {10, 0.9}, {12, 0.1}, {13, 0.1}};
  // For frame 30 the ratio is 1.2 / 0.8 = 1.5, a ramp. For frame 60 the score four frames later
  // gives 0.9 / 1.2 = 0.75, enough for flicker.
  AdjacentScoreByFrame adjacent{{29, 0.8}, {31, 0.7}, {64, 0.9}};
  const std::vector<QBShotChangeDetectorCandidate> candidates = {
      candidate(90, 1.2), candidate(10, 1.2), candidate(30, 1.2), candidate(60, 1.2), candidate(80, 1.2)};
  // 90 comes before 80 because vetting does not sort; that is left to the cut list.
  EXPECT_EQ(frames(vettedWindowCandidates(candidates, brightness, adjacent)), (std::vector<int64_t>{90, 80}));
}

// Distance is measured from the candidate currently kept, not from the previous one in the list.
// In the first row 105 replaces 100, and 112 is then 7 away and merges. In the second row 105 is
// dropped, so 110 is measured from 100 and stays.
TEST(ShotVetting, CollapseMeasuresFromTheKeptCandidate) {
  struct Case {
    const char* name;
    std::vector<QBShotChangeDetectorCandidate> candidates;
    int64_t gap;
    std::vector<int64_t> kept;
  } cases[] = {
      {"stronger later one takes over and reaches on", {candidate(100, 0.5), candidate(105, 0.9), candidate(112, 0.6)}, 8, {105}},
      {"weaker middle dropped, third out of reach", {candidate(100, 0.9), candidate(105, 0.5), candidate(110, 0.6)}, 8, {100, 110}},
      {"second collapse keeps both", {candidate(100, 0.9), candidate(110, 0.6)}, 5, {100, 110}},
      {"equal scores: the earlier", {candidate(100, 0.7), candidate(103, 0.7)}, 8, {100}},
      {"exactly the gap apart merge", {candidate(100, 0.7), candidate(108, 0.8)}, 8, {108}},
      {"one beyond the gap stays apart", {candidate(100, 0.7), candidate(109, 0.8)}, 8, {100, 109}},
      {"single", {candidate(5, 0.1)}, 8, {5}},
      {"empty", {}, 8, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(frames(collapsedCandidatesFromCandidates(c.candidates, c.gap)), c.kept) << c.name;
}

TEST(ShotVetting, CutFrameListSortsCollapsesTwiceAndCounts) {
  // Unsorted across windows; 100 and 110 survive the gap of 8, then stay apart with 5; 300 repeated.
  const std::vector<QBShotChangeDetectorCandidate> candidates = {
      candidate(300, 1.1), candidate(110, 0.6), candidate(100, 0.9), candidate(105, 0.5), candidate(300, 1.1)};
  // The identity function leaves the gaps at 8 and 5 frames.
  const CutFrameList list = cutFramesFromCandidates(candidates, [](int64_t f) { return f; });
  EXPECT_EQ(list.cutFrames, (std::vector<int64_t>{100, 110, 300}));
  // The raw count is taken from the input, so the repeated 300 counts twice here but yields one
  // cut.
  EXPECT_EQ(list.rawCandidateCount, 5);
  EXPECT_EQ(list.acceptedCutCount, 3);
}

// The cuts lie 12 frames apart: more than the plain gap of 8, less than the doubled gap of 16. At
// 25 and 29.97 frames per second both stay; at 31 and 50 they merge and the stronger 100 wins.
TEST(ShotVetting, CutFrameGapsDoubleAtHighFrameRates) {
  struct Case {
    MediaTime frameDuration;
    std::vector<int64_t> cuts;
  } cases[] = {
      {MediaTime::make(1, 25), {100, 112}},
      {MediaTime::make(1001, 30000), {100, 112}},
      {MediaTime::make(1, 31), {100}},
      {MediaTime::make(1, 50), {100}},
  };
  for (const Case& c : cases) {
    const auto list = cutFramesFromCandidates({candidate(100, 0.9), candidate(112, 0.6)}, [&](int64_t f) {
      // The frame duration reaches the collapse only through this function, which scales each gap.
      return qbtime::convertFramesForHighFrameRate(f, c.frameDuration);
    });
    EXPECT_EQ(list.cutFrames, c.cuts) << c.frameDuration.timescale;
  }
}
