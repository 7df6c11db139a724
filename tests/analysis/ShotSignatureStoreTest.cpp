/*
 * Tests the arithmetic and bookkeeping between decoded frames and found cuts, with hand-made
 * signatures in place of media and threads. A frame's time gives a slot on a grid of equal frame
 * durations, the slots are shared out among workers as half-open ranges, and each decoded frame
 * fills one slot of the store. Gaps are then held or repaired, and usableStoreLength() judges what
 * is left. The search reads just that usable part, first in coarse steps and then slot by slot
 * where two coarse samples differ.
 */
#include "analysis/ShotSignatureStore.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

using namespace shotchange;

namespace {

// A signature is 8 cells of 3 components, 24 floats in all. Giving the cells one colour makes a
// flat frame, so equal colours score 0 against each other.
Signature colour(double r, double g, double b) {
  Signature s{};
  for (int cell = 0; cell < 8; ++cell) {
    s[cell * 3] = float(r);
    s[cell * 3 + 1] = float(g);
    s[cell * 3 + 2] = float(b);
  }
  return s;
}

// A distinct signature per slot, so a copy shows where it came from.
Signature numbered(int64_t slot) { return colour(double(slot) / 1000.0, 0, 0); }

// A store of `length` slots, each filled with its own numbered signature except `empty`.
SignatureStore storeWithEmptySlots(int64_t length, const std::vector<int64_t>& empty) {
  SignatureStore store;
  EXPECT_TRUE(store.allocate(length));
  for (int64_t slot = 0; slot < length; ++slot) {
    // Slot 0 gets an all-zero signature, the same content as a slot that was never filled, so
    // isFilled() and not the content tells the two apart.
    if (std::find(empty.begin(), empty.end(), slot) == empty.end()) store.fill(slot, numbered(slot));
  }
  return store;
}

std::vector<int64_t> range(int64_t from, int64_t to) {
  std::vector<int64_t> result;
  for (int64_t i = from; i < to; ++i) result.push_back(i);
  return result;
}

}  // namespace

TEST(ShotSignatureStore, SlotOfATimeAndWhetherItIsOnTheGrid) {
  const MediaTime ntsc = MediaTime::make(1001, 30000);
  const MediaTime pal = MediaTime::make(1, 25);
  // A time is on the grid when it lies within a quarter frame of its slot. For 1001/30000 that is
  // 250.25 units, so 250 passes and 300 does not, and 700 late is 301 early for slot 11. With 1/25
  // the time is first converted to whole slots: 19 ms is 0.475 of a frame and becomes slot 0, 21
  // ms is 0.525 and becomes slot 1, both with no offset left.
  struct Case {
    const char* name;
    MediaTime time, frameDuration;
    int64_t slot;
    bool onGrid;
  } cases[] = {
      {"exact", MediaTime::make(10 * 1001, 30000), ntsc, 10, true},
      {"300/30000 late is off the grid", MediaTime::make(10 * 1001 + 300, 30000), ntsc, 10, false},
      {"250/30000 late is on it", MediaTime::make(10 * 1001 + 250, 30000), ntsc, 10, true},
      {"250/30000 early is on it", MediaTime::make(10 * 1001 - 250, 30000), ntsc, 10, true},
      {"nearer the next slot", MediaTime::make(10 * 1001 + 700, 30000), ntsc, 11, false},
      {"other timescale", MediaTime::make(10 * 1001 * 2, 60000), ntsc, 10, true},
      {"1/N: the conversion rounds to whole slots", MediaTime::make(19, 1000), pal, 0, true},
      {"1/N, just past half a frame", MediaTime::make(21, 1000), pal, 1, true},
      {"before the start", MediaTime::make(-1001, 30000), ntsc, -1, true},
      {"not a time", MediaTime::invalid(), ntsc, 0, false},
      {"no frame duration", MediaTime::make(1, 25), MediaTime::make(0, 25), 0, false},
  };
  for (const Case& c : cases) {
    // The flag starts as the opposite of the expected answer, so a function that left it
    // untouched, for instance on an invalid time, would fail.
    bool onGrid = !c.onGrid;
    EXPECT_EQ(frameIndexForPresentationTime(c.time, c.frameDuration, &onGrid), c.slot) << c.name;
    EXPECT_EQ(onGrid, c.onGrid) << c.name;
  }
  EXPECT_EQ(frameIndexForPresentationTime(MediaTime::make(30, 25), pal), 30);
}

TEST(ShotSignatureStore, GridLength) {
  EXPECT_EQ(gridLengthForDuration(MediaTime::make(4, 1), MediaTime::make(1, 25)), 100);
  EXPECT_EQ(gridLengthForDuration(MediaTime::make(60060, 30000), MediaTime::make(1001, 30000)), 60);
  // Part of a frame at the end gets no slot: 41 ms is 1.025 frames and gives a length of 1.
  EXPECT_EQ(gridLengthForDuration(MediaTime::make(41, 1000), MediaTime::make(1, 25)), 1);
  EXPECT_EQ(gridLengthForDuration(MediaTime::indefinite(), MediaTime::make(1, 25)), 0);
}

TEST(ShotSignatureStore, ChunksAreMultiplesOf20AndLaterWorkersMayGetNothing) {
  struct Case {
    int64_t gridLength;
    int workers;
    // The grid length is divided by the workers and rounded up to a multiple of 20. 100 slots for
    // 4 workers are 25 each and become 40, so the third worker gets 20 slots and the fourth the
    // empty range {100, 100}. 81 slots are just over 20 each and also become 40.
    int64_t chunk;
    std::vector<SlotRange> ranges;
  } cases[] = {
      {100, 4, 40, {{0, 40}, {40, 80}, {80, 100}, {100, 100}}},
      {80, 4, 20, {{0, 20}, {20, 40}, {40, 60}, {60, 80}}},
      {81, 4, 40, {{0, 40}, {40, 80}, {80, 81}, {81, 81}}},
      {2, 3, 20, {{0, 2}, {2, 2}, {2, 2}}},
      {1000, 8, 140, {{0, 140}, {140, 280}, {280, 420}, {420, 560}, {560, 700}, {700, 840}, {840, 980}, {980, 1000}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chunkSizeForGridLength(c.gridLength, c.workers), c.chunk) << c.gridLength << "/" << c.workers;
    EXPECT_EQ(workerSlotRanges(c.gridLength, c.workers), c.ranges) << c.gridLength << "/" << c.workers;
  }
}

// Boundaries move to the key frames found near them; one that would fall before the boundary
// ahead of it (a key frame interval longer than a slice) leaves the range between empty, and none
// passes the grid's end, so the ranges still cover the grid once, in order.
TEST(ShotSignatureStore, SlicesCutAtKeyFramesStillCoverTheGridOnceInOrder) {
  using Slots = std::vector<std::optional<int64_t>>;
  struct Case {
    const char* name;
    std::vector<SlotRange> ranges;
    // Entry i is the key frame found for the boundary between ranges i and i + 1. An entry that is
    // nullopt or absent leaves that boundary where it was.
    Slots keyFrames;
    int64_t gridLength;
    std::vector<SlotRange> cut;
  } cases[] = {
      {"each to its key frame", {{0, 140}, {140, 280}, {280, 400}}, {125, 250}, 400, {{0, 125}, {125, 250}, {250, 400}}},
      {"none known: as they were", {{0, 140}, {140, 280}, {280, 400}}, {std::nullopt, std::nullopt}, 400,
       {{0, 140}, {140, 280}, {280, 400}}},
      {"fewer answers than boundaries", {{0, 140}, {140, 280}, {280, 400}}, {150}, 400, {{0, 150}, {150, 280}, {280, 400}}},
      {"one key frame for two boundaries", {{0, 40}, {40, 80}, {80, 100}}, {0, 0}, 100, {{0, 0}, {0, 0}, {0, 100}}},
      {"a later key frame behind an earlier one", {{0, 40}, {40, 80}, {80, 120}}, {75, 50}, 120,
       {{0, 75}, {75, 75}, {75, 120}}},
      {"past the end", {{0, 40}, {40, 80}, {80, 81}, {81, 81}}, {40, 90, std::nullopt}, 81,
       {{0, 40}, {40, 81}, {81, 81}, {81, 81}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Boundaries are limited from both sides. Key frames 75 and 50 give boundaries 75 and 75,
    // which empties the middle range, and key frame 90 on a grid of 81 is held to 81.
    EXPECT_EQ(slotRangesCutAtKeyFrames(c.ranges, c.keyFrames, c.gridLength), c.cut);
  }
}

TEST(ShotSignatureStore, AKeyFramesSliceStartsAtTheFirstSlotFromItsTime) {
  const MediaTime frame = MediaTime::make(1, 25);
  const MediaTime start = MediaTime::make(1, 10);
  EXPECT_EQ(firstSlotAtOrAfter(MediaTime::make(11, 10), start, frame), 25);     // on the grid
  // The result is rounded up, not to the nearest slot: 1.101 s less the start of 0.1 s is 25.025
  // frames and gives 26. Slot 25 begins before the key frame, so it belongs to the range ahead.
  EXPECT_EQ(firstSlotAtOrAfter(MediaTime::make(1101, 1000), start, frame), 26);  // just after a slot
  EXPECT_EQ(firstSlotAtOrAfter(MediaTime::make(1139, 1000), start, frame), 26);  // just before the next
  EXPECT_EQ(firstSlotAtOrAfter(MediaTime::make(0, 1), start, frame), 0);         // before the track start
}

TEST(ShotSignatureStore, AllocationIsZeroFilledAndRefusesSizesThatOverflow) {
  SignatureStore store;
  ASSERT_TRUE(store.allocate(3));
  EXPECT_EQ(store.gridLength(), 3);
  for (int64_t slot = 0; slot < 3; ++slot) {
    EXPECT_FALSE(store.isFilled(slot));
    EXPECT_EQ(store.signatureAt(slot), Signature{});
  }
  EXPECT_FALSE(store.allocate(std::numeric_limits<int64_t>::max() / 64));  // x 96 bytes overflows
  // A refused size also drops the earlier allocation of 3 slots, so after a failure the store is
  // empty and not merely unchanged.
  EXPECT_EQ(store.gridLength(), 0);
  EXPECT_FALSE(store.allocate(0));
}

TEST(ShotSignatureStore, ConformingHoldsTheLastFrameAcrossGaps) {
  SignatureStore store = storeWithEmptySlots(20, {0, 10, 11, 12, 13, 14, 19});
  // Seven slots are empty but six are held, since slot 0 has no frame before it. In a run of empty
  // slots the same frame is carried on, so 10 to 14 are copies of slot 9.
  EXPECT_EQ(store.holdPreviousFrames(), 6);
  EXPECT_FALSE(store.isFilled(0));  // nothing before it to hold
  for (int64_t slot = 10; slot < 15; ++slot) EXPECT_EQ(store.signatureAt(slot), numbered(9)) << slot;
  EXPECT_EQ(store.signatureAt(19), numbered(18));
  // So a cut inside the gap shows at the first decoded frame after it.
  EXPECT_GT(scoreBetweenSignatures(store.signatureAt(15), store.signatureAt(14)), 0);
  EXPECT_EQ(scoreBetweenSignatures(store.signatureAt(14), store.signatureAt(10)), 0);
}

TEST(ShotSignatureStore, LoneHolesAreRepairedFromANeighbour) {
  // A lone hole is an empty slot with filled neighbours. At most eight are repaired, in slot
  // order, and the last slot is left to trimming. Afterwards an empty tail of up to 20 slots is
  // cut off: with 50 slots, empty from 30 on gives a usable length of 30, while empty from 29 on
  // is Incomplete. A usable length below 2 is TooShort, because there is no pair to compare.
  struct Case {
    const char* name;
    int64_t length;
    std::vector<int64_t> empty;
    std::vector<int64_t> repaired;
    UsableStore::Verdict verdict;
    int64_t usable, firstMissing;
  } cases[] = {
      {"one hole", 50, {5}, {5}, UsableStore::Verdict::Complete, 50, -1},
      {"slot 0", 50, {0}, {0}, UsableStore::Verdict::Complete, 50, -1},
      {"two adjacent are no lone hole", 50, {5, 6}, {}, UsableStore::Verdict::Incomplete, 0, 5},
      {"eight holes", 50, {3, 6, 9, 12, 15, 18, 21, 24}, {3, 6, 9, 12, 15, 18, 21, 24}, UsableStore::Verdict::Complete, 50, -1},
      {"the ninth is left", 50, {3, 6, 9, 12, 15, 18, 21, 24, 27}, {3, 6, 9, 12, 15, 18, 21, 24}, UsableStore::Verdict::Incomplete, 0, 27},
      {"the last slot is trimmed, not repaired", 50, {49}, {}, UsableStore::Verdict::Trimmed, 49, 49},
      {"an empty tail of 20 is trimmed", 50, range(30, 50), {}, UsableStore::Verdict::Trimmed, 30, 30},
      {"an empty tail of 21 is incomplete", 50, range(29, 50), {}, UsableStore::Verdict::Incomplete, 0, 29},
      {"trimmed to 1 slot leaves nothing", 20, range(1, 20), {}, UsableStore::Verdict::TooShort, 0, 1},
      {"all empty", 20, range(0, 20), {}, UsableStore::Verdict::TooShort, 0, 0},
  };
  for (const Case& c : cases) {
    SignatureStore store = storeWithEmptySlots(c.length, c.empty);
    // Repair has to run before the verdict, since usableStoreLength() counts what is still empty.
    // In the row with nine holes the first missing slot is therefore 27 and not 3.
    EXPECT_EQ(store.repairLoneHoles(), c.repaired) << c.name;
    // The copy comes from the slot before; slot 0 has none and takes slot 1.
    for (int64_t slot : c.repaired) EXPECT_EQ(store.signatureAt(slot), numbered(slot == 0 ? 1 : slot - 1)) << c.name;
    const UsableStore usable = usableStoreLength(store);
    EXPECT_EQ(usable.verdict, c.verdict) << c.name;
    EXPECT_EQ(usable.usableLength, c.usable) << c.name;
    EXPECT_EQ(usable.firstMissingSlot, c.firstMissing) << c.name;
  }
}

TEST(ShotSignatureStore, SearchFindsCutsAndDropsAWhiteFlash) {
  // Cuts at 95 and 160 (on a coarse slot); slot 120, also a coarse slot, alone white.
  SignatureStore store;
  ASSERT_TRUE(store.allocate(200));
  // Slot 120 differs from both neighbours while 119 and 121 are alike, which makes it a flash and
  // not a pair of cuts.
  for (int64_t slot = 0; slot < 200; ++slot) {
    Signature s = slot < 95 ? colour(0.13, 0.19, 0.44) : slot < 160 ? colour(0.5, 0.38, 0.13) : colour(0.13, 0.44, 0.25);
    if (slot == 120) s = colour(1, 1, 1);
    store.fill(slot, s);
  }
  StoreSearchStatistics statistics;
  std::vector<std::pair<int, int64_t>> statuses;
  StoreSearchHooks hooks{[] { return false; }, [&](int phase, int64_t confirmed) { statuses.emplace_back(phase, confirmed); }};
  const MediaTime frameDuration = MediaTime::make(1, 25);
  const auto found = searchSignatureStore(store, 200, MediaTime::make(10, 1), frameDuration, statistics, hooks);
  ASSERT_TRUE(found);
  std::vector<int64_t> frames;
  for (const auto& c : *found) frames.push_back(c.frameIndex);
  EXPECT_EQ(frames, (std::vector<int64_t>{95, 160}));
  // The slot is added to the start time: 10 s are 250 frames, plus 95 gives 345/25.
  EXPECT_EQ(found->front().presentationTime, MediaTime::make(10 * 25 + 95, 25));
  // A status is sent at the start and for each confirmed cut, not for each window; the two windows
  // around the flash add none.
  EXPECT_EQ(statuses, (std::vector<std::pair<int, int64_t>>{{1, 0}, {1, 1}, {1, 2}}));

  // Coarse samples are 20 slots apart, so 200 slots give 10 samples and 9 comparisons between
  // them.
  EXPECT_EQ(statistics.coarseSampleCount, 10);
  EXPECT_EQ(statistics.refinedWindowCount, 4);  // 80-100, 100-120, 120-140, 140-160
  // A window is wider than the 21 slots from one sample to the next: it starts 2 slots earlier and
  // ends 4 later, which makes 27 frames and 26 comparisons of neighbours.
  EXPECT_EQ(statistics.refinedFrameCount, 4 * 27);
  EXPECT_EQ(statistics.frameCount, statistics.refinedFrameCount);
  EXPECT_EQ(statistics.comparisonCount, 9 + 4 * 26);
  // The flash is dropped as a cut but still counts towards the highest score seen.
  EXPECT_NEAR(statistics.maximumScore, scoreBetweenSignatures(colour(1, 1, 1), colour(0.5, 0.38, 0.13)), 1e-9);
}

TEST(ShotSignatureStore, SearchWindowsStopAtTheUsableEnd) {
  // A cut right at the last coarse slot: the window is cut off at the usable end.
  SignatureStore store;
  ASSERT_TRUE(store.allocate(50));
  for (int64_t slot = 0; slot < 50; ++slot) store.fill(slot, slot < 40 ? colour(0, 0, 0) : colour(1, 1, 1));
  StoreSearchStatistics statistics;
  // Only 42 of the 50 slots are usable. The samples at 20 and 40 differ, and their window would
  // run from 18 to 44, but it ends at 41. The cut at 40 must still be found with one slot after
  // it. Empty hooks are allowed.
  const auto found = searchSignatureStore(store, 42, MediaTime::zero(), MediaTime::make(1, 25), statistics, {});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().frameIndex, 40);
  EXPECT_EQ(statistics.refinedFrameCount, 42 - 18);  // slots 18-41
}

TEST(ShotSignatureStore, SearchOfTwoSlotsComparesNothingAndCancelStopsBetweenWindows) {
  SignatureStore two;
  ASSERT_TRUE(two.allocate(2));
  two.fill(0, colour(0, 0, 0));
  two.fill(1, colour(1, 1, 1));
  StoreSearchStatistics statistics;
  const auto none = searchSignatureStore(two, 2, MediaTime::zero(), MediaTime::make(1, 25), statistics, {});
  // With two slots there is a single coarse sample and nothing to compare it with, so the colour
  // change at slot 1 goes unnoticed. The result is an empty list, whereas a cancelled search
  // returns no list at all.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(statistics.comparisonCount, 0);
  EXPECT_EQ(statistics.coarseSampleCount, 1);

  SignatureStore store;
  ASSERT_TRUE(store.allocate(60));
  for (int64_t slot = 0; slot < 60; ++slot) store.fill(slot, slot < 30 ? colour(0, 0, 0) : colour(1, 1, 1));
  StoreSearchStatistics cancelledStatistics;
  // The cancel hook is true from the start, and the window count of 0 shows that it is asked
  // before the first window is refined. The status hook may be null.
  StoreSearchHooks cancelled{[] { return true; }, nullptr};
  EXPECT_FALSE(searchSignatureStore(store, 60, MediaTime::zero(), MediaTime::make(1, 25), cancelledStatistics, cancelled));
  EXPECT_EQ(cancelledStatistics.refinedWindowCount, 0);
}

TEST(ShotSignatureStore, ConformingOnlyWhenTheShortestFrameDiffers) {
  const MediaTime pal = MediaTime::make(1, 25);
  EXPECT_FALSE(shouldConformToFrameDuration(MediaTime::make(1, 25), pal));
  EXPECT_FALSE(shouldConformToFrameDuration(MediaTime::make(40, 1000), pal));  // the same duration
  EXPECT_TRUE(shouldConformToFrameDuration(MediaTime::make(1, 50), pal));
  // A duration that is zero or not a time cannot be compared, so it does not lead to conforming.
  EXPECT_FALSE(shouldConformToFrameDuration(MediaTime::make(0, 25), pal));
  EXPECT_FALSE(shouldConformToFrameDuration(MediaTime::invalid(), pal));
}

TEST(ShotSignatureStore, WorkerTimeRangesEndTheLastChunkAtTheTrackEnd) {
  const MediaTime pal = MediaTime::make(1, 25);
  const MediaTime start = MediaTime::make(2, 1);
  // The track starts at 2 s, which is frame 50, and lasts 100.25 frames, while the grid has 100
  // slots. A range that ends with the grid is stretched to the track's end, so the last quarter
  // frame is read too.
  const MediaTimeRange track = MediaTimeRange::make(start, MediaTime::make(4010, 1000));  // 100.25 frames
  const MediaTimeRange middle = workerTimeRange({40, 80}, 100, start, pal, track);
  EXPECT_EQ(middle.start, MediaTime::make(50 + 40, 25));
  EXPECT_EQ(middle.end(), MediaTime::make(50 + 80, 25));
  const MediaTimeRange last = workerTimeRange({80, 100}, 100, start, pal, track);
  EXPECT_EQ(last.start, MediaTime::make(50 + 80, 25));
  EXPECT_EQ(last.end(), track.end());
}

TEST(ShotSignatureStore, DecodedFramesFillTheirOwnSlotsOnly) {
  using Action = FramePlacement::Action;
  const MediaTime ntsc = MediaTime::make(1001, 30000);
  const MediaTime start = MediaTime::make(3003, 30000);  // 3 frames
  // Slots 40 to 79 are left empty to match the worker's range, and 50 is then filled to serve as a
  // slot already taken.
  SignatureStore store = storeWithEmptySlots(100, range(40, 80));
  store.fill(50, numbered(50));
  auto at = [&](int64_t slot, int64_t offset) { return MediaTime::make(3003 + slot * 1001 + offset, 30000); };
  struct Case {
    const char* name;
    MediaTime time;
    bool conforming;
    // The grid is checked before the range, so an off-grid frame counts as Misaligned even at slot
    // 10, which belongs to another worker. When conforming, off-grid frames are snapped to their
    // slot and the first frame to reach a slot keeps it; otherwise a filled slot is simply filled
    // again.
    Action action;
    int64_t slot;
  } cases[] = {
      {"own slot", at(45, 0), false, Action::Fill, 45},
      {"own slot, within a quarter frame", at(45, 250), false, Action::Fill, 45},
      {"own slot, filled already, not conforming", at(50, 0), false, Action::Fill, 50},
      {"off the grid", at(45, 300), false, Action::Misaligned, 45},
      {"off the grid outside the range still counts", at(10, 300), false, Action::Misaligned, 10},
      {"off the grid, conforming: snapped", at(45, 300), true, Action::Fill, 45},
      {"conforming: the slot is taken", at(50, 100), true, Action::Skip, 50},
      {"before the range", at(39, 0), false, Action::Skip, 39},
      {"at the range end", at(80, 0), false, Action::Skip, 80},
      {"before the track start", at(-1, 0), false, Action::Skip, -1},
  };
  for (const Case& c : cases) {
    // The call only decides and fills nothing, so slot 45 is still free for the conforming row
    // after two rows that answered Fill. The range is half-open: 79 is the last slot inside it and
    // 80 is skipped.
    const FramePlacement placement = placeDecodedFrame(c.time, start, ntsc, c.conforming, {40, 80}, store);
    EXPECT_EQ(placement.action, c.action) << c.name;
    EXPECT_EQ(placement.slot, c.slot) << c.name;
  }
}
