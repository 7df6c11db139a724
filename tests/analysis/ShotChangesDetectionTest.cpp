// Detection runs the controller starts: for a captioned file under the progress sheet, and for a
// first entry into captions mode through the settings panel's blocks; over generated frames.

#include "FakeShotChangeMedia.h"
#include "analysis/QBShotChangeDetector.h"
#include "ShotChangesFixture.h"
#include "cloud/OpenFileController.h"
#include "state/StateResets.h"
#include "support/LogCapture.h"

using namespace shotchangestest;
using shotchange::ShotChangeError;

namespace {

// Cuts at frames 60 and 130 of the fake's 250.
QRgb twoCuts(int64_t frame) {
  // Each colour is flat, and a cut is reported as the first frame of the new colour, so a full run
  // over this media gives the list {60, 130} that the tests below expect.
  if (frame < 60) return qRgb(32, 48, 112);
  if (frame < 130) return qRgb(128, 96, 32);
  return qRgb(32, 112, 64);
}

class ShotChangesDetectionTest : public ShotChangesFixture {
 protected:
  // The base SetUp has to come first, since it creates the controller and the caption engine that
  // load() uses. Each test then starts with caption pages, no shot-change list and captions mode,
  // the state in which a run starts and the timeline reloads afterwards.
  void SetUp() override {
    ShotChangesFixture::SetUp();
    media_ = std::make_shared<FakeShotChangeMedia>();
    media_->colour = twoCuts;
    media_->mediaSubtype = QStringLiteral("apcn");
    // The lambda captures this, not a copy of media_, and hands each run its own shared reference.
    // The use count is therefore 1 plus the references held by runs, which is what
    // waitForRunsToEnd() watches; a captured copy would keep it from reaching 1.
    controller_->setMediaSource([this](const QBFilePtr&) { return media_; });
    load(kTwoPages, std::nullopt);
    ad_.setCurrentMode(QBViewingModeCaptions);
  }
  void TearDown() override {
    // A stalled reader must be let go before the wait, or its run would keep the media and the
    // wait would fail. The base TearDown destroys the controller, so no run may still be going by
    // then.
    media_->release();
    waitForRunsToEnd();
    ShotChangesFixture::TearDown();
  }
  // Until only the test holds the media: every run's thread has ended, its blocks have run.
  void waitForRunsToEnd() {
    ASSERT_TRUE(runUntil([&] { return media_.use_count() == 1; }));
    clock_.advance(0);
  }
  bool sheetEnded(size_t i) {
    return runUntil([&] { return host_.sheets.size() > i && host_.sheets[i].endCode.has_value(); });
  }

  std::shared_ptr<FakeShotChangeMedia> media_;
};

}  // namespace

TEST_F(ShotChangesDetectionTest, ACaptionedFileWithoutShotChangesIsSearchedUnderTheSheet) {
  testsupport::LogCapture log;
  // A speed of 999 is planted here so that the check on page(0) after the run can tell a
  // recalculated value from one that was left alone.
  for (const QBCaptionPagePtr& p : *ad_.captionPages()) p->setCps(999);
  controller_->detectMissingShotChangesForCaptionedFile();
  ASSERT_EQ(host_.sheets.size(), 1u);
  ASSERT_TRUE(sheetEnded(0));
  EXPECT_EQ(host_.sheets[0].endCode, ShotChangesHost::kSheetEndedByCompletion);
  ASSERT_FALSE(host_.sheets[0].progress.empty());
  EXPECT_DOUBLE_EQ(host_.sheets[0].progress.back(), 100.0);
  EXPECT_EQ(frames(), (std::vector<qint64>{60, 130}));
  EXPECT_EQ(stored(), framesRecord({60, 130}));
  EXPECT_EQ(saves_, 1);
  // Reading speeds and statistics follow the new cuts.
  EXPECT_NE(page(0)->cps(), 999);
  EXPECT_TRUE(ad_.captionStats());
  EXPECT_EQ(timelineReloads_, 1);
  EXPECT_FALSE(ad_.shotChangeDetector());
  EXPECT_EQ(host_.failedAlerts, 0);
  EXPECT_TRUE(log.contains(QStringLiteral("shot changes cache miss for captioned file f1, running detection")));

  // The list is no longer empty: nothing more to detect.
  controller_->detectMissingShotChangesForCaptionedFile();
  EXPECT_EQ(host_.sheets.size(), 1u);
}

TEST_F(ShotChangesDetectionTest, NothingStartsWithoutPagesWithAListOrForAFileThatFailed) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
  } cases[] = {
      {"no caption pages", [&] { ad_.setCaptionPages(std::nullopt); }},
      {"the marker", [&] { ad_.setShotChangeFrames(std::vector<qint64>{-1}); }},
      {"frames", [&] { ad_.setShotChangeFrames(std::vector<qint64>{12}); }},
      {"a failed run", [&] { ad_.currentFile()->setShotChangeDetectionFailed(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading again in each round restores the pages and the absent list, so the one thing setUp
    // changes is the reason that no run starts. The marker row holds -1, which is no real frame
    // but still makes the list non-empty.
    load(kTwoPages, std::nullopt);
    c.setUp();
    controller_->detectMissingShotChangesForCaptionedFile();
    EXPECT_TRUE(host_.sheets.empty());
    EXPECT_FALSE(ad_.shotChangeDetector());
  }
}

TEST_F(ShotChangesDetectionTest, TheTimelineReloadsOnlyInTheEditorsWhenShown) {
  struct Case {
    QBViewingMode mode;
    bool hidden;
    int reloads;
  } cases[] = {{QBViewingModeCaptions, false, 1},
               {QBViewingModeTranscript, false, 1},
               {QBViewingModeCaptions, true, 0},
               {QBViewingModeFiles, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << (c.hidden ? " hidden" : " shown"));
    load(kTwoPages, std::nullopt);
    ad_.setCurrentMode(c.mode);
    host_.timelineHidden = c.hidden;
    // Earlier rounds leave their ended sheet behind. Without this clear, sheetEnded(0) would be
    // true at once and the reload count would be read before this round's run had finished.
    host_.sheets.clear();
    timelineReloads_ = 0;
    controller_->detectMissingShotChangesForCaptionedFile();
    ASSERT_TRUE(sheetEnded(0));
    EXPECT_EQ(timelineReloads_, c.reloads);
  }
}

TEST_F(ShotChangesDetectionTest, CancelLeavesTheListEmptyAndSaysNothing) {
  // Frame 40 lies before the first cut at 60, and waiting for a stalled reader makes sure that the
  // cancel arrives in the middle of a run.
  media_->stallAtFrame = 40;
  controller_->detectMissingShotChangesForCaptionedFile();
  ASSERT_TRUE(runUntil([&] { return media_->stalledReaders.load() > 0; }));
  host_.pressCancel(0);
  media_->release();
  waitForRunsToEnd();
  EXPECT_EQ(host_.sheets[0].endCode, 1000);  // the button's, not the completion's
  EXPECT_EQ(frames(), std::vector<qint64>{});
  // Cancelling must not set the failed mark, because a marked file is refused by the next call.
  EXPECT_FALSE(ad_.currentFile()->shotChangeDetectionFailed());
  EXPECT_EQ(host_.failedAlerts, 0);
  EXPECT_EQ(saves_, 0);
  EXPECT_TRUE(stored().isNull());
  EXPECT_FALSE(ad_.shotChangeDetector());
  // The list is still empty, so the next call runs again.
  media_->stallAtFrame = -1;
  controller_->detectMissingShotChangesForCaptionedFile();
  ASSERT_TRUE(sheetEnded(1));
  EXPECT_EQ(frames(), (std::vector<qint64>{60, 130}));
}

TEST_F(ShotChangesDetectionTest, AFailureMarksTheFileUntilItIsLoadedAgain) {
  testsupport::LogCapture log;
  media_->failingKey = QStringLiteral("tracks");
  controller_->detectMissingShotChangesForCaptionedFile();
  ASSERT_TRUE(sheetEnded(0));
  // A failed run closes its sheet with the same code as a successful one. The difference shows in
  // the mark on the file, the alert and the absence of a save.
  EXPECT_EQ(host_.sheets[0].endCode, ShotChangesHost::kSheetEndedByCompletion);
  EXPECT_TRUE(ad_.currentFile()->shotChangeDetectionFailed());
  EXPECT_EQ(host_.failedAlerts, 1);
  EXPECT_EQ(saves_, 0);
  EXPECT_TRUE(stored().isNull());
  EXPECT_TRUE(log.contains(QStringLiteral("shot change detection failed: ")));

  // The list is still empty here, as it is after a cancel, so it is the mark that stops this call
  // and keeps the sheet count at 1.
  controller_->detectMissingShotChangesForCaptionedFile();
  EXPECT_EQ(host_.sheets.size(), 1u);

  StateResets::resetForOpeningFile(ad_, openFileResetServices(undo_, *captions_, [] {}), ad_.currentFile());
  EXPECT_FALSE(fixture_.file->shotChangeDetectionFailed());
}

TEST_F(ShotChangesDetectionTest, ASecondCallCancelsTheFirstRunWhichEndsOnlyItsOwnSheet) {
  media_->stallAtFrame = 40;
  controller_->detectMissingShotChangesForCaptionedFile();
  ASSERT_TRUE(runUntil([&] { return media_->stalledReaders.load() > 0; }));
  const std::shared_ptr<QBShotChangeDetector> first = ad_.shotChangeDetector();
  // Both runs share one media object, so the stall is switched off before the second one starts.
  // The first is known to be stalled at this point, so the two are sure to overlap.
  media_->stallAtFrame = -1;
  controller_->detectMissingShotChangesForCaptionedFile();
  EXPECT_TRUE(first->isCancelled());
  ASSERT_EQ(host_.sheets.size(), 2u);
  media_->release();
  ASSERT_TRUE(sheetEnded(0));
  ASSERT_TRUE(sheetEnded(1));
  waitForRunsToEnd();
  EXPECT_EQ(host_.sheets[0].endCode, ShotChangesHost::kSheetEndedByCompletion);
  EXPECT_EQ(host_.sheets[1].endCode, ShotChangesHost::kSheetEndedByCompletion);
  EXPECT_EQ(frames(), (std::vector<qint64>{60, 130}));
  // One save and one reload for two runs mean that the cancelled run delivered no result, although
  // its sheet was closed as well.
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(timelineReloads_, 1);
  EXPECT_EQ(host_.failedAlerts, 0);
  EXPECT_FALSE(ad_.shotChangeDetector());
}

TEST_F(ShotChangesDetectionTest, AViewingComputerKeepsTheResultWithoutWritingIt) {
  ad_.setIsViewingOnly(true);
  controller_->detectMissingShotChangesForCaptionedFile();
  ASSERT_TRUE(sheetEnded(0));
  EXPECT_EQ(frames(), (std::vector<qint64>{60, 130}));
  EXPECT_EQ(saves_, 0);
  EXPECT_TRUE(stored().isNull());
}

TEST_F(ShotChangesDetectionTest, TheFirstCaptionsEntryRunsThroughThePanelsBlocks) {
  using Entry = ShotChangesController::FirstEntryDetection;
  struct Panel {
    std::vector<double> progress;
    int statuses = 0;
    int completions = 0;
    std::optional<ShotChangeError> error;
  };
  // The blocks hold the panel by reference, so a Panel has to stay alive until its run has
  // completed. The panels are locals of the test body, which waits for each started run before it
  // goes on.
  auto start = [&](Panel& panel) {
    return controller_->detectShotChangesForFirstCaptionEntry(
        [&](double v) { panel.progress.push_back(v); }, [&](int, int64_t) { ++panel.statuses; },
        [&](const std::optional<std::vector<qint64>>&, const std::optional<ShotChangeError>& e) {
          ++panel.completions;
          panel.error = e;
        });
  };
  testsupport::LogCapture log;
  ad_.setCaptionPages(std::nullopt);

  // Cancel: nothing is marked or written, and the list stays empty.
  media_->stallAtFrame = 40;
  Panel cancelled;
  ASSERT_EQ(start(cancelled), Entry::Started);
  EXPECT_TRUE(log.contains(QStringLiteral("shot changes cache miss while entering captions for file f1, running detection")));
  ASSERT_TRUE(runUntil([&] { return media_->stalledReaders.load() > 0; }));
  ad_.shotChangeDetector()->cancel();
  media_->release();
  ASSERT_TRUE(runUntil([&] { return cancelled.completions == 1; }));
  waitForRunsToEnd();
  // The panel hears of a cancel as an error with a code of its own, and unlike a real failure it
  // leaves the file unmarked.
  EXPECT_TRUE(cancelled.error && cancelled.error->isDetectorError(shotchange::kErrorCancelled));
  EXPECT_FALSE(ad_.currentFile()->shotChangeDetectionFailed());
  EXPECT_EQ(saves_, 0);

  // Success saves.
  media_->stallAtFrame = -1;
  Panel succeeded;
  ASSERT_EQ(start(succeeded), Entry::Started);
  ASSERT_TRUE(runUntil([&] { return succeeded.completions == 1; }));
  EXPECT_FALSE(succeeded.error);
  EXPECT_FALSE(succeeded.progress.empty());
  EXPECT_EQ(stored(), framesRecord({60, 130}));
  Panel notNeeded;
  EXPECT_EQ(start(notNeeded), Entry::NotNeeded);

  // A failure marks the file; the next entry is told so and starts nothing.
  ad_.setShotChangeFrames(std::vector<qint64>{});
  media_->failingKey = QStringLiteral("duration");
  Panel failed;
  ASSERT_EQ(start(failed), Entry::Started);
  ASSERT_TRUE(runUntil([&] { return failed.completions == 1; }));
  EXPECT_TRUE(ad_.currentFile()->shotChangeDetectionFailed());
  EXPECT_EQ(saves_, 1);
  Panel told;
  EXPECT_EQ(start(told), Entry::Failed);
  // Failed comes back as the return value and the completion block is not called, so a caller that
  // waited for the block would wait in vain.
  EXPECT_EQ(told.completions, 0);
  EXPECT_TRUE(host_.sheets.empty());
  EXPECT_EQ(host_.failedAlerts, 0);
}
