#include "TextViewEditing.h"

#include "app/state/AppState.h"
#include "transcript/EditableTextView.h"
#include "transcript/KeyHandlerNeighbours.h"

TextViewEditing::TextViewEditing(AppState& ad, KeyHandlerNeighbours& neighbours) : ad_(ad), n_(neighbours) {}

bool TextViewEditing::shouldChangeText(EditableTextView&, QBTextRun, const QString&) { return false; }
QBTextRun TextViewEditing::willChangeSelection(const EditableTextView&, QBTextRun proposed) const { return proposed; }
void TextViewEditing::selectAll(EditableTextView&) {}
bool TextViewEditing::singleCharRangeisWithinEditingText(const EditableTextView&, QBTextRun) const { return false; }
bool TextViewEditing::paste(EditableTextView&, const QString&) { return false; }
void TextViewEditing::textDidChange(EditableTextView&, QBTextRun, qint64) {}
KeyDisposition TextViewEditing::keyDown(const KeyInput&) { return KeyDisposition::PassOn; }

textedit::GateState TextViewEditing::gateState(const EditableTextView& view) const {
  return {view.text(), view.lowerCharacterLock(), view.upperCharacterLock(), view.isCurrentTextView()};
}
