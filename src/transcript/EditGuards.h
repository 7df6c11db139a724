#pragma once

#include "state/AppState.h"

// The conditions the key commands and the editing commands test, read from the shared state at
// one moment: T (transcript mode), C (captions mode), free (no words being edited and the file not
// view-only), and whether the open file may be edited at all.
struct EditGuards {
  QBViewingMode mode = QBViewingModeLogIn;
  bool isEditing = false;
  bool isViewingOnly = false;

  static EditGuards of(const AppState& ad) { return {ad.currentMode(), ad.isEditing(), ad.isViewingOnly()}; }

  bool transcriptMode() const { return mode == QBViewingModeTranscript; }
  bool captionsMode() const { return mode == QBViewingModeCaptions; }
  bool transcriptOrCaptions() const { return transcriptMode() || captionsMode(); }
  bool free() const { return !isEditing && !isViewingOnly; }
  // The single view-only guard every command that writes the transcript calls first.
  bool fileIsEditable() const { return !isViewingOnly; }
  static bool fileIsEditable(const AppState& ad) { return !ad.isViewingOnly(); }
};
