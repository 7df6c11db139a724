#pragma once

#include "model/QBModelFwd.h"

#include <QString>
#include <functional>

// What presence asks of the window and of the neighbouring controllers: the controls that follow
// the connection and the viewing-only state, the explanation popover and the access alert. The
// application implements it over its window; tests record the calls.
class PresenceHost {
 public:
  virtual ~PresenceHost() = default;

  // The connection came or went: the editing options, the speaker controls, the pending view's busy
  // and error state and the files list follow it.
  virtual void connectionStatusChanged() = 0;
  // The viewing-only state was recomputed: the viewing-only button shows or hides, the caption
  // settings button is enabled or not, and, in the transcript or captions, the word-attribute and
  // caption buttons refresh; the toolbars redraw.
  virtual void viewingOnlyStatusShown(bool buttonShown, bool captionSettingsEnabled, bool refreshEditingButtons) = 0;

  // The explanation popover next to the viewing-only button. Closing it, by the user or through
  // closeViewingOnlyPopover, makes viewingOnlyPopoverShown false.
  virtual bool viewingOnlyPopoverShown() const = 0;
  virtual void showViewingOnlyPopover(const QString& text, int wrapWidth) = 0;
  virtual void closeViewingOnlyPopover() = 0;

  // A critical alert with one "OK" button; `ok` runs when the user presses it.
  virtual void showFileAccessChangedAlert(const QString& message, const QString& informativeText,
                                          std::function<void()> ok) = 0;
  // Loads the open file again (the same file: a reload keeps its presence and access flags).
  virtual void reloadFile(const QBFilePtr& file) = 0;
};
