#include "ViewingModeController.h"

#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <limits>


OpenFileFacts openFileFacts(const AppState& state) {
  OpenFileFacts f;
  const QBFilePtr& file = state.currentFile();
  f.isViewingOnly = state.isViewingOnly();
  f.hasPreloadedRowsToLastMediaTime = state.hasPreloadedRowsToLastMediaTime();
  if (!file) return f;
  f.captions.fileOpen = true;
  f.captions.hasVideo = file->hasVideo();
  f.captions.fileType = static_cast<int>(file->fileType());
  f.captions.hasMissingMediaFiles = file->hasMissingMediaFiles();
  f.captions.captionFrameDurationValid = file->captionFrameDuration().isValid();
  f.hasTranscript = file->hasTranscript();
  f.hasCaptionPages = state.captionPages() && !state.captionPages()->empty();
  f.appVersion = file->appVersion();
  f.lastMediaTime = file->lastMediaTime();
  f.name = file->name();
  f.hasLoadedTranscript = file->hasLoadedTranscript();
  f.hasLoadedShotChanges = file->hasLoadedShotChanges();
  return f;
}

ViewingModeController::ViewingModeController(ViewingModeHost& host, QObject* parent) : QObject(parent), host_(host) {}

bool ViewingModeController::captionsModeAllowed() const {
  if (!host_.currentFileHandle()) return false;
  return viewing::captionsModeAllowed(host_.currentFileFacts().captions);
}

void ViewingModeController::currentFileFactsChanged() {
  const bool allowed = captionsModeAllowed();
  if (allowed == lastCaptionsModeAllowed_) return;
  lastCaptionsModeAllowed_ = allowed;
  emit captionsModeAllowedChanged(allowed);
}

bool ViewingModeController::sameFileStillOpen(const std::weak_ptr<const void>& file) const {
  const auto scheduled = file.lock();
  return scheduled && scheduled == host_.currentFileHandle();
}

void ViewingModeController::setCurrentMode(int mode) {
  host_.storeCurrentMode(mode);
  // The views may not exist yet (the mode is first set early in the launch); the host's view
  // methods accept their absence.
  const bool viewingOnly = host_.currentFileHandle() && host_.currentFileFacts().isViewingOnly;
  const viewing::ModeVisibility visibility = viewing::modeVisibility(mode, viewingOnly);
  host_.setViewerOverlayControlsHidden(visibility.viewerOverlayControlsHidden);
  if (!viewing::isModeCaptions(mode) && host_.detachedViewerShowing()) host_.returnViewerToMainWindow();
  host_.applyModeVisibility(visibility);
  if (viewing::isModeCaptions(mode)) host_.stopSelectionPlaybackAndHidePlayerLayer(true, false);
  host_.setNavigationButtons(viewing::isModeCaptions(mode));
}

void ViewingModeController::transitionToFiles() {
  host_.finishEditingIfNecessary();
  host_.scrollFilesListToTop();
  MainQueue::post(this, [this] {
    host_.selectTab(1);
    host_.updateFilesLayout();
    host_.makeFilesTableFirstResponder();
  });
  MainQueue::after(kResetLogInDelayMs, this, [this] { resetLogIn(); });
  setCurrentMode(QBViewingModeFiles);
  host_.updateViewingOnlyStatus();
  host_.setViewFilesButtonHidden(true);
  host_.setViewMenuChecks(true, false);
  host_.setCurrentFileDisplayHidden(true);
  host_.setCurrentFileVersionDisplayHidden(true);
  host_.setCurrentFileCaptionTypeDisplayHidden(true);
  host_.setCaptionsButtonHidden(true);
}

void ViewingModeController::transitionToLogIn() {
  if (isModeTranscriptOrCaptions()) host_.finishEditingIfNecessary();
  MainQueue::after(kCloseAccountPopoverDelayMs, this, [this] { host_.closeAccountPopover(); });
  setCurrentMode(QBViewingModeLogIn);
  host_.updateViewingOnlyStatus();
  host_.selectTab(0);
  host_.setViewFilesButtonHidden(true);
  host_.setCurrentFileDisplayHidden(true);
  host_.setCurrentFileVersionDisplayHidden(true);
  host_.setCurrentFileCaptionTypeDisplayHidden(true);
  host_.setCaptionsButtonHidden(true);
  host_.setViewMenuChecks(false, false);
  host_.emptyPendingFiles();
  host_.setUserFilesStillToLoad(std::numeric_limits<qint64>::max());
  host_.resetFilesListToLoadingState();
  host_.focusSignInEmailField();
  animateLogIn();
}

void ViewingModeController::resetLogIn() {
  host_.resetLogoToStart();
  host_.applyLogInPose(window::logInStartPose(host_.logInContainerWidth()));
}

void ViewingModeController::animateLogIn() {
  resetLogIn();
  const double w = host_.logInContainerWidth();
  QPointer<ViewingModeController> self(this);
  host_.flyInLogo([self, w] {
    if (self) self->host_.animateLogInPose(window::logInFinalPose(w), window::kLogInAnimationMs);
  });
}

void ViewingModeController::loadFileAttemptTransition() {
  if (isModeTranscriptOrCaptions() || host_.loadFileDoTransitionInProgress()) return;
  if (!host_.currentFileHandle()) return;
  const OpenFileFacts facts = host_.currentFileFacts();
  if (!facts.hasLoadedTranscript || !facts.hasPreloadedRowsToLastMediaTime) return;
  if (viewing::captionsModeAllowed(facts.captions) && !facts.hasLoadedShotChanges) return;
  host_.setLoadFileDoTransitionInProgress(true);
  loadFileDoTransition();
}

void ViewingModeController::loadFileDoTransition() {
  host_.recordLastOpened();
  MainQueue::post(this, [this] {
    const OpenFileFacts facts = host_.currentFileFacts();
    host_.reloadSpeakersTable();
    host_.resetSearchPanel();
    host_.configureEditingPanel(!facts.hasTranscript);
    host_.hideCaptionPanels();
    host_.placeTimelineAtLastMediaTime();
    host_.setTransportNavigationEnabled(facts.hasTranscript);
    if (!host_.hasCurrentWord()) host_.highlightWordAtPlayerTime();
    transitionToTranscriptIsInitial(true);
    MainQueue::after(kSortFilesDelayMs, this, [this] { host_.sortFilesByLastOpened(); });
  });
}

void ViewingModeController::transitionToTranscriptIsInitial(bool initial) {
  const OpenFileFacts facts = host_.currentFileFacts();
  host_.setCurrentFileDisplay(facts.name, QCoreApplication::translate("MainWindow", viewing::kVersionBadgeToolTip));
  host_.updateViewingOnlyStatus();
  host_.updateToolbarItems();
  host_.hideSelectionPlayerLayer();
  host_.appendDebugCharacterEditing(viewing::editingEndedLogLine(QStringLiteral("transitionToTranscriptIsInitial")));
  host_.setIsEditing(false);
  host_.setEditButtonOff();
  loadFileFinishTransitionIsInitial(initial);
}

void ViewingModeController::loadFileFinishTransitionIsInitial(bool initial) {
  setCurrentMode(QBViewingModeTranscript);
  host_.setLoadFileDoTransitionInProgress(false);

  const std::weak_ptr<const void> file = host_.currentFileHandle();
  const OpenFileFacts facts = host_.currentFileFacts();

  if (initial && facts.captions.hasMissingMediaFiles && host_.showMissingMediaWarning()) {
    // An alert about this file over the sign-in screen or over another file would be wrong.
    MainQueue::after(kMissingMediaAlertDelayMs, this, [this, file] {
      if (!sameFileStillOpen(file) || host_.currentMode() == QBViewingModeLogIn) return;
      host_.showMissingMediaAlert();
    });
  }

  host_.setCaptionsButtonOn(false);
  host_.setCaptionsViewHidden(true);
  host_.hideCaptionPanels();
  host_.setTimelineHidden(true);

  const bool allowed = viewing::captionsModeAllowed(facts.captions);
  bool enterCaptionsLater = false;
  if (allowed) {
    if (facts.hasCaptionPages) {
      host_.setCaptionsButtonOn(true);
      host_.pressCaptionsButton();
    } else {
      enterCaptionsLater = host_.defaultViewingMode() == QBViewingModeCaptions;
    }
  }

  host_.setCaptionSettingsButtonHidden(true);
  host_.setViewingOnlyButtonHidden(true);

  MainQueue::after(kFinishDelayMs, this, [this, file, enterCaptionsLater] {
    // Finishing the switch for a file that was closed, or after the user left the transcript,
    // would show a transcript tab and a back button for nothing. Captions mode may already have
    // started (a file with caption pages), so mode 3 also counts as still on the transcript.
    if (!sameFileStillOpen(file) || !isModeTranscriptOrCaptions()) return;
    host_.selectTab(2);
    if (enterCaptionsLater) {
      MainQueue::after(kCaptionsPressDelayMs, this, [this, file] {
        // Pressing the button in captions mode would leave it again.
        if (!sameFileStillOpen(file) || host_.currentMode() != QBViewingModeTranscript || !captionsModeAllowed()) {
          return;
        }
        host_.setCaptionsButtonOn(true);
        host_.pressCaptionsButton();
      });
    }
    host_.setViewFilesButtonHidden(false);
    host_.setViewMenuChecks(false, true);
    const OpenFileFacts now = host_.currentFileFacts();
    host_.setCurrentFileDisplayHidden(false);
    host_.setCurrentFileVersionDisplayHidden(!(now.appVersion < 4));
    host_.refreshCurrentFileCaptionTypeBadge();
    host_.showCaptionsButton(captionsModeAllowed() ? QString()
                                                   : QCoreApplication::translate("MainWindow", viewing::kCaptionsNotAllowedToolTip));
    host_.setCaptionSettingsButtonHidden(!isModeCaptions());
    host_.setViewingOnlyButtonHidden(!(now.isViewingOnly && isModeTranscriptOrCaptions()));
  });
}

void ViewingModeController::playerItemStatusChanged(int status) {
  if (status == 1 && host_.currentFileHandle()) {
    if (host_.currentFileFacts().lastMediaTime < 1) {
      host_.setHasLocatedToLastMediaTime();
    } else {
      QPointer<ViewingModeController> self(this);
      host_.locateMediaToLastMediaTime([self] {
        if (!self) return;
        self->host_.setHasLocatedToLastMediaTime();
        self->loadFileAttemptTransition();
      });
    }
    loadFileAttemptTransition();
  }
  host_.setPlayPauseEnabled(status == 1);
}

void ViewingModeController::viewFilesButtonPressed(bool optionHeld) {
  if (host_.playerIsPlaying()) host_.stopPlayback();
  if (optionHeld) host_.markCurrentFileVerified();
  if (host_.currentFileHandle() && host_.currentFileFacts().captions.hasVideo) host_.refreshCurrentFileThumbnail();
  transitionToFiles();
}

void ViewingModeController::cancelOperation() {
  switch (host_.currentMode()) {
    case QBViewingModeFiles: host_.makeFilesTableFirstResponder(); break;
    case QBViewingModeTranscript:
    case QBViewingModeCaptions: host_.resetFocus(); break;
    default: break;
  }
}

void ViewingModeController::playerRateChanged() {
  if (!isModeCaptions()) return;
  host_.refreshCaptionButtons();
  host_.updateSpeakerPopupsEnabledState();
}

void ViewingModeController::playerLayerReadyForDisplayChanged(bool ready) {
  if (!ready) return;
  MainQueue::post(this, [this] { host_.viewerResizedToVideoRect(); });
}

void ViewingModeController::viewerFrameDidChange() {
  if (isModeCaptions()) host_.viewerResizedToVideoRect();
}

void ViewingModeController::keyWindowChanged() {
  if (isModeCaptions()) host_.refreshCaptionButtons();
}
