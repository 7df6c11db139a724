/*
 * Turns events in a row's text view into verdicts of the textedit rules and calls on the
 * neighbours. A change is judged from a snapshot of the view, and only an accepted one reaches
 * willEditText; the caller then puts the text in, while paste and the trimmed re-issue do so
 * themselves. Once text is in, textDidChange may take one blank out again. The keys are handled
 * apart from this path, as commands to the neighbours.
 */
#include "TextViewEditing.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "transcript/EditableTextView.h"
#include "transcript/KeyHandlerNeighbours.h"

namespace {

// Text typed between favourite characters is drawn on this.
constexpr QBColor kTypingBackground{1, 1, 0, 1};

// Qt reports the main Return key and the keypad's Enter as two different keys.
bool isReturnOrEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

TextViewEditing::TextViewEditing(AppState& ad, KeyHandlerNeighbours& neighbours) : ad_(ad), n_(neighbours) {}

// Filled by position, so the order must follow the fields of GateState; swapped locks would move
// both ends of the editable span.
textedit::GateState TextViewEditing::gateState(const EditableTextView& view) const {
  return {view.text(), view.lowerCharacterLock(), view.upperCharacterLock(), view.isCurrentTextView()};
}

bool TextViewEditing::shouldChangeText(EditableTextView& view, QBTextRun range, const QString& replacement) {
  const textedit::GateDecision decision = textedit::judgeChange(gateState(view), range, replacement);
  switch (decision.verdict) {
    case textedit::GateVerdict::Refuse:
      return false;
    case textedit::GateVerdict::RefuseWithBeep:
      n_.beep();
      return false;
    case textedit::GateVerdict::RefuseWithPasteLimit:
      n_.beep();
      n_.showPasteLimitErrorMessage();
      return false;
    case textedit::GateVerdict::ReissueTrimmed:
      // The trimmed text goes through the gate again; the untrimmed change never happens.
      if (shouldChangeText(view, range, decision.trimmed)) {
        // The nested call has accepted, so willEditText already knows of the trimmed text and only
        // the text itself is left to change.
        view.replaceCharacters(range, decision.trimmed);
        // The caret goes behind the new text: 5 units put in at offset 12 leave it at 17.
        view.setSelectedRange({range.location + decision.trimmed.size(), 0});
      }
      // False even after the trimmed text went in: on true the view would put in the untrimmed
      // text as well.
      return false;
    case textedit::GateVerdict::Accept:
      break;
  }

  // Word editing maps the change onto the edited words before the text changes.
  ad_.appendDebugCharacterEditing(QStringLiteral("calling willEditTextView from QBTextView shouldChangeTextInRange\n"));
  n_.willEditText(view, range, replacement);

  // Starts without a background each time, so yellow from an earlier change does not carry over.
  EditTypingAttributes typing{ad_.editingTextAttributes(), std::nullopt};
  // The text has not changed yet, so the range, the length and the indexes asked about all belong
  // to the old text.
  if (textedit::typesOnBackground(range, view.textLength(), [&view](qint64 i) { return view.characterHasBackground(i); }))
    typing.background = kTypingBackground;
  view.setTypingAttributes(typing);
  return true;
}

QBTextRun TextViewEditing::willChangeSelection(const EditableTextView& view, QBTextRun proposed) const {
  return textedit::fenceSelection(gateState(view), proposed);
}

void TextViewEditing::selectAll(EditableTextView& view) { view.setSelectedRange(textedit::editableSpan(gateState(view))); }

bool TextViewEditing::singleCharRangeisWithinEditingText(const EditableTextView& view, QBTextRun range) const {
  return textedit::singleCharRangeisWithinEditingText(gateState(view), range);
}

bool TextViewEditing::paste(EditableTextView& view, const QString& plainText) {
  const QString cleaned = textedit::cleanPastedText(plainText);
  const QBTextRun selected = view.selectedRange();
  // A refusal may mean that the gate has put in a trimmed form and set the caret, so nothing more
  // may be applied here.
  if (!shouldChangeText(view, selected, cleaned)) return false;
  view.replaceCharacters(selected, cleaned);
  view.setSelectedRange({selected.location + cleaned.size(), 0});
  return true;
}

void TextViewEditing::textDidChange(EditableTextView& view, QBTextRun edited, qint64 changeInLength) {
  const QString language = ad_.currentFile() ? ad_.currentFile()->language() : QString();
  const qint64 doubled = textedit::frenchSpacingDeletion(gateState(view), edited, changeInLength, ad_.isEditing(), language);
  // Index 0 is a valid answer; only a negative one means that there is nothing to delete.
  if (doubled >= 0) view.replaceCharacters({doubled, 1}, QString());
}

KeyDisposition TextViewEditing::keyDown(const KeyInput& input) {
  const bool alt = input.modifiers.testFlag(Qt::AltModifier);
  const bool meta = input.modifiers.testFlag(Qt::MetaModifier);
  if (isReturnOrEnter(input.key)) {
    // The block is set after the first press, so further presses do nothing while it holds.
    if (!input.isAutoRepeat && !ad_.isBlockingReturnEnterKeyPress()) {
      if (ad_.isEditing()) n_.perform({KeyCommand::EditWordsFinish, 0, true});
      KeyHandler::blockReturnEnterKeyPress(ad_);
    }
    // Taken even when nothing was done, so the key never types a line break into the row.
    return KeyDisposition::Taken;
  }
  // Exactly one of the two modifiers: with both or neither held, or on auto-repeat, Space falls
  // through and is passed on.
  if (input.key == Qt::Key_Space && !input.isAutoRepeat && alt != meta) {
    if (alt) {  // Option+Space types its character while editing
      if (ad_.isEditing()) return KeyDisposition::PassOn;
      if (ad_.currentMode() != QBViewingModeCaptions) n_.perform({KeyCommand::PlaySelection});
      return KeyDisposition::Taken;
    }
    if (!ad_.isEditing()) return KeyDisposition::PassOn;
    n_.perform({KeyCommand::PlayContinue});
    return KeyDisposition::Taken;
  }
  if (input.key == Qt::Key_Escape) {
    if (ad_.isEditing()) {
      ad_.appendDebugCharacterEditing(
          QStringLiteral("\n\neditWordsCancel called from QBTextView because user pressed Escape key\n\n"));
      n_.perform({KeyCommand::EditWordsCancel});
    }
    // Taken without an open edit too; only the cancel depends on one.
    return KeyDisposition::Taken;
  }
  return KeyDisposition::PassOn;
}
