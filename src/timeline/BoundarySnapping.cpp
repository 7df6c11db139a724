/*
 * Turns a wanted frame for a dragged caption edge into one the neighbouring pages allow. The edge
 * functions first work out the earliest and latest frame from the page, its neighbours and the
 * minimum gap, then leave the choice around the cuts to the shot-change rules. Word seams work
 * differently: all splits are built once from the two lines, and one of them is later written into
 * the pages. Only that last step changes a page; the rest computes from its arguments, and the
 * word lists must be ascending for the searches to hold.
 */
#include "timeline/BoundarySnapping.h"

#include "captions/ShotChangeRules.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"

#include <algorithm>
#include <cmath>

namespace boundarysnap {

// With 10 points a frame, x 25 is 2.5 and gives frame 3. A scale that is zero, negative or NaN
// gives frame 0 instead of a division.
int64_t frameForTimelineX(double x, double pointsPerFrame) {
  if (!(pointsPerFrame > 0)) return 0;
  return std::llround(x / pointsPerFrame);
}

int64_t snappedStartFrame(const SnapContext& context, const EdgeNeighbours& page, int64_t wanted) {
  int64_t earliest = page.previousEnd ? *page.previousEnd + context.minGap : 0;
  const int64_t latest = page.pageEnd - 1;
  if (page.nonSpeech) {
    // The latest speech ending at or before the start keeps the start from moving back over it.
    const auto& ends = context.wordEndFrames;
    // The search goes by the page's own start, not the wanted frame, so the limit doesn't move
    // with the pointer. With ends 80, 120, 150 and a start of 120, upper_bound lands on 150 and
    // the one before it, 120, is the limit: an end equal to the start counts.
    auto after = std::upper_bound(ends.begin(), ends.end(), page.pageStart);
    if (after != ends.begin() && *std::prev(after) > earliest) earliest = *std::prev(after);
  }
  return shotchanges::snapStartFrame(context.cuts, wanted, earliest, latest, context.shotChangeBoundary);
}

int64_t snappedEndFrame(const SnapContext& context, const EdgeNeighbours& page, int64_t wanted) {
  int64_t latest = page.nextStart ? *page.nextStart - context.minGap : context.mediaEndFrame;
  const int64_t earliest = page.pageStart + 1;
  if (page.nonSpeech) {
    const auto& starts = context.wordStartFrames;
    // The mirror of the start edge: lower_bound keeps a word that starts exactly at the page's
    // end. With starts 90, 120, 150 and an end of 120 the edge can't move past 120.
    auto first = std::lower_bound(starts.begin(), starts.end(), page.pageEnd);
    if (first != starts.end() && *first < latest) latest = *first;
  }
  return shotchanges::snapEndFrame(context.cuts, wanted, page.lastWordEnd, earliest, latest, context.minGap,
                                   context.shotChangeBoundary);
}

int64_t customCaptionDragFrame(const SnapContext& context, int64_t anchor, int64_t gapStart, int64_t gapEnd,
                               int64_t pointerFrame) {
  // std::clamp needs gapStart <= gapEnd; callers must keep that order.
  const int64_t frame = std::clamp(std::max<int64_t>(pointerFrame, 0), gapStart, gapEnd);
  if (frame > anchor)
    return shotchanges::snapEndFrame(context.cuts, frame, anchor, anchor + 1, gapEnd, context.minGap,
                                     context.shotChangeBoundary);
  if (frame < anchor)
    return shotchanges::snapStartFrame(context.cuts, frame, gapStart, anchor - 1, context.shotChangeBoundary);
  // On the anchor itself the caption is still empty and there is no side to snap, so the frame is
  // returned as it is.
  return frame;
}

// With anchor 100 and a minimum of 20, dragging to 110 puts an end cap at 120 and dragging to 90 a
// front cap at 80. A span of exactly 20 has none.
std::optional<DurationCap> customCaptionDurationCap(int64_t anchor, int64_t draggedFrame, int64_t minDurationFrames) {
  const int64_t span = draggedFrame > anchor ? draggedFrame - anchor : anchor - draggedFrame;
  if (minDurationFrames <= 0 || span == 0 || span >= minDurationFrames) return std::nullopt;
  if (draggedFrame > anchor) return DurationCap{anchor + minDurationFrames, false};
  return DurationCap{anchor - minDurationFrames, true};
}

// The limits leave room for the edge that follows. With the left page starting at 100, the right
// one ending at 200 and a gap of 2, a controlled end may stand from 101 to 197 and a controlled
// start from 103 to 199. Both describe the same joins, and at either extreme one page is a single
// frame long.
int64_t snappedJoinFrame(const SnapContext& context, const JoinPages& join, bool controlledIsEndEdge,
                         int64_t wanted) {
  if (controlledIsEndEdge) {
    return shotchanges::snapEndFrame(context.cuts, wanted, join.leftLastWordEnd, join.leftStart + 1,
                                     join.rightEnd - context.minGap - 1, context.minGap,
                                     context.shotChangeBoundary);
  }
  return shotchanges::snapStartFrame(context.cuts, wanted, join.leftStart + context.minGap + 1, join.rightEnd - 1,
                                     context.shotChangeBoundary);
}

JoinEdges joinEdgesForFrame(int64_t frame, int64_t minGap, bool controlledIsEndEdge) {
  if (controlledIsEndEdge) return {frame, frame + minGap};
  return {frame - minGap, frame};
}

namespace {

// The middle of a word in whole milliseconds (truncated toward zero).
int64_t midpointMilliseconds(const QBWord& word) { return int64_t(double(word.start() + word.end()) * 0.5); }

}  // namespace

std::vector<SeamSnapState> seamSnapStates(const QBCaptionPage& left, const QBCaptionPage& right,
                                          const std::function<double(int64_t)>& xForMilliseconds) {
  if (left.captionLines().isEmpty() || right.captionLines().isEmpty()) return {};
  const QList<QBWordPtr> l = left.captionLines().last()->words();
  const QList<QBWordPtr> r = right.captionLines().first()->words();
  const int64_t nL = l.size();
  const int64_t nR = r.size();
  if (nL == 0 || nR == 0) return {};
  std::vector<SeamSnapState> states;
  states.reserve(size_t(nL + nR - 1));
  // Lines of 3 and 2 words give the deltas -2, -1, 0 and 1.
  for (int64_t delta = -(nL - 1); delta <= nR - 1; ++delta) {
    SeamSnapState state;
    state.delta = delta;
    QBWordPtr threshold;
    if (delta < 0) {
      state.leftLastWords = l.mid(0, nL + delta);
      state.rightFirstWords = l.mid(nL + delta) + r;
      // The moved word farthest from the seam, which is the last one the mouse reaches. For 3 left
      // words and delta -2, words 1 and 2 move and word 1 sets the threshold.
      threshold = l[nL + delta];
    } else {
      state.leftLastWords = l + r.mid(0, delta);
      state.rightFirstWords = r.mid(delta);
      if (delta > 0) threshold = r[delta - 1];
    }
    if (threshold) state.thresholdX = xForMilliseconds(midpointMilliseconds(*threshold));
    state.leftPageStartFrame = left.startFrame();
    state.rightPageEndFrame = right.endFrame();
    // The inner edges and timing bits are captured here, so the states must be built before any of
    // them is applied.
    if (delta == 0) {
      state.origin = SeamOrigin{left.endFrame(), right.startFrame(), left.manualTimingAdjustments(),
                                right.manualTimingAdjustments()};
    }
    states.push_back(std::move(state));
  }
  return states;
}

// Takes the pages the states were built from. Words and outer edges are rewritten on each call, so
// states can be applied in any order as the mouse goes back and forth.
void applySeamSnapState(const SeamSnapState& state, QBCaptionPage& left, QBCaptionPage& right,
                        const std::function<int64_t(int64_t)>& millisecondsToFrames,
                        const std::function<void()>& settleSeam) {
  if (left.captionLines().isEmpty() || right.captionLines().isEmpty()) return;
  left.captionLines().last()->setWords(state.leftLastWords);
  right.captionLines().first()->setWords(state.rightFirstWords);
  left.setStartFrame(state.leftPageStartFrame);
  right.setEndFrame(state.rightPageEndFrame);
  if (state.origin) {
    left.setEndFrame(state.origin->leftEndFrame);
    right.setStartFrame(state.origin->rightStartFrame);
    left.setManualTimingAdjustments(state.origin->leftManualAdjustments);
    right.setManualTimingAdjustments(state.origin->rightManualAdjustments);
    // Leaving here keeps settleSeam from moving the edges just restored.
    return;
  }
  if (QBWordPtr last = left.lastWord()) left.setEndFrame(millisecondsToFrames(last->end()));
  if (QBWordPtr first = right.firstWord()) right.setStartFrame(millisecondsToFrames(first->start()));
  // Each mask clears one bit and keeps the others: a value of 3 becomes 1 on the left page and 2
  // on the right.
  left.setManualTimingAdjustments(left.manualTimingAdjustments() & ~uint64_t(2));
  right.setManualTimingAdjustments(right.manualTimingAdjustments() & ~uint64_t(1));
  // Runs last, once the words, edges and timing bits are all in place.
  if (settleSeam) settleSeam();
}

}  // namespace boundarysnap
