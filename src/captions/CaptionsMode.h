#pragma once

#include "state/StateTypes.h"

class AppState;
class CaptionEditingController;
class QBCaptionsManager;

// Captions mode (viewing mode 3) for the open file: the Captions toggle's action, entering with
// the file's caption pages and the steps that finish the entry once the current event is over,
// the question before leaving, and leaving, which deletes every piece of the file's caption data;
// with the refreshers every caption edit uses (the badge, the caption controls, the display).
//
// Part of caption editing: CaptionEditingController owns it and forwards the operations under its
// own names; the window and the undo manager are the controller's (its host). Main thread only.
class CaptionsMode {
 public:
  CaptionsMode(AppState& ad, QBCaptionsManager& captionsManager, CaptionEditingController& editing)
      : ad_(ad), captionsManager_(captionsManager), editing_(editing) {}

  void buttonPressedCaptions(bool isOn);
  void enterCaptionsModeWithExistingPages();
  // The first entry for a file without pages: the caption settings sheet, with the file's shot
  // changes detected while it is up; its Apply builds and saves the pages.
  void enterCaptionsModeThroughSettingsSheet();
  void deleteCaptionsAndLeaveCaptionsMode();
  void resetCaptionsData();
  void refreshCurrentFileCaptionTypeBadge();
  void refreshCaptionControlsPanelVisibility();
  bool relayoutCaptionPagesForWords(const WordList& words);

 private:
  // Lays the window out for the captions shown and draws the page and the word at the play time.
  void finishEnteringCaptionsMode();
  void askBeforeLeavingCaptionsMode();
  void captionSettingsSheetEnded(int returnCode);
  void enterCaptionsModeWithNewPages();

  AppState& ad_;
  QBCaptionsManager& captionsManager_;
  CaptionEditingController& editing_;
};
