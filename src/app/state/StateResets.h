#pragma once

#include "StateTypes.h"

#include <functional>
#include <memory>

class AppState;
class UndoManager;
class QBCaptionsManager;
class QBShotChangeDetector;

// The resets and initial values of the shared state, each in the order the rest of the application
// relies on.
namespace StateResets {

// Values the launch gives the state once the managers exist: the transient collections and
// markers (nothing selected, nothing pending, nothing cached), in catalogue order.
void setLaunchState(AppState& state);

// Opening a file first forgets the previous one: its undo history, shot changes (and a running
// detection), current word and highlight cache, the row text view holding the highlight
// (`clearCurrentTextView`, owned by the window), its records, the caption engine's state and
// the cached row heights. Only then does `file` become the current file.
struct OpenFileServices {
  UndoManager& undoManager;
  QBCaptionsManager& captionsManager;
  std::function<void()> clearCurrentTextView;
};
void resetForOpeningFile(AppState& state, OpenFileServices services, QBFilePtr file);

}  // namespace StateResets
