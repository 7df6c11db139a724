// The single pass over video with inter-frame prediction: every frame decoded once, in chunks on
// parallel workers, into a store of signatures on a fixed frame grid that is then repaired and
// searched in memory.

#include "QBShotChangeDetector.h"

#include "analysis/ShotSignatureStore.h"

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcShotChanges)

using namespace shotchange;

namespace {
// Filling the store moves progress from 0 to 0.95; the 1.0 is reported once the search is over.
// With 500 of 1000 slots filled the value is 0.475.
constexpr double kBuildShare = 0.95;
}  // namespace

// The workers' slices cut where a key frame starts: a worker's reader then decodes from its own
// first frame, not from the key frame before it (up to a key frame interval of frames decoded only
// to be skipped). Which worker fills a slot changes; what fills it does not.
std::vector<SlotRange> QBShotChangeDetector::keyFrameSlotRanges(ShotChangeMedia& media, std::vector<SlotRange> ranges,
                                                                int64_t gridLength, const MediaTime& trackStart,
                                                                const MediaTime& frameDuration) {
  // Collects the times of the inner boundaries. The last range's end is left out, and the loop
  // stops at the first range that reaches the grid's end: ranges ending at 100, 200 and 300 on a
  // grid of 300 give the times of slots 100 and 200.
  std::vector<MediaTime> boundaries;
  for (size_t i = 0; i + 1 < ranges.size() && ranges[i].end < gridLength; ++i)
    boundaries.push_back(slotTime(trackStart, frameDuration, ranges[i].end));
  // With no inner boundary there is nothing to move, so the media is not asked for key frames.
  if (boundaries.empty()) return ranges;
  std::vector<std::optional<int64_t>> keyFrameSlots;
  for (const std::optional<MediaTime>& key : media.keyFramesNear(boundaries)) {
    // A missing key frame stays in the list as an empty entry, so the entries after it keep their
    // positions.
    keyFrameSlots.push_back(key ? std::optional<int64_t>(firstSlotAtOrAfter(*key, trackStart, frameDuration))
                                : std::nullopt);
  }
  return slotRangesCutAtKeyFrames(std::move(ranges), keyFrameSlots, gridLength);
}

std::optional<std::vector<QBShotChangeDetectorCandidate>> QBShotChangeDetector::singlePassCandidates(
    ShotChangeMedia& media, const VideoTrackFacts& track, const MediaTime& duration, const ProgressBlock& progress,
    std::optional<Error>* error) {
  reportStatus(0, 0);
  const MediaTime frameDuration = track.frameDuration;
  const MediaTime shortest = track.shortestFrameDuration;
  // This choice is used twice: when a decoded frame is placed on the grid, and after the pass,
  // when empty slots take the frame before them.
  const bool conforming = shouldConformToFrameDuration(shortest, frameDuration);
  if (conforming) {
    qCInfo(lcShotChanges).noquote()
        << QStringLiteral("shot detection conforming variable frame rate file to its nominal frame duration %1/%2 "
                          "(shortest frame %3/%4)")
               .arg(frameDuration.value)
               .arg(frameDuration.timescale)
               .arg(shortest.value)
               .arg(shortest.timescale);
  }
  // A track without a numeric start counts from zero, and one without a numeric length takes the
  // media's duration.
  const MediaTime trackStart = track.timeRange.start.isNumeric() ? track.timeRange.start : MediaTime::zero();
  const MediaTime covered = track.timeRange.duration.isNumeric() ? track.timeRange.duration : duration;
  const int64_t gridLength = gridLengthForDuration(covered, frameDuration);
  // A cut lies between two frames, so a grid of one slot or none has no cut. The empty list is a
  // result, not a failure, and the error stays unset.
  if (gridLength <= 1) {
    reportProgress(progress, 1.0);
    return std::vector<QBShotChangeDetectorCandidate>{};
  }
  SignatureStore store;
  if (!store.allocate(gridLength)) {
    *error = signatureStoreNotAllocatedError();
    return std::nullopt;
  }

  const int workers = detectionWorkerCount();
  const std::vector<SlotRange> ranges =
      keyFrameSlotRanges(media, workerSlotRanges(gridLength, workers), gridLength, trackStart, frameDuration);
  // Guards the two counters and the first error, which the workers share. Signatures are computed
  // and stored outside it, so workers wait for each other only to count and report.
  std::mutex passLock;
  int64_t completed = 0;
  int64_t misaligned = 0;
  std::optional<Error> firstError;
  // runWorkers returns after all its threads have been joined. The locals captured by reference
  // therefore outlive the workers, and the code after it reads them without the lock.
  runWorkers(int(ranges.size()), [&](int worker) {
    const SlotRange own = ranges[size_t(worker)];
    if (own.start >= own.end) return;
    // A worker reads through a media of its own if one is given, and through the shared one
    // otherwise. The track facts are taken from the same source it reads, with the run's facts as
    // the fallback.
    const std::shared_ptr<ShotChangeMedia> workerMedia = media.workerMedia();
    ShotChangeMedia& source = workerMedia ? *workerMedia : media;
    const VideoTrackFacts workerTrack = source.firstVideoTrack().value_or(track);
    std::optional<Error> failure;
    const bool ok = enumerateFrames(
        source, workerTrack, workerTimeRange(own, gridLength, trackStart, frameDuration, track.timeRange),
        [&](int64_t, const ARGBBufferView& buffer, const MediaTime& time) {
          const FramePlacement placement = placeDecodedFrame(time, trackStart, frameDuration, conforming, own, store);
          if (placement.action == FramePlacement::Action::Misaligned) {
            std::lock_guard guard(passLock);
            ++misaligned;
          } else if (placement.action == FramePlacement::Action::Fill) {
            Signature signature{};
            // A frame that yields no signature leaves its slot empty and the decoding goes on; the
            // steps after the pass decide whether the hole can be filled.
            if (!fillSignatureFromARGBBuffer(&signature, buffer)) return true;
            store.fill(placement.slot, signature);
            std::lock_guard guard(passLock);
            ++completed;
            // Reported under the lock, so the values are posted in rising order whichever worker
            // gets there first. It also counts as activity for the stall watchdog.
            reportProgress(progress, double(completed) / double(gridLength) * kBuildShare);
          }
          return true;
        },
        &failure);
    // Only the first error is kept. It does not stop the other workers, which finish their own
    // slices.
    if (!ok && failure) {
      std::lock_guard guard(passLock);
      if (!firstError) firstError = failure;
    }
  });

  // Tested before the workers' errors: a cancel also stops the readers, and the run has to end as
  // cancelled whatever error a stopped reader left behind.
  if (isCancelled()) {
    *error = cancelledError();
    return std::nullopt;
  }
  if (firstError) {
    *error = firstError;
    return std::nullopt;
  }
  if (misaligned > 0) {
    *error = misalignedFramesError(misaligned);
    return std::nullopt;
  }

  // Runs before the repair and the length check, so that slots a variable frame rate leaves empty
  // are not taken for missing frames.
  if (conforming) {
    const int64_t held = store.holdPreviousFrames();
    qCInfo(lcShotChanges).noquote()
        << QStringLiteral("shot detection conform held the previous frame across %1 empty grid frame(s) of %2")
               .arg(held)
               .arg(gridLength);
  }
  const std::vector<int64_t> repaired = store.repairLoneHoles();
  if (!repaired.empty()) {
    QStringList slotNumbers;
    for (int64_t slot : repaired) slotNumbers << QString::number(slot);
    qCInfo(lcShotChanges).noquote()
        << QStringLiteral("shot detection repaired %1 isolated missing frame(s) by copying a neighbour's signature: %2")
               .arg(repaired.size())
               .arg(slotNumbers.join(QStringLiteral(", ")));
  }
  // Judged after the filling steps, on the holes that remain. A trimmed store is still searched,
  // but only up to usableLength, while one that is too short gives an empty list without an error.
  const UsableStore usable = usableStoreLength(store);
  switch (usable.verdict) {
    case UsableStore::Verdict::Complete: break;
    case UsableStore::Verdict::Incomplete:
      *error = signatureStoreIncompleteError(usable.firstMissingSlot, gridLength);
      return std::nullopt;
    case UsableStore::Verdict::Trimmed:
      qCInfo(lcShotChanges).noquote()
          << QStringLiteral("shot detection single-pass store trimmed to %1 of %2 frames (tail truncation)")
                 .arg(usable.firstMissingSlot)
                 .arg(gridLength);
      break;
    case UsableStore::Verdict::TooShort:
      reportProgress(progress, 1.0);
      return std::vector<QBShotChangeDetectorCandidate>{};
  }

  StoreSearchStatistics found;
  const StoreSearchHooks hooks{[this] { return isCancelled(); },
                               [this](int phase, int64_t confirmed) { reportStatus(phase, confirmed); }};
  auto candidates = searchSignatureStore(store, usable.usableLength, trackStart, frameDuration, found, hooks);
  {
    // The scores are added up here as a plain sum; cutFramesForMedia divides it by the comparison
    // count at the end. The maximum is the one figure that is compared, not added.
    std::lock_guard guard(statsLock_);
    statistics_.coarseSampleCount += found.coarseSampleCount;
    statistics_.comparisonCount += found.comparisonCount;
    statistics_.averageScore += found.averageScore;
    statistics_.maximumScore = std::max(statistics_.maximumScore, found.maximumScore);
    statistics_.refinedWindowCount += found.refinedWindowCount;
    statistics_.frameCount += found.frameCount;
    statistics_.refinedFrameCount += found.refinedFrameCount;
  }
  if (!candidates) *error = cancelledError();
  return candidates;
}
