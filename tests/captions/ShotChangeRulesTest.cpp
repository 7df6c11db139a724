// Page edges around cuts: the zones, the legality tests, the look-ups, the snaps and the searches
// for a clear edge, over plain frame lists.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "captions/ShotChangeRules.h"

using namespace shotchanges;

namespace {

const int64_t kMax = std::numeric_limits<int64_t>::max();
const std::vector<int64_t> kCut100{100};

}  // namespace

TEST(ShotChangeRulesTest, EdgesInsideAZoneAreIllegalUnlessWhereTheRulesWantThem) {
  // B 3, G 2, a cut at 100: the zone is 98 to 102.
  struct Case {
    int64_t frame;
    bool startClear;
    bool endClear;
  };
  const Case cases[] = {
      {96, true, true},  {97, true, true},   {98, false, true},  // 98 = 100 - G: the end the rules want
      {99, false, false}, {100, true, false}, {101, false, false}, {102, false, false}, {103, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(startFrameIsShotClear(kCut100, c.frame, 3), c.startClear);
    EXPECT_EQ(endFrameIsShotClear(kCut100, c.frame, 2, 3), c.endClear);
  }
}

TEST(ShotChangeRulesTest, NoCutsAndNoBoundaryMakeEveryEdgeLegal) {
  const std::vector<int64_t> empty;
  const std::vector<int64_t> marker{-1};
  EXPECT_TRUE(cutsOf(empty).empty());
  EXPECT_TRUE(cutsOf(marker).empty());
  EXPECT_EQ(cutsOf(kCut100).size(), 1u);
  // A list that holds a real cut besides -1 is not the marker.
  EXPECT_EQ(cutsOf(std::vector<int64_t>{-1, 100}).size(), 2u);

  for (const std::vector<int64_t>* list : {&empty, &marker}) {
    const auto cuts = cutsOf(*list);
    for (int64_t frame : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{100}}) {
      EXPECT_TRUE(startFrameIsShotClear(cuts, frame, 3));
      EXPECT_TRUE(endFrameIsShotClear(cuts, frame, 2, 3));
      EXPECT_EQ(nearestShotChangeContainingFrame(cuts, frame, 3), kNone);
      EXPECT_EQ(shotClearStartFrameNear(cuts, frame, 0, 50, 3), std::clamp<int64_t>(frame, 0, 50));
      EXPECT_EQ(shotClearEndFrameNear(cuts, frame, 0, 50, 2, 3), std::clamp<int64_t>(frame, 0, 50));
    }
  }
  // B of 0: the rules are off; every search answers its clamped input.
  for (int64_t frame : {int64_t{99}, int64_t{100}, int64_t{101}}) {
    EXPECT_TRUE(startFrameIsShotClear(kCut100, frame, 0));
    EXPECT_TRUE(endFrameIsShotClear(kCut100, frame, 2, 0));
    EXPECT_EQ(snapStartFrame(kCut100, frame, 0, 200, 0), frame);
    EXPECT_EQ(snapEndFrame(kCut100, frame, 95, 0, 200, 2, 0), frame);
    EXPECT_EQ(shotClearEndFrameNear(kCut100, frame, 0, 200, 2, 0), frame);
    EXPECT_EQ(shotClearStartFrameNear(kCut100, frame, 0, 200, 0), frame);
  }
  EXPECT_EQ(snapStartFrame(kCut100, 300, 0, 200, 0), 200);
}

TEST(ShotChangeRulesTest, LookUps) {
  const std::vector<int64_t> cuts{100, 104, 200};
  struct Case {
    int64_t frame;
    size_t firstAtOrAfter;
    int64_t containing;    // B 3
    int64_t atOrBefore;    // B 3
  };
  const Case cases[] = {
      {50, 0, kNone, kNone},
      {98, 0, 100, kNone},
      {100, 0, 100, 100},
      {102, 1, 100, 100},  // in both zones, 2 from each: the earlier cut
      {103, 1, 104, kNone},  // 3 after 100 is not less than B
      {105, 2, 104, 104},
      {201, 3, 200, 200},
      {kMax, 3, kNone, kNone},  // a page laid out without a frame duration
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(indexOfFirstShotChangeAtOrAfterFrame(c.frame, cuts), c.firstAtOrAfter);
    EXPECT_EQ(nearestShotChangeContainingFrame(cuts, c.frame, 3), c.containing);
    EXPECT_EQ(nearestShotChangeAtOrBeforeFrame(cuts, c.frame, 3), c.atOrBefore);
  }
  EXPECT_EQ(nearestShotChangeContainingFrame(cuts, std::numeric_limits<int64_t>::min(), 3), kNone);
}

TEST(ShotChangeRulesTest, Snaps) {
  // Start with B 4 and a cut at 100.
  struct StartCase {
    const char* name;
    int64_t wanted, earliest, latest, expected;
  };
  const StartCase starts[] = {
      {"both candidates 2 away: before the zone wins", 98, 0, 500, 96},
      {"nearer to the cut", 99, 0, 500, 100},
      {"the latest bound clamps into the zone", 110, 0, 102, 100},
      {"only the cut within bounds", 98, 97, 500, 100},
      {"only before the zone within bounds", 102, 0, 99, 96},
      {"neither within bounds: the clamped frame", 101, 98, 99, 99},
      {"outside every zone", 120, 0, 500, 120},
  };
  for (const StartCase& c : starts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snapStartFrame(kCut100, c.wanted, c.earliest, c.latest, 4), c.expected);
  }

  // End with B 3, G 2 and a cut at 100.
  struct EndCase {
    const char* name;
    int64_t wanted, lastWordEnd, earliest, latest, expected;
  };
  const EndCase ends[] = {
      {"cut coming: G before it", 99, 95, 0, 500, 98},
      {"speech runs past the cut", 101, 102, 0, 500, 103},
      {"cut just passed, speech ended before it", 101, 97, 0, 500, 98},
      {"the speech end, not the end, is near the cut", 94, 98, 0, 500, 98},
      {"G before the cut out of bounds: after the zone", 99, 95, 99, 500, 103},
      {"cut passed, candidate out of bounds", 101, 102, 0, 101, 101},
      {"far from the cut", 90, 85, 0, 500, 90},
  };
  for (const EndCase& c : ends) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snapEndFrame(kCut100, c.wanted, c.lastWordEnd, c.earliest, c.latest, 2, 3), c.expected);
  }
}

TEST(ShotChangeRulesTest, ClearEdgesNearAWantedFrame) {
  // B 3, G 2, a cut at 100: end candidates 98, 103 and 97; start candidates 100, 97 and 103.
  struct Case {
    const char* name;
    int64_t wanted, minimum, maximum, end, start;
  };
  const Case cases[] = {
      {"already clear", 90, 0, 500, 90, 90},
      {"end prefers later, start earlier", 99, 0, 500, 103, 97},
      {"inside the zone after the cut", 101, 0, 500, 103, 100},
      {"later candidates out of bounds", 101, 0, 101, 98, 100},
      {"earlier candidates out of bounds", 99, 99, 500, 103, 100},
      {"no end candidate: the minimum", 99, 99, 102, 99, 100},
      {"no candidate at all: the minimum for an end, the maximum for a start", 101, 101, 102, 101, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shotClearEndFrameNear(kCut100, c.wanted, c.minimum, c.maximum, 2, 3), c.end);
    EXPECT_EQ(shotClearStartFrameNear(kCut100, c.wanted, c.minimum, c.maximum, 3), c.start);
  }
}
