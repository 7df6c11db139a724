#pragma once

#include "ViewingModes.h"
#include "WindowGeometry.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// What the mode transitions read of the open file and its loading.
struct OpenFileFacts {
  viewing::CaptionsModeFacts captions;
  bool hasTranscript = false;
  bool hasCaptionPages = false;
  qint64 appVersion = 0;
  qint64 lastMediaTime = 0;  // milliseconds
  QString name;
  bool isViewingOnly = false;
  // Loading progress of a newly opened file.
  bool hasLoadedTranscript = false;
  bool hasPreloadedRowsToLastMediaTime = false;
  bool hasLoadedShotChanges = false;
};

class AppState;

// The facts of the state's open file (empty when none is open).
OpenFileFacts openFileFacts(const AppState& state);

// Everything the transitions change or ask outside themselves: the application state (mode,
// open file), the window's views, and the subsystems. AppDelegate implements it by forwarding to
// the state, the main window and the subsystem controllers; tests implement it with a recorder.
class ViewingModeHost {
 public:
  virtual ~ViewingModeHost() = default;

  // State.
  virtual int currentMode() const = 0;
  virtual void storeCurrentMode(int mode) = 0;
  virtual bool loadFileDoTransitionInProgress() const = 0;
  virtual void setLoadFileDoTransitionInProgress(bool value) = 0;
  // The open file's identity: the same object gives the same pointer; none when no file is open.
  virtual std::shared_ptr<const void> currentFileHandle() const = 0;
  virtual OpenFileFacts currentFileFacts() const = 0;
  virtual bool detachedViewerShowing() const = 0;
  virtual bool hasCurrentWord() const = 0;
  virtual bool showMissingMediaWarning() const = 0;  // user default QBShowMissingMediaWarning
  virtual qint64 defaultViewingMode() const = 0;     // user default QBDefaultViewingMode
  virtual void setUserFilesStillToLoad(qint64 value) = 0;
  virtual void appendDebugCharacterEditing(const QString& text) = 0;
  virtual void setIsEditing(bool value) = 0;
  virtual void setHasLocatedToLastMediaTime() = 0;

  // Window: tabs, toolbar and menus.
  virtual void selectTab(int index) = 0;
  virtual void setViewerOverlayControlsHidden(bool hidden) = 0;
  virtual void applyModeVisibility(const viewing::ModeVisibility& visibility) = 0;
  virtual void setNavigationButtons(bool captionsMode) = 0;
  virtual void setViewFilesButtonHidden(bool hidden) = 0;
  virtual void setViewMenuChecks(bool filesChecked, bool transcriptChecked) = 0;
  virtual void setCurrentFileDisplay(const QString& name, const QString& versionToolTip) = 0;
  virtual void setCurrentFileDisplayHidden(bool hidden) = 0;
  virtual void setCurrentFileVersionDisplayHidden(bool hidden) = 0;
  virtual void setCurrentFileCaptionTypeDisplayHidden(bool hidden) = 0;
  virtual void refreshCurrentFileCaptionTypeBadge() = 0;
  virtual void setCaptionsButtonHidden(bool hidden) = 0;
  virtual void showCaptionsButton(const QString& toolTip) = 0;  // brand bezel colour; empty: no tool tip
  virtual void setCaptionsButtonOn(bool on) = 0;
  virtual void pressCaptionsButton() = 0;
  virtual void setCaptionSettingsButtonHidden(bool hidden) = 0;
  virtual void setViewingOnlyButtonHidden(bool hidden) = 0;
  virtual void updateToolbarItems() = 0;
  virtual void setCaptionsViewHidden(bool hidden) = 0;
  // Hide the caption controls container, its height 0, the open-caption pane hidden, then the
  // right panel's tab height recomputed.
  virtual void hideCaptionPanels() = 0;
  virtual void setTimelineHidden(bool hidden) = 0;
  virtual void setTransportNavigationEnabled(bool enabled) = 0;
  virtual void setPlayPauseEnabled(bool enabled) = 0;
  virtual void setEditButtonOff() = 0;
  virtual void showMissingMediaAlert() = 0;

  // Sign-in screen.
  virtual double logInContainerWidth() const = 0;
  virtual void resetLogoToStart() = 0;
  virtual void applyLogInPose(const window::LogInPose& pose) = 0;  // laid out at once
  virtual void flyInLogo(std::function<void()> completion) = 0;
  virtual void animateLogInPose(const window::LogInPose& pose, int milliseconds) = 0;
  virtual void focusSignInEmailField() = 0;
  virtual void closeAccountPopover() = 0;

  // Files list.
  virtual void scrollFilesListToTop() = 0;
  virtual void updateFilesLayout() = 0;
  virtual void makeFilesTableFirstResponder() = 0;
  virtual void emptyPendingFiles() = 0;
  virtual void resetFilesListToLoadingState() = 0;
  virtual void sortFilesByLastOpened() = 0;

  // Subsystems.
  virtual void finishEditingIfNecessary() = 0;
  virtual void updateViewingOnlyStatus() = 0;
  virtual void returnViewerToMainWindow() = 0;
  virtual void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool playNormal) = 0;
  virtual void hideSelectionPlayerLayer() = 0;
  virtual void recordLastOpened() = 0;
  virtual void reloadSpeakersTable() = 0;
  virtual void resetSearchPanel() = 0;
  virtual void configureEditingPanel(bool refreshEditingOptions) = 0;
  virtual void placeTimelineAtLastMediaTime() = 0;
  virtual void highlightWordAtPlayerTime() = 0;
  virtual void locateMediaToLastMediaTime(std::function<void()> completion) = 0;
  virtual bool playerIsPlaying() const = 0;
  virtual void stopPlayback() = 0;
  virtual void markCurrentFileVerified() = 0;       // status 40, interface updated
  virtual void refreshCurrentFileThumbnail() = 0;  // when its video is online
  virtual void resetFocus() = 0;
  virtual void refreshCaptionButtons() = 0;
  virtual void updateSpeakerPopupsEnabledState() = 0;
  // Lays the viewer out and tells the caption engine the rectangle the video occupies.
  virtual void viewerResizedToVideoRect() = 0;
};

// The viewing modes and the transitions between the window's screens. Delayed steps are one-shot
// blocks on the main queue; the few whose action would leave an impossible state (a tab or
// captions mode for a file that is no longer the open one, an alert over another screen) check
// first that the file and the mode are still the ones they were scheduled for.
class ViewingModeController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFinishDelayMs = 100;
  static constexpr int kCaptionsPressDelayMs = 300;
  static constexpr int kMissingMediaAlertDelayMs = 300;
  static constexpr int kSortFilesDelayMs = 300;
  static constexpr int kResetLogInDelayMs = 200;
  static constexpr int kCloseAccountPopoverDelayMs = 500;

  explicit ViewingModeController(ViewingModeHost& host, QObject* parent = nullptr);

  bool isModeCaptions() const { return viewing::isModeCaptions(host_.currentMode()); }
  bool isModeTranscript() const { return viewing::isModeTranscript(host_.currentMode()); }
  bool isModeTranscriptOrCaptions() const { return viewing::isModeTranscriptOrCaptions(host_.currentMode()); }
  bool captionsModeAllowed() const;
  // Tells observers of captionsModeAllowed to read it again; the state calls it whenever the open
  // file, its video or its type changes.
  void currentFileFactsChanged();

  void setCurrentMode(int mode);
  void transitionToFiles();
  void transitionToLogIn();
  void resetLogIn();
  void animateLogIn();
  void loadFileAttemptTransition();
  void loadFileDoTransition();
  void transitionToTranscriptIsInitial(bool initial);
  void loadFileFinishTransitionIsInitial(bool initial);

  // The player item's status changed (1: ready to play).
  void playerItemStatusChanged(int status);
  // The back-to-files button or the show-files command; Alt held marks the file verified.
  void viewFilesButtonPressed(bool optionHeld);
  // Escape when nothing else takes it.
  void cancelOperation();
  // The main player's rate changed.
  void playerRateChanged();
  // The player layer's readiness for display changed.
  void playerLayerReadyForDisplayChanged(bool ready);
  void viewerFrameDidChange();
  // The window became or stopped being the key window.
  void keyWindowChanged();

 signals:
  void captionsModeAllowedChanged(bool allowed);

 private:
  bool sameFileStillOpen(const std::weak_ptr<const void>& file) const;

  ViewingModeHost& host_;
  bool lastCaptionsModeAllowed_ = false;
};
