#pragma once

#include "transcript/QBRowText.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// The rules of a row text view being edited, as pure functions of its text and character locks.
// Offsets are row offsets in UTF-16 units.
namespace textedit {

// Line breaks: LF, and CR, VT, FF, NEL, U+2028 and U+2029, which all end a line when shown or
// exported and are not whitespace, so none may reach a word's name.
bool isLineBreak(QChar c);
bool containsLineBreak(const QString& text);

// What the view knows when it judges a change.
struct GateState {
  QString text;
  qint64 lowerCharacterLock = -1;
  qint64 upperCharacterLock = -1;
  bool isCurrentTextView = false;
  bool editOpen() const { return lowerCharacterLock >= 0 && upperCharacterLock >= 0; }
  // Text length less the upper lock: the end of the editable span.
  qint64 editableEnd() const { return text.size() - upperCharacterLock; }
};

enum class GateVerdict {
  Refuse,                // silently: the change lies outside the edited words
  RefuseWithBeep,        // a change word editing cannot take
  RefuseWithPasteLimit,  // beep and the paste-limit alert
  ReissueTrimmed,        // refuse, and offer `trimmed` for the same range instead
  Accept,
};

struct GateDecision {
  GateDecision(GateVerdict v = GateVerdict::Refuse, QString trimmedText = {}) : verdict(v), trimmed(std::move(trimmedText)) {}
  GateVerdict verdict;
  QString trimmed;  // for ReissueTrimmed
};

// Judges replacing `range` of the text with `replacement`.
GateDecision judgeChange(const GateState& state, QBTextRun range, const QString& replacement);

// Text typed over `range` goes on a yellow background when the character after it is drawn on
// a background and so is the one before it (or it starts the row).
bool typesOnBackground(QBTextRun range, qint64 textLength, const std::function<bool(qint64)>& hasBackground);

// The selection the view may take instead of `proposed` (the fence); unchanged with no edit open.
QBTextRun fenceSelection(const GateState& state, QBTextRun proposed);
// The editable span; (0, 0) with no edit open.
QBTextRun editableSpan(const GateState& state);
// Whether `range` lies in the editable span of the current text view.
bool singleCharRangeisWithinEditingText(const GateState& state, QBTextRun range);

// Plain text pasted into a row: line breaks removed without replacement, then trimmed of
// whitespace, then each run of whitespace made one blank.
QString cleanPastedText(const QString& text);

// French spacing: after `edited` (the new text, `changeInLength` >= 0 its growth) was put in,
// the index of the character to delete so no blank is doubled, or -1. Only for two new
// characters with a blank or no-break space among them, in a French file, while editing.
qint64 frenchSpacingDeletion(const GateState& state, QBTextRun edited, qint64 changeInLength, bool isEditing,
                             const QString& fileLanguage);

}  // namespace textedit
