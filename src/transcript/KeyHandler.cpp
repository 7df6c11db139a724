#include "KeyHandler.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"
#include "transcript/KeyHandlerNeighbours.h"

namespace {

bool isReturnOrEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// What a key types when it gets the default handling. Command combinations type nothing, and the
// control characters keys such as Escape carry (or Command combinations on some layouts) are
// dropped, so none of them reaches a word's name.
QString typedText(const KeyInput& input) {
  if (input.modifiers.testFlag(Qt::ControlModifier)) return {};
  QString text;
  for (QChar c : input.text)
    if (c.category() != QChar::Other_Control) text.append(c);
  return text;
}

}  // namespace

KeyHandler::KeyHandler(AppState& ad, KeyHandlerNeighbours& neighbours) : ad_(ad), n_(neighbours) {}

void KeyHandler::blockReturnEnterKeyPress(AppState& ad) {
  ad.setIsBlockingReturnEnterKeyPress(true);
  MainQueue::after(kReturnEnterBlockMs, &ad, [&ad] { ad.setIsBlockingReturnEnterKeyPress(false); });
}

KeyState KeyHandler::currentState() const {
  KeyState state;
  state.guards = EditGuards::of(ad_);
  state.hasCurrentWord = ad_.currentWord() != nullptr;
  state.hasSelectedWords = n_.hasSelectedWords();
  state.isBlockingReturnEnterKeyPress = ad_.isBlockingReturnEnterKeyPress();
  n_.readControlStates(state);
  return state;
}

KeyDisposition KeyHandler::keyDown(const KeyInput& input) {
  if (ad_.captionEditorPopoverOpen()) return KeyDisposition::Taken;
  // Control (Meta) combinations belong to the system.
  if (input.modifiers.testFlag(Qt::MetaModifier)) return KeyDisposition::PassOn;
  if (n_.viewerShowing() && !keycommands::viewerAllows(input)) return KeyDisposition::Taken;
  if (n_.animationPreviewUp() && keycommands::hidesAnimationPreview(input)) n_.perform({KeyCommand::HideAnimationPreview});

  const KeyState state = currentState();
  if (isReturnOrEnter(input.key)) {
    // Every press that is looked at blocks the next ones for a moment, whether a command ran or not.
    if (input.isAutoRepeat || state.isBlockingReturnEnterKeyPress) return KeyDisposition::Taken;
    const KeyCommand command = keycommands::commandFor(input, state);
    if (command.kind != KeyCommand::Nothing) n_.perform(command);
    blockReturnEnterKeyPress(ad_);
    return KeyDisposition::Taken;
  }

  const KeyCommand command = keycommands::commandFor(input, state);
  switch (command.kind) {
    case KeyCommand::Nothing:
      return KeyDisposition::Taken;
    case KeyCommand::PassOn:
      return KeyDisposition::PassOn;
    case KeyCommand::DefaultHandling:
      // Text input in the transcript and captions screens: typed characters arrive as text.
      if (!state.guards.transcriptOrCaptions() || input.isAutoRepeat) return KeyDisposition::PassOn;
      if (const QString text = typedText(input); !text.isEmpty()) insertText(text);
      return KeyDisposition::Taken;
    default:
      n_.perform(command);
      return KeyDisposition::Taken;
  }
}

KeyDisposition KeyHandler::keyUp(const KeyInput& input) {
  if (input.key != Qt::Key_Escape) return KeyDisposition::PassOn;
  if (n_.templateBrowserVisible()) {
    n_.perform({KeyCommand::HideTemplateBrowser});
  } else if (n_.animationPreviewUp()) {
    n_.perform({KeyCommand::HideAnimationPreview});
  } else if (ad_.isEditing()) {
    ad_.appendDebugCharacterEditing(
        QStringLiteral("\n\neditWordsCancel called from QBKeyHandler because user pressed Escape key\n\n"));
    n_.perform({KeyCommand::EditWordsCancel});
  }
  return KeyDisposition::Taken;
}

void KeyHandler::flagsChanged(Qt::KeyboardModifiers modifiers) {
  if (ad_.currentMode() != QBViewingModeFiles) return;
  const bool enabled = modifiers.testFlag(Qt::AltModifier) ? !ad_.filesPending().empty() : n_.pendingFilesSelected();
  n_.setRemoveFilesButtonEnabled(enabled);
}

void KeyHandler::insertText(const QString& text) {
  const QString language = ad_.currentFile() ? ad_.currentFile()->language() : QString();
  const KeyCommand command = keycommands::commandForText(text, EditGuards::of(ad_), language);
  if (command.kind != KeyCommand::Nothing) n_.perform(command);
}
