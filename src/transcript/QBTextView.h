#pragma once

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
class QBTextView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kWidth = 470;
  // A paragraph with more lines than this is edited a few lines at a time.
  static constexpr int kWholeParagraphLineLimit = 100;

  explicit QBTextView(QWidget* parent = nullptr);
  ~QBTextView() override;

  // The shared state: the open edit, the display text size and the typing attributes.
  void setState(AppState* ad) { ad_ = ad; }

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

  qint64 lowerCharacterLock() const { return lowerCharacterLock_; }
  qint64 upperCharacterLock() const { return upperCharacterLock_; }
  void setCharacterLocks(qint64 lower, qint64 upper);

  // An edit is open while the view is editable and both locks are set.
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  bool isEditOpen() const { return editor_ != nullptr; }
  // The editor while an edit is open, else null.
  QTextEdit* editor() const;
  // The characters [start, end) of the row text the editor holds (0, 0 when closed).
  QBTextRun editorSpan() const { return editorSpan_; }

  // The row text as edited so far, and its length.
  QString text() const;
  qint64 textLength() const;
  // The selection in row offsets: the editor's while an edit is open, else (0, 0).
  QBTextRun selectedRange() const;
  void setSelectedRange(QBTextRun range);
  // Selects the editable span.
  void selectAll();
  // The selection kept inside the editable span: what a proposed selection becomes.
  QBTextRun fencedSelection(QBTextRun proposed) const;

  // What decides whether a change may happen, asked before each one (it hands accepted changes to
  // word editing). Without one every change inside the editor is accepted.
  using ChangeGate = std::function<bool(QBTextView& view, QBTextRun range, const QString& replacement)>;
  void setChangeGate(ChangeGate gate) { gate_ = std::move(gate); }
  // What a selection becomes inside the edit, and how a plain-text paste is put in.
  void setSelectionFence(std::function<QBTextRun(const QBTextView&, QBTextRun)> fence) { selectionFence_ = std::move(fence); }
  void setPaste(std::function<void(QBTextView&, const QString&)> paste) { paste_ = std::move(paste); }
  // Asks the gate for a change and applies it when accepted.
  bool proposeChange(QBTextRun range, const QString& replacement);
  // Applies a change without asking the gate (word editing's own changes).
  void replaceCharacters(QBTextRun range, const QString& replacement);
  // Types `text` over the selection, through the gate.
  bool insertText(const QString& text);

  // The format text typed next is given (the typing attributes).
  const QTextCharFormat& typingFormat() const { return typingFormat_; }
  void setTypingFormat(const QTextCharFormat& format) { typingFormat_ = format; }
  // Restyles characters the editor holds: foreground and, when valid, background colour.
  void styleRange(QBTextRun range, const QColor& foreground, const QColor& background = QColor());
  // Whether character `c` of the edited text carries a background colour (a favourite's band).
  bool hasBackgroundAt(qint64 c) const;

  // The caret: as the editor places it, its height 16 points at text size 14 and 20 otherwise.
  static double caretHeightForTextSize(double textSize) { return textSize == 14 ? 16 : 20; }
  QRect caretRect() const;
  // Whether `p` (view coordinates) lies outside the edited text (always false without an edit).
  bool pointIsOutsideEdit(QPointF p) const;
  // A point of the view where the row text had it before the edit moved its lines.
  QPointF rowTextPoint(QPointF p) const;
  // The keys the view takes itself while editing (Return, Enter, Escape, Alt+Space, Meta+Space),
  // asked before the editor sees a key; true when taken.
  void setKeyFilter(std::function<bool(QKeyEvent*)> filter) { keyFilter_ = std::move(filter); }

  void setPrinting(bool printing);
  bool isPrinting() const { return paint_.printing; }

  QSize sizeHint() const override;

 signals:
  // Presses and drags, in the row text's coordinates.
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
  void closeEditor();
  // After the editor's text changed: its height, and the row's.
  void editorTextChanged();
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
  ChangeGate gate_;
  std::function<QBTextRun(const QBTextView&, QBTextRun)> selectionFence_;
  std::function<void(QBTextView&, const QString&)> paste_;
  std::function<bool(QKeyEvent*)> keyFilter_;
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
