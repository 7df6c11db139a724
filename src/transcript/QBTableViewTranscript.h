#pragma once

#include "transcript/TranscriptTableHost.h"

#include <QAbstractScrollArea>

#include <functional>
#include <map>
#include <vector>

class AppState;
class QBTableCellViewSpeakerRange;
class QBTableCellViewWords;
class SpeakersController;
class TextViewEditing;
class TranscriptController;

// The transcript table: a speaker row and a words row per speaker range, dark text on light, in a
// content column 510 points wide centred in the view.
//
// Rows are virtual. Their heights come from the transcript controller and are kept as prefix sums,
// summed again from the first row whose height changed; the row at a height is a binary search.
// Cells exist only for the rows on screen and half a screen above and below; a cell that leaves
// that band is kept, by kind, for the next row that enters it.
class QBTableViewTranscript : public QAbstractScrollArea, public TranscriptTableHost {
  Q_OBJECT

 public:
  explicit QBTableViewTranscript(QWidget* parent = nullptr);
  ~QBTableViewTranscript() override;

  // The rows' source. Without a controller the table has no rows.
  void setController(TranscriptController* controller, AppState* ad, SpeakersController* speakers = nullptr);
  // The display text size changed: a scroll step is one grid line.
  Q_SLOT void lineGridChanged() { updateScrollRange(); }
  // Places the floating controls (children of the table) after every scroll and resize.
  void setOverlayLayout(std::function<void(QBTableViewTranscript*)> layout);
  const std::function<void(QBTableViewTranscript*)>& overlayLayout() const { return overlayLayout_; }

  // TranscriptTableHost
  qint64 numberOfRows() const override { return rowCount_; }
  std::vector<qint64> rowsWithViews() const override;
  void refreshSpeakerRow(qint64 row) override;
  void redrawSpeakerRow(qint64 row) override;
  void noteHeightsOfRowsChanged(const std::vector<qint64>& rows) override;
  void reloadWordsRows(const std::vector<qint64>& rows) override;
  Q_SLOT void reloadData() override;
  QRectF rectOfRow(qint64 row) override;
  void makeViewAtRow(qint64 row) override;
  double visibleHeight() const override;

  QBTextView* textViewAtRow(qint64 row, bool make) override;
  qint64 rowOfTextView(const QBTextView* view) const override;
  void removeHighlight(QBTextView* view) override;
  void repaintTextView(QBTextView* view, QBTextRun run) override;
  void setHighlightedRange(QBTextView* view, QBTextRun run, const QColor& colour) override;
  void setGroupIndicatorRanges(QBTextView* view, const std::vector<QBTextRun>& runs, const QColor& colour) override;
  EditableTextView* editableTextView(QBTextView* view) const override;
  void setBeforeFirstWordIndicatorShown(qint64 row, bool shown) override;
  double textTopInRow(qint64 row) const override;
  QRectF visibleRect() const override;
  std::pair<qint64, qint64> rowsInRect(const QRectF& rect) override;
  qint64 rowAtY(double y) override;
  void scrollToPoint(const QPointF& point) override;
  double centringHeight() const override { return centringHeight_ ? centringHeight_() : visibleHeight(); }
  double speakerRangeControlsY() const override { return speakerRangeControlsY_; }
  void setSpeakerRangeControlsY(double y) override;

  // The rules the text views' edits go through.
  void setTextViewEditing(TextViewEditing* editing) { textViewEditing_ = editing; }

  // The height of the area the current word is centred in, from the window's layout.
  void setCentringHeight(std::function<double()> height) { centringHeight_ = std::move(height); }
  double scrollY() const;
  // Left edge of the content column in the view.
  double contentColumnX() const;

  // The cells now made, for the row (null when it has none).
  QBTableCellViewWords* wordsCellAtRow(qint64 row) const;
  QBTableCellViewSpeakerRange* speakerCellAtRow(qint64 row) const;
  // Cells kept for reuse, by kind.
  size_t spareCellCount() const { return spareWords_.size() + spareSpeakers_.size(); }

  // The words cell of `row`, made when it has none and `make`; null for a row without words.
  QBTableCellViewWords* wordsCell(qint64 row, bool make);

 signals:
  // The visible area moved.
  void verticalScrollChanged();
  // A press or a drag in a words row's text view; `p` in the text view's coordinates.
  void textViewPressed(QPointF p, qint64 speakerRangeIndex);
  void textViewDragged(QPointF p, qint64 speakerRangeIndex);
  // A mouse-up in a text view; `clicks` is 2 or more for a double click.
  void textViewReleased(QPointF p, qint64 speakerRangeIndex, int clicks);
  // A words cell was made for `row`.
  void wordsCellMade(qint64 row);
  // The pointer moved over the table (content coordinates; `bounds` is the whole content) or left.
  void mouseMovedInTable(QPointF p, QRectF bounds);
  void mouseExitedTable();

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 public:
  // Asked before a wheel event scrolls the table (the transcript keeps following playback).
  void setWheelFilter(std::function<bool()> accepts) { wheelAccepts_ = std::move(accepts); }

 private:
  // Heights and offsets of rows [0, row] are known afterwards.
  void measureUpTo(qint64 row);
  void updateScrollRange();
  // Makes the cells of the band around the visible rows, moves them into place and keeps the rest.
  void layoutCells();
  QBTableCellViewSpeakerRange* makeSpeakerCell(qint64 row);
  void recycle(qint64 row);
  void recycleAll();
  void placeCell(qint64 row);

  TranscriptController* controller_ = nullptr;
  AppState* ad_ = nullptr;
  SpeakersController* speakers_ = nullptr;
  TextViewEditing* textViewEditing_ = nullptr;
  std::function<void(QBTableViewTranscript*)> overlayLayout_;
  std::function<bool()> wheelAccepts_;
  std::function<double()> centringHeight_;
  double speakerRangeControlsY_ = 10;

  qint64 rowCount_ = 0;
  std::vector<double> heights_;
  // offsets_[r] is the top of row r; valid for r <= measured_.
  std::vector<double> offsets_;
  qint64 measured_ = 0;

  std::map<qint64, QBTableCellViewWords*> wordsCells_;
  std::map<qint64, QBTableCellViewSpeakerRange*> speakerCells_;
  std::vector<QBTableCellViewWords*> spareWords_;
  std::vector<QBTableCellViewSpeakerRange*> spareSpeakers_;
  bool layingOut_ = false;
};
