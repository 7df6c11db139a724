/*
 * Drives the viewing-mode controller against a fake host that implements the interfaces for the
 * window's areas and logs most calls as short strings such as "tab=2". A test sets the host's
 * plain fields, calls the controller, moves a virtual clock for the delayed steps, and then checks
 * which strings were logged, how often and in what order. The host's mode, file and facts are what
 * the controller reads back, so changing them between two steps imitates a user or a loader acting
 * in the meantime. The last test stands apart and checks how the facts are read from a real
 * application state.
 */
#include "app/shell/ViewingModeController.h"
#include "state/AppState.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Records every call the transitions make, by name, and holds the state they read. It stands for
// every area of the window at once.
class RecordingHost : public ModeStateHost,
                      public WindowHost,
                      public ToolbarHost,
                      public SignInAreaHost,
                      public FilesAreaHost,
                      public TranscriptAreaHost,
                      public RightPanelHost,
                      public PlayerAreaHost,
                      public CaptionsAreaHost {
 public:
  // The log in call order. Tests with several phases clear it in between, so that counts and waits
  // concern the current phase alone.
  QStringList calls;
  int mode = 0;
  bool inProgress = false;
  // Exposed as a pointer to const void, so what identifies a file here is the address. A second
  // make_shared stands for another file whatever number it holds.
  std::shared_ptr<int> file;
  OpenFileFacts facts;
  bool detached = false;
  bool currentWord = false;
  bool missingMediaWarning = true;
  qint64 defaultMode = 2;
  qint64 userFilesStillToLoad = 0;
  QString debugLog;
  bool isEditing = true;
  double containerWidth = 1440;
  std::function<void()> flyInCompletion;
  std::function<void()> locateCompletion;
  window::LogInPose pose;
  viewing::ModeVisibility visibility;
  bool captionsButtonOn = false;

  // The hook runs inside the controller's own call, so a test can re-enter the controller in the
  // middle of a transition. A hook that triggers further calls is itself run for those calls and
  // needs its own guard.
  std::function<void(const QString&)> onCall;  // runs right after a call is recorded
  void record(const QString& call) {
    calls << call;
    if (onCall) onCall(call);
  }
  // Matches the whole string, argument included: "tab=2" is not counted for "tab=1".
  int count(const QString& call) const { return static_cast<int>(calls.count(call)); }
  // Gives the first occurrence, or -1 when the call was not logged.
  int indexOf(const QString& call) const { return static_cast<int>(calls.indexOf(call)); }

  int currentMode() const override { return mode; }
  // The value is stored before the call is logged, so the hook already sees the new mode. The flag
  // setter below keeps the same order.
  void storeCurrentMode(int m) override { mode = m; record(QStringLiteral("mode=%1").arg(m)); }
  bool loadFileDoTransitionInProgress() const override { return inProgress; }
  void setLoadFileDoTransitionInProgress(bool v) override { inProgress = v; record(QStringLiteral("inProgress=%1").arg(v)); }
  std::shared_ptr<const void> currentFileHandle() const override { return file; }
  OpenFileFacts currentFileFacts() const override { return facts; }
  bool detachedViewerShowing() const override { return detached; }
  bool hasCurrentWord() const override { return currentWord; }
  bool showMissingMediaWarning() const override { return missingMediaWarning; }
  qint64 defaultViewingMode() const override { return defaultMode; }
  // This setter and the next two keep their value without logging it. Tests that compare the
  // complete log are unaffected by them and check the fields instead.
  void setUserFilesStillToLoad(qint64 v) override { userFilesStillToLoad = v; }
  void appendDebugCharacterEditing(const QString& t) override { debugLog += t; }
  void setIsEditing(bool v) override { isEditing = v; }
  void setHasLocatedToLastMediaTime() override { record("hasLocated"); }

  void selectTab(int i) override { record(QStringLiteral("tab=%1").arg(i)); }
  void setViewerOverlayControlsHidden(bool h) override { record(QStringLiteral("overlayHidden=%1").arg(h)); }
  // Leaves no entry in the log. Tests inspect the last visibility received.
  void applyModeVisibility(const viewing::ModeVisibility& v) override { visibility = v; }
  void setNavigationButtons(bool c) override { record(QStringLiteral("navigation captions=%1").arg(c)); }
  void setViewFilesButtonHidden(bool h) override { record(QStringLiteral("backHidden=%1").arg(h)); }
  // The two flags are printed side by side, so (false, true) becomes "menu=01".
  void setViewMenuChecks(bool f, bool t) override { record(QStringLiteral("menu=%1%2").arg(f).arg(t)); }
  void setCurrentFileDisplay(const QString& n, const QString&) override { record("fileName " + n); }
  void setCurrentFileDisplayHidden(bool h) override { record(QStringLiteral("fileNameHidden=%1").arg(h)); }
  void setCurrentFileVersionDisplayHidden(bool h) override { record(QStringLiteral("versionHidden=%1").arg(h)); }
  void setCurrentFileCaptionTypeDisplayHidden(bool h) override { record(QStringLiteral("captionTypeHidden=%1").arg(h)); }
  void refreshCurrentFileCaptionTypeBadge() override { record("refreshCaptionTypeBadge"); }
  void setCaptionsButtonHidden(bool h) override { record(QStringLiteral("captionsButtonHidden=%1").arg(h)); }
  void showCaptionsButton(const QString& tip) override { record("showCaptionsButton " + tip); }
  // The state is kept because pressCaptionsButton reads it: the button must be switched on before
  // a press for that press to end in mode 3.
  void setCaptionsButtonOn(bool on) override { captionsButtonOn = on; record(QStringLiteral("captionsOn=%1").arg(on)); }
  // The mode is assigned directly, without storeCurrentMode, so a press adds "pressCaptions" but
  // no "mode=3". The entry is logged first, which means the hook still sees the old mode.
  void pressCaptionsButton() override {
    record("pressCaptions");
    // The captions controller enters or leaves captions mode by the button's state.
    mode = captionsButtonOn ? 3 : 2;
  }
  void setCaptionSettingsButtonHidden(bool h) override { record(QStringLiteral("captionSettingsHidden=%1").arg(h)); }
  void setViewingOnlyButtonHidden(bool h) override { record(QStringLiteral("viewingOnlyHidden=%1").arg(h)); }
  void updateToolbarItems() override { record("updateToolbarItems"); }
  void setCaptionsViewHidden(bool h) override { record(QStringLiteral("captionsViewHidden=%1").arg(h)); }
  void hideCaptionPanels() override { record("hideCaptionPanels"); }
  void setTimelineHidden(bool h) override { record(QStringLiteral("timelineHidden=%1").arg(h)); }
  void setTransportNavigationEnabled(bool e) override { record(QStringLiteral("navigationEnabled=%1").arg(e)); }
  void setPlayPauseEnabled(bool e) override { record(QStringLiteral("playPauseEnabled=%1").arg(e)); }
  void setEditButtonOff() override { record("editButtonOff"); }
  void showMissingMediaAlert() override { record("missingMediaAlert"); }

  double logInContainerWidth() const override { return containerWidth; }
  void resetLogoToStart() override { record("logoReset"); }
  void applyLogInPose(const window::LogInPose& p) override { pose = p; record("applyPose"); }
  // The completion is held and not run. A test calls it by hand, and can therefore change the host
  // between the start and the end of the fly-in.
  void flyInLogo(std::function<void()> done) override { flyInCompletion = std::move(done); record("flyIn"); }
  void animateLogInPose(const window::LogInPose& p, int ms) override {
    // Overwrites the starting pose at once. Nothing is animated here, so after this call the field
    // holds the final pose.
    pose = p;
    record(QStringLiteral("animatePose %1").arg(ms));
  }
  void focusSignInEmailField() override { record("focusEmail"); }
  void closeAccountPopover() override { record("closeAccountPopover"); }

  void scrollFilesListToTop() override { record("scrollFilesTop"); }
  void updateFilesLayout() override { record("updateFilesLayout"); }
  void makeFilesTableFirstResponder() override { record("filesFirstResponder"); }
  void emptyPendingFiles() override { record("emptyPending"); }
  void resetFilesListToLoadingState() override { record("filesLoading"); }
  void sortFilesByLastOpened() override { record("sortFiles"); }

  void finishEditingIfNecessary() override { record("finishEditing"); }
  void updateViewingOnlyStatus() override { record("updateViewingOnly"); }
  void returnViewerToMainWindow() override { record("returnViewer"); }
  void stopSelectionPlaybackAndHidePlayerLayer(bool, bool) override { record("stopSelectionPlayback"); }
  void hideSelectionPlayerLayer() override { record("hideSelectionLayer"); }
  void recordLastOpened() override { record("lastOpened"); }
  void reloadSpeakersTable() override { record("reloadSpeakers"); }
  void resetSearchPanel() override { record("resetSearch"); }
  void configureEditingPanel(bool refresh) override { record(QStringLiteral("configureEditing refresh=%1").arg(refresh)); }
  void placeTimelineAtLastMediaTime() override { record("placeTimeline"); }
  void highlightWordAtPlayerTime() override { record("highlightWord"); }
  void locateMediaToLastMediaTime(std::function<void()> done) override {
    // Held like the fly-in completion: locating finishes when the test says so.
    locateCompletion = std::move(done);
    record("locate");
  }
  bool playing = false;
  bool playerIsPlaying() const override { return playing; }
  void stopPlayback() override { record("stopPlayback"); }
  void markCurrentFileVerified() override { record("verified"); }
  void refreshCurrentFileThumbnail() override { record("thumbnail"); }
  void resetFocus() override { record("resetFocus"); }
  void refreshCaptionButtons() override { record("refreshCaptionButtons"); }
  void updateSpeakerPopupsEnabledState() override { record("speakerPopups"); }
  void viewerResizedToVideoRect() override { record("videoRect"); }
};

// The transitions run on the main queue alone, so the tests drive them on a virtual clock: a delayed
// step runs exactly when the clock reaches it, and a test that says a step has not run yet means it.
class ViewingModeControllerTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  // Declared before the controller, which is built from it. Members are destroyed in reverse
  // order, so the host outlives the controller that calls it.
  RecordingHost host;
  ViewingModeController modes{ViewingModeHosts::of(host)};

  // A type-1 video file whose loading has finished.
  void openLoadedVideoFile() {
    // The baseline for most tests: every condition of the load gate is met, so a test can spoil a
    // single fact and see its effect. Resetting the facts and returning to mode 1 also lets one
    // test open a file twice. The log and the other host fields are left as they were.
    host.file = std::make_shared<int>(1);
    host.mode = 1;
    host.facts = {};
    host.facts.captions = {true, true, 1, false, false};
    host.facts.hasTranscript = true;
    host.facts.appVersion = 4;
    host.facts.name = "Interview";
    host.facts.hasLoadedTranscript = true;
    host.facts.hasPreloadedRowsToLastMediaTime = true;
    host.facts.hasLoadedShotChanges = true;
  }
  void waitFor(const QString& call, int ms = 2000) {
    // Looks through the whole log, so an entry from an earlier phase would satisfy the wait. On a
    // timeout the missing call is named in the failure message.
    EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return host.calls.contains(call); }, ms)) << call.toStdString();
  }
};

// The detached viewer stays showing throughout, so the different outcomes come from the mode
// alone: mode 3 leaves the viewer detached and stops selection playback, while mode 2 brings the
// viewer back and does not stop it.
TEST_F(ViewingModeControllerTest, SetCurrentModeRestylesTheWindow) {
  host.detached = true;
  modes.setCurrentMode(3);
  EXPECT_EQ(host.mode, 3);
  EXPECT_FALSE(host.visibility.captionSettingsButtonHidden);
  EXPECT_EQ(host.count("returnViewer"), 0);
  EXPECT_EQ(host.count("stopSelectionPlayback"), 1);
  EXPECT_TRUE(host.calls.contains("navigation captions=1"));
  EXPECT_TRUE(modes.isModeCaptions());

  // Without this, the stopSelectionPlayback logged for mode 3 would still be counted below.
  host.calls.clear();
  modes.setCurrentMode(2);
  EXPECT_EQ(host.count("returnViewer"), 1);
  EXPECT_EQ(host.count("stopSelectionPlayback"), 0);
  EXPECT_TRUE(host.visibility.groupWordsButtonHidden);
  EXPECT_TRUE(host.calls.contains("overlayHidden=1"));
  EXPECT_TRUE(host.calls.contains("navigation captions=0"));
  // Without a file nothing is viewed only.
  EXPECT_TRUE(host.visibility.viewingOnlyButtonHidden);
}

TEST_F(ViewingModeControllerTest, CaptionsModeAllowedFollowsTheOpenFile) {
  QList<bool> reported;
  // Collects the reported values in order, so a repeated report would appear as an extra element.
  QObject::connect(&modes, &ViewingModeController::captionsModeAllowedChanged, [&](bool a) { reported << a; });
  EXPECT_FALSE(modes.captionsModeAllowed());
  openLoadedVideoFile();
  // The host's facts are plain data that signal nothing when changed. The report comes from this
  // call.
  modes.currentFileFactsChanged();
  EXPECT_TRUE(modes.captionsModeAllowed());
  host.facts.captions.fileType = 5;
  modes.currentFileFactsChanged();
  modes.currentFileFactsChanged();  // no change, no report
  EXPECT_EQ(reported, (QList<bool>{true, false}));
}

// Opens the gate one condition at a time. The "lastOpened" entry serves as proof of a start,
// because it is logged before the attempt returns.
TEST_F(ViewingModeControllerTest, AttemptGateStartsTheSwitchOnce) {
  openLoadedVideoFile();
  host.facts.hasLoadedTranscript = false;
  host.facts.hasLoadedShotChanges = false;
  host.facts.hasPreloadedRowsToLastMediaTime = false;
  modes.loadFileAttemptTransition();  // nothing loaded
  host.facts.hasLoadedTranscript = true;
  modes.loadFileAttemptTransition();  // rows not laid out
  host.facts.hasPreloadedRowsToLastMediaTime = true;
  modes.loadFileAttemptTransition();  // captions allowed: waits for shot changes
  EXPECT_EQ(host.count("lastOpened"), 0);
  host.facts.hasLoadedShotChanges = true;
  modes.loadFileAttemptTransition();  // starts
  // The second attempt finds the in-progress flag set by the first. Without that check the file
  // would be recorded as opened twice.
  modes.loadFileAttemptTransition();  // already running
  EXPECT_EQ(host.count("lastOpened"), 1);
  EXPECT_TRUE(host.inProgress);
  waitFor("tab=2");
  EXPECT_FALSE(host.inProgress);
  EXPECT_EQ(host.mode, 2);
  // The in-progress flag is down again by now, so it is mode 2 that keeps the gate closed.
  modes.loadFileAttemptTransition();  // a file is shown
  EXPECT_EQ(host.count("lastOpened"), 1);
}

TEST_F(ViewingModeControllerTest, WithoutCaptionsTheSwitchDoesNotWaitForShotChanges) {
  openLoadedVideoFile();
  // Type 3 rules captions mode out, so the missing shot changes no longer hold the switch back.
  // The baseline file, of type 1, would still be waiting.
  host.facts.captions.fileType = 3;
  host.facts.hasLoadedShotChanges = false;
  modes.loadFileAttemptTransition();
  EXPECT_EQ(host.count("lastOpened"), 1);
}

TEST_F(ViewingModeControllerTest, TheSwitchRunsItsStepsInOrder) {
  openLoadedVideoFile();
  host.facts.hasTranscript = false;
  host.facts.appVersion = 3;
  host.facts.captions.fileType = 5;  // not allowed: Captions button gets the explanation
  modes.loadFileAttemptTransition();
  // Nothing of step 2 runs before the next turn of the loop.
  EXPECT_EQ(host.calls, (QStringList{"inProgress=1", "lastOpened"}));
  // "sortFiles" comes after the tab change, so by then the log holds all the steps listed below.
  waitFor("sortFiles");
  const QStringList order = {"reloadSpeakers", "resetSearch", "configureEditing refresh=1", "hideCaptionPanels",
                             "placeTimeline", "navigationEnabled=0", "highlightWord", "fileName Interview",
                             "updateToolbarItems", "editButtonOff", "mode=2", "inProgress=0", "captionsOn=0",
                             "captionsViewHidden=1", "timelineHidden=1", "tab=2", "backHidden=0", "menu=01",
                             "fileNameHidden=0", "versionHidden=0", "refreshCaptionTypeBadge"};
  // Starting at -1 makes an absent first step fail too, since indexOf would return -1, which is
  // not greater. Other calls may stand between the listed ones; only the relative order of first
  // occurrences is checked.
  int last = -1;
  for (const QString& step : order) {
    const int at = host.indexOf(step);
    EXPECT_GT(at, last) << step.toStdString();
    last = at;
  }
  EXPECT_TRUE(host.calls.contains(
      "showCaptionsButton Captions mode requires a single video file imported from Finder"));
  EXPECT_EQ(host.debugLog, "\nself.isEditing set to NO in transitionToTranscriptIsInitial\n");
  // The host starts with this flag true, so false shows that the switch cleared it.
  EXPECT_FALSE(host.isEditing);
  EXPECT_EQ(host.count("pressCaptions"), 0);
  EXPECT_LT(host.indexOf("tab=2"), host.indexOf("sortFiles"));
}

TEST_F(ViewingModeControllerTest, FileWithCaptionPagesOpensStraightIntoCaptionsMode) {
  openLoadedVideoFile();
  host.facts.hasCaptionPages = true;
  // The default mode does not ask for captions, so the press can be attributed to the caption
  // pages.
  host.defaultMode = 2;
  modes.loadFileAttemptTransition();
  waitFor("tab=2");
  // The press is already in the log when the tab changes. Without pages it comes later, as the
  // next test shows.
  EXPECT_EQ(host.count("pressCaptions"), 1);
  EXPECT_EQ(host.mode, 3);
  EXPECT_TRUE(host.calls.contains("captionSettingsHidden=0"));  // mode 3 when the block ran
  // The trailing space is intended: when captions are allowed the tip is empty, and nothing
  // follows the name.
  EXPECT_TRUE(host.calls.contains("showCaptionsButton "));
}

TEST_F(ViewingModeControllerTest, DefaultViewingModeThreeEntersCaptionsAfterTheTab) {
  openLoadedVideoFile();
  host.defaultMode = 3;
  modes.loadFileAttemptTransition();
  waitFor("tab=2");
  // Checked at the moment the tab changes: the press is a separate, later step that a user or
  // another file can still overtake.
  EXPECT_EQ(host.count("pressCaptions"), 0);
  waitFor("pressCaptions");
  EXPECT_EQ(host.mode, 3);
  EXPECT_LT(host.indexOf("tab=2"), host.indexOf("pressCaptions"));
}

TEST_F(ViewingModeControllerTest, OtherDefaultViewingModeStaysInTheTranscript) {
  openLoadedVideoFile();
  host.defaultMode = 1;
  modes.loadFileAttemptTransition();
  waitFor("tab=2");
  // Longer than the 0.3-second delay of the captions press, so a count of zero means that the
  // press is not coming, not that it is merely late.
  clock.advance(450);
  EXPECT_EQ(host.count("pressCaptions"), 0);
  EXPECT_EQ(host.mode, 2);
}

TEST_F(ViewingModeControllerTest, DelayedBlocksDoNothingForAFileThatIsNoLongerOpen) {
  // Back to the list before the 0.1-second block: no transcript tab, no back button.
  openLoadedVideoFile();
  host.defaultMode = 3;
  host.facts.captions.hasMissingMediaFiles = true;
  // With a valid frame duration, missing media does not rule captions mode out. The absent press
  // below is therefore due to leaving the file, not to a file without captions.
  host.facts.captions.captionFrameDurationValid = true;
  // Leave for the list as the switch finishes, before its delayed steps run.
  bool left = false;
  host.onCall = [&](const QString& call) {
    if (call == "viewingOnlyHidden=1" && !left) {
      // Set before the transition, because the transition logs calls of its own through this same
      // hook and could otherwise start itself again.
      left = true;
      modes.transitionToFiles();
    }
  };
  modes.loadFileAttemptTransition();
  EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return left; }));
  // Outlasts both the 0.1-second block and the 0.3-second press, so the zero counts below are
  // final.
  clock.advance(600);
  EXPECT_EQ(host.count("tab=2"), 0);
  EXPECT_EQ(host.count("backHidden=0"), 0);
  EXPECT_EQ(host.count("pressCaptions"), 0);
  // The files list is not the sign-in screen: the alert about the still open file shows.
  EXPECT_EQ(host.count("missingMediaAlert"), 1);
}

TEST_F(ViewingModeControllerTest, CaptionsPressWaitsForTheSameFileInTranscriptMode) {
  openLoadedVideoFile();
  host.defaultMode = 3;
  host.facts.captions.hasMissingMediaFiles = true;
  modes.loadFileAttemptTransition();
  waitFor("tab=2");
  // Another file replaces the open one before the 0.3-second press.
  host.file = std::make_shared<int>(2);
  clock.advance(450);
  EXPECT_EQ(host.count("pressCaptions"), 0);
  EXPECT_EQ(host.count("missingMediaAlert"), 0);
}

TEST_F(ViewingModeControllerTest, CaptionsPressSkippedForAFileThisComputerOnlyViews) {
  // Without pages the press could only explain why nothing can be built: nobody asked.
  openLoadedVideoFile();
  host.defaultMode = 3;
  modes.loadFileAttemptTransition();
  waitFor("tab=2");
  // Changed after the tab step, while the press is still pending. The fact must therefore be read
  // when the press falls due, not when it was scheduled.
  host.facts.isViewingOnly = true;
  clock.advance(450);
  EXPECT_EQ(host.count("pressCaptions"), 0);
  EXPECT_EQ(host.mode, 2);

  // Pages are shown to a viewer as to an editor: straight into captions mode.
  host.calls.clear();
  // Resets the facts, including the viewing-only flag, and goes back to mode 1. Otherwise the mode
  // left by the first half would keep the gate closed.
  openLoadedVideoFile();
  host.facts.isViewingOnly = true;
  host.facts.hasCaptionPages = true;
  modes.loadFileAttemptTransition();
  waitFor("tab=2");
  EXPECT_EQ(host.count("pressCaptions"), 1);
  EXPECT_EQ(host.mode, 3);
}

TEST_F(ViewingModeControllerTest, CaptionsPressSkippedWhenAlreadyInCaptionsMode) {
  openLoadedVideoFile();
  host.defaultMode = 3;
  modes.loadFileAttemptTransition();
  waitFor("tab=2");
  // Assigned directly so that the log holds no press. Any "pressCaptions" found below would come
  // from the controller.
  host.mode = 3;  // the user pressed Captions first
  clock.advance(450);
  EXPECT_EQ(host.count("pressCaptions"), 0);
  EXPECT_EQ(host.mode, 3);
}

TEST_F(ViewingModeControllerTest, MissingMediaAlertRules) {
  openLoadedVideoFile();
  host.facts.captions.hasMissingMediaFiles = true;
  modes.loadFileAttemptTransition();
  waitFor("missingMediaAlert", 1500);
  EXPECT_EQ(host.count("missingMediaAlert"), 1);

  // Reopening the open file from the list never shows it.
  host.calls.clear();
  // Imitates a return to the list with the file still open, which is how transitionToFiles leaves
  // it.
  host.mode = 1;
  // With false the tab still changes, but the file is not recorded as opened again and the alert
  // stays away.
  modes.transitionToTranscriptIsInitial(false);
  clock.advance(450);
  EXPECT_EQ(host.count("missingMediaAlert"), 0);
  EXPECT_EQ(host.count("lastOpened"), 0);  // no reload
  EXPECT_EQ(host.count("tab=2"), 1);

  // Suppressed by the user default.
  host.calls.clear();
  host.mode = 1;
  host.missingMediaWarning = false;
  modes.loadFileAttemptTransition();
  clock.advance(500);
  EXPECT_EQ(host.count("missingMediaAlert"), 0);

  // Signing out before it shows.
  host.calls.clear();
  host.mode = 1;
  host.missingMediaWarning = true;
  modes.loadFileAttemptTransition();
  waitFor("tab=2");
  // Mode 0 is in place before the alert falls due, and that suppresses it. Going to the files list
  // instead does not, although the same file is open in both cases.
  modes.transitionToLogIn();
  clock.advance(400);
  EXPECT_EQ(host.count("missingMediaAlert"), 0);
}

TEST_F(ViewingModeControllerTest, PlayerReadinessLocatesThenAttempts) {
  openLoadedVideoFile();
  // With a last position of 0 there is nothing to seek to, so the position counts as located at
  // once and the switch is attempted in the same call.
  host.facts.lastMediaTime = 0;
  modes.playerItemStatusChanged(1);
  EXPECT_EQ(host.count("locate"), 0);
  EXPECT_EQ(host.count("hasLocated"), 1);
  EXPECT_EQ(host.count("lastOpened"), 1);  // started at once
  EXPECT_TRUE(host.calls.contains("playPauseEnabled=1"));

  // A second host with its own controller gives an empty log and a gate that has not yet been
  // passed.
  RecordingHost other;
  ViewingModeController second(ViewingModeHosts::of(other));
  other.file = std::make_shared<int>(1);
  other.mode = 1;
  other.facts = host.facts;
  other.facts.lastMediaTime = 5000;
  // Keeps the gate closed while locating is under way. It is opened just before the completion
  // runs, so the single "lastOpened" shows that the completion makes an attempt of its own.
  other.facts.hasPreloadedRowsToLastMediaTime = false;
  second.playerItemStatusChanged(1);
  EXPECT_EQ(other.count("locate"), 1);
  // The position must not count as located until the seek has finished.
  EXPECT_EQ(other.count("hasLocated"), 0);
  other.facts.hasPreloadedRowsToLastMediaTime = true;
  other.locateCompletion();
  EXPECT_EQ(other.count("hasLocated"), 1);
  EXPECT_EQ(other.count("lastOpened"), 1);

  second.playerItemStatusChanged(2);
  EXPECT_TRUE(other.calls.contains("playPauseEnabled=0"));
}

TEST_F(ViewingModeControllerTest, TransitionToFiles) {
  openLoadedVideoFile();
  host.mode = 2;
  modes.transitionToFiles();
  // The order matters: editing is finished while the mode is still 2, before the list's mode is
  // stored.
  EXPECT_EQ(host.calls.mid(0, 3), (QStringList{"finishEditing", "scrollFilesTop", "mode=1"}));
  EXPECT_EQ(host.count("tab=1"), 0);  // next turn
  for (const char* c : {"updateViewingOnly", "backHidden=1", "menu=10", "fileNameHidden=1", "versionHidden=1",
                        "captionTypeHidden=1", "captionsButtonHidden=1"}) {
    EXPECT_TRUE(host.calls.contains(c)) << c;
  }
  waitFor("filesFirstResponder");
  EXPECT_LT(host.indexOf("tab=1"), host.indexOf("updateFilesLayout"));
  // The sign-in form is reset in a later step than the one that gives the files table the focus,
  // so the list does not wait for it.
  EXPECT_EQ(host.count("applyPose"), 0);
  waitFor("applyPose");  // the sign-in form is reset behind the list
  // For a container of 1440 this is 360 - 20 = 340, the same starting position that signing out
  // uses.
  EXPECT_DOUBLE_EQ(host.pose.authViewLeading, 1440 * 0.25 - 20);
  EXPECT_NE(host.file, nullptr);  // the file stays open
}

TEST_F(ViewingModeControllerTest, TransitionToLogInAndTheFormAnimation) {
  openLoadedVideoFile();
  host.mode = 2;
  modes.transitionToLogIn();
  EXPECT_EQ(host.calls.first(), "finishEditing");
  for (const char* c : {"mode=0", "tab=0", "backHidden=1", "menu=00", "emptyPending", "filesLoading", "focusEmail",
                        "logoReset", "flyIn"}) {
    EXPECT_TRUE(host.calls.contains(c)) << c;
  }
  // This setter writes no log entry, so the stored value is checked.
  EXPECT_EQ(host.userFilesStillToLoad, std::numeric_limits<qint64>::max());
  EXPECT_DOUBLE_EQ(host.pose.authViewLeading, 340);
  EXPECT_DOUBLE_EQ(host.pose.formAlpha, 0);
  // If the controller read the width again after the fly-in, the logo centre would change with it:
  // -360 is minus a quarter of 1440, and the same share of 2000 would be -500.
  host.containerWidth = 2000;  // the width is taken before the fly-in
  host.flyInCompletion();
  EXPECT_TRUE(host.calls.contains("animatePose 400"));
  EXPECT_DOUBLE_EQ(host.pose.authViewLeading, -20);
  EXPECT_DOUBLE_EQ(host.pose.formAlpha, 1);
  EXPECT_DOUBLE_EQ(host.pose.logoSceneCenterX, -360);
  // The popover is closed by a later step, not by the fly-in completion.
  EXPECT_EQ(host.count("closeAccountPopover"), 0);
  waitFor("closeAccountPopover");

  // From the files list nothing is being edited.
  RecordingHost other;
  ViewingModeController second(ViewingModeHosts::of(other));
  other.mode = 1;
  second.transitionToLogIn();
  // The counterpart to the first check: leaving mode 2 finishes editing first, while leaving mode
  // 1 skips that call.
  EXPECT_EQ(other.count("finishEditing"), 0);
}

TEST_F(ViewingModeControllerTest, BackToFilesStopsPlaybackAndMarksVerifiedWithAlt) {
  openLoadedVideoFile();
  host.mode = 2;
  host.playing = true;
  modes.viewFilesButtonPressed(true);
  // Playback, the verified mark and the thumbnail are dealt with before the transition to the list
  // begins, which is where "finishEditing" comes from.
  EXPECT_EQ(host.calls.mid(0, 4), (QStringList{"stopPlayback", "verified", "thumbnail", "finishEditing"}));
  EXPECT_EQ(host.mode, 1);

  host.calls.clear();
  host.mode = 2;
  host.playing = false;
  host.facts.captions.hasVideo = false;
  modes.viewFilesButtonPressed(false);
  // With nothing playing, no Alt and no video, none of the three preceding steps occurs and the
  // transition starts straight away.
  EXPECT_EQ(host.calls.first(), "finishEditing");
}

TEST_F(ViewingModeControllerTest, CancelOperationPerMode) {
  // A null call means that the log must stay empty. The complete log is compared, so an additional
  // call in any mode fails as well.
  const struct { int mode; const char* call; } cases[] = {
      {0, nullptr}, {1, "filesFirstResponder"}, {2, "resetFocus"}, {3, "resetFocus"}};
  for (const auto& c : cases) {
    host.calls.clear();
    host.mode = c.mode;
    modes.cancelOperation();
    EXPECT_EQ(host.calls, c.call ? QStringList{c.call} : QStringList{}) << c.mode;
  }
}

TEST_F(ViewingModeControllerTest, PlayerAndWindowObservationsActInCaptionsMode) {
  host.mode = 2;
  modes.playerRateChanged();
  modes.viewerFrameDidChange();
  modes.keyWindowChanged();
  // In mode 2 the three observations leave no trace. They are repeated in mode 3 below, where each
  // has its effect.
  EXPECT_TRUE(host.calls.isEmpty());
  host.mode = 3;
  modes.playerRateChanged();
  EXPECT_EQ(host.calls, (QStringList{"refreshCaptionButtons", "speakerPopups"}));
  host.calls.clear();
  modes.viewerFrameDidChange();
  modes.keyWindowChanged();
  EXPECT_EQ(host.calls, (QStringList{"videoRect", "refreshCaptionButtons"}));

  // Readiness for display acts in any mode, on the next turn.
  host.calls.clear();
  host.mode = 1;
  // Two notifications are sent but a single "videoRect" is expected: losing readiness does not
  // resize the viewer.
  modes.playerLayerReadyForDisplayChanged(false);
  modes.playerLayerReadyForDisplayChanged(true);
  EXPECT_TRUE(host.calls.isEmpty());
  waitFor("videoRect");
  EXPECT_EQ(host.count("videoRect"), 1);
}

TEST(OpenFileFacts, ReadFromTheState) {
  AppState state;
  // A state without a file gives facts that say no file is open.
  EXPECT_FALSE(openFileFacts(state).captions.fileOpen);
  auto file = std::make_shared<QBFile>();
  file->setHasVideo(true);
  file->setFileType(1);
  file->setHasMissingMediaFiles(true);
  file->setName("Clip");
  file->setAppVersion(3);
  file->setLastMediaTime(1200);
  file->setHasLoadedTranscript(true);
  state.setCurrentFile(file);
  state.setHasPreloadedRowsToLastMediaTime(true);
  // A snapshot taken before the frame duration is set. Later changes to the file do not reach it,
  // so the check after that change reads the facts again.
  OpenFileFacts f = openFileFacts(state);
  EXPECT_TRUE(f.captions.fileOpen);
  EXPECT_FALSE(viewing::captionsModeAllowed(f.captions));  // missing media, no frame duration
  file->setCaptionFrameDuration(MediaTime::make(1001, 24000));
  EXPECT_TRUE(viewing::captionsModeAllowed(openFileFacts(state).captions));
  EXPECT_EQ(f.name, "Clip");
  EXPECT_EQ(f.appVersion, 3);
  EXPECT_EQ(f.lastMediaTime, 1200);
  EXPECT_TRUE(f.hasLoadedTranscript);
  EXPECT_TRUE(f.hasPreloadedRowsToLastMediaTime);
  EXPECT_FALSE(f.hasCaptionPages);
  // An empty list of pages counts the same as no list. Otherwise such a file would open straight
  // into captions mode with nothing to show.
  state.setCaptionPages(std::vector<QBCaptionPagePtr>{});
  EXPECT_FALSE(openFileFacts(state).hasCaptionPages);
}

}  // namespace
