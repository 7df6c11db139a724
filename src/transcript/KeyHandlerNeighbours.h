#pragma once

#include "transcript/KeyCommands.h"
#include "transcript/QBRowText.h"

#include <QString>

class EditableTextView;

// What the key handler and the editing text view ask of the rest of the application: the state
// of panels and controls, the commands of the table, and word editing's hand-off. Each operation
// does the least here (nothing, or the neutral answer); the application overrides them.
class KeyHandlerNeighbours {
 public:
  virtual ~KeyHandlerNeighbours() = default;

  // State besides the shared state's.
  virtual bool hasSelectedWords() const { return false; }
  virtual bool viewerShowing() const { return false; }
  virtual bool animationPreviewUp() const { return false; }
  virtual bool templateBrowserVisible() const { return false; }
  // Fills the control states of `state` (buttons, the pending-files audio panel, the custom-words
  // edit mode).
  virtual void readControlStates(KeyState& /*state*/) const {}

  // The files list's pending files: whether rows of their table are selected, and the remove
  // button's enabled state.
  virtual bool pendingFilesSelected() const { return false; }
  virtual void setRemoveFilesButtonEnabled(bool /*enabled*/) {}

  // Runs a command of the table on the controllers.
  virtual void perform(const KeyCommand& /*command*/) {}

  // The editing text view: the refusal sound, the paste-limit alert, and word editing taking a
  // change of `view` before its text changes.
  virtual void beep() {}
  virtual void showPasteLimitErrorMessage() {}
  virtual void willEditText(EditableTextView& /*view*/, QBTextRun /*range*/, const QString& /*replacement*/) {}
};
