/*
 * Checks the central AppState object directly and through the code that changes it: the launch
 * reset, the reset for opening a file, the caption editor flag, the frame and language helpers and
 * the speaker colours. The reset tests first fill the state with telling values, run the reset and
 * then look for the markers that mean "none". Absent collections, empty collections, -1 and the
 * largest qint64 are separate markers, and the tests keep them apart. For the reset on opening a
 * file and for the popover flag, the order in which things happen is checked along with the final
 * values.
 */
#include "analysis/QBShotChangeDetector.h"
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "cloud/OpenFileController.h"
#include "state/StateResets.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "transcript/SpeakersController.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// A fresh state reports its collections as absent, not as empty lists, so callers have to test for
// presence before they read the contents.
TEST(AppStateCatalogue, NothingIsOpenBeforeAFileIs) {
  AppState state;
  EXPECT_FALSE(state.currentFile());
  EXPECT_FALSE(state.words());
  EXPECT_FALSE(state.speakers());
  EXPECT_FALSE(state.speakerRanges());
  EXPECT_FALSE(state.captionPages());
  EXPECT_FALSE(state.shotChangeFrames());
  EXPECT_EQ(state.currentMode(), QBViewingModeLogIn);
  EXPECT_EQ(state.externalServiceStatus(), 0);
  EXPECT_FALSE(state.isConnected());
  EXPECT_EQ(state.currentWordIndex(), -1);
  // The count starts at the largest qint64, so an unset count cannot be mistaken for 0, which
  // would read as nothing left to load.
  EXPECT_EQ(state.userFilesStillToLoad(), std::numeric_limits<qint64>::max());
  // Copied strings: a later change of the caller's string does not reach the state.
  QString email = QStringLiteral("a@b.c");
  state.setUserEmailAddress(email);
  email.append(QStringLiteral("x"));
  EXPECT_EQ(state.userEmailAddress(), "a@b.c");
}

// Most values are first set to something other than their launch value, so a field that
// setLaunchState leaves alone shows up as a failure. For example, the highlight position goes from
// 7 to -1.
TEST(AppStateCatalogue, LaunchStateIsEmptyCollectionsAndNoneMarkers) {
  AppState state;
  state.setRelativePositionOfNextHighlightWord(7);
  state.setMouseDownPendingSpeakerRangeIndex(3);
  state.setMouseDownPendingPoint(QPointF(1, 2));
  state.setDeleteSpeakerRangeButtonsVisible({2});
  state.setRowHeight("r", 20.0);
  state.setAutoScrollOnNextHighlightWord(true);
  state.setDebugCharacterEditing("x");
  StateResets::setLaunchState(state);
  EXPECT_FALSE(state.autoScrollOnNextHighlightWord());
  EXPECT_TRUE(state.debugCharacterEditing().isEmpty());
  EXPECT_TRUE(state.deleteSpeakerRangeButtonsVisible().empty());
  EXPECT_EQ(state.mouseDownPendingSpeakerRangeIndex(), -1);
  EXPECT_FALSE(state.mouseDownPendingPoint());
  EXPECT_EQ(state.relativePositionOfNextHighlightWord(), -1);
  EXPECT_TRUE(state.rowHeights().isEmpty());
  EXPECT_TRUE(state.syncedTranscripts().empty());
  EXPECT_FALSE(state.droppedXMLDoc());
}

// Member order matters here. The captions manager is built from state_ and *defaults_, and members
// are destroyed in reverse order, so captions_ goes first and the temporary directory last.
class OpenFileReset : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings file lives in a temporary directory that is removed with the fixture, so each
    // test starts without stored settings.
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("settings.ini"));
    captions_ = std::make_unique<QBCaptionsManager>(state_, *defaults_);
  }
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  AppState state_;
  UndoManager undo_;
  std::unique_ptr<QBCaptionsManager> captions_;
};

TEST_F(OpenFileReset, ForgetsThePreviousFileBeforeTheNewOneBecomesCurrent) {
  auto oldFile = std::make_shared<QBFile>();
  // The test keeps this pointer to the end, so the final use_count() of 1 means that the word
  // list, the deleted set and the current word have all let go of it.
  auto word = std::make_shared<QBWord>();
  state_.setCurrentFile(oldFile);
  state_.setWords(std::vector<QBWordPtr>{word});
  state_.setWordsDeleted(WordSet{word});
  state_.setSpeakers(SpeakerSet{});
  state_.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{std::make_shared<QBSpeakerRange>()});
  state_.setCaptionPages(std::vector<QBCaptionPagePtr>{});
  state_.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{});
  state_.setShotChangeFrames(std::vector<qint64>{10, 20});
  state_.setCurrentWord(word);
  state_.setCurrentWordIndex(0);
  state_.setCurrentWordStartTime(100);
  state_.setCurrentWordEndTime(200);
  state_.setNextWordStartTime(300);
  state_.setHasPreloadedRowsToLastMediaTime(true);
  state_.setLoadFileDoTransitionInProgress(true);
  state_.addSpeakerColorUsed("blue");
  state_.setWaveformsStillToLoad(4);
  state_.setRowHeight("range", 44.0);
  captions_->setFile(oldFile);
  undo_.registerUndo([] {});
  // Closing the group turns the registered action into a finished undo step. The assertion after
  // it makes sure there is something to undo, since otherwise the later canUndo() check would
  // prove nothing.
  undo_.closeAutomaticGroup();
  ASSERT_TRUE(undo_.canUndo());
  // The local pointer keeps the detector alive after the state has dropped it, so isCancelled()
  // can still be asked once the reset is done.
  auto detector = std::make_shared<QBShotChangeDetector>(state_);
  state_.setShotChangeDetector(detector);
  // Read after the detector is set, so that only the reset can account for a difference. The check
  // asks for a changed number, not for a particular step.
  const quint64 generationBefore = state_.shotChangeRunGeneration();

  auto newFile = std::make_shared<QBFile>();
  bool textViewCleared = false;
  bool fileStillOldWhenTextViewCleared = false;
  StateResets::resetForOpeningFile(state_,
                                   openFileResetServices(undo_, *captions_,
                                    [&] {
                                      textViewCleared = true;
                                      // Runs inside the reset, so it records which file was
                                      // current at that moment. The text view has to be cleared
                                      // while the old file is still current; the switch to newFile
                                      // comes later.
                                      fileStillOldWhenTextViewCleared = state_.currentFile() == oldFile;
                                    }),
                                   newFile);

  EXPECT_FALSE(undo_.canUndo());
  EXPECT_TRUE(detector->isCancelled());
  EXPECT_FALSE(state_.shotChangeDetector());
  EXPECT_NE(state_.shotChangeRunGeneration(), generationBefore);  // a late run leaves the new list alone
  // Unlike words or speakers, the shot changes end up as a present but empty list. Presence is
  // asserted first because the next line dereferences the value.
  ASSERT_TRUE(state_.shotChangeFrames());
  EXPECT_TRUE(state_.shotChangeFrames()->empty());
  EXPECT_FALSE(state_.currentWord());
  EXPECT_EQ(state_.currentWordIndex(), -1);
  EXPECT_EQ(state_.currentWordStartTime(), -1);
  EXPECT_EQ(state_.currentWordEndTime(), -1);
  // "No next word" is the largest qint64 and not -1, so a playback time compared with it still
  // counts as before the next word.
  EXPECT_EQ(state_.nextWordStartTime(), std::numeric_limits<qint64>::max());
  EXPECT_TRUE(textViewCleared);
  EXPECT_TRUE(fileStillOldWhenTextViewCleared);
  EXPECT_FALSE(state_.hasPreloadedRowsToLastMediaTime());
  EXPECT_FALSE(state_.loadFileDoTransitionInProgress());
  EXPECT_TRUE(state_.speakerColorUsed().isEmpty());
  EXPECT_FALSE(state_.speakers());
  EXPECT_FALSE(state_.speakerRanges());
  EXPECT_FALSE(state_.words());
  EXPECT_FALSE(state_.wordsDeleted());
  EXPECT_FALSE(state_.captionPages());
  EXPECT_FALSE(state_.captionWordsOverrides());
  EXPECT_FALSE(state_.captionStats());
  EXPECT_EQ(state_.waveformsStillToLoad(), 0);
  EXPECT_FALSE(captions_->file());
  EXPECT_EQ(captions_->currentCaptionPageIndex(), -1);
  EXPECT_TRUE(state_.rowHeights().isEmpty());
  EXPECT_EQ(state_.currentFile(), newFile);
  // The old records are no longer held by the state.
  EXPECT_EQ(word.use_count(), 1);
}

// The slots run directly and in turn as each signal is emitted, so the list of calls is the exact
// order in which setCaptionEditorPopoverOpen sends its signals.
TEST(CaptionEditorPopover, RefreshesInOrderAndThenTellsTheTransportState) {
  AppState state;
  QStringList calls;
  QObject::connect(&state, &AppState::refreshCaptionButtonsRequested, [&] { calls << "refreshCaptionButtons"; });
  QObject::connect(&state, &AppState::refreshNavigationControlsRequested, [&] { calls << "refreshNavigationControls"; });
  QObject::connect(&state, &AppState::refreshWordAttributeButtonsRequested,
                   [&] { calls << "refreshWordAttributeButtons"; });
  QObject::connect(&state, &AppState::refreshEditingOptionsRequested, [&] { calls << "refreshEditingOptions"; });
  QObject::connect(&state, &AppState::updateSpeakerPopupsEnabledStateRequested,
                   [&] { calls << "updateSpeakerPopupsEnabledState"; });
  // The transport signal carries the opposite of the popover flag: opening logs "transport:0" and
  // closing logs "transport:1".
  QObject::connect(&state, &AppState::transportControlsEnabledChanged, [&](bool enabled) {
    calls << QStringLiteral("transport:%1").arg(enabled);
    // The flag is stored before anything is asked to refresh.
    EXPECT_EQ(state.captionEditorPopoverOpen(), !enabled);
  });
  // This is a second slot on the same signal. Qt calls slots in the order they were connected, so
  // "flag:" always lands right after "refreshCaptionButtons".
  QObject::connect(&state, &AppState::refreshCaptionButtonsRequested,
                   [&] { calls << QStringLiteral("flag:%1").arg(state.captionEditorPopoverOpen()); });

  state.setCaptionEditorPopoverOpen(true);
  state.setCaptionEditorPopoverOpen(false);
  const QStringList once{"refreshCaptionButtons", "refreshNavigationControls", "refreshWordAttributeButtons",
                         "refreshEditingOptions", "updateSpeakerPopupsEnabledState"};
  QStringList expected;
  // Each call to the setter gives seven entries: the first refresh, the flag seen during it, the
  // other four refreshes and the transport state.
  expected << once.first() << "flag:1" << once.mid(1) << "transport:0";
  expected << once.first() << "flag:0" << once.mid(1) << "transport:1";
  EXPECT_EQ(calls, expected);
}

TEST(OpenFileConversions, UseTheOpenFilesFrameDurationAndLanguage) {
  AppState state;
  EXPECT_EQ(state.convertFramesToMilliseconds(25), QBIntegerMax);
  EXPECT_EQ(state.pointsPerFrame(), 0);
  // With no file open both language questions answer false, so languageIsNot is not simply the
  // negation of languageIs.
  EXPECT_FALSE(state.languageIs("en-US"));
  EXPECT_FALSE(state.languageIsNot("en-US"));
  auto file = std::make_shared<QBFile>();
  // One frame lasts 1/25 of a second, or 40 ms, so 25 frames make 1000 ms and 1000 ms make 25
  // frames.
  file->setVideoFrameDuration(MediaTime::make(1, 25));
  file->setLanguage("fr");
  state.setCurrentFile(file);
  EXPECT_EQ(state.convertFramesToMilliseconds(25), 1000);
  EXPECT_EQ(state.convertMillisecondsToFrames(1000), 25);
  EXPECT_EQ(state.pointsPerFrame(), 12);
  EXPECT_TRUE(state.languageIs("fr"));
  EXPECT_TRUE(state.languageIsNot("de"));
  EXPECT_TRUE(state.languageNeedsCurrencySpace());
}

TEST(SpeakerColours, RandomNamesAvoidUsedOnesUntilAllAreUsed) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("s.ini"));
  AppState state;
  state.setSpeakerColorPalette(LaunchTables::makeSpeakerColorPalette());
  UndoManager undo;
  QBCaptionsManager captions(state, defaults);
  SpeakersController speakers(state, undo, captions);
  int next = 0;
  // Replaces chance with a counter, which makes the draws repeatable. The remainder keeps each
  // result below the bound that the controller passes in.
  speakers.setRandomSource([&](int bound) { return (next++) % bound; });
  QSet<QString> names;
  // The palette has nine names, so nine different results from nine draws mean that none came up
  // twice.
  for (int i = 0; i < 9; ++i) names.insert(speakers.chooseRandomColorName());
  EXPECT_EQ(names.size(), 9);
  EXPECT_FALSE(speakers.chooseRandomColorName().isEmpty());  // all used: any name
  EXPECT_EQ(speakers.colorForColorName("lyrics"), (QBColor{0.5, 0.5, 0.5, 1}));
  EXPECT_EQ(speakers.colorForColorName("blue"), colorWith255sRGB(57, 118, 204, 1));
  // An unknown name gives no colour at all instead of a fallback, so callers must handle the
  // missing value.
  EXPECT_FALSE(speakers.colorForColorName("mauve"));

  auto file = std::make_shared<QBFile>();
  file->setLanguage("de");
  state.setCurrentFile(file);
  // Codes and speaker names are parallel lists: "de" and "Neuer Sprecher" both stand at index 6.
  state.setAvailableLanguagesCodes(LaunchTables::availableLanguagesCodes());
  state.setAvailableLanguagesNewSpeakerNames(LaunchTables::availableLanguagesNewSpeakerNames());
  EXPECT_EQ(speakers.defaultNewSpeakerName(), "Neuer Sprecher");
  // The state shares this file object, so the new language takes effect without setting the file
  // again. "ja" is not among the available codes, and the name falls back to the English one.
  file->setLanguage("ja");
  EXPECT_EQ(speakers.defaultNewSpeakerName(), "New Speaker");
}

}  // namespace
