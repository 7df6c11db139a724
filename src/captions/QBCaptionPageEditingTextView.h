#pragma once

#include "captions/CaptionPageEditorText.h"
#include "model/QBStyledText.h"

#include <QColor>
#include <QTextEdit>

#include <functional>

// The text of one card of the caption page editor, drawn like a caption being typed: white centred
// text with a dark box behind each line and selection bands as tall as the boxes. The first
// `protectedPrefixLength` characters (a speaker-name prefix) can be neither selected into nor
// changed: the caret and the selection are held after them, and typing, deleting, input methods and
// pastes before them are refused. Ctrl+B and Ctrl+I (Ctrl alone) toggle bold and italic; pastes
// keep only bold and italic. The editing keys that concern the cards (Return, Tab, the arrows at
// the ends, Backspace at the start, Escape) go to `onCommand` first.
class QBCaptionPageEditingTextView : public QTextEdit {
  Q_OBJECT

 public:
  enum class Command { Tab, Backtab, MoveRight, MoveLeft, DeleteBackward, Cancel };

  explicit QBCaptionPageEditingTextView(QWidget* parent = nullptr);

  // The card's font (13 points); the text it is given and the text typed take it.
  static QFont editorFont();
  qsizetype protectedPrefixLength() const { return prefix_; }
  void setProtectedPrefixLength(qsizetype length) { prefix_ = length; }

  // The text as styled text (bold and italic runs), and set from one (other styling dropped).
  QBStyledText styledText() const;
  void setStyledText(const QBStyledText& text);

  // Bold (editortext::Bold) or italic on the selection, or on what is typed next at a caret.
  void toggleFontTrait(editortext::Trait trait);
  bool selectionHasFontTrait(editortext::Trait trait) const;

  // A paste or drop: refused before the prefix; only bold and italic of its styling stay.
  void insertFromMimeData(const QMimeData* source) override;

  editortext::Range selectedRange() const;
  void setSelectedRange(editortext::Range range);
  // The colour of the bands behind selected text.
  QColor selectionBandColor() const { return selectionBandColor_; }
  void setSelectionBandColor(const QColor& colour);

  // Taken (true) when the editor handled the command.
  std::function<bool(Command)> onCommand;
  std::function<void()> onFocus;
  std::function<void()> onStyleChanged;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void holdSelectionOutOfPrefix();
  QList<editortext::TraitRun> selectionRuns() const;
  bool mayChange(editortext::Range range) const { return editortext::mayChangeText(range, prefix_); }

  qsizetype prefix_ = 0;
  bool holding_ = false;
  QColor selectionBandColor_{0, 122, 255, 160};
};
