/*
 * Declares a single object through which the mode transitions read and change the running
 * application. A call arrives at an override, which turns to the state, the window or one of the
 * controllers. The window and state are held by reference and the controllers by plain pointer, so
 * none of them is owned and all have to outlive their use here. Overrides with an empty body do
 * nothing until a subclass replaces them.
 */
#pragma once

#include "app/shell/ViewingModeController.h"

#include <QPointer>
#include <functional>
#include <memory>

class AppState;
class CaptionEditingController;
class CloudController;
class FilesListController;
class QBFilesViewController;
class MainWindow;
class PlaybackController;
class QBCaptionsManager;
class SpeakersController;
class QMessageBox;
class WordEditingController;

// The mode transitions' view of the application: the state is AppState, every view change lands
// on the main window, and calls into other subsystems go through their controllers when the
// application has handed them over. Operations of subsystems whose controllers do not offer them
// yet are virtual no-ops, for the application delegate to override as those arrive.
class WindowModeHost : public ViewingModeHost {
 public:
  // Borrowed pointers, each null until its subsystem is there. A null one switches off only the
  // calls that need it.
  struct Controllers {
    // Asked to finish word editing through finishEditingIfNecessary().
    WordEditingController* wordEditing = nullptr;
    CloudController* cloud = nullptr;
    // Besides stopping and seeking, this answers playerIsPlaying() from its rate.
    PlaybackController* playback = nullptr;
    // Handles the Captions button, the caption buttons' refresh and the caption type badge. The
    // video rectangle goes to captionsManager instead.
    CaptionEditingController* captions = nullptr;
    SpeakersController* speakers = nullptr;
    QBCaptionsManager* captionsManager = nullptr;
    // Works on the files themselves, their order and status, while filesView below handles focus,
    // scrolling and redrawing.
    FilesListController* filesList = nullptr;
    QBFilesViewController* filesView = nullptr;
  };

  // Connects the window's actions and notifications to the mode controller: the back button,
  // Escape, the Captions button and key-window changes.
  static void connectWindow(MainWindow& window, ViewingModeController& modes, WindowModeHost& host);

  // Keeps references to both arguments, so the window and the state have to outlive this object.
  WindowModeHost(MainWindow& window, AppState& state);
  WindowModeHost(MainWindow& window, AppState& state, Controllers controllers);
  ~WindowModeHost() override;

  MainWindow& window() { return window_; }
  // Replaces the whole set and does not merge. Passing a set with only cloud filled in makes
  // playback and all the others null again, so fill in each controller that is still wanted.
  void setControllers(Controllers controllers) { controllers_ = controllers; }
  AppState& state() { return state_; }

  // State.
  int currentMode() const override;
  void storeCurrentMode(int mode) override;
  bool loadFileDoTransitionInProgress() const override;
  void setLoadFileDoTransitionInProgress(bool value) override;
  // Null when no file is open. Holding the handle keeps the file alive.
  std::shared_ptr<const void> currentFileHandle() const override;
  OpenFileFacts currentFileFacts() const override;
  // Goes together with the empty returnViewerToMainWindow(): as no detached viewer is reported,
  // there is none to bring back. A subclass that has one needs to override both.
  bool detachedViewerShowing() const override { return false; }
  bool hasCurrentWord() const override;
  bool showMissingMediaWarning() const override;
  qint64 defaultViewingMode() const override;
  void setUserFilesStillToLoad(qint64 value) override;
  void appendDebugCharacterEditing(const QString& text) override;
  void setIsEditing(bool value) override;
  // Takes no value because it can only set the mark; clearing it is not offered here.
  void setHasLocatedToLastMediaTime() override;

  // Window.
  void selectTab(int index) override;
  void setViewerOverlayControlsHidden(bool hidden) override;
  void applyModeVisibility(const viewing::ModeVisibility& visibility) override;
  void setNavigationButtons(bool captionsMode) override;
  void setViewFilesButtonHidden(bool hidden) override;
  void setViewMenuChecks(bool filesChecked, bool transcriptChecked) override;
  void setCurrentFileDisplay(const QString& name, const QString& versionToolTip) override;
  void setCurrentFileDisplayHidden(bool hidden) override;
  void setCurrentFileVersionDisplayHidden(bool hidden) override;
  void setCurrentFileCaptionTypeDisplayHidden(bool hidden) override;
  void refreshCurrentFileCaptionTypeBadge() override;
  void setCaptionsButtonHidden(bool hidden) override;
  void showCaptionsButton(const QString& toolTip) override;
  // Changes only how the button looks. To switch captions on in full, set this first and then call
  // pressCaptionsButton(), which reads the button's state.
  void setCaptionsButtonOn(bool on) override;
  void pressCaptionsButton() override;
  void setCaptionSettingsButtonHidden(bool hidden) override;
  void setViewingOnlyButtonHidden(bool hidden) override;
  void updateToolbarItems() override;
  void setCaptionsViewHidden(bool hidden) override;
  void hideCaptionPanels() override;
  void setTimelineHidden(bool hidden) override;
  void setTransportNavigationEnabled(bool enabled) override;
  void setPlayPauseEnabled(bool enabled) override;
  void setEditButtonOff() override {}
  void showMissingMediaAlert() override;

  // Sign-in screen.
  double logInContainerWidth() const override;
  void resetLogoToStart() override {}
  void applyLogInPose(const window::LogInPose& pose) override;
  // An override has to run the completion when its animation ends, since the sign-in form follows
  // from it. An override that animates the logo will also want resetLogoToStart(), which is empty
  // here.
  void flyInLogo(std::function<void()> completion) override;
  void animateLogInPose(const window::LogInPose& pose, int milliseconds) override;
  void focusSignInEmailField() override;
  void closeAccountPopover() override {}

  // Files list.
  void scrollFilesListToTop() override;
  void updateFilesLayout() override;
  void makeFilesTableFirstResponder() override;
  void emptyPendingFiles() override {}
  void resetFilesListToLoadingState() override;
  void sortFilesByLastOpened() override;

  // Subsystems.
  void finishEditingIfNecessary() override;
  void updateViewingOnlyStatus() override;
  void returnViewerToMainWindow() override {}
  void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool playNormal) override;
  void hideSelectionPlayerLayer() override {}
  void recordLastOpened() override;
  void reloadSpeakersTable() override {}
  void resetSearchPanel() override {}
  void configureEditingPanel(bool) override {}
  void placeTimelineAtLastMediaTime() override {}
  void highlightWordAtPlayerTime() override {}
  // The completion is passed on even without a playback controller, and an override has to keep to
  // that.
  void locateMediaToLastMediaTime(std::function<void()> completion) override;
  bool playerIsPlaying() const override;
  void stopPlayback() override;
  void markCurrentFileVerified() override;
  void refreshCurrentFileThumbnail() override {}
  void resetFocus() override;
  void refreshCaptionButtons() override;
  void updateSpeakerPopupsEnabledState() override;
  void viewerResizedToVideoRect() override;

  // Null before the first alert and again once it has closed, so test it before use.
  QMessageBox* missingMediaAlert() const { return missingMediaAlert_; }

 private:
  MainWindow& window_;
  AppState& state_;
  Controllers controllers_;
  // Guarded because the alert deletes itself on closing, which can happen long before this host
  // goes.
  QPointer<QMessageBox> missingMediaAlert_;
};
