#pragma once

#include "analysis/ShotSignature.h"
#include "analysis/ShotVetting.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The single pass over inter-frame video decodes every frame once into a store of signatures on a
// fixed grid of frame slots, repairs small holes, then searches the store in memory the way the
// intra-frame path searches the file. These are its pure parts.
namespace shotchange {

// Spacing of the coarse comparisons, in slots; worker chunks are multiples of it so that every
// chunk starts on a coarse slot.
constexpr int64_t kCoarseSlotStep = 20;
constexpr double kCoarseIntervalScore = 0.2;
constexpr double kCandidateScore = 0.35;

// The slot of a time measured from the track start: the time at the frame duration's timescale
// (half away from zero) over the duration's value, rounded to nearest. `isExactMultiple`, when
// given, tells whether the time lies within a quarter frame of that slot.
int64_t frameIndexForPresentationTime(const MediaTime& time, const MediaTime& frameDuration,
                                      bool* isExactMultiple = nullptr);

// The time of a slot: the track start plus that many frame durations.
MediaTime slotTime(const MediaTime& trackStart, const MediaTime& frameDuration, int64_t slot);

// The number of slots that `duration` covers (rounded to nearest); 0 when either is unusable.
int64_t gridLengthForDuration(const MediaTime& duration, const MediaTime& frameDuration);

// A worker's slots [start, end); empty when start == end.
struct SlotRange {
  int64_t start = 0;
  int64_t end = 0;
  friend bool operator==(const SlotRange&, const SlotRange&) = default;
};

// ceil(grid length / workers), rounded up to a multiple of the coarse step.
int64_t chunkSizeForGridLength(int64_t gridLength, int workers);
// One range per worker, in order; the last workers may get empty ranges.
std::vector<SlotRange> workerSlotRanges(int64_t gridLength, int workers);
// The same ranges with the boundary after range i moved to `keyFrameSlots[i]`, the first slot of
// a key frame near it (none: it stays). A worker then starts decoding at its own first frame
// instead of at the key frame before it, whose frames up to its start it would only skip. A
// boundary that would fall before the one ahead of it stays there (the range between is left
// empty); none passes the grid's end. The ranges still cover the grid once, in order.
std::vector<SlotRange> slotRangesCutAtKeyFrames(std::vector<SlotRange> ranges,
                                                const std::vector<std::optional<int64_t>>& keyFrameSlots,
                                                int64_t gridLength);
// The first slot whose time (from `trackStart`) is at or after `time`: where a worker whose reader
// starts at a key frame shown at `time` begins.
int64_t firstSlotAtOrAfter(const MediaTime& time, const MediaTime& trackStart, const MediaTime& frameDuration);

// Decoded frames are snapped to the grid (and gaps held) when the track's shortest frame is not
// the grid's frame duration: a variable-rate file.
bool shouldConformToFrameDuration(const MediaTime& minFrameDuration, const MediaTime& frameDuration);

// The times a worker decodes for its slots: from its first slot to its end slot, or to the end of
// the track for the range that ends the grid, so the last partial frame is not lost.
MediaTimeRange workerTimeRange(const SlotRange& range, int64_t gridLength, const MediaTime& trackStart,
                               const MediaTime& frameDuration, const MediaTimeRange& trackTimeRange);

class SignatureStore;

// What becomes of one decoded frame in a worker.
struct FramePlacement {
  enum class Action {
    Fill,        // fill slot `slot` with the frame's signature
    Skip,        // another worker's slot, or (conforming) a slot already filled
    Misaligned,  // off the grid by more than a quarter frame without conforming: counted, fatal
  };
  Action action = Action::Skip;
  int64_t slot = 0;
};
FramePlacement placeDecodedFrame(const MediaTime& presentationTime, const MediaTime& trackStart,
                                 const MediaTime& frameDuration, bool conforming, const SlotRange& ownRange,
                                 const SignatureStore& store);

// One signature and one presence flag per slot, zero-filled. Workers write only slots of their
// own ranges, so filling needs no lock; repair and search run after they have ended.
class SignatureStore {
 public:
  // Allocates `gridLength` slots; false (and no store) when the size does not fit in 64 bits or
  // the memory is not there, so a huge grid reports an error instead of ending the process.
  bool allocate(int64_t gridLength);

  int64_t gridLength() const { return gridLength_; }
  bool isFilled(int64_t slot) const { return present_[size_t(slot)] != 0; }
  const Signature& signatureAt(int64_t slot) const { return signatures_[size_t(slot)]; }
  void fill(int64_t slot, const Signature& signature);

  // Conforming only: holds the last filled slot across every run of empty slots after it.
  // Returns the number of slots filled.
  int64_t holdPreviousFrames();
  // Copies a neighbour into up to 8 empty slots that have a filled slot on each side (slot 0
  // only needs slot 1); never the last slot. Returns the slots repaired, in order.
  std::vector<int64_t> repairLoneHoles();
  // The first empty slot, or the grid length when there is none.
  int64_t firstEmptySlot() const;
  bool hasFilledSlotAfter(int64_t slot) const;

 private:
  int64_t gridLength_ = 0;
  std::unique_ptr<Signature[]> signatures_;
  std::unique_ptr<uint8_t[]> present_;
};

// How much of a repaired store can be searched.
struct UsableStore {
  enum class Verdict {
    Complete,    // every slot
    Trimmed,     // an empty tail of up to 20 slots cut off
    TooShort,    // trimmed to fewer than 2 slots: nothing to search
    Incomplete,  // a hole in the middle or a long empty tail: code 4
  };
  Verdict verdict = Verdict::Complete;
  int64_t usableLength = 0;
  int64_t firstMissingSlot = -1;
};
UsableStore usableStoreLength(const SignatureStore& store);

// Figures of a search, added to the run's statistics.
struct StoreSearchStatistics {
  int64_t coarseSampleCount = 0;
  int64_t comparisonCount = 0;
  double averageScore = 0;  // the sum of scores; the run divides by the comparison count
  double maximumScore = 0;
  int64_t refinedWindowCount = 0;
  int64_t frameCount = 0;
  int64_t refinedFrameCount = 0;
};

struct StoreSearchHooks {
  std::function<bool()> isCancelled;
  // Phase (0 coarse sampling, 1 refinement) and the number of distinct frames confirmed so far.
  std::function<void(int phase, int64_t confirmedFrames)> status;
};

// Compares every 20th slot of the first `usableLength` slots, searches each span that scores
// 0.2 or more slot by slot (from 2 before to 4 after), and vets each window. Slot i stands for
// trackStart + i x frameDuration. Empty when cancelled between windows; the candidates are in
// window order, not sorted.
std::optional<std::vector<QBShotChangeDetectorCandidate>> searchSignatureStore(
    const SignatureStore& store, int64_t usableLength, const MediaTime& trackStart, const MediaTime& frameDuration,
    StoreSearchStatistics& statistics, const StoreSearchHooks& hooks);

}  // namespace shotchange
