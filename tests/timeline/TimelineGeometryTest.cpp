#include "timeline/TimelineGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace timelinegeometry;

namespace {

const MediaTime fps25 = MediaTime::make(1, 25);
const MediaTime fps2997 = MediaTime::make(1001, 30000);
const MediaTime fps5994 = MediaTime::make(1001, 60000);

TEST(TimelineGeometry, XOfAMediaTimeIsTheStartOfTheNearestFrame) {
  struct Case {
    int64_t ms;
    MediaTime frameDuration;
    double x;
  };
  const Case cases[] = {
      {1000, fps25, 300},                  // 25 frames x 12 points
      {20, fps25, 12},                     // half a frame rounds up to frame 1
      {19, fps25, 0},                      // below half a frame stays on frame 0
      {0, fps25, 0},
      {1000, fps5994, 6 * 60},             // 59.94 frames: 6 points a frame, frame 60
      {1000, MediaTime::invalid(), 0},     // no frame duration
      {1000, MediaTime::make(0, 25), 0},   // a zero frame duration
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(xForMilliseconds(c.ms, c.frameDuration), c.x) << c.ms << " ms";
  }
}

TEST(TimelineGeometry, BandsIncludeBothEndsExceptTheSeekBand) {
  struct Case {
    double y;
    TimelineBand band;
  };
  const Case cases[] = {
      {0, TimelineBand::Seek},          {24.9, TimelineBand::Seek},          {25, TimelineBand::AddWords},
      {49, TimelineBand::AddWords},     {49.1, TimelineBand::LineStrips},    {100.9, TimelineBand::LineStrips},
      {101, TimelineBand::PageStrip},   {125, TimelineBand::PageStrip},      {125.1, TimelineBand::TopMargin},
  };
  for (const Case& c : cases) EXPECT_EQ(bandAtY(c.y), c.band) << "y " << c.y;
  EXPECT_DOUBLE_EQ(timelineHeightPts, 134);
  EXPECT_DOUBLE_EQ(pageStripBandBottomY, 101);
  EXPECT_DOUBLE_EQ(customCaptionBandTopY, 125);
}

TEST(TimelineGeometry, TileLimitsHoldTheLastMillisecond) {
  struct Case {
    int64_t durationMs;
    TileLimits limits;
  };
  const Case cases[] = {
      {60000, {5, 59}},
      {60001, {6, 60}},
      {0, {0, -1}},
      {1, {0, 0}},
      {7200000, {719, 7199}},
  };
  for (const Case& c : cases) EXPECT_EQ(tileLimitsForDuration(c.durationMs), c.limits) << c.durationMs << " ms";
}

TEST(TimelineGeometry, WidthIsWholeFramesRoundedUp) {
  struct Case {
    int64_t durationMs;
    MediaTime frameDuration;
    double width;
  };
  const Case cases[] = {
      {10000, fps25, 3000},
      {10000, fps2997, 3600},        // 299.7 frames: 300 whole frames
      {10001, fps25, 3012},          // a millisecond into the next frame adds it
      {10000, fps5994, 600 * 6},     // 599.4 frames: 600 at 6 points
      {10000, MediaTime::invalid(), 0},
      {10000, MediaTime::make(-1, 25), 0},
      {0, fps25, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(timelineWidthForDuration(c.durationMs, c.frameDuration), c.width) << c.durationMs << " ms";
  }
}

TEST(TimelineGeometry, TileSpanKeepsSparesWithinTheFile) {
  const TileLimits twoHours = tileLimitsForDuration(7200000);
  const double width = timelineWidthForDuration(7200000, fps25);

  // At time 0 the playhead is in the middle: the left edge is negative.
  TileSpan start = tileSpanForView(960, 1920, width, twoHours, fps25);
  EXPECT_LT(start.leftMs, 0);
  EXPECT_EQ(start.itemFirst, 0);
  EXPECT_EQ(start.itemLast, 2);        // the right edge at 3.2 s is in tile 0: two spares
  EXPECT_EQ(start.waveformFirst, 0);
  EXPECT_EQ(start.waveformLast, 5);    // 3.2 s rounds up to second 4, plus one spare

  // Around 01:00:00: the visible span is 3596.8 s .. 3603.2 s.
  const double x = xForMilliseconds(3600000, fps25);
  TileSpan hour = tileSpanForView(originForPlayheadX(x, 1920), 1920, width, twoHours, fps25);
  EXPECT_EQ(hour.leftMs, 3596800);
  EXPECT_EQ(hour.rightMs, 3603200);
  EXPECT_EQ(hour.itemFirst, 357);
  EXPECT_EQ(hour.itemLast, 362);
  EXPECT_EQ(hour.waveformFirst, 3595);
  EXPECT_EQ(hour.waveformLast, 3605);

  // At the end the right edge stops at the timeline's width and the spares at the last tiles.
  TileSpan end = tileSpanForView(originForPlayheadX(width, 1920), 1920, width, twoHours, fps25);
  EXPECT_EQ(end.rightMs, 7200000);
  EXPECT_EQ(end.itemLast, 719);
  EXPECT_EQ(end.waveformLast, 7199);

  // An empty file wants no waveform tile.
  TileSpan empty = tileSpanForView(960, 1920, 0, tileLimitsForDuration(0), fps25);
  EXPECT_GT(empty.waveformFirst, empty.waveformLast);
}

TEST(TimelineGeometry, TilesOutsideTheSpanGoOnlyWhenTheirItemsEndBeforeTheLeftEdge) {
  // A page from tile 4 reaching into tile 6 keeps tile 4 while tile 6 is the first in view.
  EXPECT_FALSE(itemTileOutOfSpanGoes(65000, 60000));
  EXPECT_TRUE(itemTileOutOfSpanGoes(60000, 60000));
  // An empty tile (nothing placed: latest end 0) out of range goes.
  EXPECT_TRUE(itemTileOutOfSpanGoes(0, 60000));
}

TEST(TimelineGeometry, ScrollsRetileOnlyPastThreeHundredPoints) {
  EXPECT_FALSE(scrollNeedsRetile(300, 0));
  EXPECT_TRUE(scrollNeedsRetile(300.5, 0));
  EXPECT_TRUE(scrollNeedsRetile(-300.5, 0));
  EXPECT_TRUE(scrollNeedsRetile(0, std::numeric_limits<double>::max()));
}

TEST(TimelineGeometry, APausedPlayheadRestsOnWholeFrames) {
  const MediaTime t = MediaTime::make(1030, 1000);  // 25.75 frames
  EXPECT_DOUBLE_EQ(playheadX(t, true, fps25), 26 * 12);
  EXPECT_DOUBLE_EQ(playheadX(t, false, fps25), 25.75 * 12);
  EXPECT_DOUBLE_EQ(playheadX(t, true, MediaTime::invalid()), 0);
}

TEST(TimelineGeometry, PagesShareABoundaryWithinTheMinimumGap) {
  struct Case {
    int64_t earlierEnd, laterStart, minGap;
    MediaTime frameDuration;
    bool shared;
  };
  const Case cases[] = {
      {100, 103, 3, fps25, true},
      {100, 104, 3, fps25, false},
      {100, 106, 3, fps5994, true},   // doubled above 30 frames a second
      {100, 107, 3, fps5994, false},
      {100, 100, 0, fps25, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pagesShareBoundary(c.earlierEnd, c.laterStart, c.minGap, c.frameDuration), c.shared)
        << c.earlierEnd << " -> " << c.laterStart << " gap " << c.minGap;
  }
}

}  // namespace
