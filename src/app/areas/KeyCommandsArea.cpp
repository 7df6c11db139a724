/*
 * Supplies the key commands with what they need from the window: which buttons are enabled or
 * shown, whether the viewer or the template browser is up, and the actions that touch widgets. It
 * reads the widgets live and keeps no copy of their state. A command passes through perform here
 * first, which may drop it, and is otherwise carried out by the base class.
 */
#include "KeyCommandsArea.h"

#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"

#include "app/MainWindow.h"
#include "app/areas/PlayerArea.h"
#include "state/AppState.h"
#include "transcript/QBCustomWordsViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QToolButton>

namespace {

// A button that does not exist counts as disabled, so callers need no null check of their own.
bool enabled(const QAbstractButton* button) { return button && button->isEnabled(); }
// isHidden tells only whether the button itself was hidden, so a button inside a hidden parent
// still counts as shown; isVisible would answer false there.
bool shown(const QAbstractButton* button) { return button && !button->isHidden(); }

}  // namespace

bool KeyCommandsArea::viewerShowing() const { return player_.detachedViewerShowing(); }

void KeyCommandsArea::readControlStates(KeyState& s) const {
  s.moveWordPreviousLineEnabled = enabled(ad_.moveWordPreviousLineButton());
  s.moveWordNextLineEnabled = enabled(ad_.moveWordNextLineButton());
  s.moveLineToPreviousPageEnabled = enabled(ad_.moveLineToPreviousPageButton());
  s.moveLineToNextPageEnabled = enabled(ad_.moveLineToNextPageButton());
  s.mergePagePreviousEnabled = enabled(ad_.mergePagePreviousButton());
  s.mergePageNextEnabled = enabled(ad_.mergePageNextButton());
  s.splitPageEnabled = enabled(ad_.splitPageButton());
  s.speakerRangeCurrentShown = shown(ad_.speakerRangeCurrentButton());
  s.speakerRangeNextShown = shown(ad_.speakerRangeNextButton());
  // The panel may be absent; edit mode then reads as false.
  const CustomWordsController* words = window_.customWordsPanel() ? window_.customWordsPanel()->controller() : nullptr;
  s.customWordsEditMode = words && words->isEditing();
}

void KeyCommandsArea::perform(const KeyCommand& command) {
  // These keys click a toolbar button: a disabled button does nothing.
  const QAbstractButton* button = nullptr;
  switch (command.kind) {
    case KeyCommand::ToggleFavorite: button = window_.favoriteButton; break;
    case KeyCommand::ToggleGroupWords: button = window_.groupWordsButton; break;
    case KeyCommand::ToggleVerbatimOnly: button = window_.verbatimOnlyButton; break;
    // Other kinds have no button to check here, so the pointer stays null and the command goes
    // straight to the base class.
    default: break;
  }
  if (button && !button->isEnabled()) return;
  TranscriptKeyCommands::perform(command);
}

void KeyCommandsArea::beep() { QApplication::beep(); }

void KeyCommandsArea::deleteSelectedCustomWords() {
  if (CustomWordsController* words = window_.customWordsPanel() ? window_.customWordsPanel()->controller() : nullptr) {
    words->deleteSelectedCustomWords();
  }
}

bool KeyCommandsArea::templateBrowserVisible() const {
  return window_.openCaptionStyleControlsPanel()->templateBrowserVisible();
}

void KeyCommandsArea::hideTemplateBrowser() {
  QBOpenCaptionStyleControls* panel = window_.openCaptionStyleControlsPanel();
  // The hover preview is ended while the browser can still be reached, before the panel hides it.
  if (auto* browser = panel->templateBrowser()) browser->endHover();
  panel->hideTemplateBrowser();
}
