#pragma once

#include "analysis/ShotChangeErrors.h"
#include "analysis/ShotChangeMedia.h"
#include "analysis/ShotSignature.h"
#include "analysis/ShotSignatureStore.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/OwnedThread.h"

#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class AppState;

// Finds the hard cuts of the open file's video and stores them as the application's shot-change
// frames. Made with make_shared on the main thread, one per run, and held by whoever started the
// run. The detector owns the run's threads (the detection, its workers, the stall watchdog): they
// hold it by neither a strong nor a weak reference, and its destructor cancels the run and joins
// them, so nothing of a run outlives its detector. Let go of a detector on the main thread only.
//
// Every block is called on the main thread; the completion once per run, and only while the
// application state the detector was made for still exists. A detector let go of before its run
// completed sends the completion as cancelled.
//
// Video whose frames are all self-contained pictures is searched in two passes (every 20th frame,
// then every frame of the spans that changed); other video is decoded once into a store of
// signatures that is searched in memory. Both fan out to detectionWorkerCount() workers.
class QBShotChangeDetector : public std::enable_shared_from_this<QBShotChangeDetector> {
 public:
  // The frames stored when a detection finds no cut: a single -1.
  static constexpr qint64 kNoShotChangesMarker = -1;
  static constexpr double kStallSeconds = 60;
  static constexpr int kWatchdogIntervalSeconds = 5;

  using Error = shotchange::ShotChangeError;
  using ProgressBlock = std::function<void(double value)>;
  // Phase 0 coarse sampling, 1 refinement; the distinct frames confirmed so far.
  using StatusBlock = std::function<void(int phase, int64_t confirmedCount)>;
  // The cut frames (none when the run failed before finding any) and the error, if any.
  using CompletionBlock =
      std::function<void(const std::optional<std::vector<qint64>>& cutFrames, const std::optional<Error>& error)>;

  struct Statistics {
    int64_t frameCount = 0;
    int64_t comparisonCount = 0;
    int64_t rawCandidateCount = 0;
    int64_t acceptedCutCount = 0;
    int64_t coarseSampleCount = 0;
    int64_t refinedFrameCount = 0;
    int64_t refinedWindowCount = 0;
    double averageScore = 0;  // a running sum during the run, divided by comparisonCount at its end
    double maximumScore = 0;
  };

  explicit QBShotChangeDetector(AppState& ad);
  ~QBShotChangeDetector();
  QBShotChangeDetector(const QBShotChangeDetector&) = delete;
  QBShotChangeDetector& operator=(const QBShotChangeDetector&) = delete;

  // On the main thread; returns at once. Without a completion nothing runs.
  void detectShotChangesInAsset(MediaAssetPtr asset, ProgressBlock progress, StatusBlock status,
                                CompletionBlock completion);
  void detectShotChangesInMedia(std::shared_ptr<shotchange::ShotChangeMedia> media, ProgressBlock progress,
                                StatusBlock status, CompletionBlock completion);

  // From any thread: the run ends at its next check, and a key load or a frame read it waits for
  // is given up at once.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

  // Posts the completion to the main thread, where the first request of a run wins: it stores the
  // frames as the application's (none on an error, the marker when no cut was found) and calls
  // `completion`. A run that no longer belongs to the open file (a file was opened, or another run
  // started since) completes as cancelled and leaves the stored frames alone.
  void dispatchCompletionWithCutFrames(std::optional<std::vector<qint64>> cutFrames, std::optional<Error> error,
                                       CompletionBlock completion);

  Statistics statistics() const;

  // The clock the watchdog reads, in seconds; a monotonic clock unless a test sets one.
  void setClock(std::function<double()> clock);
  // One watchdog step, as the watchdog's timer runs it every 5 s: ends the run with code 6 (or
  // code 1 when already cancelled) once 60 s have passed without activity.
  void fireStallWatchdog();
  bool isWatchdogRunning() const;

  // Workers for a processor count: 4 up to 6 processors, processors - 2 from 7 to 13, 12 from 14.
  static int detectionWorkerCountForProcessors(int processors);
  static int detectionWorkerCount();
  // The decoder threads each worker gets, so that the workers together may use every processor.
  static int decoderThreadCountForProcessors(int processors, int workers);

  // The path choice: true for video whose every frame is a self-contained picture.
  bool videoTrackIsIntraOnly(const shotchange::VideoTrackFacts& track, shotchange::ShotChangeMedia& media);

  // The passes; each returns nothing and sets `error` on a failure.
  std::optional<std::vector<shotchange::QBShotChangeDetectorCandidateInterval>> coarseCandidateIntervals(
      shotchange::ShotChangeMedia& media, const shotchange::VideoTrackFacts& track, const MediaTime& duration,
      const ProgressBlock& progress, std::optional<Error>* error);
  std::optional<std::vector<shotchange::QBShotChangeDetectorCandidate>> refinedCandidates(
      shotchange::ShotChangeMedia& media, const shotchange::VideoTrackFacts& track,
      const std::vector<shotchange::QBShotChangeDetectorCandidateInterval>& intervals, const MediaTime& duration,
      const ProgressBlock& progress, std::optional<Error>* error);
  std::optional<std::vector<shotchange::QBShotChangeDetectorCandidate>> refinedWindowCandidates(
      shotchange::ShotChangeMedia& media, const shotchange::VideoTrackFacts& track,
      const shotchange::QBShotChangeDetectorCandidateInterval& interval, const MediaTime& duration,
      std::optional<Error>* error);
  std::optional<std::vector<shotchange::QBShotChangeDetectorCandidate>> singlePassCandidates(
      shotchange::ShotChangeMedia& media, const shotchange::VideoTrackFacts& track, const MediaTime& duration,
      const ProgressBlock& progress, std::optional<Error>* error);
  static std::vector<shotchange::SlotRange> keyFrameSlotRanges(shotchange::ShotChangeMedia& media,
                                                               std::vector<shotchange::SlotRange> ranges,
                                                               int64_t gridLength, const MediaTime& trackStart,
                                                               const MediaTime& frameDuration);

  // Hands each frame of `range` to `handler` (frame index counted from the range start, pixels,
  // presentation time) until it answers false. False with `error` set on a failure or a cancel.
  using FrameHandler =
      std::function<bool(int64_t frameIndex, const shotchange::ARGBBufferView& buffer, const MediaTime& time)>;
  bool enumerateFrames(shotchange::ShotChangeMedia& media, const shotchange::VideoTrackFacts& track,
                       const MediaTimeRange& range, const FrameHandler& handler, std::optional<Error>* error);

  // The whole detection on the calling thread: the sorted cut frames, or nothing with `error` set.
  std::optional<std::vector<qint64>> cutFramesForMedia(shotchange::ShotChangeMedia& media,
                                                       const ProgressBlock& progress, std::optional<Error>* error);

  // The run's last step, on its thread: the result of cutFramesForMedia to the completion.
  void completeRun(std::optional<std::vector<qint64>> cutFrames, std::optional<Error> error,
                   CompletionBlock completion);

  // For the passes.
  void noteActivity();
  void reportProgress(const ProgressBlock& progress, double value);
  void reportStatus(int phase, int64_t confirmedCount);

 private:
  struct StallTimer;
  struct KeyLoad;

  void resetStatistics();
  void startStallWatchdog(CompletionBlock completion);
  void stopStallWatchdog();
  void deliverCompletion(std::optional<std::vector<qint64>> cutFrames, std::optional<Error> error,
                         const CompletionBlock& completion);
  // The detection thread's body: loads the keys, runs the passes and dispatches the completion.
  void run(std::shared_ptr<shotchange::ShotChangeMedia> media, const ProgressBlock& progress,
           const CompletionBlock& completion);
  // Waits on the detection thread for the keys; false when the run was cancelled first.
  bool loadKeys(shotchange::ShotChangeMedia& media, const QStringList& keys);
  // A reader the run reads from, so that a cancel stops a read that waits.
  void noteReader(shotchange::FrameReader* reader, bool reading);
  // Runs `work(w)` for each worker w on a thread of its own and waits for all of them.
  static void runWorkers(int workers, const std::function<void(int worker)>& work);
  int decoderThreads() const;
  double now() const;

  AppState& ad_;
  // Taken on the main thread when the detector is made: whatever the run posts there is dropped
  // once the state is gone.
  const QPointer<QObject> context_;
  std::atomic<bool> cancelled_{false};
  bool completionDelivered_ = false;  // main thread
  CompletionBlock runCompletion_;     // main thread: the running run's, until delivered
  OwnedThread detection_;
  std::atomic<double> lastActivityTime_{0};
  quint64 runGeneration_ = 0;  // main thread
  // The open file's frame length when the run started: the collapse gaps double at high rates.
  MediaTime fileFrameDuration_;

  mutable std::mutex statsLock_;
  Statistics statistics_;

  mutable std::mutex handlerLock_;
  std::shared_ptr<const StatusBlock> statusHandler_;
  std::function<double()> clock_;

  // What a cancel wakes: the key load waited for and the readers being read.
  std::mutex cancelLock_;
  std::shared_ptr<KeyLoad> keyLoad_;
  std::set<shotchange::FrameReader*> readers_;

  mutable std::mutex watchdogLock_;
  std::shared_ptr<StallTimer> stallTimer_;
  CompletionBlock watchdogCompletion_;
  OwnedThread watchdog_;  // started and joined on the main thread
};
