#pragma once

// The geometry of the timeline: its vertical bands, the x of a media time, the tiles wanted for a
// visible span, the tile limits and the width of a file, and when a scroll re-tiles. Pure
// functions over the open file's frame duration, so that the manager, the views and the tests
// agree on every rounding.
//
// Coordinates: y runs up from 0 at the bottom of the timeline to 134 at its top; x is a double
// from media time 0 (a frame n lies at n x pointsPerFrame). Only the widget flips y.

#include "model/MediaTime.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace timelinegeometry {

// The vertical bands, in points from the bottom of the timeline.
inline constexpr double separatorY = 19.5;           // the ruler's separator line
inline constexpr double captionViewHeight = 76;      // a caption view, from y 49
inline constexpr double pageStripHeight = 24;        // the page strip at the top of a caption view
inline constexpr double addWordsBandBottomY = 25;    // the word boxes, 24 high
inline constexpr double addWordsBandTopY = 49;
inline constexpr double customCaptionBandTopY = captionViewHeight + addWordsBandTopY;         // 125
inline constexpr double pageStripBandBottomY = customCaptionBandTopY - pageStripHeight;       // 101
inline constexpr double timelineHeightPts = captionViewHeight + addWordsBandTopY + 9;          // 134
inline constexpr double wordViewY = addWordsBandBottomY;
inline constexpr double wordViewHeight = addWordsBandTopY - addWordsBandBottomY;
inline constexpr double captionViewY = addWordsBandTopY;
// The height of the timeline's container: the timeline and the room above it.
inline constexpr double timelineContainerHeight = 160;

// Which band a y lies in. Both ends of the add-words and page-strip bands are inside; the seek
// band is strictly below the add-words band. Between 49 and 101 lie the line strips.
enum class TimelineBand { Seek, AddWords, LineStrips, PageStrip, TopMargin };
TimelineBand bandAtY(double y);

// The timeline x of a media time in milliseconds: the start of the nearest frame; 0 without a
// usable frame duration.
double xForMilliseconds(int64_t milliseconds, const MediaTime& frameDuration);

// Media milliseconds covered by one item tile and one waveform tile.
inline constexpr int64_t itemTileMilliseconds = 10000;
inline constexpr int64_t waveformTileMilliseconds = 1000;

// The highest item-tile and waveform-tile indexes of a file: the tiles holding its last
// millisecond (0 and -1 for an empty file).
struct TileLimits {
  int64_t itemMaxIndex = 0;
  int64_t waveformMaxIndex = 0;
  bool operator==(const TileLimits&) const = default;
};
TileLimits tileLimitsForDuration(int64_t durationMilliseconds);

// The width of the whole timeline: pointsPerFrame x the duration in whole frames (rounded up);
// 0 without a usable, positive frame duration.
double timelineWidthForDuration(int64_t durationMilliseconds, const MediaTime& frameDuration);

// The tiles wanted for a visible span: two spare item tiles and one spare waveform tile on each
// side, within the file's limits. first > last means none.
struct TileSpan {
  int64_t leftMs = 0;
  int64_t rightMs = 0;
  int64_t itemFirst = 0;
  int64_t itemLast = -1;
  int64_t waveformFirst = 0;
  int64_t waveformLast = -1;
  bool operator==(const TileSpan&) const = default;
};
// origin: the x of media time 0 relative to the visible panel (the visible left edge is at minus
// it); visibleWidth: the panel's width; timelineWidth: the whole timeline's.
TileSpan tileSpanForView(double origin, double visibleWidth, double timelineWidth, const TileLimits& limits,
                         const MediaTime& frameDuration);

// An item tile outside the wanted span stays while something placed in it ends after the visible
// left edge: a word or page that starts earlier may reach into view.
inline bool itemTileOutOfSpanGoes(int64_t latestChildEndMs, int64_t leftMs) { return latestChildEndMs <= leftMs; }

// The x the playhead rests on for a play time: whole frames while paused, continuous otherwise.
double playheadX(const MediaTime& time, bool paused, const MediaTime& frameDuration);
// The origin that puts x under a playhead in the middle of a panel of that width.
inline double originForPlayheadX(double x, double panelWidth) { return panelWidth / 2.0 - x; }
// A scroll re-tiles once the origin has moved more than this from the origin of the last tiling.
inline constexpr double retileDistance = 300;
bool scrollNeedsRetile(double origin, double lastMajorOrigin);

// Two neighbouring pages share a boundary when they are no further apart than the file's
// minimum gap (doubled above 30 frames a second).
bool pagesShareBoundary(int64_t earlierEndFrame, int64_t laterStartFrame, int64_t minGapFrames,
                        const MediaTime& frameDuration);

// The edge zone of the boundary tests: points inward from each end of a strip.
inline constexpr double boundaryEdgeZone = 16;

// A timeline x to the nearest frame, halves away from zero, never below 0; 0 without points.
int64_t frameForX(double x, int64_t pointsPerFrame);

// Exclusion zones around shot changes, in frames: a cut at s with boundary B covers
// [max(s - B, 0), s + B), less single-frame holes where a caption edge may rest: s itself for a
// start edge, s - g - 1 for an end edge with a minimum gap g > 0. Ranges are [first, end).
using FrameRange = std::pair<int64_t, int64_t>;
// The zones of the cuts (negative entries skipped) that reach into [rangeStart, rangeEnd), sorted
// and merged: adjacent ranges join and a hole inside another cut's zone disappears.
std::vector<FrameRange> exclusionZoneRanges(const std::vector<int64_t>& cuts, int64_t boundary, bool startEdge,
                                            bool endEdge, int64_t minGap, int64_t rangeStart, int64_t rangeEnd);
// The zone of one cut with both holes (a hovered or dragged line).
std::vector<FrameRange> exclusionZoneRangesForCut(int64_t cut, int64_t boundary, int64_t minGap);

}  // namespace timelinegeometry
