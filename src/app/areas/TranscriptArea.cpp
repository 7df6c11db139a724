/*
 * Serves the transcript column by sending word editing, speaker and highlight requests to their
 * controllers and button changes to the window. It holds the controller set by reference, so
 * controllers made later are found, and a null one turns its request into nothing. connectTable is
 * the one piece of wiring: it joins the table and the transcript controller to each other.
 */
#include "TranscriptArea.h"

#include "app/MainWindow.h"
#include "widgets/PanelViews.h"
#include "transcript/EditingPanelController.h"
#include "transcript/QBSpeakersViewController.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"

#include <QToolButton>

void TranscriptArea::finishEditingIfNecessary() {
  if (controllers_.wordEditing) controllers_.wordEditing->finishEditingIfNecessary();
}

void TranscriptArea::setNavigationButtons(bool captionsMode) { window_.setNavigationButtons(captionsMode); }

// Enables or disables these six buttons together. They are used without a null test, so the window
// must have created them before this is called.
void TranscriptArea::setTransportNavigationEnabled(bool enabled) {
  for (QToolButton* b : {window_.navigationButton1, window_.navigationButton2, window_.navigationButton8,
                         window_.navigationButton9, window_.previousWordButton, window_.nextWordButton}) {
    b->setEnabled(enabled);
  }
}

void TranscriptArea::setEditButtonOff() {
  if (controllers_.editingPanel) controllers_.editingPanel->setEditButtonOn(false);
}

// The panel is configured before its options are refreshed, and the refresh runs only when the
// caller asks for it.
void TranscriptArea::configureEditingPanel(bool refreshEditingOptions) {
  if (!controllers_.editingPanel) return;
  controllers_.editingPanel->configureUI();
  if (refreshEditingOptions) controllers_.editingPanel->refreshEditingOptions();
}

void TranscriptArea::reloadSpeakersTable() {
  if (QBSpeakersViewController* panel = window_.speakersPanel()) panel->reloadSpeakersTable();
}

void TranscriptArea::updateSpeakerPopupsEnabledState() {
  if (controllers_.speakers) controllers_.speakers->updateSpeakerPopupsEnabledState();
}

void TranscriptArea::highlightWordAtPlayerTime() {
  if (controllers_.transcript) controllers_.transcript->highlightWordAtPlayerTime();
}

QBTableViewTranscript* TranscriptArea::table() const { return window_.tableView; }

// The speakers pointer is handed over as it is now, so the speakers controller should exist before
// this call. The transcript gets its table last, when the table already knows its controller and
// its height rule.
void TranscriptArea::connectTable(TranscriptController& transcript, AppState& state) {
  QBTableViewTranscript* table = window_.tableView;
  table->setController(&transcript, &state, controllers_.speakers);
  // Computed anew at each call, so it follows window resizes: a container of 800 with a toolbar of
  // 60 gives 800 - 20 - 60 = 720. The function captures this object, which must live as long as
  // the table may call it.
  table->setCentringHeight(
      [this] { return window_.containerFiles->height() - 20 - window_.toolbarTranscriptHeight(); });
  transcript.setTableHost(table);
}
