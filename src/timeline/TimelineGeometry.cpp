/*
 * Converts between media times, frames and timeline x, and works out the tiles and the shot-change
 * zones to show. Nothing is kept between calls: the frame duration, the origin of the last tiling
 * and the file's limits all come in as arguments. The results of tileLimitsForDuration and
 * timelineWidthForDuration are meant to be passed to tileSpanForView, which keeps its span within
 * them. Exclusion zones are built one cut at a time, then sorted and merged when several cuts are
 * asked for.
 */
#include "timeline/TimelineGeometry.h"

#include "model/QBModelFwd.h"
#include "model/QBTimeConversions.h"

#include <algorithm>
#include <cmath>

namespace timelinegeometry {

TimelineBand bandAtY(double y) {
  // Each test relies on the ones before it having failed, so the order matters. The mix of < and
  // <= puts the shared edges in the word and page bands: 25 and 49 are AddWords, 101 and 125 are
  // PageStrip.
  if (y < addWordsBandBottomY) return TimelineBand::Seek;
  if (y <= addWordsBandTopY) return TimelineBand::AddWords;
  if (y < pageStripBandBottomY) return TimelineBand::LineStrips;
  if (y <= customCaptionBandTopY) return TimelineBand::PageStrip;
  return TimelineBand::TopMargin;
}

namespace {

double xForFrame(int64_t frame, const MediaTime& frameDuration) {
  const int64_t points = qbtime::pointsPerFrame(frameDuration);
  // A frame of QBIntegerMax stands for no position and goes to 0 instead of far off to the right.
  if (frame == QBIntegerMax || points <= 0) return 0;
  return static_cast<double>(frame) * static_cast<double>(points);
}

// Integer division rounding down (the tile of a negative millisecond is -1, not 0).
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  // C++ division truncates toward zero, so an inexact quotient of mixed signs is one too high: -1
  // / 1000 gives 0 and becomes -1, while -1000 / 1000 is exact and stays -1.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

double xForMilliseconds(int64_t milliseconds, const MediaTime& frameDuration) {
  return xForFrame(qbtime::convertCMTimeToFrames(MediaTime::make(milliseconds, 1000), frameDuration), frameDuration);
}

TileLimits tileLimitsForDuration(int64_t durationMilliseconds) {
  // The last millisecond is duration - 1, so 10000 ms ends in second 9 and item tile 0, and 10001
  // ms opens second 10 and item tile 1. An empty file gives second -1.
  const int64_t lastSecond = floorDiv(durationMilliseconds - 1, 1000);
  // The item index truncates toward zero: an empty file still has item tile 0.
  return {lastSecond / 10, lastSecond};
}

double timelineWidthForDuration(int64_t durationMilliseconds, const MediaTime& frameDuration) {
  const int64_t points = qbtime::pointsPerFrame(frameDuration);
  if (!frameDuration.isValid() || frameDuration.value <= 0 || frameDuration.timescale <= 0 || points <= 0) return 0;
  const int64_t perFrame = frameDuration.value * 1000;
  int64_t scaled = 0;
  // An overflowing duration has no width to show.
  if (frameDuration.value > QBIntegerMax / 1000 ||
      __builtin_mul_overflow(durationMilliseconds, static_cast<int64_t>(frameDuration.timescale), &scaled) ||
      __builtin_add_overflow(scaled, perFrame - 1, &scaled))
    return 0;
  // Adding perFrame - 1 beforehand makes this division round up. With frames of 1001/30000 s, 1001
  // ms is exactly 30 frames and 1002 ms is 31.
  const int64_t frames = scaled / perFrame;
  return static_cast<double>(points) * static_cast<double>(frames);
}

TileSpan tileSpanForView(double origin, double visibleWidth, double timelineWidth, const TileLimits& limits,
                         const MediaTime& frameDuration) {
  const double left = std::floor(-origin);
  // A negative panel width counts as none, and the span stops where the timeline ends.
  const double right = std::min(left + std::max(visibleWidth, 0.0), timelineWidth);
  TileSpan span;
  span.leftMs = qbtime::convertPointsToMilliseconds(left, frameDuration);
  span.rightMs = qbtime::convertPointsToMilliseconds(right, frameDuration);
  // Rounding outward keeps a partly visible second. A span of 25400 to 31200 ms gives seconds 25
  // and 32, so item tiles 0 to 5 and waveform tiles 24 to 33 before the file's limits apply.
  const auto leftSec = static_cast<int64_t>(std::floor(static_cast<double>(span.leftMs) / 1000.0));
  const auto rightSec = static_cast<int64_t>(std::ceil(static_cast<double>(span.rightMs) / 1000.0));
  span.itemFirst = std::max<int64_t>(leftSec / 10 - 2, 0);
  span.itemLast = std::min<int64_t>(rightSec / 10 + 2, limits.itemMaxIndex);
  span.waveformFirst = std::max<int64_t>(leftSec - 1, 0);
  span.waveformLast = std::min<int64_t>(rightSec + 1, limits.waveformMaxIndex);
  return span;
}

double playheadX(const MediaTime& time, bool paused, const MediaTime& frameDuration) {
  // The paused position goes through the same frame rounding as xForMilliseconds, so a resting
  // playhead lines up with item edges.
  if (paused) return xForFrame(qbtime::convertCMTimeToFrames(time, frameDuration), frameDuration);
  return qbtime::convertCMTimeToPoints(time, frameDuration);
}

// Movement counts in both directions, and a move of exactly retileDistance does not re-tile yet.
bool scrollNeedsRetile(double origin, double lastMajorOrigin) {
  // The last origin is the largest double after an invalidation: the difference is then infinite
  // or huge, never NaN for finite origins.
  return std::fabs(origin - lastMajorOrigin) > retileDistance;
}

bool pagesShareBoundary(int64_t earlierEndFrame, int64_t laterStartFrame, int64_t minGapFrames,
                        const MediaTime& frameDuration) {
  // The difference is signed, so overlapping pages share a boundary too.
  return laterStartFrame - earlierEndFrame <= qbtime::convertFramesForHighFrameRate(minGapFrames, frameDuration);
}

int64_t frameForX(double x, int64_t pointsPerFrame) {
  if (pointsPerFrame <= 0) return 0;
  // At 10 points a frame, x 25 is 2.5 frames and gives 3; x -25 rounds to -3 and is raised to 0.
  return std::max<int64_t>(0, std::llround(x / static_cast<double>(pointsPerFrame)));
}

namespace {

// One cut's zone with its holes, appended to `out` in order.
void appendZone(std::vector<FrameRange>& out, int64_t cut, int64_t boundary, bool startEdge, bool endEdge,
                int64_t minGap) {
  // With cut 100, boundary 12, gap 2 and both edges, the zone is [88, 112) and the holes are 97
  // and 100, which leaves [88, 97), [98, 100) and [101, 112).
  const int64_t zoneStart = std::max<int64_t>(cut - boundary, 0);
  const int64_t zoneEnd = cut + boundary;
  std::vector<int64_t> holes;
  if (startEdge) holes.push_back(cut);
  const int64_t gapHole = cut - minGap - 1;
  // A gap hole before the zone must be dropped: the walk below would set its cursor just after
  // that hole and so start the zone too early.
  if (endEdge && minGap > 0 && zoneStart <= gapHole && gapHole < zoneEnd) holes.push_back(gapHole);
  // The gap hole is pushed last but lies before the cut, and the walk needs ascending holes.
  std::sort(holes.begin(), holes.end());
  int64_t cursor = zoneStart;
  for (const int64_t hole : holes) {
    // A hole on the cursor itself leaves no empty range: a cut at 0 with a start edge begins its
    // zone at 1.
    if (hole > cursor) out.emplace_back(cursor, hole);
    cursor = hole + 1;
  }
  if (zoneEnd > cursor) out.emplace_back(cursor, zoneEnd);
}

}  // namespace

std::vector<FrameRange> exclusionZoneRanges(const std::vector<int64_t>& cuts, int64_t boundary, bool startEdge,
                                            bool endEdge, int64_t minGap, int64_t rangeStart, int64_t rangeEnd) {
  std::vector<FrameRange> ranges;
  if (boundary <= 0) return ranges;
  std::vector<int64_t> sorted(cuts);
  std::sort(sorted.begin(), sorted.end());
  for (const int64_t cut : sorted) {
    // The range only selects cuts. A zone that reaches into it is added whole, so results may
    // extend past rangeStart and rangeEnd.
    if (cut < 0 || !(cut + boundary > rangeStart) || !(std::max<int64_t>(cut - boundary, 0) < rangeEnd)) continue;
    appendZone(ranges, cut, boundary, startEdge, endEdge, minGap);
  }
  // Zones of close cuts interleave, so ordering the cuts is not enough: a later cut's zone can
  // start before the last range of an earlier one.
  std::stable_sort(ranges.begin(), ranges.end(), [](const FrameRange& a, const FrameRange& b) { return a.first < b.first; });
  std::vector<FrameRange> merged;
  for (const FrameRange& range : ranges) {
    // With boundary 12 and gap 2, the zones of cuts 100 and 105 cover each other's holes and end
    // up as the single range [88, 117). The larger end is kept because a range that starts later
    // may end sooner.
    if (!merged.empty() && range.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  return merged;
}

std::vector<FrameRange> exclusionZoneRangesForCut(int64_t cut, int64_t boundary, int64_t minGap) {
  std::vector<FrameRange> ranges;
  if (boundary > 0 && cut >= 0) appendZone(ranges, cut, boundary, true, true, minGap);
  return ranges;
}

}  // namespace timelinegeometry
