/*
 * Finds legal start and end frames for caption pages around picture cuts. The lookups rest on a
 * binary search, so the cuts must be ascending and should come through cutsOf. The two snap
 * functions clamp the wanted frame, look at the cuts beside it and move to a fixed place around
 * one if the bounds allow. The two shotClear searches instead gather candidates, test each against
 * the cuts again and let pickAround choose. Sums and differences of frames go through add and sub,
 * because plain arithmetic could overflow on the largest frame values.
 */
#include "captions/ShotChangeRules.h"

#include "captions/CaptionFrameMath.h"

#include <algorithm>
#include <optional>

using captionframes::add;
using captionframes::sub;

namespace shotchanges {

namespace {

// If the bounds cross, the upper one wins; std::clamp would be undefined there.
int64_t clamp(int64_t wanted, int64_t lo, int64_t hi) { return std::min(std::max(wanted, lo), hi); }

bool within(int64_t frame, int64_t lo, int64_t hi) { return frame >= lo && frame <= hi; }

int64_t distance(int64_t a, int64_t b) { return a >= b ? sub(a, b) : sub(b, a); }

// Of the candidates that count, the nearest on the preferred side of `d` (the earliest at or
// after it when `preferLater`, else the latest at or before it), failing that the nearest on the
// other side.
std::optional<int64_t> pickAround(std::span<const int64_t> counting, int64_t d, bool preferLater) {
  std::optional<int64_t> preferred;
  std::optional<int64_t> other;
  for (int64_t candidate : counting) {
    const bool onPreferredSide = preferLater ? candidate >= d : candidate <= d;
    if (onPreferredSide) {
      if (!preferred || (preferLater ? candidate < *preferred : candidate > *preferred)) preferred = candidate;
    } else if (!other || (preferLater ? candidate > *other : candidate < *other)) {
      other = candidate;
    }
  }
  return preferred ? preferred : other;
}

}  // namespace

std::span<const int64_t> cutsOf(const std::vector<int64_t>& shotChangeFrames) {
  // The result is a view into the caller's vector, which must outlive it and stay unchanged while
  // it is used.
  if (shotChangeFrames.size() == 1 && shotChangeFrames.front() < 0) return {};
  return shotChangeFrames;
}

size_t indexOfFirstShotChangeAtOrAfterFrame(int64_t frame, std::span<const int64_t> cuts) {
  size_t low = 0;
  size_t high = cuts.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (cuts[middle] < frame) low = middle + 1;
    else high = middle;
  }
  return low;
}

// The search starts at the first cut whose zone can reach the frame: with frame 100 and boundary
// 12, cuts 89 to 111 qualify. The loop also visits 112, which the strict zone test then rejects.
int64_t nearestShotChangeContainingFrame(std::span<const int64_t> cuts, int64_t frame, int64_t boundary) {
  if (boundary <= 0) return kNone;
  int64_t best = kNone;
  int64_t bestDistance = kNone;
  const int64_t last = add(frame, boundary);
  for (size_t i = indexOfFirstShotChangeAtOrAfterFrame(add(sub(frame, boundary), 1), cuts);
       i < cuts.size() && cuts[i] <= last; ++i) {
    const int64_t c = cuts[i];
    if (!(sub(c, boundary) < frame && frame < add(c, boundary))) continue;
    const int64_t d = distance(frame, c);
    // Cuts come in ascending order, so the strict comparison keeps the earlier one on a tie.
    if (d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

int64_t nearestShotChangeAtOrBeforeFrame(std::span<const int64_t> cuts, int64_t frame, int64_t boundary) {
  const size_t after = indexOfFirstShotChangeAtOrAfterFrame(add(frame, 1), cuts);
  // At the largest frame, adding 1 saturates and the search no longer passes cuts equal to the
  // frame, so that case is answered separately.
  if (after == 0 || frame == captionframes::kMaxFrame) return kNone;
  const int64_t c = cuts[after - 1];
  return sub(frame, c) < boundary ? c : kNone;
}

bool startFrameIsShotClear(std::span<const int64_t> cuts, int64_t frame, int64_t boundary) {
  const int64_t c = nearestShotChangeContainingFrame(cuts, frame, boundary);
  return c == kNone || frame == c;
}

bool endFrameIsShotClear(std::span<const int64_t> cuts, int64_t frame, int64_t minGap, int64_t boundary) {
  const int64_t c = nearestShotChangeContainingFrame(cuts, frame, boundary);
  // Judged against the nearest cut alone. With cuts at 100 and 103, gap 2 and boundary 12, frame
  // 101 is not clear: it is nearer to 100, whose allowed end is 98.
  return c == kNone || frame == sub(c, minGap);
}

int64_t snapStartFrame(std::span<const int64_t> cuts, int64_t wanted, int64_t earliest, int64_t latest,
                       int64_t boundary) {
  const int64_t d = clamp(wanted, earliest, latest);
  const int64_t c = nearestShotChangeContainingFrame(cuts, d, boundary);
  if (c == kNone) return d;
  const int64_t before = sub(c, boundary);
  const bool onCut = within(c, earliest, latest);
  const bool beforeZone = within(before, earliest, latest);
  if (onCut && beforeZone) {
    // Nearer to what was wanted, not to the clamped frame; before the zone on a tie.
    return distance(c, wanted) < distance(before, wanted) ? c : before;
  }
  if (onCut) return c;
  if (beforeZone) return before;
  // Neither place fits the bounds, so the clamped frame stays, although it lies in the zone.
  return d;
}

int64_t snapEndFrame(std::span<const int64_t> cuts, int64_t wanted, int64_t lastWordEnd, int64_t earliest,
                     int64_t latest, int64_t minGap, int64_t boundary) {
  const int64_t d = clamp(wanted, earliest, latest);
  // A cut coming up after the end: end G before it, or after its zone.
  const size_t nextIndex = indexOfFirstShotChangeAtOrAfterFrame(add(d, 1), cuts);
  if (nextIndex < cuts.size() && d != captionframes::kMaxFrame) {
    const int64_t c = cuts[nextIndex];
    // Speech running past the end but stopping before the cut is measured instead. With d = 80, a
    // cut at 100, boundary 12 and speech to 90, the distance is 10 rather than 20, so the end is
    // moved.
    const int64_t reference = lastWordEnd > d && lastWordEnd < c ? lastWordEnd : d;
    if (sub(c, reference) < boundary) {
      // Ending before the cut is tried first. If neither place fits, control falls through to the
      // cut already passed.
      if (within(sub(c, minGap), earliest, latest)) return sub(c, minGap);
      if (within(add(c, boundary), earliest, latest)) return add(c, boundary);
    }
  }
  // A cut just passed: end after its zone when the speech runs past it, else G before it.
  if (nextIndex > 0) {
    const int64_t c = cuts[nextIndex - 1];
    if (sub(d, c) < boundary) {
      // With a cut at 100, gap 2, boundary 12 and d = 105, speech ending at 103 gives 112 and
      // speech ending at 97 gives 98. An end exactly on the cut counts as having passed it.
      const int64_t candidate = lastWordEnd >= c ? add(c, boundary) : sub(c, minGap);
      return within(candidate, earliest, latest) ? candidate : d;
    }
  }
  return d;
}

int64_t shotClearEndFrameNear(std::span<const int64_t> cuts, int64_t wanted, int64_t minimum, int64_t maximum,
                              int64_t minGap, int64_t boundary) {
  const int64_t d = clamp(wanted, minimum, maximum);
  if (boundary <= 0 || cuts.empty() || endFrameIsShotClear(cuts, d, minGap, boundary)) return d;
  // The failed clear check above means a cut was found, so c is not kNone here.
  const int64_t c = nearestShotChangeContainingFrame(cuts, d, boundary);
  std::vector<int64_t> counting;
  for (int64_t candidate : {sub(c, minGap), add(c, boundary), sub(c, boundary)}) {
    // A place that is legal for c may lie in a neighbouring cut's zone, so each candidate is
    // checked against the cuts again.
    if (within(candidate, minimum, maximum) && endFrameIsShotClear(cuts, candidate, minGap, boundary))
      counting.push_back(candidate);
  }
  // With a cut at 100, gap 2 and boundary 12 the candidates are 98, 112 and 88: d = 95 takes 98,
  // while d = 99 takes 112 although 98 is nearer. The fallback minimum is not itself checked.
  return pickAround(counting, d, true).value_or(minimum);
}

int64_t shotClearStartFrameNear(std::span<const int64_t> cuts, int64_t wanted, int64_t minimum, int64_t maximum,
                                int64_t boundary) {
  const int64_t d = clamp(wanted, minimum, maximum);
  if (boundary <= 0 || cuts.empty() || startFrameIsShotClear(cuts, d, boundary)) return d;
  const int64_t c = nearestShotChangeContainingFrame(cuts, d, boundary);
  std::vector<int64_t> counting;
  for (int64_t candidate : {c, sub(c, boundary), add(c, boundary)}) {
    if (within(candidate, minimum, maximum) && startFrameIsShotClear(cuts, candidate, boundary))
      counting.push_back(candidate);
  }
  // Earlier frames win even when a later one is nearer: with a cut at 100 and boundary 12, d = 95
  // goes back to 88 rather than on to 100, provided 88 is within bounds and clear.
  return pickAround(counting, d, false).value_or(maximum);
}

}  // namespace shotchanges
