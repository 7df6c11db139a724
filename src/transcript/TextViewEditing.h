#pragma once

#include "transcript/KeyHandler.h"
#include "transcript/QBRowText.h"
#include "transcript/TextEditRules.h"

#include <QString>

class AppState;
class EditableTextView;
class KeyHandlerNeighbours;

// The editing half of a row's text view: the gate every change passes, the selection fence, the
// paste, French spacing and the keys of an open edit. The view applies what is allowed.
class TextViewEditing {
 public:
  TextViewEditing(AppState& ad, KeyHandlerNeighbours& neighbours);

  // The gate for replacing `range` of the view's text with `replacement`. True: the view applies
  // the change itself (word editing has taken it and the typing attributes are set). False: it
  // leaves the text alone (a trimmed re-issue was already applied through the gate).
  bool shouldChangeText(EditableTextView& view, QBTextRun range, const QString& replacement);
  // The selection the view takes instead of `proposed`.
  QBTextRun willChangeSelection(const EditableTextView& view, QBTextRun proposed) const;
  // Selects the editable span.
  void selectAll(EditableTextView& view);
  bool singleCharRangeisWithinEditingText(const EditableTextView& view, QBTextRun range) const;
  // A plain-text paste over the selected range; true when it was applied.
  bool paste(EditableTextView& view, const QString& plainText);
  // After the view put new text at `edited` (growing by `changeInLength`): French spacing.
  void textDidChange(EditableTextView& view, QBTextRun edited, qint64 changeInLength);
  // The keys the view looks at itself: Return/Enter, Alt+Space, Meta+Space, Escape.
  KeyDisposition keyDown(const KeyInput& input);

  textedit::GateState gateState(const EditableTextView& view) const;

 private:
  AppState& ad_;
  KeyHandlerNeighbours& n_;
};
