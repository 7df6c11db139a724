/*
 * Moves the window between the sign-in, files, transcript and captions screens by calling the area
 * hosts in a fixed order. Opening a file goes through loadFileAttemptTransition, which is tried
 * again as parts of the file become ready, then loadFileDoTransition,
 * transitionToTranscriptIsInitial and loadFileFinishTransitionIsInitial. Every transition passes
 * through setCurrentMode, and the mode itself lives in the state host. Since several steps run
 * later on the main queue, those that depend on the open file compare it with the one they were
 * scheduled for.
 */
#include "ViewingModeController.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <limits>


ViewingModeController::ViewingModeController(ViewingModeHosts hosts, QObject* parent) : QObject(parent), hosts_(hosts) {}

bool ViewingModeController::captionsModeAllowed() const {
  // The facts describe an open file, so the handle is tested before they are read.
  if (!hosts_.state.currentFileHandle()) return false;
  return viewing::captionsModeAllowed(hosts_.state.currentFileFacts().captions);
}

void ViewingModeController::currentFileFactsChanged() {
  const bool allowed = captionsModeAllowed();
  // Only a change is announced. The remembered value starts as false, so a first file that does
  // not allow captions emits nothing.
  if (allowed == lastCaptionsModeAllowed_) return;
  lastCaptionsModeAllowed_ = allowed;
  emit captionsModeAllowedChanged(allowed);
}

bool ViewingModeController::sameFileStillOpen(const std::weak_ptr<const void>& file) const {
  // The weak pointer does not keep a closed file alive. An expired one gives null and counts as
  // not open, even if another file now occupies the same address.
  const auto scheduled = file.lock();
  return scheduled && scheduled == hosts_.state.currentFileHandle();
}

void ViewingModeController::setCurrentMode(int mode) {
  // Stored first, because the isMode queries read the state and a host called below may ask them.
  hosts_.state.storeCurrentMode(mode);
  // The views may not exist yet (the mode is first set early in the launch); the host's view
  // methods accept their absence.
  const bool viewingOnly = hosts_.state.currentFileHandle() && hosts_.state.currentFileFacts().isViewingOnly;
  const viewing::ModeVisibility visibility = viewing::modeVisibility(mode, viewingOnly);
  hosts_.player.setViewerOverlayControlsHidden(visibility.viewerOverlayControlsHidden);
  // A detached viewer belongs to captions mode only, so leaving that mode brings it back before
  // the visibility is applied.
  if (!viewing::isModeCaptions(mode) && hosts_.player.detachedViewerShowing()) hosts_.player.returnViewerToMainWindow();
  hosts_.window.applyModeVisibility(visibility);
  if (viewing::isModeCaptions(mode)) hosts_.player.stopSelectionPlaybackAndHidePlayerLayer(true, false);
  hosts_.transcript.setNavigationButtons(viewing::isModeCaptions(mode));
}

void ViewingModeController::transitionToFiles() {
  // An open edit is committed while the transcript is still the current mode.
  hosts_.transcript.finishEditingIfNecessary();
  hosts_.files.scrollFilesListToTop();
  // The tab switch waits for a later turn of the main loop, so the mode and toolbar changes below
  // take effect before the files tab is selected. Layout and focus follow the selection because
  // they act on that tab.
  MainQueue::post(this, [this] {
    hosts_.window.selectTab(1);
    hosts_.files.updateFilesLayout();
    hosts_.files.makeFilesTableFirstResponder();
  });
  // The sign-in screen is put back to its start pose after the switch, ready for the next
  // sign-out.
  MainQueue::after(kResetLogInDelayMs, this, [this] { resetLogIn(); });
  setCurrentMode(QBViewingModeFiles);
  hosts_.state.updateViewingOnlyStatus();
  hosts_.toolbar.setViewFilesButtonHidden(true);
  hosts_.window.setViewMenuChecks(true, false);
  hosts_.toolbar.setCurrentFileDisplayHidden(true);
  hosts_.toolbar.setCurrentFileVersionDisplayHidden(true);
  hosts_.toolbar.setCurrentFileCaptionTypeDisplayHidden(true);
  hosts_.toolbar.setCaptionsButtonHidden(true);
}

void ViewingModeController::transitionToLogIn() {
  // Must run before setCurrentMode: afterwards the mode is sign-in and the test would be false,
  // leaving the edit open.
  if (isModeTranscriptOrCaptions()) hosts_.transcript.finishEditingIfNecessary();
  MainQueue::after(kCloseAccountPopoverDelayMs, this, [this] { hosts_.signIn.closeAccountPopover(); });
  setCurrentMode(QBViewingModeLogIn);
  hosts_.state.updateViewingOnlyStatus();
  hosts_.window.selectTab(0);
  hosts_.toolbar.setViewFilesButtonHidden(true);
  hosts_.toolbar.setCurrentFileDisplayHidden(true);
  hosts_.toolbar.setCurrentFileVersionDisplayHidden(true);
  hosts_.toolbar.setCurrentFileCaptionTypeDisplayHidden(true);
  hosts_.toolbar.setCaptionsButtonHidden(true);
  hosts_.window.setViewMenuChecks(false, false);
  hosts_.files.emptyPendingFiles();
  // The largest value stands for a count not yet known, so the list does not look fully loaded
  // before the next user's files are counted.
  hosts_.state.setUserFilesStillToLoad(std::numeric_limits<qint64>::max());
  hosts_.files.resetFilesListToLoadingState();
  hosts_.signIn.focusSignInEmailField();
  animateLogIn();
}

void ViewingModeController::resetLogIn() {
  hosts_.signIn.resetLogoToStart();
  hosts_.signIn.applyLogInPose(window::logInStartPose(hosts_.signIn.logInContainerWidth()));
}

void ViewingModeController::animateLogIn() {
  resetLogIn();
  // The width is read once, so the final pose matches the container as it was when the animation
  // began. The pose moves only after the logo has landed.
  const double w = hosts_.signIn.logInContainerWidth();
  QPointer<ViewingModeController> self(this);
  hosts_.signIn.flyInLogo([self, w] {
    if (self) self->hosts_.signIn.animateLogInPose(window::logInFinalPose(w), window::kLogInAnimationMs);
  });
}

void ViewingModeController::loadFileAttemptTransition() {
  // Callers may try this repeatedly: once the transcript is showing or a transition is running,
  // further calls do nothing.
  if (isModeTranscriptOrCaptions() || hosts_.state.loadFileDoTransitionInProgress()) return;
  if (!hosts_.state.currentFileHandle()) return;
  const OpenFileFacts facts = hosts_.state.currentFileFacts();
  if (!facts.hasLoadedTranscript || !facts.hasPreloadedRowsToLastMediaTime) return;
  // Shot changes are waited for only when captions are allowed. With transcript and rows ready but
  // shot changes missing, an audio-only file that allows no captions proceeds, while one that
  // allows them returns until a later call.
  if (viewing::captionsModeAllowed(facts.captions) && !facts.hasLoadedShotChanges) return;
  // Raised here rather than in the posted block, since another attempt could arrive before that
  // block runs.
  hosts_.state.setLoadFileDoTransitionInProgress(true);
  loadFileDoTransition();
}

void ViewingModeController::loadFileDoTransition() {
  hosts_.state.recordLastOpened();
  MainQueue::post(this, [this] {
    const OpenFileFacts facts = hosts_.state.currentFileFacts();
    hosts_.transcript.reloadSpeakersTable();
    hosts_.rightPanel.resetSearchPanel();
    hosts_.transcript.configureEditingPanel(!facts.hasTranscript);
    hosts_.rightPanel.hideCaptionPanels();
    hosts_.captions.placeTimelineAtLastMediaTime();
    hosts_.transcript.setTransportNavigationEnabled(facts.hasTranscript);
    // A word that is already current is kept; otherwise the player's position chooses one.
    if (!hosts_.state.hasCurrentWord()) hosts_.transcript.highlightWordAtPlayerTime();
    transitionToTranscriptIsInitial(true);
    // The list is sorted after the switch, so rows do not move while the files tab is still in
    // view.
    MainQueue::after(kSortFilesDelayMs, this, [this] { hosts_.files.sortFilesByLastOpened(); });
  });
}

void ViewingModeController::transitionToTranscriptIsInitial(bool initial) {
  const OpenFileFacts facts = hosts_.state.currentFileFacts();
  hosts_.toolbar.setCurrentFileDisplay(facts.name, QCoreApplication::translate("MainWindow", viewing::kVersionBadgeToolTip));
  hosts_.state.updateViewingOnlyStatus();
  hosts_.toolbar.updateToolbarItems();
  hosts_.player.hideSelectionPlayerLayer();
  hosts_.state.appendDebugCharacterEditing(viewing::editingEndedLogLine(QStringLiteral("transitionToTranscriptIsInitial")));
  // Editing is ended before the mode changes, so the transcript always opens with its edit button
  // off.
  hosts_.state.setIsEditing(false);
  hosts_.transcript.setEditButtonOff();
  loadFileFinishTransitionIsInitial(initial);
}

void ViewingModeController::loadFileFinishTransitionIsInitial(bool initial) {
  setCurrentMode(QBViewingModeTranscript);
  // Cleared only after the mode is transcript, so one of the two guards in
  // loadFileAttemptTransition holds at every moment.
  hosts_.state.setLoadFileDoTransitionInProgress(false);

  const std::weak_ptr<const void> file = hosts_.state.currentFileHandle();
  const OpenFileFacts facts = hosts_.state.currentFileFacts();

  if (initial && facts.captions.hasMissingMediaFiles && hosts_.state.showMissingMediaWarning()) {
    // An alert about this file over the sign-in screen or over another file would be wrong.
    MainQueue::after(kMissingMediaAlertDelayMs, this, [this, file] {
      if (!sameFileStillOpen(file) || hosts_.state.currentMode() == QBViewingModeLogIn) return;
      hosts_.window.showMissingMediaAlert();
    });
  }

  // Captions views are first reset to hidden; the branch below turns them on again for a file that
  // has pages.
  hosts_.toolbar.setCaptionsButtonOn(false);
  hosts_.captions.setCaptionsViewHidden(true);
  hosts_.rightPanel.hideCaptionPanels();
  hosts_.captions.setTimelineHidden(true);

  const bool allowed = viewing::captionsModeAllowed(facts.captions);
  bool enterCaptionsLater = false;
  if (allowed) {
    if (facts.hasCaptionPages) {
      hosts_.toolbar.setCaptionsButtonOn(true);
      hosts_.toolbar.pressCaptionsButton();
    } else {
      // A file without pages enters captions only if that is the default mode, and only after the
      // transcript tab has been selected.
      enterCaptionsLater = hosts_.state.defaultViewingMode() == QBViewingModeCaptions;
    }
  }

  hosts_.toolbar.setCaptionSettingsButtonHidden(true);
  hosts_.toolbar.setViewingOnlyButtonHidden(true);

  MainQueue::after(kFinishDelayMs, this, [this, file, enterCaptionsLater] {
    // Finishing the switch for a file that was closed, or after the user left the transcript,
    // would show a transcript tab and a back button for nothing. Captions mode may already have
    // started (a file with caption pages), so mode 3 also counts as still on the transcript.
    if (!sameFileStillOpen(file) || !isModeTranscriptOrCaptions()) return;
    hosts_.window.selectTab(2);
    if (enterCaptionsLater) {
      // This delay starts inside the previous block, so the press comes about 400 ms after the
      // mode change (100 + 300).
      MainQueue::after(kCaptionsPressDelayMs, this, [this, file] {
        // Pressing the button in captions mode would leave it again.
        if (!sameFileStillOpen(file) || hosts_.state.currentMode() != QBViewingModeTranscript || !captionsModeAllowed()) {
          return;
        }
        // A computer that only views cannot make the first pages: the press would only pop the
        // viewing-only explanation up over a transcript the user just opened.
        if (hosts_.state.currentFileFacts().isViewingOnly) return;
        hosts_.toolbar.setCaptionsButtonOn(true);
        hosts_.toolbar.pressCaptionsButton();
      });
    }
    hosts_.toolbar.setViewFilesButtonHidden(false);
    hosts_.window.setViewMenuChecks(false, true);
    // Read afresh, because the facts may have changed during the delay.
    const OpenFileFacts now = hosts_.state.currentFileFacts();
    hosts_.toolbar.setCurrentFileDisplayHidden(false);
    // The version badge shows for files below version 4: 3 shows it, 4 hides it.
    hosts_.toolbar.setCurrentFileVersionDisplayHidden(!(now.appVersion < 4));
    hosts_.toolbar.refreshCurrentFileCaptionTypeBadge();
    hosts_.toolbar.showCaptionsButton(captionsModeAllowed() ? QString()
                                                   : QCoreApplication::translate("MainWindow", viewing::kCaptionsNotAllowedToolTip));
    hosts_.toolbar.setCaptionSettingsButtonHidden(!isModeCaptions());
    hosts_.toolbar.setViewingOnlyButtonHidden(!(now.isViewingOnly && isModeTranscriptOrCaptions()));
  });
}

void ViewingModeController::playerItemStatusChanged(int status) {
  if (status == 1 && hosts_.state.currentFileHandle()) {
    // A position under one second counts as already located. Otherwise the seek is asynchronous
    // and its completion tries the transition again.
    if (hosts_.state.currentFileFacts().lastMediaTime < 1) {
      hosts_.state.setHasLocatedToLastMediaTime();
    } else {
      QPointer<ViewingModeController> self(this);
      hosts_.player.locateMediaToLastMediaTime([self] {
        if (!self) return;
        self->hosts_.state.setHasLocatedToLastMediaTime();
        self->loadFileAttemptTransition();
      });
    }
    loadFileAttemptTransition();
  }
  hosts_.player.setPlayPauseEnabled(status == 1);
}

void ViewingModeController::viewFilesButtonPressed(bool optionHeld) {
  if (hosts_.player.playerIsPlaying()) hosts_.player.stopPlayback();
  if (optionHeld) hosts_.files.markCurrentFileVerified();
  // The file work is done before the transition, while the file just viewed is still the current
  // one.
  if (hosts_.state.currentFileHandle() && hosts_.state.currentFileFacts().captions.hasVideo) hosts_.files.refreshCurrentFileThumbnail();
  transitionToFiles();
}

void ViewingModeController::cancelOperation() {
  switch (hosts_.state.currentMode()) {
    case QBViewingModeFiles: hosts_.files.makeFilesTableFirstResponder(); break;
    case QBViewingModeTranscript:
    case QBViewingModeCaptions: hosts_.window.resetFocus(); break;
    // The sign-in screen has no focus to restore.
    default: break;
  }
}

void ViewingModeController::playerRateChanged() {
  if (!isModeCaptions()) return;
  hosts_.captions.refreshCaptionButtons();
  hosts_.transcript.updateSpeakerPopupsEnabledState();
}

void ViewingModeController::playerLayerReadyForDisplayChanged(bool ready) {
  if (!ready) return;
  // Layout is deferred to a later turn rather than done inside the layer's own notification.
  MainQueue::post(this, [this] { hosts_.captions.viewerResizedToVideoRect(); });
}

void ViewingModeController::viewerFrameDidChange() {
  if (isModeCaptions()) hosts_.captions.viewerResizedToVideoRect();
}

void ViewingModeController::keyWindowChanged() {
  if (isModeCaptions()) hosts_.captions.refreshCaptionButtons();
}

#include "moc_ViewingModeController.cpp"
