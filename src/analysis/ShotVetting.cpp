/*
 * Decides which proposed frames count as cuts, in two stages that share no state. The first works
 * on one search window: it keeps the strong candidates, then drops those whose surrounding
 * brightness or frame-to-frame scores look like a flash, a motion ramp or flicker. The second
 * takes candidates gathered in any order, sorts them by frame and merges close ones into single
 * cuts.
 */
#include "ShotVetting.h"

#include <algorithm>
#include <optional>

namespace shotchange {

namespace {

constexpr double kStrongCandidateScore = 1.0;
constexpr double kFlashRise = 0.3;
constexpr double kStillNeighbourScore = 0.0001;
constexpr double kOneSideStillRatio = 0.1;
constexpr double kRampRatio = 1.9;
constexpr double kFlickerScore = 0.35;
constexpr double kFlickerRatio = 0.6;
constexpr int64_t kFirstCollapseGap = 8;
constexpr int64_t kSecondCollapseGap = 5;

// The lowest or highest brightness among the frames present in the map; none when none is.
std::optional<double> extremeBrightness(const BrightnessByFrame& map, std::initializer_list<int64_t> frames,
                                        bool highest) {
  std::optional<double> result;
  for (int64_t frame : frames) {
    const auto it = map.find(frame);
    if (it == map.end()) continue;
    if (!result || (highest ? it->second > *result : it->second < *result)) result = it->second;
  }
  return result;
}

// A frame without a score reads as 0, so a neighbour beyond the window's edge counts as still.
double adjacentScore(const AdjacentScoreByFrame& map, int64_t frame) {
  const auto it = map.find(frame);
  return it == map.end() ? 0.0 : it->second;
}

}  // namespace

bool candidateFrameIsWhiteFlash(int64_t a, const BrightnessByFrame& brightnessByFrame) {
  const auto peak = extremeBrightness(brightnessByFrame, {a - 1, a, a + 1}, true);
  if (!peak) return false;
  // The darkest frame on each side is compared, and one present frame per side is enough. With 0.2
  // before, a peak of 0.6 and 0.25 after, the differences 0.4 and 0.35 make a flash; a cut to a
  // scene that stays at 0.6 does not drop afterwards and passes.
  const auto before = extremeBrightness(brightnessByFrame, {a - 3, a - 2}, false);
  const auto after = extremeBrightness(brightnessByFrame, {a + 2, a + 3}, false);
  if (!before || !after) return false;
  return *peak - *before >= kFlashRise && *peak - *after >= kFlashRise;
}

bool candidateFrameIsMotionRamp(int64_t a, double x, const AdjacentScoreByFrame& adjacentScoreByFrame) {
  const double p = adjacentScore(adjacentScoreByFrame, a - 1);
  const double n = adjacentScore(adjacentScoreByFrame, a + 1);
  const double m = std::max(p, n);
  if (m <= kStillNeighbourScore) return false;
  // One nearly still side speaks for a cut: for x = 0.6, neighbours 0.05 and 0.5 give 0.05 / 0.6 =
  // 0.08, so no ramp. Neighbours 0.3 and 0.4 go on to 0.6 / 0.4 = 1.5, a ramp.
  if (x > 0 && std::min(p, n) / x < kOneSideStillRatio) return false;
  return x / m < kRampRatio;
}

bool candidateFrameIsFlickerTrain(int64_t a, double x, const AdjacentScoreByFrame& adjacentScoreByFrame) {
  if (x <= 0) return false;
  for (int64_t d = 2; d <= 8; ++d) {
    const double m = std::max(adjacentScore(adjacentScoreByFrame, a - d), adjacentScore(adjacentScoreByFrame, a + d));
    // For x = 0.6 a score of 0.4 is enough (0.67); for x = 0.8 it is not (0.5).
    if (m >= kFlickerScore && m / x >= kFlickerRatio) return true;
  }
  return false;
}

std::vector<QBShotChangeDetectorCandidate> vettedWindowCandidates(
    const std::vector<QBShotChangeDetectorCandidate>& candidates, const BrightnessByFrame& brightnessByFrame,
    const AdjacentScoreByFrame& adjacentScoreByFrame) {
  double best = 0;
  for (const auto& c : candidates) best = std::max(best, c.score);

  std::vector<QBShotChangeDetectorCandidate> kept;
  for (const auto& c : candidates) {
    // The best score is taken before the tests below, so a weaker candidate is not promoted when
    // the best one turns out to be a flash.
    if (c.score < best && c.score < kStrongCandidateScore) continue;
    if (candidateFrameIsWhiteFlash(c.frameIndex, brightnessByFrame)) continue;
    if (candidateFrameIsMotionRamp(c.frameIndex, c.score, adjacentScoreByFrame)) continue;
    if (candidateFrameIsFlickerTrain(c.frameIndex, c.score, adjacentScoreByFrame)) continue;
    kept.push_back(c);
  }
  return kept;
}

std::vector<QBShotChangeDetectorCandidate> collapsedCandidatesFromCandidates(
    std::vector<QBShotChangeDetectorCandidate> candidates, int64_t maxFrameGap) {
  if (candidates.size() <= 1) return candidates;
  std::vector<QBShotChangeDetectorCandidate> result;
  // With a gap of 8, frames 10 (0.5), 16 (0.8) and 22 (0.6) leave only 16.
  QBShotChangeDetectorCandidate kept = candidates.front();
  for (size_t i = 1; i < candidates.size(); ++i) {
    const auto& c = candidates[i];
    // Measured from the candidate kept, so a stronger later one carries the cluster on.
    if (c.frameIndex - kept.frameIndex > maxFrameGap) {
      result.push_back(kept);
      kept = c;
    } else if (c.score > kept.score) {
      kept = c;
    }
  }
  // The loop stores a cluster only when the next begins, so the last is stored here.
  result.push_back(kept);
  return result;
}

CutFrameList cutFramesFromCandidates(std::vector<QBShotChangeDetectorCandidate> candidates,
                                     const std::function<int64_t(int64_t)>& convertFramesForHighFrameRate) {
  CutFrameList list;
  list.rawCandidateCount = int64_t(candidates.size());
  // The collapse subtracts frame indices going forward, so it needs ascending order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.frameIndex < b.frameIndex; });
  auto gap = [&](int64_t frames) { return convertFramesForHighFrameRate ? convertFramesForHighFrameRate(frames) : frames; };
  candidates = collapsedCandidatesFromCandidates(std::move(candidates), gap(kFirstCollapseGap));
  candidates = collapsedCandidatesFromCandidates(std::move(candidates), gap(kSecondCollapseGap));
  list.acceptedCutCount = int64_t(candidates.size());
  for (const auto& c : candidates) {
    if (list.cutFrames.empty() || list.cutFrames.back() != c.frameIndex) list.cutFrames.push_back(c.frameIndex);
  }
  return list;
}

}  // namespace shotchange
