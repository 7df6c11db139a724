/*
 * Runs a shot-change detection from start to delivery. The main thread starts it, a detection
 * thread loads the media's keys and picks one of two search paths, and worker threads do the
 * decoding. Results go back through the main queue, where the first completion to arrive stores
 * the frames and later ones are dropped. A watchdog thread beside the run ends it when no activity
 * has been noted for too long. Cancelling sets one atomic flag and wakes whatever is waiting, so a
 * thread must register a wait under cancelLock_ before it blocks.
 */
#include "QBShotChangeDetector.h"

#include "analysis/ShotVetting.h"
#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "platform/system/MainQueue.h"

#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

Q_LOGGING_CATEGORY(lcShotChanges, "nivora.shotchanges", QtInfoMsg)

using namespace shotchange;

// The watchdog's timer: its thread wakes every 5 s until stopped. A fire stops it from the
// watchdog's own thread; the thread is joined on the main thread (the delivery, the next run, the
// destructor).
struct QBShotChangeDetector::StallTimer {
  std::mutex lock;
  std::condition_variable wake;
  bool stopped = false;

  // Takes the timer's lock, so the caller must not hold it already. Setting the flag under the
  // lock means the watchdog cannot miss the wake between testing the flag and going to sleep.
  void stop() {
    std::lock_guard guard(lock);
    stopped = true;
    wake.notify_all();
  }
};

// The key load a run waits for: done by the media's completion (on any thread, possibly after the
// run gave up on it), or given up by a cancel.
struct QBShotChangeDetector::KeyLoad {
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  bool abandoned = false;

  // Both flags can end up set when the load completes around a cancel; loadKeys then lets the
  // cancel win.
  void finish(bool byCancel) {
    std::lock_guard guard(lock);
    (byCancel ? abandoned : done) = true;
    wake.notify_all();
  }
};

QBShotChangeDetector::QBShotChangeDetector(AppState& ad)
    : ad_(ad), context_(&ad), runGeneration_(ad.shotChangeRunGeneration()) {}

QBShotChangeDetector::~QBShotChangeDetector() {
  // The order matters: the cancel wakes a detection thread that waits, so the join below can end,
  // and runCompletion_ is looked at only when no thread of the run is left.
  cancel();
  stopStallWatchdog();
  detection_.join();
  // The run's own completion can no longer reach it (its posts hold the detector weakly): its
  // receiver hears of the end as a cancel, as it would have from the run.
  if (runCompletion_ && !completionDelivered_) {
    MainQueue::post(context_, [completion = std::move(runCompletion_)] {
      completion(std::nullopt, std::optional<Error>(cancelledError()));
    });
  }
}

void QBShotChangeDetector::cancel() {
  // The flag is set before the lock is taken. loadKeys and noteReader test it under the same lock
  // when they register, so either this call finds their entry or they find the flag; a cancel
  // cannot slip between the two.
  cancelled_.store(true);
  std::lock_guard guard(cancelLock_);
  if (keyLoad_) keyLoad_->finish(true);
  for (FrameReader* reader : readers_) reader->cancel();
}

// The set holds plain pointers that cancel calls through, so a reader has to be taken out before
// it is destroyed.
void QBShotChangeDetector::noteReader(FrameReader* reader, bool reading) {
  std::lock_guard guard(cancelLock_);
  if (reading) {
    readers_.insert(reader);
    // A cancel that came just before the reader was listed still stops it.
    if (isCancelled()) reader->cancel();
  } else {
    readers_.erase(reader);
  }
}

// The set clock is called with handlerLock_ held, so it must not call setClock or report a status
// itself. The steady clock used otherwise does not jump when the system time is changed.
double QBShotChangeDetector::now() const {
  {
    std::lock_guard guard(handlerLock_);
    if (clock_) return clock_();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void QBShotChangeDetector::setClock(std::function<double()> clock) {
  std::lock_guard guard(handlerLock_);
  clock_ = std::move(clock);
}

void QBShotChangeDetector::noteActivity() { lastActivityTime_.store(now()); }

void QBShotChangeDetector::reportProgress(const ProgressBlock& progress, double value) {
  // Noted even without a progress block, because the watchdog depends on it.
  noteActivity();
  if (!progress) return;
  // NaN is caught first since clamp would let it through. A value of 1.2 is shown as 1.0.
  const double shown = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  MainQueue::post(context_, [progress, shown] { progress(shown); });
}

void QBShotChangeDetector::reportStatus(int phase, int64_t confirmedCount) {
  // The shared pointer keeps the handler alive for calls already posted, even if a new run
  // replaces statusHandler_ before they are made.
  std::shared_ptr<const StatusBlock> handler;
  {
    std::lock_guard guard(handlerLock_);
    handler = statusHandler_;
  }
  if (!handler || !*handler) return;
  MainQueue::post(context_, [handler, phase, confirmedCount] { (*handler)(phase, confirmedCount); });
}

QBShotChangeDetector::Statistics QBShotChangeDetector::statistics() const {
  std::lock_guard guard(statsLock_);
  return statistics_;
}

void QBShotChangeDetector::resetStatistics() {
  std::lock_guard guard(statsLock_);
  statistics_ = {};
}

void QBShotChangeDetector::detectShotChangesInAsset(MediaAssetPtr asset, ProgressBlock progress, StatusBlock status,
                                                    CompletionBlock completion) {
  detectShotChangesInMedia(makeShotChangeMedia(std::move(asset)), std::move(progress), std::move(status),
                           std::move(completion));
}

void QBShotChangeDetector::detectShotChangesInMedia(std::shared_ptr<ShotChangeMedia> media, ProgressBlock progress,
                                                    StatusBlock status, CompletionBlock completion) {
  // A run started earlier on this detector ends before the next one begins.
  if (detection_.joinable()) {
    cancel();
    detection_.join();
  }
  {
    std::lock_guard guard(handlerLock_);
    statusHandler_ = status ? std::make_shared<const StatusBlock>(std::move(status)) : nullptr;
  }
  // Cleared only after the earlier run has been joined; cleared sooner, that run would no longer
  // see its cancel and would carry on.
  cancelled_.store(false);
  resetStatistics();
  if (!completion) return;

  // From here to the watchdog's start the state of the new run is set up before any of its threads
  // exists, as those threads read part of it.
  completionDelivered_ = false;
  runCompletion_ = completion;
  runGeneration_ = ad_.advanceShotChangeRunGeneration();
  fileFrameDuration_ = ad_.currentFile() ? ad_.currentFile()->videoFrameDuration() : MediaTime::invalid();
  // Without this the watchdog would measure from zero or from an earlier run's last activity, and
  // could fire at its first step.
  noteActivity();
  startStallWatchdog(completion);
  // A missing media takes the normal delivery path too, so the completion arrives from the main
  // queue and the watchdog is stopped there.
  if (!media) {
    dispatchCompletionWithCutFrames(std::nullopt, mediaError(MediaError::make(MediaError::Unknown,
                                                                              QStringLiteral("No asset"))),
                                    completion);
    return;
  }
  // The detection gets a thread of its own: the workers it starts are never queued behind it.
  detection_ = OwnedThread(QStringLiteral("shot-change detection"),
                           [this, media = std::move(media), progress = std::move(progress), completion] {
                             run(media, progress, completion);
                           });
}

void QBShotChangeDetector::run(std::shared_ptr<ShotChangeMedia> media, const ProgressBlock& progress,
                               const CompletionBlock& completion) {
  const QStringList keys{QStringLiteral("tracks"), QStringLiteral("duration")};
  // False here means a cancel. A load that failed still counts as finished, and the loop below
  // finds it by asking for each key.
  if (!loadKeys(*media, keys)) {
    dispatchCompletionWithCutFrames(std::nullopt, cancelledError(), completion);
    return;
  }
  for (const QString& key : keys) {
    std::optional<Error> error;
    if (!media->isValueLoaded(key, &error)) {
      dispatchCompletionWithCutFrames(std::nullopt, error.value_or(assetKeyNotLoadedError(key)), completion);
      return;
    }
  }
  std::optional<Error> error;
  // An empty optional means failure with the error set, while an empty vector means that the
  // search found no cuts.
  std::optional<std::vector<qint64>> frames = cutFramesForMedia(*media, progress, &error);
  completeRun(std::move(frames), std::move(error), completion);
}

bool QBShotChangeDetector::loadKeys(ShotChangeMedia& media, const QStringList& keys) {
  auto load = std::make_shared<KeyLoad>();
  {
    std::lock_guard guard(cancelLock_);
    if (isCancelled()) return false;
    keyLoad_ = load;
  }
  // The media's completion may come after the run has given up waiting: it holds only the load.
  media.loadValuesAsynchronously(keys, [load] { load->finish(false); });
  bool loaded = false;
  {
    std::unique_lock lock(load->lock);
    // The condition is tested before sleeping, so a completion that ran inside the load call
    // itself is not missed.
    load->wake.wait(lock, [&] { return load->done || load->abandoned; });
    loaded = load->done && !load->abandoned;
  }
  std::lock_guard guard(cancelLock_);
  // Dropped under cancelLock_, so a later cancel does not signal a load nobody waits for.
  keyLoad_.reset();
  return loaded && !isCancelled();
}

std::optional<std::vector<qint64>> QBShotChangeDetector::cutFramesForMedia(ShotChangeMedia& media,
                                                                           const ProgressBlock& progress,
                                                                           std::optional<Error>* error) {
  if (isCancelled()) {
    *error = cancelledError();
    return std::nullopt;
  }
  const std::optional<VideoTrackFacts> track = media.firstVideoTrack();
  // Media without a video track succeeds with an empty list, which the delivery stores as the
  // no-cuts marker.
  if (!track) {
    reportProgress(progress, 1.0);
    return std::vector<qint64>{};
  }
  const MediaTime duration = media.duration();
  std::optional<std::vector<QBShotChangeDetectorCandidate>> candidates;
  // Intra-only video is sampled coarsely, and the second pass reads just the intervals the first
  // returned. If the first pass fails, candidates stays empty with the error already set, and the
  // second is skipped.
  if (videoTrackIsIntraOnly(*track, media)) {
    reportStatus(0, 0);
    const auto intervals = coarseCandidateIntervals(media, *track, duration, progress, error);
    if (intervals) candidates = refinedCandidates(media, *track, *intervals, duration, progress, error);
  } else {
    candidates = singlePassCandidates(media, *track, duration, progress, error);
  }
  if (!candidates) return std::nullopt;

  const MediaTime fileFrameDuration = fileFrameDuration_;
  // The gaps used while collapsing candidates are frame counts; the converter adapts them to the
  // open file's frame length, as noted when the run started.
  const CutFrameList cuts = cutFramesFromCandidates(
      std::move(*candidates),
      [fileFrameDuration](int64_t frames) { return qbtime::convertFramesForHighFrameRate(frames, fileFrameDuration); });
  {
    std::lock_guard guard(statsLock_);
    statistics_.rawCandidateCount = cuts.rawCandidateCount;
    // Turns the sum into a mean: a sum of 12 over 48 comparisons gives 0.25. With no comparisons
    // it is left alone, which avoids dividing by zero.
    if (statistics_.comparisonCount > 0) statistics_.averageScore /= double(statistics_.comparisonCount);
    statistics_.acceptedCutCount = cuts.acceptedCutCount;
  }
  reportProgress(progress, 1.0);
  return std::vector<qint64>(cuts.cutFrames.begin(), cuts.cutFrames.end());
}

void QBShotChangeDetector::completeRun(std::optional<std::vector<qint64>> cutFrames, std::optional<Error> error,
                                       CompletionBlock completion) {
  // A cancel that arrived after the passes had finished still ends the run as cancelled; the frames
  // found go to the completion all the same.
  if (!error && isCancelled()) error = cancelledError();
  dispatchCompletionWithCutFrames(std::move(cutFrames), std::move(error), std::move(completion));
}

void QBShotChangeDetector::startStallWatchdog(CompletionBlock completion) {
  stopStallWatchdog();
  auto timer = std::make_shared<StallTimer>();
  {
    std::lock_guard guard(watchdogLock_);
    stallTimer_ = timer;
    watchdogCompletion_ = std::move(completion);
  }
  // The thread shares ownership of the timer: fireStallWatchdog clears stallTimer_ while this loop
  // still needs the timer's lock.
  watchdog_ = OwnedThread(QStringLiteral("shot-change stall watchdog"), [this, timer] {
    std::unique_lock lock(timer->lock);
    for (;;) {
      // Returns true once the timer is stopped, and false when the interval has passed without
      // that.
      if (timer->wake.wait_for(lock, std::chrono::seconds(kWatchdogIntervalSeconds), [&] { return timer->stopped; }))
        return;
      // Released for the step, because a step that fires calls stop on this same timer, which
      // takes this lock.
      lock.unlock();
      fireStallWatchdog();
      lock.lock();
    }
  });
}

// Must not be called on the watchdog's own thread, which would then join itself. The join comes
// after watchdogLock_ is released, since a step in progress may need that lock to finish.
void QBShotChangeDetector::stopStallWatchdog() {
  std::shared_ptr<StallTimer> timer;
  {
    std::lock_guard guard(watchdogLock_);
    timer = std::move(stallTimer_);
    stallTimer_.reset();
  }
  if (timer) timer->stop();
  watchdog_.join();
}

bool QBShotChangeDetector::isWatchdogRunning() const {
  std::lock_guard guard(watchdogLock_);
  return bool(stallTimer_);
}

void QBShotChangeDetector::fireStallWatchdog() {
  // With the last activity at 100 s, a step at 159 s does nothing and one at 160 s fires. Because
  // steps come every 5 s, a stall can run somewhat past the limit before it is noticed.
  if (now() - lastActivityTime_.load() < kStallSeconds) return;
  CompletionBlock completion;
  {
    std::lock_guard guard(watchdogLock_);
    if (!stallTimer_) return;  // stopped in the meantime
    // Stopping and clearing the timer makes the watchdog fire once; its loop ends when it next
    // tests the flag.
    stallTimer_->stop();
    stallTimer_.reset();
    completion = watchdogCompletion_;
  }
  // The error is chosen before cancel is called. Tested afterwards, the flag would be set in
  // either case and a stall would look like a user's cancel.
  Error error = cancelledError();
  if (!isCancelled()) {
    qCInfo(lcShotChanges).noquote()
        << QStringLiteral("shot change detection stalled for %1 seconds, abandoning the run").arg(kStallSeconds, 0, 'f', 0);
    // The run is abandoned; its threads end at their next check, or at once where they wait.
    cancel();
    error = timedOutError();
  }
  dispatchCompletionWithCutFrames(std::nullopt, error, completion);
}

void QBShotChangeDetector::dispatchCompletionWithCutFrames(std::optional<std::vector<qint64>> cutFrames,
                                                           std::optional<Error> error, CompletionBlock completion) {
  // Held weakly: a detector let go of meanwhile has sent its receiver the cancel itself.
  std::weak_ptr<QBShotChangeDetector> weakSelf = weak_from_this();
  MainQueue::post(context_, [weakSelf, cutFrames = std::move(cutFrames), error = std::move(error),
                             completion = std::move(completion)]() mutable {
    if (const std::shared_ptr<QBShotChangeDetector> self = weakSelf.lock())
      self->deliverCompletion(std::move(cutFrames), std::move(error), completion);
  });
}

void QBShotChangeDetector::deliverCompletion(std::optional<std::vector<qint64>> cutFrames, std::optional<Error> error,
                                             const CompletionBlock& completion) {
  // The run and the watchdog may both have posted a completion; the second to arrive ends here.
  if (completionDelivered_) return;
  completionDelivered_ = true;
  runCompletion_ = nullptr;
  // This may join the very thread that posted this delivery. It does not block on the main thread,
  // because the watchdog only posts and does not wait for the result.
  stopStallWatchdog();
  if (ad_.shotChangeRunGeneration() != runGeneration_) {
    // Another file was opened or another run started: these frames belong to neither.
    error = cancelledError();
  } else if (error) {
    ad_.setShotChangeFrames(std::vector<qint64>{});
  } else if (cutFrames && !cutFrames->empty()) {
    ad_.setShotChangeFrames(*cutFrames);
  } else {
    // The marker keeps a search that found nothing apart from the empty list stored on an error.
    ad_.setShotChangeFrames(std::vector<qint64>{kNoShotChangesMarker});
  }
  // The completion gets the frames as the run found them, without the marker, and possibly
  // together with an error when a cancel came late.
  if (completion) completion(cutFrames, error);
}

int QBShotChangeDetector::detectionWorkerCountForProcessors(int processors) {
  // Clamping comes before the subtraction, so 2 processors still give 4 workers; 8 give 6 and 32
  // give 12.
  return std::clamp(processors, 6, 14) - 2;
}

int QBShotChangeDetector::detectionWorkerCount() {
  // hardware_concurrency may return 0 when the count is unknown; that becomes 1 here and ends up
  // as 4 workers.
  return detectionWorkerCountForProcessors(int(std::max(1u, std::thread::hardware_concurrency())));
}

int QBShotChangeDetector::decoderThreadCountForProcessors(int processors, int workers) {
  if (workers <= 0) return 1;
  // Divides rounding up: 16 processors over 12 workers is 27 / 12, so 2 threads each. The early
  // return above keeps a worker count of 0 out of the division.
  return std::max(1, (std::max(1, processors) + workers - 1) / workers);
}

int QBShotChangeDetector::decoderThreads() const {
  return decoderThreadCountForProcessors(int(std::max(1u, std::thread::hardware_concurrency())), detectionWorkerCount());
}

void QBShotChangeDetector::runWorkers(int workers, const std::function<void(int)>& work) {
  std::vector<OwnedThread> threads;
  threads.reserve(size_t(workers));
  // The threads refer to the caller's `work`, which holds because they are all joined before this
  // returns. One blocked worker therefore holds up the whole run until a cancel wakes it.
  for (int w = 0; w < workers; ++w)
    threads.emplace_back(QStringLiteral("shot-change worker"), [&work, w] { work(w); });
  for (OwnedThread& thread : threads) thread.join();
}
