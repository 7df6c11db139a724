#pragma once

#include "app/shell/ViewingModeController.h"

#include <QPointer>
#include <functional>
#include <memory>

class MainWindow;
class QMessageBox;

// The window side of the mode transitions: every view change lands on the main window. The state
// (mode, the open file and its loading) and the calls into other subsystems are virtual, so the
// application's delegate overrides them with its state and controllers; by themselves they keep
// the mode here and leave the subsystems alone.
class WindowModeHost : public ViewingModeHost {
 public:
  explicit WindowModeHost(MainWindow& window);
  ~WindowModeHost() override;

  MainWindow& window() { return window_; }

  // State.
  int currentMode() const override { return mode_; }
  void storeCurrentMode(int mode) override { mode_ = mode; }
  bool loadFileDoTransitionInProgress() const override { return inProgress_; }
  void setLoadFileDoTransitionInProgress(bool value) override { inProgress_ = value; }
  std::shared_ptr<const void> currentFileHandle() const override { return file_; }
  OpenFileFacts currentFileFacts() const override { return facts_; }
  bool detachedViewerShowing() const override { return false; }
  bool hasCurrentWord() const override { return false; }
  bool showMissingMediaWarning() const override;
  qint64 defaultViewingMode() const override;
  void setUserFilesStillToLoad(qint64) override {}
  void appendDebugCharacterEditing(const QString&) override {}
  void setIsEditing(bool) override {}
  void setHasLocatedToLastMediaTime() override {}
  void setOpenFile(std::shared_ptr<const void> file, const OpenFileFacts& facts) {
    file_ = std::move(file);
    facts_ = facts;
  }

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
  void refreshCurrentFileCaptionTypeBadge() override {}
  void setCaptionsButtonHidden(bool hidden) override;
  void showCaptionsButton(const QString& toolTip) override;
  void setCaptionsButtonOn(bool on) override;
  void pressCaptionsButton() override {}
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
  void flyInLogo(std::function<void()> completion) override;
  void animateLogInPose(const window::LogInPose& pose, int milliseconds) override;
  void focusSignInEmailField() override;
  void closeAccountPopover() override {}

  // Files list.
  void scrollFilesListToTop() override {}
  void updateFilesLayout() override;
  void makeFilesTableFirstResponder() override;
  void emptyPendingFiles() override {}
  void resetFilesListToLoadingState() override {}
  void sortFilesByLastOpened() override {}

  // Subsystems.
  void finishEditingIfNecessary() override {}
  void updateViewingOnlyStatus() override {}
  void returnViewerToMainWindow() override {}
  void stopSelectionPlaybackAndHidePlayerLayer(bool, bool) override {}
  void hideSelectionPlayerLayer() override {}
  void recordLastOpened() override {}
  void reloadSpeakersTable() override {}
  void resetSearchPanel() override {}
  void configureEditingPanel(bool) override {}
  void placeTimelineAtLastMediaTime() override {}
  void highlightWordAtPlayerTime() override {}
  void locateMediaToLastMediaTime(std::function<void()> completion) override;

  QMessageBox* missingMediaAlert() const { return missingMediaAlert_; }

 private:
  MainWindow& window_;
  int mode_ = 0;
  bool inProgress_ = false;
  std::shared_ptr<const void> file_;
  OpenFileFacts facts_;
  QPointer<QMessageBox> missingMediaAlert_;
};
