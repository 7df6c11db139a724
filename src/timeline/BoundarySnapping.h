#pragma once

#include "model/QBModelFwd.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Where a dragged caption boundary may land. A boundary is a page edge moved alone, a join (two
// neighbouring pages no further apart than the minimum gap, whose edges move together and keep
// exactly that gap) or a word seam (the split between one page's last line and the next page's
// first line, moved in whole words).
//
// The drag takes a `SnapContext` when it is pressed: the settings, the cuts and the source words'
// frames, each list ascending, so every step of the drag is a few binary searches and the shot-change
// rules, converting and sorting nothing.
namespace boundarysnap {

struct SnapContext {
  int64_t minGap = 0;              // frames, doubled above 30 frames a second
  int64_t shotChangeBoundary = 0;  // frames; 0 (no snapping to cuts) for open captions
  std::vector<int64_t> cuts;       // the file's shot changes, ascending, none for the marker -1
  // The source words' end frames and start frames, each ascending: a sound caption's edges stop at
  // the speech around it.
  std::vector<int64_t> wordEndFrames;
  std::vector<int64_t> wordStartFrames;
  // The media's length in frames: the last page may not end after the video.
  int64_t mediaEndFrame = 0;
};

// One page's edge as the drag sees it.
struct EdgeNeighbours {
  int64_t pageStart = 0;
  int64_t pageEnd = 0;
  std::optional<int64_t> previousEnd;  // the page before with a view on the timeline
  std::optional<int64_t> nextStart;    // the page after with a view on the timeline
  bool nonSpeech = false;              // a sound caption: custom text without a words override
  int64_t lastWordEnd = 0;             // the page's last word's end frame; its start without words
};

// The frame under a timeline x (halves away from zero).
int64_t frameForTimelineX(double x, double pointsPerFrame);

// A start edge wanted at `wanted`: after the previous page by the minimum gap (0 without one), a
// sound caption not before the speech that ends at or before it, at least one frame before the
// end, then snapped around the cuts.
int64_t snappedStartFrame(const SnapContext& context, const EdgeNeighbours& page, int64_t wanted);
// An end edge: at least one frame after the start, before the next page by the minimum gap (the
// media's end without one), a sound caption not after the speech that starts at or after it.
int64_t snappedEndFrame(const SnapContext& context, const EdgeNeighbours& page, int64_t wanted);

// A new custom caption dragged out from `anchor` over the free stretch [gapStart, gapEnd] (the
// anchor inside it): the frame its dragged edge takes for the pointer's frame. Right of the anchor
// the end snaps as the caption engine snaps a page's end (the anchor standing for the speech's end,
// so the caption keeps at least one frame); left of it the start snaps as a page's start does.
int64_t customCaptionDragFrame(const SnapContext& context, int64_t anchor, int64_t gapStart, int64_t gapEnd,
                               int64_t pointerFrame);
// Where the minimum-duration cap of that drag stands: at the anchor plus the minimum duration when
// dragging right (an end cap), minus it when dragging left (a front cap); none while the span is
// empty or already lasts the minimum, or without a minimum.
struct DurationCap {
  int64_t frame = 0;
  bool isFrontCap = false;
};
std::optional<DurationCap> customCaptionDurationCap(int64_t anchor, int64_t draggedFrame, int64_t minDurationFrames);

// A join's controlled edge (the left page's end, or else the right page's start): each page keeps
// at least one frame and the other edge follows at exactly the minimum gap.
struct JoinPages {
  int64_t leftStart = 0;
  int64_t leftLastWordEnd = 0;  // the left page's start without words
  int64_t rightEnd = 0;
};
int64_t snappedJoinFrame(const SnapContext& context, const JoinPages& join, bool controlledIsEndEdge,
                         int64_t wanted);
struct JoinEdges {
  int64_t leftEnd = 0;
  int64_t rightStart = 0;
};
JoinEdges joinEdgesForFrame(int64_t frame, int64_t minGap, bool controlledIsEndEdge);

// One split of a word seam: `delta` words moved across it (negative: from the end of the left
// page's last line to the front of the right page's first line; positive: the other way; 0: as it
// was). The states share the pages' word records. A state applies once the mouse passes
// `thresholdX`, the timeline x of the middle of the word that moves last (none for delta 0).
struct SeamOrigin {
  int64_t leftEndFrame = 0;
  int64_t rightStartFrame = 0;
  uint64_t leftManualAdjustments = 0;
  uint64_t rightManualAdjustments = 0;
};
struct SeamSnapState {
  int64_t delta = 0;
  QList<QBWordPtr> leftLastWords;
  QList<QBWordPtr> rightFirstWords;
  int64_t leftPageStartFrame = 0;
  int64_t rightPageEndFrame = 0;
  std::optional<double> thresholdX;
  std::optional<SeamOrigin> origin;  // delta 0 only: the seam as it was, to restore it exactly
};

// The n_L + n_R − 1 splits of the seam between the left page's last line and the right page's
// first line, ascending by delta from −(n_L − 1) to n_R − 1, so no state empties a line; none when
// either line has no words. `xForMilliseconds` places a word's midpoint on the timeline.
std::vector<SeamSnapState> seamSnapStates(const QBCaptionPage& left, const QBCaptionPage& right,
                                          const std::function<double(int64_t)>& xForMilliseconds);

// Writes a state into the two pages: the lines' words and the outer edges as built; delta 0 puts
// back the inner edges and the hand-set timing bits exactly; any other state derives the inner
// edges from the words (`millisecondsToFrames`), clears the hand-set end of the left page and
// start of the right one and lets `settleSeam` fit the seam around the cuts. Saves nothing.
void applySeamSnapState(const SeamSnapState& state, QBCaptionPage& left, QBCaptionPage& right,
                        const std::function<int64_t(int64_t)>& millisecondsToFrames,
                        const std::function<void()>& settleSeam);

}  // namespace boundarysnap
