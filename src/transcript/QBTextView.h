#pragma once

#include "transcript/EditableTextView.h"
#include "transcript/QBRowText.h"

#include <QColor>
#include <QTextCharFormat>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class AppState;
class QBRowEditor;
class QPainter;
class QTextEdit;
class TextViewEditing;

inline QColor toQColor(const QBColor& c) {
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                          static_cast<float>(c.alpha));
}

// How a row's text is painted: the overlays of the current word or selection, and the colours.
// The print layout paints rows with `printing` set: no emphasis outlines, and the rows are laid out
// on the export line grid, which the background bands then follow.
struct QBRowPaint {
  QColor text;
  QColor dimmed;
  QColor strikethrough;
  QColor favorite = QColor(255, 255, 0);
  QColor overriddenTint;
  QColor outline = QColor(0, 0, 0, 217);
  // The current word or selected run and the colour it is drawn in; empty for none.
  QBTextRun highlightedRange;
  QColor highlightColor;
  // Runs underlined as the word groups of the highlighted run.
  std::vector<QBTextRun> groupIndicatorRuns;
  QColor groupIndicatorColor;
  // Height of the view the row is painted in: its bottom line's bands reach below the line.
  double viewHeight = 0;
  bool printing = false;
};

// Paints `text` (laid out) in row coordinates, only the lines meeting `exposed`: background bands
// (favourites, overridden tint), emphasis outlines, the text line by line with its dimmed,
// highlighted and underlined stretches, and the strike-through of verbatim-only words.
void paintRowText(QPainter& painter, const QBRowText& text, const QBRowPaint& paint, const QRectF& exposed);

// The text view of a words row: paints its speaker range's row text, laid out by the row model,
// with the current word or selection and the group underlines as overlays that never touch the
// text. Its origin is the origin of the row text's layout.
//
// Word editing opens an edit by setting both character locks and making the view editable. The
// view then hosts an editor over the edited paragraph alone (in a paragraph of more than 100
// lines, over the lines of the edited words), built from its plain text with the row's formats
// and laid out in the row's font on the row's grid; the lines below move by whole lines as the
// edited text grows or shrinks, and the rest of a long paragraph reflows when the row is built
// again. Every change the editor is asked for (keys, input-method commits, pastes) becomes a
// (range, replacement) in row offsets that goes through the change gate; the view applies what
// the gate accepts. The editor's own undo, drag and drop, rich paste and menu are off.
class QBTextView : public QWidget, public EditableTextView {
  Q_OBJECT

 public:
  static constexpr double kWidth = 470;
  // A paragraph with more lines than this is edited a few lines at a time.
  static constexpr int kWholeParagraphLineLimit = 100;

  explicit QBTextView(QWidget* parent = nullptr);
  ~QBTextView() override;

  // The shared state: the open edit, the display text size, the typing attributes and the edit
  // diagnostic log, which notes the new view's locks.
  void setState(AppState* ad);
  // The rules every change, selection, paste and key of an open edit goes through.
  void setEditing(TextViewEditing* editing) { editing_ = editing; }
  // How the view learns its table row.
  void setRowLookup(std::function<qint64(const QBTextView*)> lookup) { rowLookup_ = std::move(lookup); }

  void setRowText(std::shared_ptr<QBRowText> text);
  const std::shared_ptr<QBRowText>& rowText() const { return text_; }
  // Colours of the row text; the overlays are kept.
  void setColors(const QBRowPaint& colors);
  const QBRowPaint& paint() const { return paint_; }

  // The characters drawn as the current word or selection. A run outside the row text is logged
  // and skipped (returns false).
  bool setHighlightedRange(QBTextRun run, const QColor& color);
  QBTextRun highlightedRange() const { return paint_.highlightedRange; }
  // The word groups underlined for the highlighted run; the span they cover is the
  // groupIndicatorRange. Runs outside the row text are logged and skipped.
  void setGroupIndicatorRanges(const std::vector<QBTextRun>& runs, const QColor& color);
  QBTextRun groupIndicatorRange() const;
  void removeHighlight();

  // The character under `p` (view coordinates, which are the row text's), -1 without text.
  qint64 characterIndexAtPoint(QPointF p) const;

  // EditableTextView, in row offsets.
  qint64 lowerCharacterLock() const override { return lowerCharacterLock_; }
  qint64 upperCharacterLock() const override { return upperCharacterLock_; }
  void setCharacterLocks(qint64 lower, qint64 upper) override;
  // An edit is open while the view is editable and both locks are set.
  bool isEditable() const override { return editable_; }
  void setEditable(bool editable) override;
  bool isSelectable() const override { return selectable_; }
  void setSelectable(bool selectable) override { selectable_ = selectable; }
  void styleRange(QBTextRun run, const EditTypingAttributes& style) override;
  bool characterHasBackground(qint64 index) const override;
  EditTypingAttributes typingAttributes() const override { return typing_; }
  void setTypingAttributes(const EditTypingAttributes& attributes) override;
  void focus() override;
  qint64 row() const override { return rowLookup_ ? rowLookup_(this) : -1; }
  bool isCurrentTextView() const override;
  bool isEditOpen() const { return editor_ != nullptr; }
  // The editor while an edit is open, else null.
  QTextEdit* editor() const;
  // The characters [start, end) of the row text the editor holds (0, 0 when closed).
  QBTextRun editorSpan() const { return editorSpan_; }

  // The row text as edited so far, and its length.
  QString text() const override;
  qint64 textLength() const;
  // The selection in row offsets: the editor's while an edit is open, else (0, 0).
  QBTextRun selectedRange() const override;
  void setSelectedRange(QBTextRun range) override;
  // Selects the editable span.
  void selectAll();
  // The selection kept inside the editable span: what a proposed selection becomes.
  QBTextRun fencedSelection(QBTextRun proposed) const;

  // Without the editing rules a gate of one's own decides (tests); without either every change
  // inside the editor is accepted.
  using ChangeGate = std::function<bool(QBTextView& view, QBTextRun range, const QString& replacement)>;
  void setChangeGate(ChangeGate gate) { gate_ = std::move(gate); }
  // Asks the gate for a change and applies it when accepted.
  bool proposeChange(QBTextRun range, const QString& replacement);
  // Applies a change without asking the gate (word editing's own changes).
  void replaceCharacters(QBTextRun range, const QString& replacement) override;
  // Types `text` over the selection, through the gate.
  bool insertText(const QString& text) override;
  // A plain-text paste over the selection.
  void paste(const QString& plainText);
  // The format text typed next is given (from the typing attributes).
  const QTextCharFormat& typingFormat() const { return typingFormat_; }

  // The caret: as the editor places it, its height 16 points at text size 14 and 20 otherwise.
  static double caretHeightForTextSize(double textSize) { return textSize == 14 ? 16 : 20; }
  QRect caretRect() const;
  // Whether `p` (view coordinates) lies outside the edited text (always false without an edit).
  bool pointIsOutsideEdit(QPointF p) const override;
  // A point of the view where the row text had it before the edit moved its lines.
  QPointF rowTextPoint(QPointF p) const;

  void setPrinting(bool printing);
  bool isPrinting() const { return paint_.printing; }

  QSize sizeHint() const override;

 signals:
  // Presses and drags, in the view's coordinates (while an edit is open its lines may have moved:
  // pointIsOutsideEdit tells a press outside it, and a remembered press is replayed on the row
  // built again from the edited words, laid out as the editor showed them).
  void mousePressed(QPointF p);
  void mouseDragged(QPointF p);
  // A mouse-up; `clicks` is 2 or more for a double click.
  void mouseReleased(QPointF p, int clicks);
  // The view's height changed while an edit was open (the row grows or shrinks with its text).
  void frameHeightChanged(double height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class QBRowEditor;
  void updateEditor();
  void openEditor();
  // With `restoreHeight`, a row that grew or shrank while edited gets its height back (the edit
  // closed over the same text); a row given new text is measured anew instead.
  void closeEditor(bool restoreHeight);
  // After the editor's text changed: its height, and the row's.
  void editorTextChanged();
  qint64 editorLength() const;
  void updateCursorAt(QPointF p);

  AppState* ad_ = nullptr;
  std::shared_ptr<QBRowText> text_;
  QBRowPaint paint_;
  qint64 lowerCharacterLock_ = -1;
  qint64 upperCharacterLock_ = -1;
  bool editable_ = false;
  bool selectable_ = false;
  bool doubleClicked_ = false;

  QBRowEditor* editor_ = nullptr;
  TextViewEditing* editing_ = nullptr;
  ChangeGate gate_;
  std::function<qint64(const QBTextView*)> rowLookup_;
  EditTypingAttributes typing_;
  QTextCharFormat typingFormat_;
  // The row characters the editor holds, and where its lines were: from `holeTop` down,
  // `holeHeight` high. The editor's text now takes `editorHeight_`; the lines below the edit are
  // painted that much lower.
  QBTextRun editorSpan_;
  double holeTop_ = 0;
  double holeHeight_ = 0;
  double editorInitialHeight_ = 0;
  double editorHeight_ = 0;
  // The view's height when the edit opened.
  double openHeight_ = 0;
};
