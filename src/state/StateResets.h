#pragma once

#include "StateTypes.h"

#include <functional>
#include <memory>

class AppState;
class UndoManager;
class QBShotChangeDetector;

// The resets and initial values of the shared state, each in the order the rest of the application
// relies on.
namespace StateResets {

// Values the launch gives the state once the managers exist: the transient collections and
// markers (nothing selected, nothing pending, nothing cached), in catalogue order.
void setLaunchState(AppState& state);

// Opening a file first forgets the previous one: its undo history, shot changes (and a running
// detection), its load flags, current word and highlight cache, the row text view holding the
// highlight (`clearCurrentTextView`, owned by the window, with a line in the word-editing log), its
// records (each live speaker unobserved by the caption engine first), the caption engine's state
// and the cached row heights. Only then does `file` become the current file.
struct OpenFileServices {
  UndoManager& undoManager;
  // The caption engine stops observing each live speaker before the records go, and forgets its
  // state of the previous file after.
  std::function<void(const QBSpeakerPtr&)> unobserveSpeaker;
  std::function<void()> resetCaptionEngine;
  // Stops a shot-change detection that is still running.
  std::function<void(QBShotChangeDetector&)> cancelShotChangeDetection;
  std::function<void()> clearCurrentTextView;
  // The transcript table is told that its number of rows changed, once the rows are gone.
  std::function<void()> rowCountChanged = {};
};
void resetForOpeningFile(AppState& state, OpenFileServices services, QBFilePtr file);

}  // namespace StateResets
