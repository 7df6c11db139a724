/*
 * Exercises the app's controllers one at a time and checks what they leave behind: return values,
 * stored defaults, shared state and emitted signals. Each test builds its controllers on the
 * fixture's own state and settings, sets up only the state it needs, then calls the controller
 * directly. Signals are recorded by spies, which see only what is emitted after they are
 * constructed, so each spy is created before the call it watches.
 */
#include "support/TestSupport.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "state/LaunchTables.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/CloudController.h"
#include "exchange/ExchangeController.h"
#include "intake/IntakeController.h"
#include "intake/QBFileProcessor.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "platform/system/Notifier.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "transcript/WordEditingController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// GoogleTest builds a new fixture for each test, so state and settings never carry over between
// them. Members are destroyed in reverse order, so the settings object goes before the temporary
// folder holding its file. Controllers are locals of the test body and therefore die before the
// state they refer to.
class Controllers : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("settings.ini"));
    defaults_->registerDefaults(LaunchTables::registeredDefaults());
  }
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  AppState state_;
};

TEST_F(Controllers, PlaybackRateMovesBy50Within100And200) {
  PlaybackController playback(state_, *defaults_);
  // Starting from 100, the rate goes 150, 200, 200, 150, 100, 100. The repeated values check that
  // a step past either end leaves the rate at the limit.
  const std::vector<std::pair<bool, qint64>> steps = {{true, 150}, {true, 200}, {true, 200},
                                                       {false, 150}, {false, 100}, {false, 100}};
  for (const auto& [faster, expected] : steps) {
    faster ? playback.playbackRateFaster() : playback.playbackRateSlower();
    EXPECT_EQ(defaults_->integerForKey(DefaultsKeys::QBPlaybackRate), expected);
  }
}

TEST_F(Controllers, ExportCompleteResponseRevealsOnlyALocalFile) {
  ExchangeController exchange(state_);
  QSignalSpy reveals(&exchange, &ExchangeController::revealFileRequested);
  const QString category = QString::fromLatin1(Notifier::kExportCompleteCategory);
  exchange.userNotificationResponse(category, "Show", {{"url", QUrl::fromLocalFile("/tmp/out/a.srt").toString()}});
  ASSERT_EQ(reveals.count(), 1);
  EXPECT_EQ(reveals.at(0).at(0).toString(), "/tmp/out/a.srt");
  // Each of the next three responses breaks one condition: a URL that is not a local file, a
  // missing URL, and another category. The count staying at 1 shows that none of them revealed
  // anything.
  exchange.userNotificationResponse(category, "Show", {{"url", "https://example.invalid/a.srt"}});
  exchange.userNotificationResponse(category, "Show", {});
  exchange.userNotificationResponse("Other", "Show", {{"url", QUrl::fromLocalFile("/tmp/b").toString()}});
  EXPECT_EQ(reveals.count(), 1);
}

TEST_F(Controllers, OpenCaptionVideoExportNeedsCaptionsModeAndPages) {
  ExchangeController exchange(state_);
  EXPECT_FALSE(exchange.canExportOpenCaptionVideo());
  QBCaptionsManager captions(state_, *defaults_);
  exchange.setCaptionsManager(&captions);
  state_.setCurrentFile(std::make_shared<QBFile>());
  state_.setCurrentMode(QBViewingModeCaptions);
  // The list is set but empty, so the refusal below comes with the manager, file and mode already
  // in place.
  state_.setCaptionPages(std::vector<QBCaptionPagePtr>{});
  // The stand-in caption engine has no open captions yet.
  EXPECT_FALSE(exchange.canExportOpenCaptionVideo());
}

TEST_F(Controllers, FinishingAnEditCommitsOnlyWhenOneIsOpen) {
  PlaybackController playback(state_, *defaults_);
  UndoManager undo;
  WordEditingController editing(state_, undo, playback);
  EXPECT_FALSE(editing.finishEditingIfNecessary());
  // Opens an edit by flag alone. Finishing it returns true and clears the flag, whereas the call
  // above returned false because nothing was open.
  state_.setIsEditing(true);
  EXPECT_TRUE(editing.finishEditingIfNecessary());
  EXPECT_FALSE(state_.isEditing());

  auto english = std::make_shared<QBFile>();
  for (const char* code : {"en-AU", "en-GB", "en-US"}) {
    english->setLanguage(code);
    EXPECT_TRUE(editing.fileIsEnglish(english)) << code;
  }
  // The match is on the regional codes, so a bare "en" does not count as English. A null file is
  // also answered with false.
  english->setLanguage("en");
  EXPECT_FALSE(editing.fileIsEnglish(english));
  EXPECT_FALSE(editing.fileIsEnglish(nullptr));

  QSignalSpy alerts(&editing, &WordEditingController::alertRequested);
  editing.showPasteLimitErrorMessage();
  // Stops the test here if no alert came, since the lines below index the first one. Its arguments
  // are the title, then the message.
  ASSERT_EQ(alerts.count(), 1);
  EXPECT_EQ(alerts.at(0).at(0).toString(), "Paste limit exceeded");
  EXPECT_EQ(alerts.at(0).at(1).toString(), "A maximum of 5 words can be pasted into a transcript.");
}

TEST_F(Controllers, CaptionLookupsFollowTheOpenFile) {
  QBCaptionsManager captions(state_, *defaults_);
  CaptionEditingController editing(state_, captions);
  // The lyrics name is looked up by the open file's language, so both tables must be in place
  // first. With no file open the name is "Lyrics"; with an "sv" file it becomes the Swedish word.
  state_.setAvailableLanguagesCodes(LaunchTables::availableLanguagesCodes());
  state_.setAvailableLanguagesLyricsNames(LaunchTables::availableLanguagesLyricsNames());
  EXPECT_EQ(editing.defaultLyricsSpeakerName(), "Lyrics");
  auto file = std::make_shared<QBFile>();
  file->setLanguage("sv");
  state_.setCurrentFile(file);
  EXPECT_EQ(editing.defaultLyricsSpeakerName(), QString::fromUtf8("Sångtext"));
  auto plain = std::make_shared<QBWord>();
  auto overridden = std::make_shared<QBWord>();
  overridden->setIsOverridden(true);
  EXPECT_FALSE(editing.wordsContainOverriddenWord({plain}));
  // One overridden word among several is enough.
  EXPECT_TRUE(editing.wordsContainOverriddenWord({plain, overridden}));
}

TEST_F(Controllers, CaptionEngineStartsWithNoPageAndReadsItsTraceSwitches) {
  // Set before the manager is built, so the switch is already there whenever it is read. The sweep
  // switch is left at its default, which must read as off.
  defaults_->setBool(DefaultsKeys::QBCaptionLayoutTrace, true);
  QBCaptionsManager captions(state_, *defaults_);
  EXPECT_TRUE(captions.captionLayoutTrace());
  EXPECT_FALSE(captions.captionLayoutSweep());
  EXPECT_EQ(captions.currentCaptionPageIndex(), -1);
  // Compares addresses: the manager must work on the same state object, not a copy.
  EXPECT_EQ(&captions.ad(), &state_);
}

TEST_F(Controllers, FileProcessorPreparesItsQueueAndFolder) {
  QBFileProcessor processor(state_);
  EXPECT_TRUE(processor.queueLabel().endsWith(" serialization queue"));
  EXPECT_TRUE(processor.outputFolder().endsWith("/Temporary Audio Files"));
  EXPECT_TRUE(QDir(processor.outputFolder()).exists());
}

// Before a database, a user or a connection exists, presence writes nothing and holds nothing up:
// a file removal without an entry runs its block at once, and a termination waits only the second
// an offline removal is given.
TEST_F(Controllers, PresenceWithoutADatabaseWritesNothingAndItsRemovalsFinish) {
  // Declared before the controller so that it outlives it. The waits below are stepped with
  // advance instead of slept through.
  VirtualClock clock(1'700'000'000'000);
  CloudController cloud(state_);
  QSignalSpy replies(&cloud, &CloudController::terminationReply);
  state_.setCurrentFile(std::make_shared<QBFile>());
  cloud.userOnlineAdd();
  cloud.currentFileUserOnlineAdd();
  EXPECT_FALSE(state_.currentUserOnlineRef().isValid());
  EXPECT_EQ(state_.currentFile()->userSystemOnlineRef(), nullptr);

  int blockRuns = 0;
  cloud.currentFileUserOnlineRemoveWithCallbackBlock([&] { ++blockRuns; });
  EXPECT_EQ(blockRuns, 1);  // before the call returns
  // The block is optional; this call checks that leaving it out is accepted.
  cloud.currentFileUserOnlineRemoveWithCallbackBlock();

  // Only a removal made for quitting answers the waiting termination.
  cloud.userOnlineRemoveAndTerminateApp(false);
  clock.advance(1000);
  // A full second has passed without a reply, so the single reply counted later can only belong to
  // the call made with true.
  EXPECT_EQ(replies.count(), 0);
  cloud.userOnlineRemoveAndTerminateApp(true);
  clock.advance(1000);
  ASSERT_EQ(replies.count(), 1);
  EXPECT_TRUE(replies.first().first().toBool());
}

}  // namespace

// Sits outside the unnamed namespace but can still use the fixture, because names declared there
// stay visible in the rest of the same source file.
TEST_F(Controllers, PendingItemsForTheAccountHoldTheirUrlAndTheWordsPanelIsAskedToRebuild) {
  AppState& ad = state_;
  IntakeController intake(ad);
  QSignalSpy refreshed(&intake, &IntakeController::pendingViewRefreshRequested);
  QSignalSpy enabled(&intake, &IntakeController::pendingFilesEnabledChanged);
  const auto items = intake.createFileDataFromURLs({QUrl::fromLocalFile("/a/One.wav"), QUrl::fromLocalFile("/a/Two.wav")});
  // One item per URL, in the order given. The size is asserted first because the next lines index
  // both items.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].url, QUrl::fromLocalFile("/a/One.wav"));
  EXPECT_EQ(items[1].url, QUrl::fromLocalFile("/a/Two.wav"));
  EXPECT_FALSE(items[0].clip);
  // Files that cannot be read leave the list as it was and still refresh it once.
  intake.addFilesData(items, -1);
  // The batch may still be running when addFilesData returns, so the list and the refresh count
  // are read only once no batch is left. Two files in one batch give one refresh, not two.
  ASSERT_TRUE(testsupport::waitUntil([&] { return intake.batchesInProgress() == 0; }));
  EXPECT_TRUE(ad.filesPending().empty());
  EXPECT_EQ(refreshed.count(), 1);
  intake.setPendingFilesEnabled(true);
  EXPECT_TRUE(intake.pendingFilesEnabled());
  EXPECT_EQ(enabled.count(), 1);

  // The custom-words panel shows no account words until it is built; a rebuild is asked for.
  UndoManager undo;
  PlaybackController playback(ad, *defaults_);
  WordEditingController words(ad, undo, playback);
  QSignalSpy rebuilt(&words, &WordEditingController::customWordsDisplayRefreshRequested);
  EXPECT_FALSE(words.viewAccountWords());
  words.refreshCustomWordsDisplay(true);
  // Guards the indexing below, which checks that the flag passed in arrives as the signal's first
  // argument.
  ASSERT_EQ(rebuilt.count(), 1);
  EXPECT_TRUE(rebuilt[0][0].toBool());
}
