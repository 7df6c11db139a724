// The intra-frame path (a coarse pass over every 20th frame, then every frame of the spans that
// changed) and what both paths share: the path choice and the frame enumeration.

#include "QBShotChangeDetector.h"

#include "analysis/ShotSignatureStore.h"
#include "analysis/ShotVetting.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <set>

using namespace shotchange;

namespace {

// The coarse pass fills the progress from 0 to 0.35 and the refinement fills the rest.
constexpr double kCoarseShare = 0.35;
constexpr int64_t kCoarseFrameStep = 20;
// Ticks per second of the sample times; frames at 24, 25 and 30 per second fall on whole ticks
// (25, 24 and 20 each).
constexpr int32_t kSampleTimescale = 600;

// The picture formats whose every frame is a self-contained picture, by their container code.
const QSet<QString>& intraOnlySubtypes() {
  static const QSet<QString> codes{
      "apch", "apcn", "apco", "apcs", "ap4h", "ap4x",                  // ProRes
      "dvc ", "dvcp", "dvpp", "dv5n", "dv5p",                          // DV, DVCPRO, DVCPRO50
      "dvh2", "dvh3", "dvh5", "dvh6", "dvhp", "dvhq",                  // DVCPRO HD
      "dmb1", "jpeg",                                                  // Motion JPEG, Photo JPEG
  };
  return codes;
}

// The same codecs in containers that carry no such code (AVI, Matroska): answered as a scan of
// the whole file would answer, without reading it.
const QSet<QString>& intraOnlyCodecs() {
  static const QSet<QString> names{"prores", "dvvideo", "mjpeg"};
  return names;
}

// A rate that is zero, negative, infinite or not a number becomes 25, so that later code can
// divide by the result.
double usableRate(const VideoTrackFacts& track) {
  const double rate = track.nominalFrameRate;
  return std::isfinite(rate) && rate > 0 ? rate : 25.0;
}

// Contiguous chunks of ceil(n / workers) items; worker w takes [first, end).
std::pair<size_t, size_t> chunkOf(size_t count, int workers, int worker) {
  // Ten items for four workers give chunks of 3: [0,3), [3,6), [6,9), [9,10). Five items give
  // chunks of 2, and the last worker gets the empty [5,5), so callers test for an empty range.
  // `workers` must be at least 1.
  const size_t chunk = (count + size_t(workers) - 1) / size_t(workers);
  const size_t first = std::min(count, chunk * size_t(worker));
  return {first, std::min(count, first + chunk)};
}

// What the workers of one pass share, under its lock.
struct PassState {
  std::mutex lock;
  std::optional<QBShotChangeDetector::Error> firstError;
  int64_t completed = 0;

  // Takes the lock itself, so it must not be called while the lock is held: std::mutex is not
  // recursive.
  bool hasError() {
    std::lock_guard guard(lock);
    return firstError.has_value();
  }
  // The caller holds the lock. The error that arrives first in time is kept, whichever sample or
  // interval it belongs to, and later ones are dropped.
  void recordLocked(const std::optional<QBShotChangeDetector::Error>& error) {
    if (error && !firstError) firstError = error;
  }
};

}  // namespace

// Known formats are answered without reading. Otherwise the samples are read up to the first one
// that is not a sync sample, which alone makes the answer false. A scan that cannot start or is
// cancelled therefore also answers true, so after a cancel the result says nothing about the file.
bool QBShotChangeDetector::videoTrackIsIntraOnly(const VideoTrackFacts& track, ShotChangeMedia& media) {
  if (intraOnlySubtypes().contains(track.mediaSubtype) || intraOnlyCodecs().contains(track.codecName)) return true;
  if (isCancelled()) return true;
  const std::unique_ptr<SampleScan> scan = media.startSampleScan();
  if (!scan) return true;
  bool intraOnly = true;
  bool notSync = false;
  while (scan->nextSample(&notSync)) {
    noteActivity();
    if (notSync) {
      intraOnly = false;
      break;
    }
    if (isCancelled()) break;
  }
  scan->cancel();
  return intraOnly;
}

// Returns no value, with `error` set, after a cancel or a failed sample. An empty list is a valid
// answer: no two neighbouring samples differed enough, or the duration is unknown or not positive.
std::optional<std::vector<QBShotChangeDetectorCandidateInterval>> QBShotChangeDetector::coarseCandidateIntervals(
    ShotChangeMedia& media, const VideoTrackFacts& track, const MediaTime& duration, const ProgressBlock& progress,
    std::optional<Error>* error) {
  if (isCancelled()) {
    *error = cancelledError();
    return std::nullopt;
  }
  std::vector<QBShotChangeDetectorCandidateInterval> intervals;
  const double seconds = duration.isNumeric() ? duration.seconds() : NAN;
  if (!std::isfinite(seconds) || seconds <= 0) return intervals;
  const double rate = usableRate(track);
  const double step = double(kCoarseFrameStep) / rate;
  if (!std::isfinite(step) || step <= 0) return intervals;

  struct SampleTime {
    MediaTime time;
    int64_t frameIndex;
  };
  std::vector<SampleTime> times;
  for (int64_t k = 0;; ++k) {
    // Each time is computed from k rather than added up, so rounding errors do not grow. Two
    // seconds at 25 frames per second give a step of 0.8 and the times 0, 0.8 and 1.6, which are
    // frames 0, 20 and 40. Time 0 is sampled however short the video is.
    const double t = double(k) * step;
    if (k > 0 && t >= seconds) break;
    times.push_back({MediaTime::makeWithSeconds(t, kSampleTimescale), int64_t(std::llround(rate * t))});
  }
  const size_t n = times.size();
  // One slot per sample keeps the time order, whichever worker finishes first; the comparison of
  // neighbours below relies on it.
  std::vector<std::optional<QBShotChangeDetectorSample>> sampleSlots(n);
  PassState pass;
  const int workers = detectionWorkerCount();

  runWorkers(workers, [&](int worker) {
    const auto [first, end] = chunkOf(n, workers, worker);
    if (first >= end) return;
    const std::shared_ptr<ShotChangeMedia> workerMedia = media.workerMedia();
    const std::unique_ptr<ExactImageSource> images = workerMedia ? workerMedia->makeExactImageSource() : nullptr;
    for (size_t i = first; i < end; ++i) {
      if (isCancelled() || pass.hasError()) return;
      std::optional<QBShotChangeDetectorSample> sample;
      std::optional<Error> failure;
      MediaTime actual = MediaTime::invalid();
      // Without worker media or an image source the image is null and no failure is set, so the
      // pass ends with coarseSampleFailedError instead of skipping the samples.
      const QImage image = images ? images->imageAtTime(times[i].time, &actual, &failure) : QImage();
      if (!image.isNull()) {
        Signature signature{};
        if (fillSignatureFromImage(&signature, image)) {
          sample = QBShotChangeDetectorSample{signature, times[i].frameIndex,
                                              actual.isNumeric() ? actual : times[i].time};
          // An error reported along with a usable image does not count.
          failure.reset();
        } else {
          failure = coarseSignatureFailedError();
        }
      } else if (!failure) {
        failure = coarseSampleFailedError();
      }
      {
        // Counting and reporting under one lock keeps the reported fractions rising. With 10 of 40
        // samples done, the progress is 0.25 * 0.35 = 0.0875.
        std::lock_guard guard(pass.lock);
        sampleSlots[i] = std::move(sample);
        pass.recordLocked(failure);
        ++pass.completed;
        reportProgress(progress, double(pass.completed) / double(n) * kCoarseShare);
      }
      if (failure) return;
    }
  });

  if (isCancelled()) {
    *error = cancelledError();
    return std::nullopt;
  }
  if (pass.firstError) {
    *error = pass.firstError;
    return std::nullopt;
  }
  // One thread from here on: the statistics need no lock against the workers, which have ended.
  std::lock_guard guard(statsLock_);
  // Points into sampleSlots, which no longer changes size, so the pointer stays valid from one
  // round to the next.
  const QBShotChangeDetectorSample* previous = nullptr;
  for (const auto& slot : sampleSlots) {
    if (!slot) continue;
    ++statistics_.coarseSampleCount;
    if (previous) {
      const double score = scoreBetweenSignatures(previous->signature, slot->signature);
      ++statistics_.comparisonCount;
      // averageScore gathers a plain sum here, in step with comparisonCount.
      statistics_.averageScore += score;
      statistics_.maximumScore = std::max(statistics_.maximumScore, score);
      // The change lies somewhere between the two samples, so both ends are kept. Neighbouring
      // intervals can share an end, such as 20 to 40 and 40 to 60.
      if (score >= kCoarseIntervalScore)
        intervals.push_back({previous->frameIndex, slot->frameIndex, score, previous->presentationTime,
                             slot->presentationTime});
    }
    previous = &*slot;
  }
  return intervals;
}

std::optional<std::vector<QBShotChangeDetectorCandidate>> QBShotChangeDetector::refinedCandidates(
    ShotChangeMedia& media, const VideoTrackFacts& track,
    const std::vector<QBShotChangeDetectorCandidateInterval>& intervals, const MediaTime& duration,
    const ProgressBlock& progress, std::optional<Error>* error) {
  reportStatus(1, 0);
  // With nothing to refine no worker runs, so the progress is brought to its end here.
  if (intervals.empty()) {
    reportProgress(progress, 1.0);
    return std::vector<QBShotChangeDetectorCandidate>{};
  }
  const size_t n = intervals.size();
  const int workers = detectionWorkerCount();
  // Each worker appends to its own list without the lock. As the chunks are contiguous, joining
  // the lists by worker number restores the order of the intervals.
  std::vector<std::vector<QBShotChangeDetectorCandidate>> results(static_cast<size_t>(workers));
  // The distinct frames found so far, guarded by pass.lock. Windows are widened and can overlap,
  // so two of them may find the same frame; the set counts it once in the status.
  std::set<int64_t> confirmed;
  PassState pass;

  runWorkers(workers, [&](int worker) {
    const auto [first, end] = chunkOf(n, workers, worker);
    if (first >= end) return;
    const std::shared_ptr<ShotChangeMedia> workerMedia = media.workerMedia();
    // Unlike the coarse pass, a worker without media of its own falls back to the shared one, and
    // to the caller's track if its media names none.
    ShotChangeMedia& source = workerMedia ? *workerMedia : media;
    const VideoTrackFacts workerTrack = source.firstVideoTrack().value_or(track);
    for (size_t i = first; i < end; ++i) {
      if (isCancelled() || pass.hasError()) return;
      std::optional<Error> failure;
      // Decoding runs outside the lock, so the workers hold each other up only while they record
      // results.
      const auto window = refinedWindowCandidates(source, workerTrack, intervals[i], duration, &failure);
      if (!window) {
        std::lock_guard guard(pass.lock);
        pass.recordLocked(failure ? failure : refinementFailedError());
        return;
      }
      std::vector<QBShotChangeDetectorCandidate>& own = results[size_t(worker)];
      own.insert(own.end(), window->begin(), window->end());
      std::lock_guard guard(pass.lock);
      for (const QBShotChangeDetectorCandidate& candidate : *window) {
        if (candidate.frameIndex >= 0 && confirmed.insert(candidate.frameIndex).second)
          reportStatus(1, int64_t(confirmed.size()));
      }
      ++pass.completed;
      // With 3 of 6 intervals done this is 0.35 + 0.65 * 0.5 = 0.675.
      reportProgress(progress, kCoarseShare + (1.0 - kCoarseShare) * double(pass.completed) / double(n));
    }
  });

  if (isCancelled()) {
    *error = cancelledError();
    return std::nullopt;
  }
  if (pass.firstError) {
    *error = pass.firstError;
    return std::nullopt;
  }
  std::vector<QBShotChangeDetectorCandidate> joined;
  // The set above serves the status count alone: a frame found in two overlapping windows is in
  // this list twice.
  for (const auto& own : results) joined.insert(joined.end(), own.begin(), own.end());
  return joined;
}

std::optional<std::vector<QBShotChangeDetectorCandidate>> QBShotChangeDetector::refinedWindowCandidates(
    ShotChangeMedia& media, const VideoTrackFacts& track, const QBShotChangeDetectorCandidateInterval& interval,
    const MediaTime& duration, std::optional<Error>* error) {
  {
    std::lock_guard guard(statsLock_);
    ++statistics_.refinedWindowCount;
  }
  const double rate = usableRate(track);
  const int64_t wholeRate = std::max<int64_t>(1, std::llround(rate));
  // One frame at the rate rounded to a whole number, so 29.97 counts as 1/30 second.
  const MediaTime frame = MediaTime::make(1, int32_t(std::min<int64_t>(wholeRate, INT32_MAX)));
  MediaTime start = interval.startTime;
  MediaTime end = interval.endTime;
  // The first frame read has no predecessor and gets no score, so the window starts before the
  // interval. At 25 frames per second an interval from 0.8 to 1.6 seconds becomes 0.72 to 1.76,
  // held within zero and the duration.
  if (start.isNumeric()) start = MediaTime::subtract(start, MediaTime::multiply(frame, 2));
  if (end.isNumeric()) end = MediaTime::add(end, MediaTime::multiply(frame, 4));
  if (start.isNumeric() && start.value < 0) start = MediaTime::zero();
  if (end.isNumeric() && duration.isNumeric() && MediaTime::compare(end, duration) > 0) end = duration;

  std::vector<QBShotChangeDetectorCandidate> candidates;
  // Brightness and neighbour scores are kept for frames below the threshold too, because the
  // vetting at the end gets them along with the candidates.
  BrightnessByFrame brightness;
  AdjacentScoreByFrame adjacent;
  Signature previous{};
  bool hasPrevious = false;
  const bool ok = enumerateFrames(
      media, track, MediaTimeRange::fromStartToEnd(start, end),
      [&](int64_t frameIndex, const ARGBBufferView& buffer, const MediaTime& time) {
        Signature signature{};
        // A frame that yields no signature is passed over; the next one is compared with the last
        // that did. Its index is still used up, since enumerateFrames does the counting.
        if (!fillSignatureFromARGBBuffer(&signature, buffer)) return true;
        brightness[frameIndex] = meanBrightnessForSignature(signature);
        // The statistics are shared by the windows of all workers, while the maps and `previous`
        // belong to this call.
        std::lock_guard guard(statsLock_);
        ++statistics_.frameCount;
        ++statistics_.refinedFrameCount;
        if (hasPrevious) {
          const double score = scoreBetweenSignatures(signature, previous);
          adjacent[frameIndex] = score;
          ++statistics_.comparisonCount;
          statistics_.averageScore += score;
          statistics_.maximumScore = std::max(statistics_.maximumScore, score);
          if (score >= kCandidateScore) candidates.push_back({frameIndex, score, time});
        }
        previous = signature;
        hasPrevious = true;
        return true;
      },
      error);
  if (!ok) return std::nullopt;
  return vettedWindowCandidates(candidates, brightness, adjacent);
}

// Hands the frames of `range` to `handler` in reading order and returns true at the end of the
// data or when the handler asks to stop. On false, `error` is set.
bool QBShotChangeDetector::enumerateFrames(ShotChangeMedia& media, const VideoTrackFacts& track,
                                           const MediaTimeRange& range, const FrameHandler& handler,
                                           std::optional<Error>* error) {
  const bool rangeUsable = range.start.isValid() && range.start.isNumeric() && range.duration.isNumeric() &&
                           range.duration.value >= 0;
  FrameReaderStart start = media.startFrameReader(rangeUsable ? range : MediaTimeRange{}, decoderThreads());
  switch (start.failure) {
    case FrameReaderStart::Failure::None: break;
    case FrameReaderStart::Failure::NotCreated:
      *error = start.error ? start.error : refinementReaderNotCreatedError();
      return false;
    case FrameReaderStart::Failure::OutputNotAttached: *error = refinementOutputNotAttachedError(); return false;
    case FrameReaderStart::Failure::NotStarted:
      *error = start.error ? start.error : refinementReadingNotStartedError();
      return false;
  }
  FrameReader& reader = *start.reader;
  // Listed while it is read, so that a cancel ends a read that waits for the decoder.
  noteReader(&reader, true);
  // Takes the reader off the list on every way out. It is declared after `start`, so it is
  // destroyed first, while the reader still exists.
  struct Unlisted {
    QBShotChangeDetector& detector;
    FrameReader* reader;
    ~Unlisted() { detector.noteReader(reader, false); }
  } unlisted{*this, &reader};
  int64_t frameIndex = 0;
  if (rangeUsable) {
    const double startSeconds = range.start.seconds();
    // The index is worked out once from the nominal rate, as for the coarse samples, and then
    // counted up: a start at 0.72 seconds and 25 frames per second gives 18. An unusable range
    // counts from 0.
    if (std::isfinite(startSeconds) && startSeconds >= 0) frameIndex = std::llround(startSeconds * usableRate(track));
  }
  ReaderFrame frame;
  while (!isCancelled()) {
    // False means either the end of the data or a failure; reader.failed() tells them apart after
    // the loop.
    if (!reader.nextFrame(&frame)) break;
    if (!handler(frameIndex, frame.buffer, frame.presentationTime)) break;
    ++frameIndex;
  }
  // Tested before the failure, so that a read broken off by a cancel is reported as cancelled and
  // not as a decoding error.
  if (isCancelled()) {
    reader.cancel();
    *error = cancelledError();
    return false;
  }
  if (reader.failed()) {
    *error = reader.error() ? reader.error() : refinementFailedError();
    return false;
  }
  return true;
}
