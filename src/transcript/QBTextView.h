#pragma once

#include "transcript/QBRowText.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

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
// text. Its origin is the origin of the row text's layout. Editing comes with word editing; until
// an edit opens both character locks are -1.
class QBTextView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kWidth = 470;

  explicit QBTextView(QWidget* parent = nullptr);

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

  void setPrinting(bool printing);
  bool isPrinting() const { return paint_.printing; }

  QSize sizeHint() const override;

 signals:
  void mousePressed(QPointF p);
  void mouseDragged(QPointF p);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<QBRowText> text_;
  QBRowPaint paint_;
  qint64 lowerCharacterLock_ = -1;
  qint64 upperCharacterLock_ = -1;
};
