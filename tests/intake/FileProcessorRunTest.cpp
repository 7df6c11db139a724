// The processor's runs over fakes of the conversion and the upload.
#include "ProcessorFixtures.h"

using namespace processorfixtures;
using testsupport::waitUntil;

namespace {

class FileProcessorRun : public Processor {};

}  // namespace

TEST_F(FileProcessorRun, AFailedFileStaysWhileTheOthersAreSentRecordedAndRemoved) {
  const struct {
    const char* name;
    FakeConverter::Outcome outcome;
    QString alertMessage;
    QString alertInformative;
  } cases[] = {
      {"an error", FakeConverter::Outcome::Failed, "Cannot decode two", "Try another file."},
      {"an empty result", FakeConverter::Outcome::Empty, "Conversion to audio file failed",
       "Please contact Nivora support for assistance."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pending list and the shown results start afresh for each case, but the launcher and
    // uploader keep counting; the totals after the loop cover both cases.
    ad.setFilesPending({});
    shown = {};
    const QBFilePendingPtr one = addPending("one"), two = addPending("two"), three = addPending("three");
    // Outcomes are looked up by file name; "one" and "three" have no entry and convert normally.
    converter.outcomes = {{"two", c.outcome}};
    // 40 reports are more than the 15 steps the bar may show, so some of them have to be dropped.
    converter.progressCalls = 40;
    transcribe();
    ASSERT_TRUE(runEnds());

    EXPECT_EQ(pendingNames(), std::vector<QString>{"two"});
    EXPECT_EQ(shown.removed, (std::vector<QString>{"one", "three"}));
    ASSERT_EQ(shown.alerts.size(), 1u);
    EXPECT_EQ(shown.alerts[0].message, c.alertMessage);
    EXPECT_EQ(shown.alerts[0].informative, c.alertInformative);
    EXPECT_EQ(processor->fileCurrent(), nullptr);
    // Nothing left in the temporary folder: sent files and the empty result are deleted.
    EXPECT_TRUE(QDir(processor->outputFolder()).entryList(QDir::Files).isEmpty());
    // The records are written asynchronously, so they are read back only once the writes have
    // settled.
    ASSERT_TRUE(writesSettled());
    for (const auto& sent : {one, three}) {
      EXPECT_EQ(sent->remotePath(), "http://127.0.0.1:4100/bucket/" + sent->uuid() + ".m4a");
      EXPECT_EQ(stored("files/" + sent->uuid() + "/status").toInt(), 10);
      EXPECT_TRUE(waitUntil([&] { return stored("files_new/" + sent->uuid()).toBool(); }));
      EXPECT_TRUE(ad.filesAwaitingCreation().contains(sent->uuid()));
      // "Converting" from 0, at most 15 steps up to 0.15, then "Uploading" from 0.15 to 1.
      const std::vector<double>& bar = shown.progress[sent.get()];
      ASSERT_GE(bar.size(), 3u);
      EXPECT_EQ(bar.front(), 0);
      // 0.15 + 0.85 * 0.5 = 0.575 is a half-done upload mapped onto the upload's part of the bar.
      // The search starts after the opening 0.
      const auto uploading = std::find(bar.begin() + 1, bar.end(), 0.15 + 0.85 * 0.5);
      // Counts the values between the opening 0 and 0.575: at most 15 conversion steps and the
      // 0.15 at which the upload starts, 16 together.
      EXPECT_LE(uploading - bar.begin() - 1, 15 + 1);
      EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
      EXPECT_DOUBLE_EQ(bar.back(), 1.0);
      EXPECT_EQ(shown.texts[sent.get()], (std::vector<QString>{"Converting", "Uploading"}));
    }
    EXPECT_TRUE(stored("files/" + two->uuid()).isNull());
    // The failed file showed its conversion from 0 too, and was never uploaded.
    EXPECT_EQ(shown.progress[two.get()].front(), 0);
    EXPECT_EQ(shown.texts[two.get()], std::vector<QString>{"Converting"});
    // One start and one end are announced for the whole run, not for each file.
    EXPECT_EQ(shown.states, (std::vector<bool>{true, false}));
    EXPECT_EQ(uploader.tokens.back(), "id-token-of-owner");
  }
  // One service check per run.
  EXPECT_EQ(launcher.checks(), 2);
  // Two files uploaded in each of the two cases; "two" never asks for an upload.
  EXPECT_EQ(uploader.requestedNames.size(), 4u);
}

TEST_F(FileProcessorRun, AConversionShowsAtMostFifteenSteps) {
  const QBFilePendingPtr one = addPending("one");
  converter.progressCalls = 100000;
  transcribe();
  ASSERT_TRUE(runEnds());
  std::vector<double> converting;
  // The opening 0 is left out, and so is everything past 0.15, which belongs to the upload.
  for (double v : shown.progress[one.get()])
    if (v > 0 && v <= 0.15) converting.push_back(v);
  EXPECT_LE(converting.size(), 16u);  // 15 steps, then the upload's start at 0.15
  // The lower bound catches a bar that is thinned out too much, for instance one that jumps
  // straight to 0.15.
  EXPECT_GE(converting.size(), 14u);
  // 15 steps over 0.15 are 0.01 apart; 0.0099 leaves room for floating-point rounding.
  for (size_t i = 1; i < converting.size(); ++i) EXPECT_GE(converting[i] - converting[i - 1], 0.0099);
}

TEST_F(FileProcessorRun, CancelDuringTheUploadEndsTheRunSilentlyAndKeepsTheFile) {
  const QBFilePendingPtr one = addPending("one");
  addPending("two");
  // Holding the upload open makes the stop arrive in the middle of it, with the converted file
  // still on disk.
  uploader.holdPut = true;
  transcribe();
  ASSERT_TRUE(waitUntil([&] { return uploader.putOpen(); }));
  const QString converted = one->convertedURL().toLocalFile();
  ASSERT_TRUE(QFileInfo::exists(converted));
  EXPECT_TRUE(processor->uploadInFlight());

  processor->stopProcessing();
  EXPECT_FALSE(processor->isProcessing());
  // The converted file is gone as soon as stopProcessing returns, while the end of the upload
  // itself is waited for below.
  EXPECT_FALSE(QFileInfo::exists(converted));
  EXPECT_TRUE(ad.filesToProcess().empty());
  ASSERT_TRUE(waitUntil([&] { return !processor->uploadInFlight(); }));
  // The stop keeps the file it was working on.
  EXPECT_EQ(processor->fileCurrent(), one);
  EXPECT_EQ(pendingNames(), (std::vector<QString>{"one", "two"}));
  EXPECT_TRUE(shown.alerts.empty());
  // The second file was never begun: the stop empties the queue but leaves the pending list alone.
  EXPECT_EQ(converter.starts, 1);
  ASSERT_TRUE(writesSettled());
  EXPECT_TRUE(stored("files").isNull());
}

TEST_F(FileProcessorRun, AnUploadFailureStopsTheRunAndTranscribeRunsTheWholeListAgain) {
  addPending("one");
  addPending("two");
  addPending("three");
  uploader.putAnswer = AudioUploader::PutResult{false, {}, 200, QByteArrayLiteral("\"0123456789abcdef0123456789abcdef\"")};
  // The alert has to stay up so that the state of the waiting run can be looked at before the
  // dismissal.
  autoDismiss = false;
  transcribe();
  ASSERT_TRUE(waitUntil([&] { return !shown.alerts.empty(); }));
  EXPECT_EQ(shown.alerts[0].message, "File could not be uploaded");
  // The host named in the text is that of the service the upload was meant for.
  EXPECT_EQ(shown.alerts[0].informative, "Please check that 127.0.0.1 can be reached from this computer.");
  // The run waits for the alert; its dismissal stops it.
  EXPECT_TRUE(processor->isProcessing());
  const QString converted = ad.filesPending()[0]->convertedURL().toLocalFile();
  EXPECT_TRUE(QFileInfo::exists(converted));
  // Dismissing by the alert's id ends the run: the converted file is deleted and the queue
  // emptied, while the pending list stays whole for another try.
  processor->alertDismissed(shown.alerts[0].id);
  EXPECT_FALSE(processor->isProcessing());
  EXPECT_FALSE(QFileInfo::exists(converted));
  EXPECT_TRUE(ad.filesToProcess().empty());
  EXPECT_EQ(pendingNames(), (std::vector<QString>{"one", "two", "three"}));
  EXPECT_EQ(converter.starts, 1);

  uploader.putAnswer.reset();
  autoDismiss = true;
  transcribe();
  ASSERT_TRUE(runEnds());
  EXPECT_TRUE(pendingNames().empty());
  // One conversion in the failed run and three in the second. "one" is converted again because its
  // first result was deleted.
  EXPECT_EQ(converter.starts, 4);
}

TEST_F(FileProcessorRun, AnEmptyQueueStopsAtOnceAndASecondStartDoesNothing) {
  // Even an empty run announces its start and end, but it stops before the service is checked.
  processor->startProcessing();
  EXPECT_FALSE(processor->isProcessing());
  EXPECT_EQ(shown.states, (std::vector<bool>{true, false}));
  EXPECT_EQ(launcher.checks(), 0);

  addPending("one");
  converter.hold = true;
  transcribe();
  ASSERT_TRUE(waitUntil([&] { return converter.running(); }));
  // A second confirmation while the run goes on starts nothing.
  ad.setFilesToProcess(ad.filesPending());
  // The queue was filled again just above, so this call is turned away because a run is going on
  // and not for want of files.
  processor->startProcessing();
  EXPECT_EQ(launcher.checks(), 1);
  EXPECT_EQ(converter.starts, 1);
  // Ends the held conversion's run before the fixture is torn down.
  processor->stopProcessing();
}

TEST_F(FileProcessorRun, AStopBeforeTheConversionEndsGivesNoAlertAndNoUpload) {
  const QBFilePendingPtr one = addPending("one");
  converter.hold = true;
  transcribe();
  ASSERT_TRUE(waitUntil([&] { return converter.running(); }));
  processor->stopProcessing();
  EXPECT_EQ(converter.cancels, 1);
  // The conversion reports late (as one that finished just as the stop came would).
  converter.finish();
  bool turned = false;
  // Gives the main queue a turn after the late report, so that an alert or upload it wrongly set
  // off could show before the checks.
  MainQueue::post([&] { turned = true; });
  ASSERT_TRUE(waitUntil([&] { return turned; }));
  EXPECT_TRUE(shown.alerts.empty());
  EXPECT_TRUE(uploader.requestedNames.empty());
  EXPECT_EQ(pendingNames(), std::vector<QString>{"one"});
}

TEST_F(FileProcessorRun, AMultiFileClipWithoutAnAssetIsConvertedFromItsComposition) {
  const QBFilePendingPtr clip = addPending("clip");
  // Type 3 together with the missing asset is what makes the run build a composition before
  // converting.
  clip->setFileType(3);
  clip->setDuration(2000);
  addPending("plain");
  transcribe();
  ASSERT_TRUE(runEnds());
  EXPECT_TRUE(shown.alerts.empty());
  // The composition made for it is what was converted.
  ASSERT_TRUE(clip->asset());
  EXPECT_TRUE(clip->asset()->isComposition());
  // The plain file after the clip is converted as well, so building the composition does not hold
  // up the queue.
  EXPECT_EQ(converter.starts, 2);
}
