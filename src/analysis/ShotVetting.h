#pragma once

#include "analysis/ShotSignature.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

// Turning frame-level candidates into cuts. A frame-by-frame search proposes every frame that
// differs enough from the one before it; many of those are flashes, motion, flicker or the steps
// of a dissolve. Vetting looks at one search window at a time; the collapse merges what survives
// within a few frames into one cut. Pure: no detector state is read or written.
namespace shotchange {

// Frame index -> brightness of that frame's signature; frames without one are absent.
using BrightnessByFrame = std::unordered_map<int64_t, double>;
// Frame index -> cut score against the frame before it in the window; absent for the window's
// first frame and for frames whose signature failed.
using AdjacentScoreByFrame = std::unordered_map<int64_t, double>;

// The window's candidates (in frame order) that are neither weaker than its best (unless they
// score 1.0 or more), nor a white flash, a motion ramp or a flicker train, in their input order.
std::vector<QBShotChangeDetectorCandidate> vettedWindowCandidates(
    const std::vector<QBShotChangeDetectorCandidate>& candidates, const BrightnessByFrame& brightnessByFrame,
    const AdjacentScoreByFrame& adjacentScoreByFrame);

// The picture jumps up by 0.3 or more around the frame and is back down two frames later.
bool candidateFrameIsWhiteFlash(int64_t frameIndex, const BrightnessByFrame& brightnessByFrame);

// Both neighbours change noticeably and the candidate is less than 1.9 times the stronger.
bool candidateFrameIsMotionRamp(int64_t frameIndex, double candidateScore,
                                const AdjacentScoreByFrame& adjacentScoreByFrame);

// A frame 2 to 8 frames away changes almost as much: strobing rather than a cut.
bool candidateFrameIsFlickerTrain(int64_t frameIndex, double candidateScore,
                                  const AdjacentScoreByFrame& adjacentScoreByFrame);

// One candidate per cluster of candidates (sorted by frame index) no more than `maxFrameGap`
// frames after the one kept, the strongest kept (the earlier on a tie).
std::vector<QBShotChangeDetectorCandidate> collapsedCandidatesFromCandidates(
    std::vector<QBShotChangeDetectorCandidate> candidates, int64_t maxFrameGap);

struct CutFrameList {
  std::vector<int64_t> cutFrames;
  int64_t rawCandidateCount = 0;
  int64_t acceptedCutCount = 0;
};

// The cut frames of a whole run: the candidates sorted, collapsed with a gap of 8 frames and then
// of 5, each gap passed through `convertFramesForHighFrameRate` (the open file's rule, which
// doubles it for high frame rates). Repeated frames are listed once.
CutFrameList cutFramesFromCandidates(std::vector<QBShotChangeDetectorCandidate> candidates,
                                     const std::function<int64_t(int64_t)>& convertFramesForHighFrameRate);

}  // namespace shotchange
