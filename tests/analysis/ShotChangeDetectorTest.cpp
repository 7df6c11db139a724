/*
 * Runs the shot change detector, whole and step by step, over generated video with known cuts, and
 * checks the frames found, the errors, the progress and the list kept in AppState. A test builds a
 * media object, hands it to a detector and lets the callbacks write into a local RunRecord while
 * it polls with waitUntil. Callbacks arrive through the main queue, so checks that nothing more
 * arrives come after a drain. Tests of cancel, timeout and teardown first hold a reader or an
 * image request at a chosen frame, so that the event meets the run at a known point.
 */
#include "FakeShotChangeMedia.h"
#include "support/TestSupport.h"
#include "analysis/QBShotChangeDetector.h"
#include "analysis/ShotChangesController.h"
#include "analysis/ShotSignatureStore.h"
#include "state/AppState.h"
#include "state/StateResets.h"
#include "platform/system/MainQueue.h"
#include "platform/system/OwnedThread.h"

#include <gtest/gtest.h>

#include <QObject>
#include <cmath>

using namespace shotchange;
using Failure = FrameReaderStart::Failure;

// Freed memory is filled, so that a read of a destroyed object inside a library the sanitizer does
// not instrument (a guard made from a dangling pointer in Qt, say) fails at once instead of
// reading what happened to be left there. The environment's own options are added to these.
extern "C" const char* __asan_default_options() { return "max_free_fill_size=4096:free_fill_byte=255"; }

namespace {

// Cuts at frames 60 and 130 of the fake's 250.
QRgb twoCuts(int64_t frame) {
  // The bounds are exclusive: frame 60 is the first of the second shot and 130 the first of the
  // third, and those first frames are what the tests expect as cuts. All three channels change at
  // both cuts.
  if (frame < 60) return qRgb(32, 48, 112);
  if (frame < 130) return qRgb(128, 96, 32);
  return qRgb(32, 112, 64);
}

// What one run reported, in the order the main thread saw it.
struct RunRecord {
  // A count and not a flag, so that a completion delivered twice shows up in the tests.
  int completions = 0;
  // Absent when a run fails or is cancelled during a pass, an empty vector when it finished and
  // found no cut. The tests tell the two apart.
  std::optional<std::vector<qint64>> frames;
  std::optional<ShotChangeError> error;
  std::vector<double> progress;
  std::vector<std::pair<int, int64_t>> statuses;

  // The three blocks capture this, so the record has to stay alive and in place until the last
  // block of the run has been called.
  QBShotChangeDetector::ProgressBlock progressBlock() {
    return [this](double v) { progress.push_back(v); };
  }
  QBShotChangeDetector::StatusBlock statusBlock() {
    return [this](int phase, int64_t count) { statuses.emplace_back(phase, count); };
  }
  QBShotChangeDetector::CompletionBlock completionBlock() {
    // A later call overwrites what an earlier one stored. The count has to be checked along with
    // the frames and the error to know that they come from a single completion.
    return [this](const std::optional<std::vector<qint64>>& f, const std::optional<ShotChangeError>& e) {
      ++completions;
      frames = f;
      error = e;
    };
  }
  // Returns at the first completion. A second one still in the queue is not seen here, so tests
  // that expect exactly one drain the queue or wait for the run to end before they count.
  bool waitForCompletion() {
    return testsupport::waitUntil([this] { return completions > 0; });
  }
};

// Runs every block posted to the main thread so far.
void drainMainQueue() {
  bool done = false;
  // The marker goes in behind the blocks already posted, and the queue's order makes its turn the
  // proof that they have run. The wait keeps the captured local alive until then.
  MainQueue::post([&] { done = true; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
}

// Waits until a single-pass run over the fake's 250 frames holds one reader at the latch and every
// other worker's reader has come and gone.
bool waitUntilOnlyTheHeldReaderIsOpen(const FakeShotChangeMedia& m) {
  int workers = 0;
  // Repeats the split over 250 slots and counts just the ranges that hold a slot, as an empty one
  // gives no reader to wait for. The 250 has to match the media's frame count.
  for (const SlotRange& range : workerSlotRanges(250, QBShotChangeDetector::detectionWorkerCount()))
    workers += range.start < range.end ? 1 : 0;
  // One open reader is not proof enough: a worker that has yet to open its reader looks the same
  // as one that is done. The count of closed readers tells them apart; with 12 workers, 11 must
  // have closed.
  return testsupport::waitUntil([&] {
    return m.stalledReaders.load() > 0 && m.openReaders.load() == 1 && m.closedReaders.load() == workers - 1;
  });
}

// Waits until nothing but the test holds the media: the run's thread has ended and posted its last block.
void waitForRunToEnd(const std::shared_ptr<FakeShotChangeMedia>& media) {
  // The caller must hold exactly one reference; a second copy in the test would keep the count
  // above 1 for good. The drain comes afterwards because the run's last block can still be queued
  // when its reference goes.
  ASSERT_TRUE(testsupport::waitUntil([&] { return media.use_count() == 1; }));
  drainMainQueue();
}

class ShotChangeDetectorTest : public ::testing::Test {
 protected:
  // The subtype picks the path. With "apcn" the run takes coarse samples and refines windows
  // around them; without it the h264 media has dependent samples and is read in a single pass.
  std::shared_ptr<FakeShotChangeMedia> media(bool intra) {
    auto m = std::make_shared<FakeShotChangeMedia>();
    m->colour = twoCuts;
    if (intra) m->mediaSubtype = QStringLiteral("apcn");
    return m;
  }
  // The blocks point into the record, so it has to outlive what the run still delivers.
  void start(const std::shared_ptr<QBShotChangeDetector>& detector, const std::shared_ptr<FakeShotChangeMedia>& m,
             RunRecord& record) {
    detector->detectShotChangesInMedia(m, record.progressBlock(), record.statusBlock(), record.completionBlock());
  }

  // Built anew for each test but shared by the cases a test loops over, so the list one case
  // leaves is what the next one starts with.
  AppState state_;
};

TEST(ShotChangeDetectorSizing, WorkersAndDecoderThreadsFollowTheProcessorCount) {
  struct Case {
    int processors;
    int workers;
    int decoderThreads;
  } cases[] = {{1, 4, 1}, {2, 4, 1}, {6, 4, 2}, {7, 5, 2}, {8, 6, 2}, {13, 11, 2}, {14, 12, 2}, {64, 12, 6}};
  for (const Case& c : cases) {
    const int workers = QBShotChangeDetector::detectionWorkerCountForProcessors(c.processors);
    EXPECT_EQ(workers, c.workers) << c.processors;
    EXPECT_EQ(QBShotChangeDetector::decoderThreadCountForProcessors(c.processors, workers), c.decoderThreads)
        << c.processors;
  }
}

TEST_F(ShotChangeDetectorTest, PathChoiceTrustsKnownCodesAndOtherwiseScansUntilADependentSample) {
  struct Case {
    const char* name;
    QString subtype;
    QString codec;
    bool keyFramesOnly;
    bool scanFails;
    bool cancelled;
    bool intra;
    // Shows how far the scan went: 0 when the answer came without reading a sample, 2 when it
    // stopped at the first dependent sample, which the fake puts second, and 250 when it had to
    // read the whole file.
    int sampleReads;
  } cases[] = {
      {"ProRes code", "apcn", "prores", false, false, false, true, 0},
      {"DV code with its blank", "dvc ", "dvvideo", false, false, false, true, 0},
      {"Photo JPEG code", "jpeg", "mjpeg", false, false, false, true, 0},
      {"MJPEG without a code", "", "mjpeg", false, false, false, true, 0},
      {"H.264: the second sample depends on others", "avc1", "h264", false, false, false, false, 2},
      {"every sample a key frame", "avc1", "h264", true, false, false, true, 250},
      {"the scan cannot start", "avc1", "h264", false, true, false, true, 0},
      {"already cancelled", "avc1", "h264", false, false, true, true, 0},
  };
  for (const Case& c : cases) {
    auto m = media(false);
    m->mediaSubtype = c.subtype;
    m->codecName = c.codec;
    m->samplesAreKeyFrames = c.keyFramesOnly;
    m->sampleScanFails = c.scanFails;
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    // A cancel before the question gives the same answer as a scan that cannot start: intra, with
    // no sample read.
    if (c.cancelled) detector->cancel();
    // Called directly and not through a run, so the number of samples read can be checked as soon
    // as the call returns.
    EXPECT_EQ(detector->videoTrackIsIntraOnly(*m->firstVideoTrack(), *m), c.intra) << c.name;
    EXPECT_EQ(m->sampleReads.load(), c.sampleReads) << c.name;
  }
}

TEST_F(ShotChangeDetectorTest, BothPathsFindTheCutsReportInOrderAndSetTheList) {
  for (bool intra : {true, false}) {
    SCOPED_TRACE(intra ? "intra-frame passes" : "single pass");
    auto m = media(intra);
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    RunRecord record;
    start(detector, m, record);
    ASSERT_TRUE(record.waitForCompletion());
    // The wait above ends at the first completion; draining gives a second one the chance to
    // appear before the count is checked.
    drainMainQueue();
    EXPECT_FALSE(record.error) << record.error->message.toStdString();
    EXPECT_EQ(record.frames, (std::vector<qint64>{60, 130}));
    EXPECT_EQ(state_.shotChangeFrames(), (std::vector<qint64>{60, 130}));
    EXPECT_EQ(record.completions, 1);
    ASSERT_FALSE(record.progress.empty());
    // Equal neighbours pass this check; what it rules out is progress going backwards, which
    // workers reporting in parallel could cause.
    EXPECT_TRUE(std::is_sorted(record.progress.begin(), record.progress.end()));
    EXPECT_EQ(record.progress.back(), 1.0);
    ASSERT_FALSE(record.statuses.empty());
    // The first status is phase 0 with nothing counted, the last is phase 1 with a count equal to
    // the two cuts.
    EXPECT_EQ(record.statuses.front(), std::make_pair(0, int64_t(0)));
    EXPECT_EQ(record.statuses.back(), std::make_pair(1, int64_t(2)));
    // These figures are asked of both paths alike, so the single pass has to keep the same tallies
    // of samples and windows as the coarse and refine passes.
    const auto stats = detector->statistics();
    EXPECT_EQ(stats.acceptedCutCount, 2);
    EXPECT_EQ(stats.coarseSampleCount, 13);  // frames 0, 20, ... 240
    EXPECT_EQ(stats.refinedWindowCount, 2);
    EXPECT_GT(stats.maximumScore, stats.averageScore);
    EXPECT_FALSE(detector->isWatchdogRunning());
    if (intra) {
      EXPECT_EQ(m->sampleReads.load(), 0);
    }
  }
}

TEST_F(ShotChangeDetectorTest, NoCutNoVideoAndNoCompletion) {
  struct Case {
    const char* name;
    bool hasVideo;
    bool cuts;
  } cases[] = {{"a single shot", true, false}, {"no video track", false, false}};
  for (const Case& c : cases) {
    auto m = media(false);
    m->hasVideo = c.hasVideo;
    m->colour = [](int64_t) { return qRgb(200, 10, 10); };
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    RunRecord record;
    start(detector, m, record);
    ASSERT_TRUE(record.waitForCompletion()) << c.name;
    EXPECT_FALSE(record.error) << c.name;
    EXPECT_EQ(record.frames, std::vector<qint64>{}) << c.name;
    // The receiver gets an empty list but the state gets one marker entry. That keeps "searched
    // and found none" apart from the empty list that a failed or cancelled run leaves.
    EXPECT_EQ(state_.shotChangeFrames(), std::vector<qint64>{QBShotChangeDetector::kNoShotChangesMarker}) << c.name;
  }

  // Without a completion nothing is loaded and nothing is reported.
  auto m = media(true);
  auto detector = std::make_shared<QBShotChangeDetector>(state_);
  RunRecord record;
  detector->detectShotChangesInMedia(m, record.progressBlock(), record.statusBlock(), {});
  // With no completion to wait for, the drain takes its place: a block posted during the call has
  // run by the time it returns.
  drainMainQueue();
  EXPECT_EQ(m->loads.load(), 0);
  EXPECT_TRUE(record.progress.empty());
  EXPECT_FALSE(detector->isWatchdogRunning());
}

TEST_F(ShotChangeDetectorTest, FailuresCompleteOnceWithTheirErrorAndEmptyTheList) {
  // Stands for an error supplied by the media. Where a case sets it, it has to reach the receiver
  // unchanged; where the media gives none, the detector's own error for that step is expected.
  const ShotChangeError mediaFailure{kMediaErrorDomain, -11821, QStringLiteral("The video could not be decoded")};
  struct Case {
    const char* name;
    // Decides which pass meets the failure. The coarse pass asks for single images, so on an intra
    // file a reader failure first shows in a refine window. Frame 100 is a coarse sample, being a
    // multiple of 20, and lies outside the windows around both cuts.
    bool intra;
    std::function<void(FakeShotChangeMedia&)> setUp;
    ShotChangeError expected;
  } cases[] = {
      {"a key without an error of its own", false, [](FakeShotChangeMedia& m) { m.failingKey = "duration"; },
       assetKeyNotLoadedError("duration")},
      {"a key with the asset's error", false,
       [&](FakeShotChangeMedia& m) {
         m.failingKey = "tracks";
         m.keyError = mediaFailure;
       },
       mediaFailure},
      {"reader not created", false, [](FakeShotChangeMedia& m) { m.readerFailure = Failure::NotCreated; },
       refinementReaderNotCreatedError()},
      {"output not attached", false, [](FakeShotChangeMedia& m) { m.readerFailure = Failure::OutputNotAttached; },
       refinementOutputNotAttachedError()},
      {"reading not started", false, [](FakeShotChangeMedia& m) { m.readerFailure = Failure::NotStarted; },
       refinementReadingNotStartedError()},
      {"reading not started, with the media's error", false,
       [&](FakeShotChangeMedia& m) {
         m.readerFailure = Failure::NotStarted;
         m.readerError = mediaFailure;
       },
       mediaFailure},
      {"a reader failing without an error", false, [](FakeShotChangeMedia& m) { m.failAtFrame = 100; },
       refinementFailedError()},
      {"a reader failing with the media's error", false,
       [&](FakeShotChangeMedia& m) {
         m.failAtFrame = 100;
         m.failError = mediaFailure;
       },
       mediaFailure},
      {"a refine window failing", true, [](FakeShotChangeMedia& m) { m.readerFailure = Failure::NotStarted; },
       refinementReadingNotStartedError()},
      {"a coarse sample without an image", true, [](FakeShotChangeMedia& m) { m.failAtFrame = 100; },
       coarseSampleFailedError()},
      {"a coarse sample with the media's error", true,
       [&](FakeShotChangeMedia& m) {
         m.failAtFrame = 100;
         m.failError = mediaFailure;
       },
       mediaFailure},
  };
  for (const Case& c : cases) {
    auto m = media(c.intra);
    c.setUp(*m);
    // A list left from before, so that the empty list checked at the end shows that the failed run
    // cleared it.
    state_.setShotChangeFrames(std::vector<qint64>{7});
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    RunRecord record;
    start(detector, m, record);
    ASSERT_TRUE(record.waitForCompletion()) << c.name;
    // Until the run's thread has ended it could still post a second completion, so the count is
    // checked after this.
    waitForRunToEnd(m);
    EXPECT_EQ(record.completions, 1) << c.name;
    ASSERT_TRUE(record.error) << c.name;
    EXPECT_EQ(*record.error, c.expected) << c.name << ": " << record.error->message.toStdString();
    EXPECT_FALSE(record.frames) << c.name;
    EXPECT_EQ(state_.shotChangeFrames(), std::vector<qint64>{}) << c.name;
  }
}

TEST_F(ShotChangeDetectorTest, CoarseSamplesAndRefineWindowsStayInsideTheFile) {
  auto m = media(true);
  auto detector = std::make_shared<QBShotChangeDetector>(state_);
  std::optional<ShotChangeError> error;
  const auto intervals = detector->coarseCandidateIntervals(*m, *m->firstVideoTrack(), m->duration(), {}, &error);
  ASSERT_TRUE(intervals);
  ASSERT_EQ(intervals->size(), 2u);
  // Samples stand 20 frames apart. Frame 60 already has the second colour, so the first cut shows
  // between samples 40 and 60; the cut at 130 shows between 120 and 140, hence the start at 120 /
  // 25 s for the second interval.
  EXPECT_EQ((*intervals)[0].startFrameIndex, 40);
  EXPECT_EQ((*intervals)[0].endFrameIndex, 60);
  EXPECT_EQ(MediaTime::compare((*intervals)[1].startTime, MediaTime::make(120, 25)), 0);
  EXPECT_EQ(detector->statistics().coarseSampleCount, 13);

  // No usable duration: no samples, no error.
  for (const MediaTime& duration : {MediaTime::zero(), MediaTime::invalid(), MediaTime::make(-5, 25)}) {
    const auto none = detector->coarseCandidateIntervals(*m, *m->firstVideoTrack(), duration, {}, &error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // The error variable is not reset between calls, so this also covers the successful call
    // above.
    EXPECT_FALSE(error);
  }

  // Windows run from 2 frames before the interval to 4 after it, inside the file.
  struct Case {
    int64_t start;
    int64_t end;
    int64_t firstFrame;
    // Exclusive, and held to the file's 250 frames: the interval 230 to 249 would end at 253 and
    // is cut to 250, while 0 to 20 would begin at -2 and begins at 0.
    int64_t endFrame;
  } cases[] = {{40, 60, 38, 64}, {0, 20, 0, 24}, {230, 249, 228, 250}};
  for (const Case& c : cases) {
    // The media collects ranges over its whole life, so the size before the call is needed to show
    // that one window asks for exactly one reader.
    const size_t before = m->requestedRanges().size();
    QBShotChangeDetectorCandidateInterval interval{c.start, c.end, 0.5, MediaTime::make(c.start, 25),
                                                   MediaTime::make(c.end, 25)};
    ASSERT_TRUE(detector->refinedWindowCandidates(*m, *m->firstVideoTrack(), interval, m->duration(), &error));
    const auto ranges = m->requestedRanges();
    ASSERT_EQ(ranges.size(), before + 1);
    EXPECT_EQ(MediaTime::compare(ranges.back().start, MediaTime::make(c.firstFrame, 25)), 0) << c.start;
    EXPECT_EQ(MediaTime::compare(ranges.back().end(), MediaTime::make(c.endFrame, 25)), 0) << c.start;
  }
}

TEST_F(ShotChangeDetectorTest, SinglePassRefusesOffGridFramesAndAStoreThatCannotBeMade) {
  struct Case {
    const char* name;
    std::function<void(FakeShotChangeMedia&)> setUp;
    ShotChangeError expected;
  } cases[] = {
      {"two frames 300/30000 s off a 1001/30000 s grid",
       [](FakeShotChangeMedia& m) {
         m.rate = 30;
         m.gridFrameDuration = MediaTime::make(1001, 30000);
         // A shift of 300 is 0.30 of a 1001-tick slot, beyond the quarter slot of 250.25 that
         // still counts as on the grid. Frames 100 and 200 carry it, which gives the 2 in the
         // expected error.
         m.frameTime = [](int64_t f) { return MediaTime::make(f * 1001 + (f == 100 || f == 200 ? 300 : 0), 30000); };
       },
       misalignedFramesError(2)},
      {"a grid too large to hold", [](FakeShotChangeMedia& m) { m.frameCount = INT64_MAX / 2; },
       signatureStoreNotAllocatedError()},
  };
  for (const Case& c : cases) {
    auto m = media(false);
    c.setUp(*m);
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    std::optional<ShotChangeError> error;
    // The pass is called directly with the media's own track facts, so its error is seen as it was
    // set, before a completion handles it.
    EXPECT_FALSE(detector->singlePassCandidates(*m, *m->firstVideoTrack(), m->duration(), {}, &error)) << c.name;
    EXPECT_EQ(error, c.expected) << c.name;
  }
  // Within a quarter frame of a slot is on the grid; with uneven spacing every frame is snapped.
  struct Spacing {
    // The values sit right at the limits: 250 is just under the quarter slot of 250.25, and 500
    // just under the half slot of 500.5, so a snapped frame still goes to its own slot and not to
    // the next.
    int64_t offset;  // in 1/30000 s, every 10th frame
    bool uneven;
    bool found;
  } spacings[] = {{250, false, true}, {500, false, false}, {500, true, true}};
  for (const Spacing& c : spacings) {
    auto m = media(false);
    m->rate = 30;
    m->gridFrameDuration = MediaTime::make(1001, 30000);
    // Moves frames 5, 15 and so on up to 245. The first frames of the shots, 60 and 130, keep
    // their exact times, so the expected cuts are the same for each spacing that is accepted.
    m->frameTime = [offset = c.offset](int64_t f) { return MediaTime::make(f * 1001 + (f % 10 == 5 ? offset : 0), 30000); };
    // Half the grid's frame length, which makes the detector take the spacing as uneven and snap
    // frames where it would otherwise refuse them.
    if (c.uneven) m->shortestFrameDuration = MediaTime::make(1001, 60000);
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    std::optional<ShotChangeError> error;
    const auto found = detector->singlePassCandidates(*m, *m->firstVideoTrack(), m->duration(), {}, &error);
    EXPECT_EQ(bool(found), c.found) << c.offset << " " << c.uneven;
    if (found) {
      std::vector<int64_t> frames;
      for (const auto& candidate : *found) frames.push_back(candidate.frameIndex);
      // The order in which candidates come back is not part of what is checked here, so they are
      // sorted before the comparison.
      std::sort(frames.begin(), frames.end());
      EXPECT_EQ(frames, (std::vector<int64_t>{60, 130})) << c.offset << " " << c.uneven;
    }
  }
}

TEST_F(ShotChangeDetectorTest, CancelInEachPassEndsWithCodeOneAndAnEmptyList) {
  struct Case {
    const char* name;
    bool intra;
    // Chosen so that just the named pass can reach it. Frame 59 is no multiple of 20, so the
    // coarse pass goes by without stopping, and the window from 38 to 64 around the cut at 60 then
    // reads it.
    int64_t latchFrame;
  } cases[] = {
      {"coarse pass", true, 100},   // a coarse sample
      {"refine pass", true, 59},    // inside the window of the cut at 60
      {"single pass", false, 100},  // a frame of the store
  };
  for (const Case& c : cases) {
    auto m = media(c.intra);
    m->stallAtFrame = c.latchFrame;
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    RunRecord record;
    start(detector, m, record);
    // Cancelling earlier could catch the run before the pass that the case is about.
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->stalledReaders.load() > 0; })) << c.name;
    detector->cancel();
    // Has to follow the cancel: released first, the run could read on and finish with its frames.
    // It is needed as well, because a held image request does not watch for a cancel and waits for
    // the release alone.
    m->release();
    ASSERT_TRUE(record.waitForCompletion()) << c.name;
    waitForRunToEnd(m);
    EXPECT_EQ(record.completions, 1) << c.name;
    EXPECT_EQ(record.error, cancelledError()) << c.name;
    EXPECT_EQ(record.error->message, "Simple hard-cut detection was cancelled.");
    EXPECT_FALSE(record.frames) << c.name;
    EXPECT_EQ(state_.shotChangeFrames(), std::vector<qint64>{}) << c.name;
  }
}

TEST_F(ShotChangeDetectorTest, CancelAfterThePassesKeepsTheFramesButEndsCancelled) {
  auto m = media(true);
  auto detector = std::make_shared<QBShotChangeDetector>(state_);
  std::optional<ShotChangeError> error;
  auto frames = detector->cutFramesForMedia(*m, {}, &error);
  ASSERT_FALSE(error);
  // Falls between the last pass and the completion. A whole run offers no point to hold it there,
  // so the two steps are called one by one.
  detector->cancel();
  RunRecord record;
  detector->completeRun(frames, error, record.completionBlock());
  ASSERT_TRUE(record.waitForCompletion());
  EXPECT_EQ(record.error, cancelledError());
  // Unlike a cancel during a pass, this one still hands the receiver the frames along with the
  // error. The error decides what happens to the list, which is emptied.
  EXPECT_EQ(record.frames, (std::vector<qint64>{60, 130}));
  EXPECT_EQ(state_.shotChangeFrames(), std::vector<qint64>{});
}

TEST_F(ShotChangeDetectorTest, WatchdogEndsAStalledRunAfterSixtySecondsWithoutProgress) {
  for (bool cancelledFirst : {false, true}) {
    SCOPED_TRACE(cancelledFirst ? "already cancelled" : "stalled");
    auto m = media(false);
    m->stallAtFrame = 100;
    // Atomic because the detector may read it from the run's threads while the test sets it.
    // Declared before the detector, so it is destroyed after it.
    std::atomic<double> clock{1000};
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    detector->setClock([&] { return clock.load(); });
    RunRecord record;
    start(detector, m, record);
    // Only the held reader is left: no progress from here on. The last came at 1000 s at the latest.
    // (A worker that has not opened its reader yet would still report progress, at the clock's new
    // time.)
    ASSERT_TRUE(waitUntilOnlyTheHeldReaderIsOpen(*m));
    // The checks below expect the run to be still open, so a cancel by itself must not end the
    // held read. The watchdog then ends the run, reporting the cancel and not a timeout.
    if (cancelledFirst) detector->cancel();
    // 59 seconds after the last progress at 1000, one short of the limit, so firing the watchdog
    // must change nothing. It is fired by hand to spare the test a real minute.
    clock = 1059;
    detector->fireStallWatchdog();
    drainMainQueue();
    EXPECT_EQ(record.completions, 0);
    EXPECT_TRUE(detector->isWatchdogRunning());
    // Exactly 60 seconds without progress: the limit itself already counts as stalled.
    clock = 1060;
    detector->fireStallWatchdog();
    ASSERT_TRUE(record.waitForCompletion());
    EXPECT_FALSE(detector->isWatchdogRunning());
    EXPECT_EQ(record.error, cancelledFirst ? cancelledError() : timedOutError());
    if (!cancelledFirst) {
      EXPECT_EQ(record.error->message, "Simple hard-cut detection timed out.");
    }
    // The timeout also sets the cancel flag, by which the run still held at the latch gives up
    // once it is released.
    EXPECT_TRUE(detector->isCancelled());
    EXPECT_EQ(state_.shotChangeFrames(), std::vector<qint64>{});
    // The abandoned run ends at its next check; its own completion is dropped.
    m->release();
    waitForRunToEnd(m);
    EXPECT_EQ(record.completions, 1);
    detector->fireStallWatchdog();  // stopped: nothing more
    drainMainQueue();
    EXPECT_EQ(record.completions, 1);
  }
}

TEST_F(ShotChangeDetectorTest, RunsThatNoLongerBelongToTheOpenFileLeaveTheListAlone) {
  // A run left behind when another file is opened.
  {
    auto m = media(false);
    m->stallAtFrame = 100;
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    // Registered as the state's current detector, as the steps below take it away again. The test
    // keeps its own reference, so clearing the state's does not destroy a detector that is still
    // reading.
    state_.setShotChangeDetector(detector);
    RunRecord record;
    start(detector, m, record);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->stalledReaders.load() > 0; }));
    // What opening a file does to the detection, then the new file's list arriving.
    state_.setShotChangeFrames(std::vector<qint64>{});
    // Makes the running detection stale. When it ends it has to report a cancel and leave the list
    // alone.
    state_.advanceShotChangeRunGeneration();
    state_.setShotChangeDetector(nullptr);
    // Values that the old run could not produce: had it still written to the list, there would be
    // 60 and 130 or nothing at all.
    state_.setShotChangeFrames(std::vector<qint64>{5, 9});
    m->release();
    ASSERT_TRUE(record.waitForCompletion());
    waitForRunToEnd(m);
    EXPECT_EQ(record.error, cancelledError());
    EXPECT_EQ(state_.shotChangeFrames(), (std::vector<qint64>{5, 9}));
  }
  // A run superseded by a newer one, which finishes first.
  {
    auto older = media(false);
    older->stallAtFrame = 100;
    auto olderDetector = std::make_shared<QBShotChangeDetector>(state_);
    RunRecord olderRecord;
    start(olderDetector, older, olderRecord);
    ASSERT_TRUE(testsupport::waitUntil([&] { return older->stalledReaders.load() > 0; }));
    auto newer = media(true);
    auto newerDetector = std::make_shared<QBShotChangeDetector>(state_);
    RunRecord newerRecord;
    // Nothing advances the generation by hand here; starting a second run on the same state has to
    // be enough to make the older one stale.
    start(newerDetector, newer, newerRecord);
    ASSERT_TRUE(newerRecord.waitForCompletion());
    EXPECT_EQ(state_.shotChangeFrames(), (std::vector<qint64>{60, 130}));
    older->release();
    ASSERT_TRUE(olderRecord.waitForCompletion());
    waitForRunToEnd(older);
    EXPECT_EQ(olderRecord.error, cancelledError());
    // Guards against the older run emptying the list, as a cancelled run does when it still
    // belongs to the open file.
    EXPECT_EQ(state_.shotChangeFrames(), (std::vector<qint64>{60, 130}));
  }
}

TEST_F(ShotChangeDetectorTest, ProgressIsClampedAndTwoCompletionRequestsCallOnce) {
  auto detector = std::make_shared<QBShotChangeDetector>(state_);
  std::vector<double> shown;
  // Values are held between 0 and 1, and a value that is not a number becomes 0. Each value is
  // treated by itself: 0.5 after 1.0 is passed on unchanged, so rising order is not enforced here.
  for (double v : {1.3, -0.2, std::nan(""), 0.5}) detector->reportProgress([&](double x) { shown.push_back(x); }, v);
  drainMainQueue();
  EXPECT_EQ(shown, (std::vector<double>{1.0, 0.0, 0.0, 0.5}));

  RunRecord record;
  detector->dispatchCompletionWithCutFrames(std::vector<qint64>{3}, std::nullopt, record.completionBlock());
  // The first request wins as a whole. This one must neither reach the receiver nor empty the
  // list, as its error otherwise would.
  detector->dispatchCompletionWithCutFrames(std::nullopt, timedOutError(), record.completionBlock());
  drainMainQueue();
  EXPECT_EQ(record.completions, 1);
  EXPECT_FALSE(record.error);
  EXPECT_EQ(state_.shotChangeFrames(), std::vector<qint64>{3});
}

// Letting go of a detector whose workers are reading (one of them held inside a read) cancels the
// run, stops the held read and joins every thread before the last reference is gone; the receiver
// hears of the end as a cancel, once.
TEST_F(ShotChangeDetectorTest, LettingGoOfARunningDetectorEndsItsThreadsAndReportsACancel) {
  struct Case {
    const char* name;
    bool intra;
    int64_t latchFrame;
  } cases[] = {
      {"refine pass", true, 59},
      {"single pass", false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = media(c.intra);
    m->stallAtFrame = c.latchFrame;  // never released: only the cancel ends that read
    // Taken after the media is made but before the run. The fake starts its thread only when asked
    // to load keys, so the count does not include it yet.
    const int threadsBefore = testsupport::processThreadCount();
    auto detector = std::make_shared<QBShotChangeDetector>(state_);
    RunRecord record;
    start(detector, m, record);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->stalledReaders.load() > 0; }));
    // Shows that threads were running at this point; without it the empty list after the reset
    // would prove nothing.
    EXPECT_FALSE(runningOwnedThreads().isEmpty());
    // Gives up the test's reference while a read is held. The destruction has to stop that read
    // and join the threads before this statement returns.
    detector.reset();
    // Nothing of the run is left once the reference is gone: no waiting here.
    EXPECT_EQ(runningOwnedThreads(), QStringList());
    // The workers' shared references to the media have to be gone as well as their threads.
    EXPECT_EQ(m.use_count(), 1);
    m.reset();  // joins the fake's own key-load thread
    // A thread just joined can stay listed by the system for a moment.
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::processThreadCount() == threadsBefore; }));
    // The completion can still be in the queue when the detector is destroyed, so it has to be
    // delivered without it.
    ASSERT_TRUE(record.waitForCompletion());
    drainMainQueue();
    EXPECT_EQ(record.completions, 1);
    EXPECT_EQ(record.error, cancelledError());
    EXPECT_FALSE(record.frames);
  }
}

// A run whose application state is destroyed while it reads delivers nothing afterwards, neither
// its completion nor the watchdog's, and touches nothing of the state that is gone.
TEST(ShotChangeDetectorReceiver, ARunOutlivingItsStateDeliversNothing) {
  for (bool byWatchdog : {false, true}) {
    SCOPED_TRACE(byWatchdog ? "the watchdog ends it" : "it ends by itself");
    // Held by pointer so that the test can destroy it in the middle of a run, while the detector
    // was given a reference to it.
    auto state = std::make_unique<AppState>();
    auto m = std::make_shared<FakeShotChangeMedia>();
    m->colour = twoCuts;
    m->stallAtFrame = 100;
    std::atomic<double> clock{1000};
    auto detector = std::make_shared<QBShotChangeDetector>(*state);
    detector->setClock([&] { return clock.load(); });
    RunRecord record;
    detector->detectShotChangesInMedia(m, record.progressBlock(), record.statusBlock(), record.completionBlock());
    // Nothing notes activity from here on.
    ASSERT_TRUE(waitUntilOnlyTheHeldReaderIsOpen(*m));
    state.reset();
    if (byWatchdog) {
      // 100 seconds after the last possible progress, well past the limit of 60. The latch stays
      // closed in this case, so the held read has to be ended by the detector's destruction below.
      clock = 1100;
      detector->fireStallWatchdog();
    } else {
      m->release();
      ASSERT_TRUE(testsupport::waitUntil([&] { return m.use_count() == 1; }));
    }
    drainMainQueue();
    detector.reset();
    // Destroying the detector can post a completion of its own, so the queue is drained again
    // before the count is checked.
    drainMainQueue();
    EXPECT_EQ(record.completions, 0);
    EXPECT_EQ(runningOwnedThreads(), QStringList());
  }
}

TEST(ShotChanges, StayAscendingAndReplaceTheNoneFoundMarker) {
  AppState state;
  ShotChangesController controller(state);
  int saves = 0;
  QObject::connect(&controller, &ShotChangesController::saveShotChangesRequested, [&] { ++saves; });
  auto detector = std::make_shared<QBShotChangeDetector>(state);
  detector->dispatchCompletionWithCutFrames(std::vector<qint64>{}, std::nullopt, {});
  drainMainQueue();
  EXPECT_EQ(state.shotChangeFrames(), std::vector<qint64>{-1});
  // The first added frame takes the place of the marker, which must not stay in the list beside
  // real frames.
  controller.addShotChangeAtFrame(50);
  controller.addShotChangeAtFrame(10);
  controller.addShotChangeAtFrame(50);  // already there
  EXPECT_EQ(state.shotChangeFrames(), (std::vector<qint64>{10, 50}));
  // The move carries 10 past 50, so the list has to be put in order again and the entry cannot
  // just be changed in place.
  controller.moveShotChangeFromFrame(10, 70);
  EXPECT_EQ(state.shotChangeFrames(), (std::vector<qint64>{50, 70}));
  controller.deleteShotChangeAtFrame(50);
  controller.deleteShotChangeAtFrame(999);  // not there
  EXPECT_EQ(state.shotChangeFrames(), (std::vector<qint64>{70}));
  // Two additions, one move and one deletion ask for a save. Adding 50 again and deleting the
  // absent 999 change nothing and ask for none.
  EXPECT_EQ(saves, 4);

  // A detector delivers one completion at most, so each further delivery in this test needs a new
  // one.
  auto failed = std::make_shared<QBShotChangeDetector>(state);
  // A starting text that no error gives, so that a callback that is not called can be told from
  // one called without an error.
  QString reported = "unset";
  // Frames and an error are given together: the error takes precedence, so the list ends up empty
  // and the frames are not stored.
  failed->dispatchCompletionWithCutFrames(std::vector<qint64>{5, 3}, cancelledError(),
                                          [&](const auto&, const std::optional<ShotChangeError>& error) {
                                            reported = error ? error->message : QString();
                                          });
  drainMainQueue();
  EXPECT_EQ(state.shotChangeFrames(), std::vector<qint64>{});
  EXPECT_EQ(reported, "Simple hard-cut detection was cancelled.");
  auto finished = std::make_shared<QBShotChangeDetector>(state);
  finished->dispatchCompletionWithCutFrames(std::vector<qint64>{5, 30}, std::nullopt, {});
  drainMainQueue();
  EXPECT_EQ(state.shotChangeFrames(), (std::vector<qint64>{5, 30}));
}

}  // namespace
