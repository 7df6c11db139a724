/*
 * Lays a track's frames on a grid of equal slots, splits that grid among workers, and finds shot
 * changes in the signatures stored per slot. A decoded frame's time is turned into a slot and a
 * verdict, and the store must be allocated before a slot is filled. Gaps can then be closed from
 * neighbouring slots, after which the store is judged for how much of it is usable. The search
 * runs over that usable length in two passes: widely spaced samples pick intervals, and only these
 * are compared frame by frame.
 */
#include "ShotSignatureStore.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>

namespace shotchange {

namespace {

constexpr int kMaxLoneHoleRepairs = 8;
constexpr int64_t kMaxTrimmedTail = 20;

bool isUsableDuration(const MediaTime& frameDuration) {
  return frameDuration.isNumeric() && frameDuration.value > 0;
}

}  // namespace

MediaTime slotTime(const MediaTime& trackStart, const MediaTime& frameDuration, int64_t slot) {
  return MediaTime::add(trackStart, MediaTime::multiply(frameDuration, slot));
}

// Rounds to the nearest slot. An unusable time or duration also answers 0, so only the exactness
// flag, which stays false, tells that apart from a real slot 0.
int64_t frameIndexForPresentationTime(const MediaTime& time, const MediaTime& frameDuration, bool* isExactMultiple) {
  if (isExactMultiple) *isExactMultiple = false;
  if (!isUsableDuration(frameDuration) || !time.isNumeric()) return 0;
  const MediaTime scaled = time.convertScale(frameDuration.timescale, MediaTime::Rounding::HalfAwayFromZero);
  if (!scaled.isNumeric()) return 0;
  const int64_t v = scaled.value;
  const auto slot = int64_t(std::llround(double(v) / double(frameDuration.value)));
  if (isExactMultiple) {
    // 128 bits: slot x value and 4 x the offset may not fit in 64 near the ends of the range.
    using Wide = mediatime::Int128;
    // On the grid means within a quarter of a frame. With a frame of 1001 units, 2252 rounds to
    // slot 2 with offset 250, and 4 x 250 = 1000 passes; 2253 gives 1004 and does not.
    const Wide offset = Wide(v) - Wide(slot) * frameDuration.value;
    *isExactMultiple = 4 * (offset < 0 ? -offset : offset) <= Wide(frameDuration.value);
  }
  return slot;
}

int64_t gridLengthForDuration(const MediaTime& duration, const MediaTime& frameDuration) {
  if (!isUsableDuration(frameDuration) || !duration.isNumeric()) return 0;
  const MediaTime scaled = duration.convertScale(frameDuration.timescale, MediaTime::Rounding::HalfAwayFromZero);
  if (!scaled.isNumeric()) return 0;
  return std::max<int64_t>(0, int64_t(std::llround(double(scaled.value) / double(frameDuration.value))));
}

// Divides rounding up, then rounds up again to a whole number of coarse steps, so that uncut
// ranges begin on a coarse sample. 100 slots over 8 workers give 13, which a step of 5, say, would
// raise to 15.
int64_t chunkSizeForGridLength(int64_t gridLength, int workers) {
  const int64_t w = std::max(workers, 1);
  const int64_t chunk = (std::max<int64_t>(gridLength, 0) + w - 1) / w;
  return (chunk + kCoarseSlotStep - 1) / kCoarseSlotStep * kCoarseSlotStep;
}

std::vector<SlotRange> workerSlotRanges(int64_t gridLength, int workers) {
  const int64_t chunk = chunkSizeForGridLength(gridLength, workers);
  std::vector<SlotRange> ranges;
  for (int w = 0; w < std::max(workers, 1); ++w) {
    // Rounded-up chunks can use up the grid early; the clamp then gives the last workers empty
    // ranges, so there is still one range per worker.
    const int64_t start = std::min(int64_t(w) * chunk, gridLength);
    ranges.push_back({start, std::min(start + chunk, gridLength)});
  }
  return ranges;
}

// Moves each inner boundary to its key frame's slot, where entry i belongs to the boundary after
// range i; without an entry the boundary stays. The ranges remain contiguous, and the outer ends
// are untouched.
std::vector<SlotRange> slotRangesCutAtKeyFrames(std::vector<SlotRange> ranges,
                                                const std::vector<std::optional<int64_t>>& keyFrameSlots,
                                                int64_t gridLength) {
  if (ranges.empty()) return ranges;
  int64_t previous = ranges.front().start;
  for (size_t i = 0; i + 1 < ranges.size(); ++i) {
    int64_t cut = ranges[i].end;
    if (i < keyFrameSlots.size() && keyFrameSlots[i]) cut = *keyFrameSlots[i];
    // A cut never goes back past the one before it. Ranges 0-15, 15-30, 30-40 with key slots 18
    // and 12 become 0-18, 18-18, 18-40. The inner max keeps clamp's bounds in order.
    cut = std::clamp(cut, previous, std::max(previous, gridLength));
    ranges[i].end = cut;
    ranges[i + 1].start = cut;
    previous = cut;
  }
  return ranges;
}

int64_t firstSlotAtOrAfter(const MediaTime& time, const MediaTime& trackStart, const MediaTime& frameDuration) {
  int64_t slot = frameIndexForPresentationTime(MediaTime::subtract(time, trackStart), frameDuration);
  // The nearest slot may start before `time`: 2.3 frames in rounds to 2 and is raised to 3, while
  // 2.7 already rounds to 3.
  if (MediaTime::compare(slotTime(trackStart, frameDuration, slot), time) < 0) ++slot;
  return std::max<int64_t>(slot, 0);
}

bool shouldConformToFrameDuration(const MediaTime& minFrameDuration, const MediaTime& frameDuration) {
  return minFrameDuration.isNumeric() && minFrameDuration.value > 0 &&
         MediaTime::compare(minFrameDuration, frameDuration) != 0;
}

MediaTimeRange workerTimeRange(const SlotRange& range, int64_t gridLength, const MediaTime& trackStart,
                               const MediaTime& frameDuration, const MediaTimeRange& trackTimeRange) {
  const MediaTime start = slotTime(trackStart, frameDuration, range.start);
  // A length from gridLengthForDuration is rounded, so the last slot's end may miss the track's
  // end; the range that closes the grid takes the track's own end instead.
  const MediaTime end =
      range.end == gridLength ? trackTimeRange.end() : slotTime(trackStart, frameDuration, range.end);
  return MediaTimeRange::fromStartToEnd(start, end);
}

FramePlacement placeDecodedFrame(const MediaTime& presentationTime, const MediaTime& trackStart,
                                 const MediaTime& frameDuration, bool conforming, const SlotRange& ownRange,
                                 const SignatureStore& store) {
  bool onGrid = false;
  const int64_t slot =
      frameIndexForPresentationTime(MediaTime::subtract(presentationTime, trackStart), frameDuration, &onGrid);
  // Tested before ownership, so an off-grid frame is reported even when its slot belongs to a
  // neighbour.
  if (!onGrid && !conforming) return {FramePlacement::Action::Misaligned, slot};
  // Frames decoded from the key frame before the range, or past its end, belong to a neighbour.
  if (slot < ownRange.start || slot >= ownRange.end) return {FramePlacement::Action::Skip, slot};
  // When conforming, several frames can round to one slot; the first one stays. The range check
  // above must come first, as it bounds the slot looked up here.
  if (conforming && store.isFilled(slot)) return {FramePlacement::Action::Skip, slot};
  return {FramePlacement::Action::Fill, slot};
}

// Drops the old contents first and sets the length last, so a failure leaves a store of length 0.
// The trailing () zeroes both arrays, which marks every slot empty.
bool SignatureStore::allocate(int64_t gridLength) {
  signatures_.reset();
  present_.reset();
  gridLength_ = 0;
  int64_t bytes = 0;
  if (gridLength <= 0 || __builtin_mul_overflow(gridLength, int64_t(sizeof(Signature)), &bytes) ||
      uint64_t(bytes) > uint64_t(SIZE_MAX)) {
    return false;
  }
  signatures_.reset(new (std::nothrow) Signature[size_t(gridLength)]());
  present_.reset(new (std::nothrow) uint8_t[size_t(gridLength)]());
  if (!signatures_ || !present_) {
    signatures_.reset();
    present_.reset();
    return false;
  }
  gridLength_ = gridLength;
  return true;
}

// `slot` must lie within the allocated grid; filling a slot again replaces its signature.
void SignatureStore::fill(int64_t slot, const Signature& signature) {
  signatures_[size_t(slot)] = signature;
  present_[size_t(slot)] = 1;
}

// Goes left to right, so a slot just filled feeds the next and a whole run of holes takes the last
// frame before it. Holes ahead of the first filled slot stay.
int64_t SignatureStore::holdPreviousFrames() {
  int64_t held = 0;
  for (int64_t slot = 1; slot < gridLength_; ++slot) {
    if (!isFilled(slot) && isFilled(slot - 1)) {
      fill(slot, signatureAt(slot - 1));
      ++held;
    }
  }
  return held;
}

std::vector<int64_t> SignatureStore::repairLoneHoles() {
  std::vector<int64_t> repaired;
  for (int64_t k = 0; k + 1 < gridLength_ && int(repaired.size()) < kMaxLoneHoleRepairs; ++k) {
    // Only a hole with filled neighbours qualifies, so runs of two or more stay open. Slot 0 has
    // just a right neighbour and copies it; the grid's last slot is never repaired here.
    if (isFilled(k) || !isFilled(k + 1)) continue;
    if (k > 0 && !isFilled(k - 1)) continue;
    fill(k, signatureAt(k == 0 ? 1 : k - 1));
    repaired.push_back(k);
  }
  return repaired;
}

int64_t SignatureStore::firstEmptySlot() const {
  for (int64_t slot = 0; slot < gridLength_; ++slot) {
    if (!isFilled(slot)) return slot;
  }
  return gridLength_;
}

bool SignatureStore::hasFilledSlotAfter(int64_t slot) const {
  for (int64_t later = slot + 1; later < gridLength_; ++later) {
    if (isFilled(later)) return true;
  }
  return false;
}

// Accepts a missing tail of at most 20 slots, but no hole with a filled slot after it. Of 100
// slots, a first hole at 80 with nothing after it trims the store to 80; at 79 it is incomplete. A
// trimmed store keeps at least two slots, enough for one comparison.
UsableStore usableStoreLength(const SignatureStore& store) {
  const int64_t length = store.gridLength();
  const int64_t k = store.firstEmptySlot();
  if (k >= length) return {UsableStore::Verdict::Complete, length, -1};
  if (store.hasFilledSlotAfter(k) || k < length - kMaxTrimmedTail) return {UsableStore::Verdict::Incomplete, 0, k};
  if (k >= 2) return {UsableStore::Verdict::Trimmed, k, k};
  return {UsableStore::Verdict::TooShort, 0, k};
}

std::optional<std::vector<QBShotChangeDetectorCandidate>> searchSignatureStore(
    const SignatureStore& store, int64_t usableLength, const MediaTime& trackStart, const MediaTime& frameDuration,
    StoreSearchStatistics& statistics, const StoreSearchHooks& hooks) {
  usableLength = std::min(usableLength, store.gridLength());
  auto compare = [&](int64_t a, int64_t b) {
    const double score = scoreBetweenSignatures(store.signatureAt(a), store.signatureAt(b));
    ++statistics.comparisonCount;
    // Holds the running sum of both passes' scores; this function does not divide it.
    statistics.averageScore += score;
    statistics.maximumScore = std::max(statistics.maximumScore, score);
    return score;
  };

  std::vector<QBShotChangeDetectorCandidateInterval> intervals;
  for (int64_t s = 0; s < usableLength; s += kCoarseSlotStep) {
    ++statistics.coarseSampleCount;
    if (s < kCoarseSlotStep) continue;
    const double score = compare(s, s - kCoarseSlotStep);
    if (score >= kCoarseIntervalScore) {
      intervals.push_back({s - kCoarseSlotStep, s, score, slotTime(trackStart, frameDuration, s - kCoarseSlotStep),
                           slotTime(trackStart, frameDuration, s)});
    }
  }

  if (hooks.status) hooks.status(1, 0);
  std::vector<QBShotChangeDetectorCandidate> result;
  std::set<int64_t> confirmed;
  for (const auto& interval : intervals) {
    // Cancelling is polled once per window and answers nullopt, whereas an empty list means the
    // search finished without a cut.
    if (hooks.isCancelled && hooks.isCancelled()) return std::nullopt;
    ++statistics.refinedWindowCount;
    // The window reaches past the interval on both sides, giving the vetting step neighbouring
    // frames to judge by, and is clipped to the usable slots.
    const int64_t first = std::max<int64_t>(interval.startFrameIndex - 2, 0);
    const int64_t last = std::min(interval.endFrameIndex + 4, usableLength - 1);
    BrightnessByFrame brightness;
    AdjacentScoreByFrame adjacent;
    std::vector<QBShotChangeDetectorCandidate> candidates;
    for (int64_t i = first; i <= last; ++i) {
      brightness[i] = meanBrightnessForSignature(store.signatureAt(i));
      ++statistics.frameCount;
      ++statistics.refinedFrameCount;
      // The window's first frame has a brightness but no adjacent score, because its predecessor
      // lies outside.
      if (i == first) continue;
      const double score = compare(i, i - 1);
      adjacent[i] = score;
      if (score >= kCandidateScore) candidates.push_back({i, score, slotTime(trackStart, frameDuration, i)});
    }
    for (const auto& kept : vettedWindowCandidates(candidates, brightness, adjacent)) {
      result.push_back(kept);
      // Windows of neighbouring intervals overlap, so a frame can be kept twice. The set makes the
      // reported count one of distinct frames; the result list itself is not filtered.
      if (kept.frameIndex >= 0 && confirmed.insert(kept.frameIndex).second && hooks.status) {
        hooks.status(1, int64_t(confirmed.size()));
      }
    }
  }
  return result;
}

}  // namespace shotchange
