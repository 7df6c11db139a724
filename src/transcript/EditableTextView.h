#pragma once

#include "state/AppState.h"
#include "model/QBColor.h"
#include "transcript/QBRowText.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <optional>

// The attributes typed text gets in a row being edited: the editing attributes, and a background
// when the text goes between characters drawn on a background (a favourite phrase).
struct EditTypingAttributes {
  TextAttributes attributes;
  std::optional<QBColor> background;
  friend bool operator==(const EditTypingAttributes& a, const EditTypingAttributes& b) {
    return a.background == b.background && a.attributes.font == b.attributes.font &&
           a.attributes.color == b.attributes.color && a.attributes.paragraphStyle == b.attributes.paragraphStyle;
  }
};

// How word editing reaches the text view of the row being edited. Every offset is a row offset
// (UTF-16 units of the whole row text), whatever part of the row the view's editor holds.
class EditableTextView {
 public:
  virtual ~EditableTextView() = default;

  // The editable span runs from the lower lock up to, not including, text length - upper lock.
  // Both are -1 while no edit is open in this view.
  virtual qint64 lowerCharacterLock() const = 0;
  virtual qint64 upperCharacterLock() const = 0;
  virtual void setCharacterLocks(qint64 lower, qint64 upper) = 0;

  // The row's whole text as the view holds it now (with the changes of an open edit).
  virtual QString text() const = 0;
  qint64 textLength() const { return text().size(); }

  virtual bool isEditable() const = 0;
  virtual void setEditable(bool editable) = 0;
  virtual bool isSelectable() const = 0;
  virtual void setSelectable(bool selectable) = 0;

  // Draws `run` with these attributes (the editing colour of the edited words, for example).
  virtual void styleRange(QBTextRun run, const EditTypingAttributes& style) = 0;
  // Whether the character at `index` is drawn on a background colour (favourites are).
  virtual bool characterHasBackground(qint64 index) const = 0;
  // The attributes of the next typed text.
  virtual EditTypingAttributes typingAttributes() const = 0;
  virtual void setTypingAttributes(const EditTypingAttributes& attributes) = 0;

  // Replaces `run` with `text` without asking the gate (word editing's own changes).
  virtual void replaceCharacters(QBTextRun run, const QString& text) = 0;
  // Replaces the selected range with `text` as if typed: the gate decides; true when it was applied.
  virtual bool insertText(const QString& text) = 0;

  // The caret is a selected range of length 0.
  virtual QBTextRun selectedRange() const = 0;
  virtual void setSelectedRange(QBTextRun run) = 0;

  // Whether a point (view coordinates) lies outside the text the open edit may change, as the view
  // lays the edited text out now.
  virtual bool pointIsOutsideEdit(QPointF p) const = 0;

  // Gives the view the keyboard focus.
  virtual void focus() = 0;
  // The table row the view shows, or -1.
  virtual qint64 row() const = 0;
  // Whether this is the application's current text view: only that one takes edits.
  virtual bool isCurrentTextView() const = 0;
};
